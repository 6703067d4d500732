// The Access reader against the real Access files of the shared test data:
// every table, row and value as `kx_layoutgen import` writes it, compared
// with what mdbtools' own exporter reads from the same file (but for dates
// outside the years it can format); the refusals of files that may not or
// cannot be read; and the source left byte for byte as it was.

#include "access/mdb_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "access/source_kind.h"
#include "access/working_copy.h"
#include "kx/comma_locale.h"
#include "kx/run_program.h"
#include "kx/safety_stop.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"

namespace kx::access {
namespace {

namespace fs = std::filesystem;

const fs::path kData = KX_ACCESS_TESTDATA;
constexpr char kField = '\x1f';
constexpr char kRow = '\x1e';
const std::string kNull = "\x1d";

#define SKIP_WITHOUT_DATA() \
  if (kData.empty() || !fs::exists(kData / "nwind.mdb")) GTEST_SKIP() << "no Access test data here"

// A reference tool's output. The tools take the names they are given (a
// table named Umsätze) in the locale's encoding: they run in UTF-8, whatever
// locale the test runs in.
std::string run(const std::vector<std::string>& words) {
  std::vector<std::string> command = {"env", "LC_ALL=C.UTF-8"};
  command.insert(command.end(), words.begin(), words.end());
  return kx::test::programOutput(command);
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  if (start < text.size()) parts.push_back(text.substr(start));
  return parts;
}

// The rows of a table as mdb-export gives them: fields as text, NULL (and
// empty text, which it cannot tell from NULL) as kNull, binary as hex.
std::vector<std::vector<std::string>> exported(const fs::path& file, const std::string& table) {
  const std::vector<std::string> command = {"mdb-export",
                                            "-H",
                                            "-Q",
                                            "-d",
                                            std::string(1, kField),
                                            "-R",
                                            std::string(1, kRow),
                                            "-0",
                                            kNull,
                                            "-b",
                                            "hex",
                                            "-T",
                                            "%Y-%m-%d %H:%M:%S",
                                            file.string(),
                                            table};
  std::vector<std::vector<std::string>> rows;
  for (const auto& line : split(run(command), kRow)) rows.push_back(split(line + kField, kField));
  return rows;
}

std::vector<std::string> exportedTables(const fs::path& file) {
  std::vector<std::string> names;
  for (const auto& name : split(run({"mdb-tables", "-1", file.string()}), '\n'))
    if (!name.empty()) names.push_back(name);
  return names;
}

std::string hex(const void* data, int size) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < size; ++i) {
    const auto b = static_cast<const unsigned char*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string fileBytes(const fs::path& path) { return kx::test::TempEnv::readFile(path); }

struct Checked {
  std::int64_t values = 0;
  std::vector<std::string> datesBeyondTheExporter;  // table.column=value
};

// Compares one stored value with the exporter's text for its declared type.
void compareValue(sqlite3_stmt* st, int i, const std::string& declared, const std::string& expected,
                  const std::string& where, Checked& checked) {
  ++checked.values;
  const int kind = sqlite3_column_type(st, i);
  const auto text = [&] {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
  };
  if (expected == kNull) {
    EXPECT_TRUE(kind == SQLITE_NULL || (kind == SQLITE_TEXT && text().empty())) << where;
    return;
  }
  ASSERT_NE(kind, SQLITE_NULL) << where << " expected " << expected;
  if (declared == "BIT") {
    EXPECT_EQ(sqlite3_column_int64(st, i), expected == "1" ? -1 : 0) << where;
  } else if (declared == "BYTE" || declared == "SMALLINT" || declared == "INTEGER") {
    EXPECT_EQ(kind, SQLITE_INTEGER) << where;
    EXPECT_EQ(std::to_string(sqlite3_column_int64(st, i)), expected) << where;
  } else if (declared == "CURRENCY" || declared == "DOUBLE") {
    EXPECT_EQ(sqlite3_column_double(st, i), std::strtod(expected.c_str(), nullptr))
        << where << " " << expected;
  } else if (declared == "REAL") {  // single: an exact float value, the exporter's to its digits
    const double v = sqlite3_column_double(st, i);
    EXPECT_EQ(static_cast<double>(static_cast<float>(v)), v) << where;
    EXPECT_NEAR(v, std::strtod(expected.c_str(), nullptr), std::fabs(v) * 1e-7) << where;
  } else if (declared == "DATETIME") {
    // The exporter's dates are right only from 1899-12-30 to about 4637
    // (it writes day 00 for the rest): those are checked in the date test.
    if (expected.substr(8, 2) == "00")
      checked.datesBeyondTheExporter.push_back(where + "=" + text());
    else
      EXPECT_EQ(text(), expected) << where;
  } else if (declared == "LONGBINARY" || declared.rfind("BINARY", 0) == 0) {
    EXPECT_EQ(kind, SQLITE_BLOB) << where;
    EXPECT_EQ(hex(sqlite3_column_blob(st, i), sqlite3_column_bytes(st, i)), expected) << where;
  } else {
    EXPECT_EQ(kind, SQLITE_TEXT) << where;
    EXPECT_EQ(text(), expected) << where;
  }
}

// Imports a file through the tool verb and compares every table, row and
// value of the SQLite file with the exporter's reading of the Access file.
Checked compareWithExporter(const fs::path& file, const fs::path& out) {
  Checked checked;
  const std::string output = run({KX_LAYOUTGEN, "import", file.string(), out.string()});
  EXPECT_NE(output.find("own tables"), std::string::npos) << output;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::set<std::string> written;
  {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      written.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  const auto tables = exportedTables(file);
  EXPECT_EQ(written, std::set<std::string>(tables.begin(), tables.end()));
  for (const auto& table : tables) {
    const auto rows = exported(file, table);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    std::size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      if (n >= rows.size()) {
        ++n;
        continue;
      }
      const auto& expected = rows[n];
      EXPECT_EQ(expected.size(), static_cast<std::size_t>(sqlite3_column_count(st))) << table << " row " << n;
      for (int i = 0; i < sqlite3_column_count(st) && i < static_cast<int>(expected.size()); ++i)
        compareValue(st, i, sqlite3_column_decltype(st, i), expected[i],
                     table + "." + sqlite3_column_name(st, i) + " row " + std::to_string(n + 1), checked);
      ++n;
    }
    sqlite3_finalize(st);
    EXPECT_EQ(n, rows.size()) << table;
  }
  sqlite3_close(db);
  return checked;
}

TEST(AccessReader, EveryValueOfTheRealFilesAsTheExporterReadsThem) {
  SKIP_WITHOUT_DATA();
  kx::test::TempEnv env;
  struct Case {
    const char* file;
    FileKind kind;
    std::int64_t atLeastValues;
  } const cases[] = {
      {"nwind.mdb", FileKind::Jet3, 30000},
      {"DateTestDatabase.mdb", FileKind::Jet4, 36},
      {"ASampleDatabase.accdb", FileKind::Ace, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(fileKind(kData / c.file), c.kind);
    const auto checked = compareWithExporter(kData / c.file, env.root() / (std::string(c.file) + ".sqlite"));
    EXPECT_GE(checked.values, c.atLeastValues);
    // Only the date test's very early and very late dates are beyond the
    // exporter; they are pinned in the next test.
    for (const auto& date : checked.datesBeyondTheExporter)
      EXPECT_EQ(std::string(c.file), "DateTestDatabase.mdb") << date;
  }
}

TEST(AccessReader, DatesBeyondOrdinaryYearsAndTextsWithLineBreaks) {
  SKIP_WITHOUT_DATA();
  kx::test::TempEnv env;
  const auto out = env.root() / "dates.sqlite";
  run({KX_LAYOUTGEN, "import", (kData / "DateTestDatabase.mdb").string(), out.string()});
  // Each row is labelled by its texts: year 9999, years before 1900 and
  // before 1000 (day 0 is 1899-12-30: 1900-01-01 is day 2).
  const std::vector<std::string> expected = {
      "1|2021-12-02 00:00:00|2021-12-02 00:00:00|2021-12-02 00:00:00|Hello|Hello",
      "2|9999-01-01 00:00:00|9999-01-01 00:00:00|9999-01-01 00:00:00|Year 9999|Year 1999",
      "3|1898-01-01 00:00:00|1899-01-01 00:00:00|1900-01-01 00:00:00|Pre-1900 years|Pre-1900 years",
      "4|0632-01-01 00:00:00|0633-01-01 00:00:00|0634-01-01 00:00:00|Pre-1000 years|Pre-1000 years",
      "5|2021-12-02 00:00:00|2021-12-02 00:00:00|2021-12-02 00:00:00|Escaped new line \\r\\n in field|"
      "Escaped new line \\r\\n in field",
      "6|2021-12-02 00:00:00|2021-12-02 00:00:00|2021-12-02 00:00:00|New line\r\nin field|No new line",
  };
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM DateTest ORDER BY IDCol", -1, &st, nullptr);
  std::vector<std::string> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i)
      row += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(rows, expected);
}

// A copy of a test file with bytes changed.
fs::path patched(const kx::test::TempEnv& env, const char* file,
                 const std::map<std::size_t, unsigned char>& flips, std::size_t keep = 0) {
  std::string bytes = fileBytes(kData / file);
  for (const auto& [at, mask] : flips) bytes[at] = static_cast<char>(bytes[at] ^ mask);
  if (keep) bytes.resize(keep);
  const std::size_t first = flips.empty() ? 0 : flips.begin()->first;
  return env.writeFile("patched-" + std::to_string(first) + "-" + std::to_string(keep) + "-" + file, bytes);
}

void readEverything(const fs::path& file) {
  MdbFile source(file);
  for (const auto& table : source.tables()) source.readRows(table, [](const std::vector<Field>&) {});
}

TEST(AccessReader, FilesThatMayNotOrCannotBeReadAreRefusedWithTheReason) {
  SKIP_WITHOUT_DATA();
  kx::test::TempEnv env;
  struct Case {
    fs::path file;
    ReadError::Reason reason;
    const char* says;
  } const cases[] = {
      // A database password (at 0x42 under the header mask), Jet 4 and Jet 3.
      {patched(env, "DateTestDatabase.mdb", {{0x42, 0x5a}}), ReadError::Reason::Protected, "password"},
      {patched(env, "nwind.mdb", {{0x44, 0x21}}), ReadError::Reason::Protected, "password"},
      // An encryption key (at 0x3e), Jet 4 and ACE.
      {patched(env, "DateTestDatabase.mdb", {{0x3e, 0x01}}), ReadError::Reason::Protected, "encrypted"},
      {patched(env, "ASampleDatabase.accdb", {{0x40, 0x10}}), ReadError::Reason::Protected, "encrypted"},
      // Cut off after its first pages.
      {patched(env, "nwind.mdb", {}, 3 * 2048), ReadError::Reason::Damaged, ""},
      {patched(env, "DateTestDatabase.mdb", {}, 4096 + 100), ReadError::Reason::Damaged, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    try {
      readEverything(c.file);
      ADD_FAILURE() << "read without complaint";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.reason(), c.reason) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // Not an Access file at all.
  const auto text = env.writeFile("notes.mdb", "just some notes, not a database\n");
  EXPECT_EQ(fileKind(text), FileKind::Other);
  EXPECT_NE(refusalReason(text, FileKind::Other).find("neither an Access database"), std::string::npos);
  EXPECT_THROW(readEverything(text), ReadError);
  EXPECT_EQ(fileKind(env.root() / "missing.mdb"), FileKind::Missing);
}

TEST(AccessReader, AReadingThatMakesNoProgressIsStoppedAndReportedAsDamage) {
  SKIP_WITHOUT_DATA();
  kx::test::TempEnv env;
  // Cut off at this length, the file sends the reading library round its
  // catalogue's properties without end.
  std::string bytes = fileBytes(kData / "DateTestDatabase.mdb");
  bytes.resize(150945);
  const auto file = env.writeFile("endless.mdb", bytes);
  const auto folder = env.root() / "beside";
  fs::create_directories(folder);
  kx::test::finishWithinSafetyStop("the reading that makes no progress", [&] {
    try {
      WorkingCopy copy(file, {folder}, std::chrono::seconds(2));
      ADD_FAILURE() << "a working copy was made";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.reason(), ReadError::Reason::Damaged);
      EXPECT_NE(std::string(e.what()).find("no progress for 2 seconds"), std::string::npos) << e.what();
    }
  });
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(fileBytes(file), bytes);
}

TEST(AccessReader, AnAccessFileThatIsNotANoticeDatabaseLeavesNothingAndIsUnchanged) {
  SKIP_WITHOUT_DATA();
  kx::test::TempEnv env;
  for (const char* name : {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"}) {
    SCOPED_TRACE(name);
    const auto copy = env.writeFile(std::string("source/") + name, fileBytes(kData / name));
    const auto before = fs::last_write_time(copy);
    const auto folder = env.root() / "beside";
    fs::create_directories(folder);
    // What a killed run left (its process is gone) goes; a running one's stays.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const auto abandoned = folder / ("kx-access-" + std::to_string(gone) + "-AbCdEf");
    const auto running = folder / ("kx-access-" + std::to_string(getppid()) + "-GhIjKl");
    fs::create_directories(abandoned);
    env.writeFile("beside/" + abandoned.filename().string() + "/" + name, "half a copy");
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    env.writeFile("beside/" + abandoned.filename().string() + "/kx-access.host",
                  std::string(host) + "\n" + name + "\n");
    fs::create_directories(running);
    try {
      WorkingCopy copyOf(copy, {folder});
      ADD_FAILURE() << "a working copy was made";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.reason(), ReadError::Reason::NotKrv);
      EXPECT_NE(std::string(e.what()).find("krv_ooak"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(running));
    fs::remove(running);
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(fileBytes(copy), fileBytes(kData / name));
    EXPECT_EQ(fs::last_write_time(copy), before);
  }
}

// The program reads Access files after the toolkit has set the locale from
// the environment: in a locale that writes a decimal comma, currency values
// arrive with every digit after their point, as in the C locale.
TEST(AccessReader, CurrencyValuesArriveWholeInACommaDecimalLocale) {
  SKIP_WITHOUT_DATA();
  kx::test::TempEnv env;
  struct Case {
    const char* file;
    std::string query;
    std::vector<std::string> expected;
  } const cases[] = {
      {"nwind.mdb",
       "select printf('%.2f', sum(Freight)), count(*) from Orders union all select Freight, OrderID from "
       "Orders where Freight = 12.75",
       {"64942.69|830", "12.75|10330"}},
      {"ASampleDatabase.accdb",
       "select printf('%.2f', sum(Cost)), count(*) from \"Asset Items\" union all select Cost, count(*) from "
       "\"Asset Items\" where Cost = 1995.5",
       {"98164.50|65", "1995.5|1"}},
  };
  kx::test::CommaDecimalLocale comma;
  ASSERT_TRUE(comma.active()) << comma.problem();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto out = env.root() / (std::string(c.file) + ".sqlite");
    importAccessFile(kData / c.file, out, ImportLayout::Automatic);
    EXPECT_EQ(kx::test::sqliteRows(out, c.query), c.expected);
  }
}

}  // namespace
}  // namespace kx::access
