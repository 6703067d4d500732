#pragma once
// A scratch folder whose whole path holds no dot and no space, for tests of
// names the programs take as they are: a dot anywhere in a typed path means
// the name already has its extension, and a space ends a name some of them
// read. The temporary folder may hold either (TMPDIR as mktemp -d names it:
// /tmp/tmp.Ab12Cd), so the folder is made below the first of TMPDIR, /tmp,
// /var/tmp and /dev/shm whose path holds neither. Removed with what it holds
// when it goes (header only).

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kx::test {

class PlainFolder {
 public:
  PlainFolder() {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    for (const std::filesystem::path& base :
         {temp, std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp"),
          std::filesystem::path("/dev/shm")}) {
      if (base.empty() || base.string().find_first_of(". ") != std::string::npos) continue;
      std::string name = (base / "kx-plain-XXXXXX").string();
      if (::mkdtemp(name.data()) != nullptr) {
        m_path = name;
        return;
      }
    }
    throw std::runtime_error("no folder whose path holds no dot and no space can be made");
  }
  ~PlainFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  PlainFolder(const PlainFolder&) = delete;
  PlainFolder& operator=(const PlainFolder&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace kx::test
