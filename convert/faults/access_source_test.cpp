// Access files given as the source of a batch conversion: the refusals
// (not a notice database, protected, damaged, not a database at all) with
// the utility's message and the reason, status 2 and nothing written; and
// the road from the reader's working copy through the engine, which cannot
// start from a notice database in an Access file here (none can be written):
// a working copy made from a generated notice database converts exactly as
// that database does.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "access/import.h"
#include "access/sqlite_source.h"
#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = KX_ACCESS_TESTDATA;
const std::string kStopped = "kestrin: conversion stopped: The source database is not a valid KRV database.";

std::string patched(const std::string& name, std::size_t at, unsigned char mask, std::size_t keep = 0) {
  std::string bytes = TempEnv::readFile(kData / name);
  bytes[at] = static_cast<char>(bytes[at] ^ mask);
  if (keep) bytes.resize(keep);
  return bytes;
}

std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("kx-access-", 0) == 0) found.push_back(entry.path().string());
  return found;
}

TEST(AccessSource, RefusedWithTheReasonAndNothingWritten) {
  if (kData.empty() || !fs::exists(kData / "nwind.mdb")) GTEST_SKIP() << "no Access test data here";
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } const cases[] = {
      {"nwind.mdb", TempEnv::readFile(kData / "nwind.mdb"),
       "is not a KRV database: the Access file holds no krv_ooak"},
      {"dates.mdb", TempEnv::readFile(kData / "DateTestDatabase.mdb"), "krv_ooak"},
      {"assets.mdb", TempEnv::readFile(kData / "ASampleDatabase.accdb"), "krv_ooak"},
      // The later format under its own extension is read as a source too.
      {"assets.accdb", TempEnv::readFile(kData / "ASampleDatabase.accdb"), "krv_ooak"},
      {"password.mdb", patched("DateTestDatabase.mdb", 0x42, 0x5a), "protected by a database password"},
      {"encrypted.mdb", patched("ASampleDatabase.accdb", 0x3f, 0x01), "is encrypted"},
      {"cut.mdb", patched("DateTestDatabase.mdb", 0, 0, 4096 + 100), "it is damaged"},
      {"notes.mdb", "These are not the notices you are looking for.\n",
       "neither an Access database (Jet or ACE) nor a SQLite database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto source = scratch.data(c.name);
    {
      std::ofstream out(source, std::ios::binary);
      out << c.bytes;
    }
    const auto before = fileHash(source);
    const auto result = scratch.convert(source, scratch.data("out.mdb"));
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(kStopped), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
    EXPECT_EQ(fileHash(source), before);
    EXPECT_FALSE(fs::exists(scratch.data("out.mdb")));
    EXPECT_FALSE(fs::exists(scratch.data("out.log")));
    EXPECT_TRUE(leftovers(scratch.data("")).empty());
  }
}

// A run that reads an Access source clears away the working copies of its
// own killed runs beside the target, and nothing else of that name: a
// user's folder and file, a link, a folder holding more than a copy, and a
// copy another computer made on a shared folder all stay as they were.
TEST(AccessSource, OnlyTheProgramsOwnAbandonedWorkingCopiesAreRemoved) {
  if (kData.empty() || !fs::exists(kData / "nwind.mdb")) GTEST_SKIP() << "no Access test data here";
  BatchScratch scratch;
  const auto source = scratch.data("nwind.mdb");
  fs::copy_file(kData / "nwind.mdb", source);
  // A process number that no process has now.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = "kx-access-" + std::to_string(gone) + "-";
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const auto write = [&](const std::string& name, const std::string& text) {
    fs::create_directories(scratch.data(name).parent_path());
    std::ofstream(scratch.data(name), std::ios::binary) << text;
  };
  write(dead + "ours/nwind.mdb", "half a copy");
  write(dead + "ours/nwind.mdb-journal", "");
  write(dead + "ours/kx-access.host", std::string(host) + "\nnwind.mdb\n");
  write(dead + "photos/holiday.jpg", "a picture");
  write(dead + "notes", "a plain file");
  write(dead + "unmarked/nwind.mdb", "a copy without its marker");
  write(dead + "more/nwind.mdb", "a copy");
  write(dead + "more/kx-access.host", std::string(host) + "\nnwind.mdb\n");
  write(dead + "more/thesis.txt", "not a working copy's");
  write(dead + "elsewhere/nwind.mdb", "another computer's copy");
  write(dead + "elsewhere/kx-access.host", "another-computer-" + std::string(host) + "\nnwind.mdb\n");
  write("kept/nwind.mdb", "behind a link");
  write("kept/kx-access.host", std::string(host) + "\nnwind.mdb\n");
  fs::create_directory_symlink(scratch.data("kept"), scratch.data(dead + "link"));
  std::map<std::string, std::string> before = folderHashes(scratch.data(""));
  before.erase(dead + "ours/nwind.mdb");
  before.erase(dead + "ours/nwind.mdb-journal");
  before.erase(dead + "ours/kx-access.host");

  const auto result = scratch.convert(source, scratch.data("out.mdb"));

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find("krv_ooak"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(scratch.data(dead + "ours")));
  EXPECT_TRUE(fs::is_symlink(scratch.data(dead + "link")));
  EXPECT_EQ(folderHashes(scratch.data("")), before);
}

// Every value of a table with its type, row by row; krv_ooak without the
// time of the run.
std::vector<std::string> typedRows(const fs::path& file, const std::string& table) {
  std::string columns;
  for (const auto& name : sqliteRows(file, "SELECT name FROM pragma_table_info('" + table + "')"))
    if (!(table == "krv_ooak" && name == "d_update"))
      columns += (columns.empty() ? "" : " || '|' || ") + std::string("quote(\"") + name + "\")";
  return sqliteRows(file, "SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid");
}

TEST(AccessSource, AWorkingCopyConvertsExactlyAsTheDatabaseItWasReadFrom) {
  BatchScratch scratch;
  fs::create_directories(scratch.data("copy"));
  const auto copy = scratch.data("copy/v6.mdb");
  access::SqliteSource jet(scratch.sampleV6());
  const auto report = access::importTables(jet, copy, access::ImportLayout::Krv);
  ASSERT_EQ(report.layoutVersion, "6.1");

  const auto direct = scratch.convert(scratch.data("v6.mdb"), scratch.data("direct.mdb"));
  ASSERT_EQ(direct.status, 0) << direct.errors;
  const auto road = scratch.convert(copy, scratch.data("road.mdb"));
  ASSERT_EQ(road.status, 0) << road.errors;

  const auto tables = sqliteRows(scratch.data("direct.mdb"),
                                 "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  EXPECT_EQ(sqliteRows(scratch.data("road.mdb"),
                       "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            tables);
  std::size_t rows = 0;
  for (const auto& table : tables) {
    if (table == "upd_hist") continue;  // names the run's own source, target and time
    const auto expected = typedRows(scratch.data("direct.mdb"), table);
    EXPECT_EQ(typedRows(scratch.data("road.mdb"), table), expected) << table;
    rows += expected.size();
  }
  EXPECT_GT(rows, 100u);
  EXPECT_EQ(historyFlags(scratch.data("road.mdb")), historyFlags(scratch.data("direct.mdb")));
}

}  // namespace
}  // namespace kx::test
