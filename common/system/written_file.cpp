/*
 * Makes new files without overwriting: names run stem, "stem (2)", "stem (3)" and so on until one
 * is free. freeFileName only looks with lstat, while MadeFile creates the file exclusively and
 * keeps its device and inode so that remove() deletes only that same file. pdfWrittenWhole and
 * whyNotWrittenWhole judge a written PDF by its end marker and explain a failure by free space or
 * by size.
 */
#include "common/written_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kx {

namespace {

// The n-th name of the free-name sequence: the plain name first.
std::string numberedName(const std::string& folder, const std::string& stem, const std::string& extension,
                         int n) {
  // For stem "report", extension ".pdf" and n = 3 this gives "report (3).pdf"; an empty folder
  // leaves the name relative.
  const std::string name = n == 1 ? stem + extension : stem + " (" + std::to_string(n) + ")" + extension;
  return folder.empty() ? name : (std::filesystem::path(folder) / name).string();
}

}  // namespace

std::string freeFileName(const std::string& folder, const std::string& stem, const std::string& extension) {
  struct stat there {};
  // The loop has no bound; it ends at the first name lstat cannot find.
  for (int n = 1;; ++n) {
    // A name that cannot be looked at counts as free: the writer then names the cause.
    std::string file = numberedName(folder, stem, extension, n);
    if (::lstat(file.c_str(), &there) != 0) return file;
  }
}

MadeFile::MadeFile(const std::string& folder, const std::string& stem, const std::string& extension) {
  for (int n = 1;; ++n) {
    const std::string file = numberedName(folder, stem, extension, n);
    // O_EXCL makes creation fail when the name exists, so two writers never get the same file, and
    // O_NOFOLLOW refuses a symbolic link in the last component.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // An existing name moves on to the next number; any other error stops with m_failure set and
    // m_path left empty.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      m_failure = "the file " + file + " could not be made: " + std::strerror(errno);
      return;
    }
    struct stat made {};
    ::fstat(fd, &made);
    ::close(fd);
    // The kept identity lets remove() tell whether the name now points at some other file.
    m_path = file;
    m_device = made.st_dev;
    m_inode = made.st_ino;
    return;
  }
}

bool MadeFile::remove() {
  struct stat now {};
  // Nothing made, or the name gone, returns false without touching anything.
  if (m_path.empty() || ::lstat(m_path.c_str(), &now) != 0) return false;
  if (now.st_dev != m_device || now.st_ino != m_inode) return false;
  return ::unlink(m_path.c_str()) == 0;
}

bool pdfWrittenWhole(const std::string& file) {
  std::ifstream pdf(file, std::ios::binary | std::ios::ate);
  if (!pdf) return false;
  const std::streamoff size = pdf.tellg();
  // A file under 8 bytes counts as not written whole.
  if (size < 8) return false;
  // Only the last 32 bytes, or the whole file when shorter, are searched for the end marker.
  pdf.seekg(std::max<std::streamoff>(0, size - 32));
  const std::string tail{std::istreambuf_iterator<char>(pdf), std::istreambuf_iterator<char>()};
  return tail.find("%%EOF") != std::string::npos;
}

std::string whyNotWrittenWhole(const std::string& file) {
  namespace fs = std::filesystem;
  const std::string folder = fs::absolute(fs::path(file)).parent_path().string();
  struct statvfs disk {};
  // Less than 64 KiB available to unprivileged users counts as a full disk.
  constexpr unsigned long long kNearlyFull = 64 * 1024;
  if (::statvfs(folder.c_str(), &disk) == 0 &&
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kNearlyFull)
    return "the disk holding " + folder + " is full";
  // The causes are tried in order: a nearly full disk, then a file that is missing, else the size
  // actually written.
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return "the file was not made";
  return "the file holds only " + std::to_string(size) + " bytes of it";
}

}  // namespace kx
