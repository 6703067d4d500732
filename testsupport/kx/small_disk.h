#pragma once
// A small tmpfs mounted at a folder, for tests of what a program does when
// a write finds the disk full: filled to its last byte at once, or left for
// the program to fill; with few names (inodes), filled to its last name.
// Unmounted when it goes. Mounting takes root: where the tmpfs cannot be
// mounted, mounted() is false and why() tells the reason (the superuser it
// needs, and the system's answer), for the test to skip with.

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::test {

class SmallDisk {
 public:
  enum class Start { Full, Empty };
  // `inodes`: how many files and folders the disk holds (0: as many as the
  // system gives a tmpfs).
  explicit SmallDisk(std::filesystem::path folder, std::uint64_t bytes = 256 * 1024,
                     Start start = Start::Full, std::uint64_t inodes = 0)
      : m_folder(std::move(folder)) {
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    const std::string options =
        "size=" + std::to_string(bytes) + (inodes ? ",nr_inodes=" + std::to_string(inodes) : "");
    if (::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      const int error = errno;
      m_why = std::string(::geteuid() == 0 ? "the superuser may not mount a small disk here"
                                           : "a small disk needs the superuser to mount it") +
              ": cannot mount a tmpfs at " + m_folder.string() + ": " + std::strerror(error);
      return;
    }
    m_mounted = true;
    if (start == Start::Full) fill();
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Fills the disk to its last byte (a disk left empty, once the test has
  // put its own files on it).
  void fill() {
    // Written in ever smaller pieces until not one byte more goes on.
    const int fd = ::open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::vector<char> block(64 * 1024, 'x');
    for (std::size_t piece = block.size(); fd >= 0 && piece > 0;) {
      if (::write(fd, block.data(), piece) <= 0) piece /= 2;
    }
    if (fd >= 0) ::close(fd);
  }

  // Fills the disk but for `left` bytes.
  void fillBut(std::uint64_t left) {
    fill();
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(m_folder / "filler", ec);
    if (!ec) std::filesystem::resize_file(m_folder / "filler", size > left ? size - left : 0, ec);
  }

  // Takes every name left on the disk, with empty files.
  void fillNames() {
    for (int n = 0;; ++n) {
      const int fd =
          ::open((m_folder / ("name" + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) break;
      ::close(fd);
      m_names = n + 1;
    }
  }

  // Frees what fill() and fillNames() took.
  void free() {
    std::error_code ec;
    std::filesystem::remove(m_folder / "filler", ec);
    for (int n = 0; n < m_names; ++n) std::filesystem::remove(m_folder / ("name" + std::to_string(n)), ec);
    m_names = 0;
  }

  bool mounted() const { return m_mounted; }
  const std::string& why() const { return m_why; }
  const std::filesystem::path& folder() const { return m_folder; }

 private:
  std::filesystem::path m_folder;
  bool m_mounted = false;
  int m_names = 0;
  std::string m_why;
};

}  // namespace kx::test
