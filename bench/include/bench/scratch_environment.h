#pragma once
// A scratch folder for one benchmark run with the process environment
// pointed into it: ODBCSYSINI and ODBCINI (data sources are registered there,
// never in the user's own ODBC files), HOME, and the Windows-directory and
// drive folders where the INI files are written. Everything is removed and
// the previous values come back when the object goes away.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kx::bench {

class ScratchEnvironment final {
 public:
  // A new folder below parent (the system's temporary folder when empty).
  explicit ScratchEnvironment(const std::filesystem::path& parent = {});
  ~ScratchEnvironment();
  ScratchEnvironment(const ScratchEnvironment&) = delete;
  ScratchEnvironment& operator=(const ScratchEnvironment&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  // Where the run's databases go.
  std::filesystem::path dataFolder() const { return m_root / "data"; }
  // Sets a variable for the run (and the programs it starts); the previous
  // value comes back when the environment goes away.
  void setEnv(const std::string& name, const std::string& value);

 private:
  std::filesystem::path m_root;
  std::map<std::string, std::optional<std::string>> m_saved;
};

// Copies a database for a run and waits until the copy is on the disk, so
// that the run measured does not pay for writing out the copy.
void copyAtRest(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kx::bench
