#include "common/written_file.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kx {

bool pdfWrittenWhole(const std::string& file) {
  std::ifstream pdf(file, std::ios::binary | std::ios::ate);
  if (!pdf) return false;
  const std::streamoff size = pdf.tellg();
  if (size < 8) return false;
  pdf.seekg(std::max<std::streamoff>(0, size - 32));
  const std::string tail{std::istreambuf_iterator<char>(pdf), std::istreambuf_iterator<char>()};
  return tail.find("%%EOF") != std::string::npos;
}

std::string whyNotWrittenWhole(const std::string& file) {
  namespace fs = std::filesystem;
  const std::string folder = fs::absolute(fs::path(file)).parent_path().string();
  struct statvfs disk {};
  constexpr unsigned long long kNearlyFull = 64 * 1024;
  if (::statvfs(folder.c_str(), &disk) == 0 &&
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFull)
    return "the disk holding " + folder + " is full";
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return "the file was not made";
  return "the file holds only " + std::to_string(size) + " bytes of it";
}

}  // namespace kx
