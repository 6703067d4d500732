#pragma once
// A SQLite database opened the way the layer's connections are: URI file names,
// the Jet extension loaded, statements translated and run in one transaction,
// errors mapped. Files live in the test's scratch folder.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "jet/translator.h"

namespace kx::jet::test {

struct RunResult {
  bool ok = true;
  MappedError error;
  std::vector<std::vector<std::string>> rows;  // of the last statement; NULL as "<null>"
};

class JetDatabase {
 public:
  // Opens (creating) file; paths in statements ('c:\x\name.mdb') resolve to
  // folder/name.mdb without regard to case.
  JetDatabase(const std::filesystem::path& file, const std::filesystem::path& folder,
              Dialect dialect = Dialect::Jet);
  ~JetDatabase();
  JetDatabase(const JetDatabase&) = delete;
  JetDatabase& operator=(const JetDatabase&) = delete;

  // Translates and runs one Jet statement. A translation error is reported as
  // ok == false with sqlState "HY000" and the layer's text.
  RunResult run(const std::string& jetSql);
  // Runs native SQLite text (fixtures); fails the test on error.
  void exec(const std::string& sql);
  std::vector<std::vector<std::string>> query(const std::string& sql);
  std::string scalar(const std::string& sql);

  Context& context() { return m_ctx; }

 private:
  bool step(const std::string& sql, RunResult& result, bool keepRows);

  sqlite3* m_db = nullptr;
  Context m_ctx;
};

// Creates a database file with the given native statements.
void makeDatabase(const std::filesystem::path& file, const std::string& sql);

}  // namespace kx::jet::test
