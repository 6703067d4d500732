#pragma once
// A file no write of this process can change, for tests of what a program
// does when a file it must write refuses it. An ordinary user is refused by
// the file's mode (0444); root writes through any mode, so for root the file
// is bind-mounted read-only over itself. Where neither can be had, made() is
// false and why() tells the reason, for the test to skip with. The file is
// writable again when the object goes.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace kx::test {

class UnwritableFile {
 public:
  explicit UnwritableFile(std::filesystem::path file) : m_file(std::move(file)) {
    std::error_code ec;
    if (::geteuid() != 0) {
      m_mode = std::filesystem::status(m_file, ec).permissions();
      std::filesystem::permissions(m_file, std::filesystem::perms(0444), ec);
      if (ec)
        m_why = "cannot make " + m_file.string() + " read-only: " + ec.message();
      else
        m_made = m_moded = true;
      return;
    }
    if (::mount(m_file.c_str(), m_file.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      m_why = "cannot bind-mount " + m_file.string() + ": " + std::strerror(errno);
      return;
    }
    m_mounted = true;
    if (::mount(nullptr, m_file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      m_why = "cannot make the bind mount of " + m_file.string() + " read-only: " + std::strerror(errno);
      return;
    }
    m_made = true;
  }
  ~UnwritableFile() {
    if (m_mounted) ::umount2(m_file.c_str(), MNT_DETACH);
    std::error_code ec;
    if (m_moded) std::filesystem::permissions(m_file, m_mode, ec);
  }
  UnwritableFile(const UnwritableFile&) = delete;
  UnwritableFile& operator=(const UnwritableFile&) = delete;

  bool made() const { return m_made; }
  const std::string& why() const { return m_why; }

 private:
  std::filesystem::path m_file;
  std::filesystem::perms m_mode = std::filesystem::perms::none;
  bool m_made = false;
  bool m_mounted = false;
  bool m_moded = false;
  std::string m_why;
};

}  // namespace kx::test
