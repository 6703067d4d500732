// Damaged copies of the real Access files: cut short at several places, or
// with bytes flipped. Reading one either gives every table and row of the
// sound file, value for value, or is refused as damaged; never fewer rows
// without a word.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "access/working_copy.h"
#include "kx/temp_env.h"

namespace kx::access {
namespace {

namespace fs = std::filesystem;

const fs::path kData = KX_ACCESS_TESTDATA;

// Every table of a SQLite file with its rows, each row its values quoted
// with their types.
std::map<std::string, std::vector<std::string>> contents(const fs::path& file) {
  std::map<std::string, std::vector<std::string>> tables;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return tables;
  }
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const auto& name : names) {
    auto& rows = tables[name];
    const std::string sql = "SELECT * FROM \"" + name + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row += std::to_string(sqlite3_column_type(st, i)) + ":" + (text ? text : "") + "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return tables;
}

struct Damage {
  const char* file;
  std::size_t cutAt;   // 0: not cut
  double flipAt = -1;  // where in the file a byte is flipped, as a share of its length
};

std::string describe(const Damage& d) {
  return std::string(d.file) + (d.cutAt ? " cut at " + std::to_string(d.cutAt) : "") +
         (d.flipAt >= 0 ? " flipped at " + std::to_string(d.flipAt) : "");
}

std::vector<Damage> damages() {
  std::vector<Damage> all;
  for (const char* file : {"DateTestDatabase.mdb", "ASampleDatabase.accdb", "nwind.mdb"}) {
    const auto size = static_cast<std::size_t>(fs::file_size(kData / file));
    const std::size_t page = std::string(file) == "nwind.mdb" ? 2048 : 4096;
    // Cut at page boundaries and inside pages.
    for (int k = 1; k <= 7; ++k) {
      const std::size_t at = size * k / 8 / page * page;
      all.push_back({file, k % 2 ? at : at + page / 3});
    }
    // One byte flipped, spread over the file.
    for (int k = 0; k < 10; ++k) all.push_back({file, 0, (2.0 * k + 1) / 22});
  }
  return all;
}

TEST(DamagedAccessFile, IsReadWholeOrRefusedNeverReadShort) {
  if (kData.empty() || !fs::exists(kData / "nwind.mdb")) GTEST_SKIP() << "no Access test data here";
  kx::test::TempEnv env;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> sound;
  for (const char* file : {"DateTestDatabase.mdb", "ASampleDatabase.accdb", "nwind.mdb"}) {
    const auto out = env.root() / (std::string(file) + ".sqlite");
    importAccessFile(kData / file, out, ImportLayout::Automatic);
    sound[file] = contents(out);
    ASSERT_FALSE(sound[file].empty()) << file;
  }
  int refused = 0;
  int whole = 0;
  int n = 0;
  for (const Damage& d : damages()) {
    SCOPED_TRACE(describe(d));
    std::string bytes = kx::test::TempEnv::readFile(kData / d.file);
    if (d.flipAt >= 0) {
      auto& byte = bytes[static_cast<std::size_t>(d.flipAt * static_cast<double>(bytes.size()))];
      byte = static_cast<char>(byte ^ 0xff);
    }
    if (d.cutAt) bytes.resize(d.cutAt);
    const auto copy = env.writeFile("damaged-" + std::to_string(++n) + "-" + d.file, bytes);
    const auto out = env.root() / ("damaged-" + std::to_string(n) + ".sqlite");
    try {
      importAccessFile(copy, out, ImportLayout::Automatic, std::chrono::seconds(5));
    } catch (const ReadError& e) {
      EXPECT_EQ(e.reason(), ReadError::Reason::Damaged) << e.what();
      EXPECT_FALSE(fs::exists(out));
      if (getenv("KX_SHOW_REFUSALS")) std::cerr << describe(d) << ": " << e.what() << "\n";
      ++refused;
      continue;
    }
    ++whole;
    const auto read = contents(out);
    std::map<std::string, std::size_t> readRows;
    std::map<std::string, std::size_t> soundRows;
    for (const auto& [table, rows] : read) readRows[table] = rows.size();
    for (const auto& [table, rows] : sound[d.file]) soundRows[table] = rows.size();
    // Tables and rows: none lost, none gained.
    EXPECT_EQ(readRows, soundRows) << "read without complaint, but not every row";
    if (readRows != soundRows) continue;
    std::size_t changed = 0;
    for (const auto& [table, rows] : read) {
      const auto& expected = sound[d.file][table];
      for (std::size_t i = 0; i < rows.size(); ++i) changed += rows[i] != expected[i] ? 1 : 0;
    }
    // A byte flipped inside a stored value changes that value, and the file
    // holds no checksum to tell: at most that one row differs.
    EXPECT_LE(changed, d.flipAt >= 0 ? 1u : 0u) << "rows read with other values";
  }
  // Both outcomes occur: the cases reach the reader's checks and its reading.
  EXPECT_GT(refused, 0);
  EXPECT_GT(whole, 0);
}

}  // namespace
}  // namespace kx::access
