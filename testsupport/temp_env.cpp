/*
 * Each TempEnv builds a fresh scratch tree of windir, driveC, ODBC and home folders and points
 * environment variables at it. On destruction it restores every variable it changed and deletes
 * the tree. One ODBC system folder is made per process on first use and shared by all of them.
 * processTempEnv keeps a single shared TempEnv, which a test environment removes after the last
 * test.
 */
#include "kx/temp_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kx::test {

namespace fs = std::filesystem;

namespace {

fs::path makeScratchFolder() {
  std::random_device rd;
  const auto base = fs::temp_directory_path();
  // Random names are tried up to 100 times; create_directory returns false for a name already
  // taken and throws on other errors.
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("kx-test-" + std::to_string(rd()));
    if (fs::create_directory(candidate)) return candidate;
  }
  throw std::runtime_error("cannot create a scratch folder");
}

// The ODBCSYSINI folder of the program, removed at its end.
class ProcessOdbcSysDir {
 public:
  ProcessOdbcSysDir() : m_root(makeScratchFolder()) {
    // The driver manager wants both files to exist in the folder it is given.
    std::ofstream(m_root / "odbc.ini").flush();
    std::ofstream(m_root / "odbcinst.ini").flush();
    setenv("ODBCSYSINI", m_root.c_str(), 1);
  }
  ~ProcessOdbcSysDir() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }
  ProcessOdbcSysDir(const ProcessOdbcSysDir&) = delete;
  ProcessOdbcSysDir& operator=(const ProcessOdbcSysDir&) = delete;

  const fs::path& path() const { return m_root; }

 private:
  fs::path m_root;
};

}  // namespace

const fs::path& processOdbcSysDir() {
  // Built on the first call and destroyed at program exit, so every TempEnv shares one folder.
  static const ProcessOdbcSysDir dir;
  return dir.path();
}

fs::path TempEnv::odbcInstIni() { return processOdbcSysDir() / "odbcinst.ini"; }

TempEnv::TempEnv() : m_root(makeScratchFolder()) {
  fs::create_directories(windir());
  fs::create_directories(driveC());
  fs::create_directories(odbcDir());
  fs::create_directories(m_root / "home");
  std::ofstream(odbcDir() / "odbc.ini").flush();
  // The argument is evaluated before save runs, so on first use the value saved is already the
  // process folder set by its constructor.
  setEnv("ODBCSYSINI", processOdbcSysDir().string());
  setEnv("ODBCINI", (odbcDir() / "odbc.ini").string());
  setEnv("HOME", (m_root / "home").string());
  setEnv("KX_WINDIR", windir().string());
  setEnv("KX_DRIVE_C", driveC().string());
}

TempEnv::~TempEnv() {
  for (const auto& [name, value] : m_saved) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::error_code ec;
  fs::remove_all(m_root, ec);
}

void TempEnv::setEnv(const std::string& name, const std::string& value) {
  save(name);
  setenv(name.c_str(), value.c_str(), 1);
}

void TempEnv::unsetEnv(const std::string& name) {
  save(name);
  unsetenv(name.c_str());
}

void TempEnv::save(const std::string& name) {
  // Only the first value of a name is saved, so repeated sets or unsets still restore what was
  // there before this TempEnv.
  if (m_saved.count(name)) return;
  const char* old = std::getenv(name.c_str());
  m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void TempEnv::fakeProgram(const std::string& name, const std::string& body) {
  const auto script = writeFile("bin/" + name, "#!/bin/sh\n" + body + "\n");
  // owner_all is 0700, which lets the owner run the script.
  fs::permissions(script, fs::perms::owner_all);
  const std::string bin = (m_root / "bin").string();
  const char* path = std::getenv("PATH");
  const std::string current = path ? path : "/usr/bin:/bin";
  // The bin folder is put in front of PATH only when it is not there already; without a PATH,
  // /usr/bin:/bin is used.
  if (current.rfind(bin + ":", 0) != 0) setEnv("PATH", bin + ":" + current);
}

fs::path TempEnv::writeFile(const std::string& relative, const std::string& content) const {
  const auto path = m_root / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

std::string TempEnv::readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  // A missing file reads as an empty string.
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// Removes the shared environment once every test of the program has run.
class SharedEnvCleanup final : public testing::Environment {
 public:
  explicit SharedEnvCleanup(std::unique_ptr<TempEnv>& env) : m_env(env) {}
  // Resetting the shared pointer runs ~TempEnv after all tests; gtest owns this object and deletes
  // it.
  void TearDown() override { m_env.reset(); }

 private:
  std::unique_ptr<TempEnv>& m_env;
};

}  // namespace

TempEnv& processTempEnv() {
  static std::unique_ptr<TempEnv> shared;
  if (!shared) {
    shared = std::make_unique<TempEnv>();
    // The cleanup is registered only once, together with the first creation.
    testing::AddGlobalTestEnvironment(new SharedEnvCleanup(shared));
  }
  return *shared;
}

}  // namespace kx::test
