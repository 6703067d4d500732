/*
 * Gives a benchmark a private folder tree and points the ODBC, HOME and KX_ drive variables into
 * it. The destructor puts back every variable that setEnv changed and deletes the tree. setEnv
 * records a variable's old value only on its first change, so the destructor restores the value
 * from before construction. copyAtRest copies a file and then forces it to disk with fsync.
 */
#include "bench/scratch_environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace kx::bench {

namespace fs = std::filesystem;

ScratchEnvironment::ScratchEnvironment(const fs::path& parent) {
  const fs::path base = parent.empty() ? fs::temp_directory_path() : parent;
  fs::create_directories(base);
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
  // NUL-terminated buffer.
  std::string pattern = (base / "kx-bench-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data()))
    throw std::runtime_error("cannot create a scratch folder below " + base.string());
  m_root = buffer.data();

  for (const char* folder : {"odbc", "windows", "c", "home", "data"}) fs::create_directories(m_root / folder);
  // The driver manager wants both files to exist in the folder it is given.
  std::ofstream(m_root / "odbc" / "odbc.ini").flush();
  std::ofstream(m_root / "odbc" / "odbcinst.ini").flush();
  setEnv("ODBCSYSINI", (m_root / "odbc").string());
  setEnv("ODBCINI", (m_root / "odbc" / "odbc.ini").string());
  setEnv("HOME", (m_root / "home").string());
  setEnv("KX_WINDIR", (m_root / "windows").string());
  setEnv("KX_DRIVE_C", (m_root / "c").string());
}

ScratchEnvironment::~ScratchEnvironment() {
  // A variable that had a value gets that value back; one that was unset before is unset again.
  for (const auto& [name, value] : m_saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  fs::remove_all(m_root, ignored);
}

void ScratchEnvironment::setEnv(const std::string& name, const std::string& value) {
  // Only the first change saves the old value, so a second setEnv of the same name cannot
  // overwrite the one to restore.
  if (!m_saved.count(name)) {
    const char* old = std::getenv(name.c_str());
    m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  setenv(name.c_str(), value.c_str(), 1);
}

void copyAtRest(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  // The copy is reopened read-only and fsynced; a failed open or a failed sync throws, and the
  // descriptor is closed in either case.
  const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) throw std::runtime_error("cannot write " + to.string() + " to the disk");
}

}  // namespace kx::bench
