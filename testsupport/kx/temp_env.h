#pragma once
// A scratch folder per test with the process environment pointed into it:
// ODBCINI (unixODBC would otherwise write the account's real ~/.odbc.ini),
// HOME, and the Windows-directory and drive-letter folders. The previous
// values are restored when the object goes away.
//
// ODBCSYSINI is the exception: the driver manager fixes the folder of
// odbcinst.ini at its first look-up and keeps it for the life of the process,
// so every test of a program shares one such folder (processOdbcSysDir()),
// made before the first test and removed when the program ends. Tests run
// whole and in any order then write their driver entries where the driver
// manager reads them.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kx::test {

class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  const std::filesystem::path& root() const { return m_root; }
  std::filesystem::path windir() const { return m_root / "windows"; }
  std::filesystem::path driveC() const { return m_root / "c"; }
  // The folder of this test's odbc.ini (ODBCINI).
  std::filesystem::path odbcDir() const { return m_root / "odbc"; }
  // The odbcinst.ini every test of the program shares.
  static std::filesystem::path odbcInstIni();

  // Writes a file below root() (folders created) and returns its path.
  std::filesystem::path writeFile(const std::string& relative, const std::string& content) const;
  static std::string readFile(const std::filesystem::path& path);

  void setEnv(const std::string& name, const std::string& value);
  // Removes a variable from the environment until the scratch goes.
  void unsetEnv(const std::string& name);

  // Puts a shell script of that name first on the search path (PATH), in
  // place of the system's program; the path is restored with the rest.
  void fakeProgram(const std::string& name, const std::string& body);

 private:
  // Keeps a variable's value (or its absence) to restore it when the scratch goes.
  void save(const std::string& name);

  std::filesystem::path m_root;
  std::map<std::string, std::optional<std::string>> m_saved;
};

// The program's ODBCSYSINI folder: made and named in the environment by the
// first call (the shared test main calls it before any test), removed when
// the program ends.
const std::filesystem::path& processOdbcSysDir();

// One scratch environment shared by every test of a test program (the driver
// manager keeps the first ODBC folders a process gives it). It is removed
// after the program's last test.
TempEnv& processTempEnv();

}  // namespace kx::test
