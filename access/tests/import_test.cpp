// The import into a working copy laid out by the catalogue, from a generated
// notice database presented with Jet's types (an Access file of that layout
// cannot be written here): every table, row and value arrives with its type;
// NULL stays apart from empty text; what the layout lacks or the source
// lacks is reported; a version without a layout keeps only its version row.

#include "access/import.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "access/sqlite_source.h"
#include "access/working_copy.h"
#include "kx/sqlite_file.h"
#include "kx/temp_env.h"
#include "layout/catalogue.h"
#include "layout/fixture_builder.h"

namespace kx::access {
namespace {

namespace fs = std::filesystem;
using kx::test::sqliteExec;
using kx::test::sqliteRows;

fs::path fixture(const kx::test::TempEnv& env, const std::string& name) {
  layout::FixtureOptions options;
  options.version = "6";
  options.notices = 6;
  options.seed = 3;
  options.deletedNotices = 2;
  const auto path = env.root() / name;
  layout::FixtureBuilder(options).build(path);
  return path;
}

// Every value of a table with its type, row by row.
std::vector<std::string> typedRows(const fs::path& file, const std::string& table) {
  std::string columns;
  for (const auto& name : sqliteRows(file, "SELECT name FROM pragma_table_info('" + table + "')"))
    columns += (columns.empty() ? "" : " || '|' || ") + std::string("quote(\"") + name + "\")";
  return sqliteRows(file, "SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid");
}

std::vector<std::string> notesHolding(const ImportReport& report, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& note : report.notes)
    if (note.find(part) != std::string::npos) found.push_back(note);
  return found;
}

TEST(AccessImport, ANoticeDatabaseArrivesValueByValueInItsLayout) {
  kx::test::TempEnv env;
  const auto source = fixture(env, "source.mdb");
  // Empty text and NULL side by side, a late and an early date with times.
  sqliteExec(source,
             "UPDATE notice SET adm = '' WHERE rowid = 1; UPDATE notice SET adm = NULL WHERE rowid = 2;"
             "UPDATE notice SET d_rcv = '9999-12-31 23:59:59' WHERE rowid = 3;"
             "UPDATE notice SET d_rcv = '0100-01-01 06:30:00' WHERE rowid = 4;"
             "UPDATE notice SET d_rcv = '1899-12-30 13:14:15' WHERE rowid = 5;");
  const auto out = env.root() / "copy.mdb";
  SqliteSource jet(source);
  const auto report = importTables(jet, out, ImportLayout::Krv);
  EXPECT_EQ(report.layoutVersion, "6.1");
  EXPECT_EQ(report.versionNumber, 6);
  EXPECT_EQ(report.subVersion, 1);
  EXPECT_TRUE(report.notes.empty()) << report.notes.front();

  // Same tables, and in each the same rows with the same typed values.
  const auto tables = sqliteRows(source, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  EXPECT_EQ(sqliteRows(out, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"), tables);
  std::int64_t rows = 0;
  for (const auto& table : tables) {
    const auto expected = typedRows(source, table);
    EXPECT_EQ(typedRows(out, table), expected) << table;
    rows += static_cast<std::int64_t>(expected.size());
  }
  EXPECT_EQ(report.totalRows(), rows);
  EXPECT_EQ(sqliteRows(out, "SELECT quote(adm) FROM notice WHERE rowid IN (1, 2) ORDER BY rowid"),
            (std::vector<std::string>{"''", "NULL"}));
  // The layout's own DDL: the working copy is a container of its version.
  EXPECT_EQ(sqliteRows(out, "SELECT sql FROM sqlite_master WHERE name = 'notice'"),
            sqliteRows(source, "SELECT sql FROM sqlite_master WHERE name = 'notice'"));
}

// The folder of a run killed while it held its working copy, as that copy
// left it, is removed by the next working copy made beside it.
TEST(AccessImport, TheWorkingCopyOfAKilledRunIsRemovedByTheNextOne) {
  kx::test::TempEnv env;
  const auto source = fixture(env, "source.mdb");
  const auto beside = env.root() / "beside";
  fs::create_directories(beside);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const auto killed = beside / ("kx-access-" + std::to_string(gone) + "-Killed");
  {
    SqliteSource jet(source);
    WorkingCopy copy(jet, "source.mdb", {beside});
    EXPECT_TRUE(fs::exists(copy.file()));
    fs::rename(copy.folder(), killed);
  }
  ASSERT_TRUE(fs::exists(killed / "source.mdb"));

  SqliteSource jet(source);
  WorkingCopy next(jet, "source.mdb", {beside});

  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(next.file()));
}

TEST(AccessImport, ColumnsOnOneSideOnlyAreReportedAndTablesOutsideTheLayoutAreNotRead) {
  kx::test::TempEnv env;
  const auto source = fixture(env, "source.mdb");
  sqliteExec(source,
             "ALTER TABLE notice ADD COLUMN remark_local VARCHAR(20);"
             "UPDATE notice SET remark_local = 'kept here';"
             "ALTER TABLE notice DROP COLUMN adm;"
             "CREATE TABLE my_queries (id INTEGER, text VARCHAR(50));"
             "INSERT INTO my_queries VALUES (1, 'select 1');");
  const auto out = env.root() / "copy.mdb";
  SqliteSource jet(source);
  const auto report = importTables(jet, out, ImportLayout::Krv);
  EXPECT_EQ(notesHolding(report, "remark_local").size(), 1u);
  EXPECT_EQ(notesHolding(report, "notice.adm").size(), 1u);
  EXPECT_NE(notesHolding(report, "notice.adm").at(0).find("NULL"), std::string::npos);
  EXPECT_EQ(notesHolding(report, "my_queries").size(), 1u);
  EXPECT_EQ(report.notes.size(), 3u);
  EXPECT_EQ(kx::test::sqliteCount(out, "SELECT count(*) FROM notice WHERE adm IS NOT NULL"), 0);
  EXPECT_EQ(kx::test::sqliteCount(out, "SELECT count(*) FROM notice"),
            kx::test::sqliteCount(source, "SELECT count(*) FROM notice"));
  EXPECT_EQ(kx::test::sqliteCount(out, "SELECT count(*) FROM sqlite_master WHERE name = 'my_queries'"), 0);
}

TEST(AccessImport, TheVersionDecidesTheLayout) {
  kx::test::TempEnv env;
  struct Case {
    int number;
    int sub;
    const char* layout;  // empty: no layout, the version table only
  } const cases[] = {{6, 0, "6.0"}, {6, 1, "6.1"}, {5, 0, "5"}, {7, 0, "7"}, {2, 0, ""}, {8, 0, ""}};
  const auto base = fixture(env, "base.mdb");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + "." + std::to_string(c.sub));
    const auto source = env.root() / ("v" + std::to_string(c.number) + std::to_string(c.sub) + ".mdb");
    fs::copy_file(base, source);
    sqliteExec(source, "UPDATE krv_ooak SET version_no = " + std::to_string(c.number) +
                           ", version_no_sub = " + std::to_string(c.sub));
    const auto out = env.root() / ("out" + source.filename().string());
    SqliteSource jet(source);
    const auto report = importTables(jet, out, ImportLayout::Krv);
    EXPECT_EQ(report.layoutVersion, c.layout);
    EXPECT_EQ(report.versionNumber, c.number);
    EXPECT_EQ(sqliteRows(out, "SELECT version_no FROM krv_ooak"),
              std::vector<std::string>{std::to_string(c.number)});
    const auto written =
        kx::test::sqliteCount(out, "SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (*c.layout) {
      EXPECT_GT(written, 10);
    } else {
      EXPECT_EQ(written, 1);
      EXPECT_EQ(notesHolding(report, "no layout").size(), 1u);
    }
  }
}

TEST(AccessImport, WithoutAVersionTableItIsNoNoticeDatabaseAndNothingIsWritten) {
  kx::test::TempEnv env;
  const auto source = fixture(env, "source.mdb");
  sqliteExec(source, "DROP TABLE krv_ooak");
  const auto out = env.root() / "copy.mdb";
  SqliteSource jet(source);
  try {
    importTables(jet, out, ImportLayout::Krv);
    ADD_FAILURE() << "imported";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.reason(), ReadError::Reason::NotKrv);
  }
  EXPECT_FALSE(fs::exists(out));
  // The tool's automatic choice writes the source's own tables instead.
  const auto report = importTables(jet, out, ImportLayout::Automatic);
  EXPECT_TRUE(report.layoutVersion.empty());
  EXPECT_EQ(kx::test::sqliteCount(out, "SELECT count(*) FROM notice"),
            kx::test::sqliteCount(source, "SELECT count(*) FROM notice"));
}

TEST(AccessImport, AValueTheLayoutCannotHoldStopsTheImportAndRemovesTheFile) {
  kx::test::TempEnv env;
  const auto source = fixture(env, "source.mdb");
  // Wider than the layout's column: a damaged file, never a cut value.
  sqliteExec(source,
             "PRAGMA ignore_check_constraints = 1; UPDATE notice SET adm = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' "
             "WHERE rowid = 2");
  ASSERT_EQ(sqliteRows(source, "SELECT length(adm) FROM notice WHERE rowid = 2"),
            std::vector<std::string>{"26"});
  const auto out = env.root() / "copy.mdb";
  SqliteSource jet(source);
  try {
    importTables(jet, out, ImportLayout::Krv);
    ADD_FAILURE() << "imported";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.reason(), ReadError::Reason::Damaged);
    EXPECT_NE(std::string(e.what()).find("notice"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST(AccessImport, ATextIsRefusedAsTooLongExactlyWhereTheColumnsOwnCheckRefusesIt) {
  kx::test::TempEnv env;
  const auto source = fixture(env, "source.mdb");
  // notice.adm holds 3 characters. Characters as the database counts them:
  // up to a NUL, a lead byte with its continuation bytes as one.
  const char* const values[] = {
      "''",
      "'ABC'",
      "'ABCD'",
      "'\xC3\x84\xC3\x96\xC3\x9C'",     // three letters in six bytes
      "'\xC3\x84\xC3\x96\xC3\x9CX'",    // four letters
      "'AB' || char(0) || 'CDEFG'",     // two before the NUL
      "CAST(x'80808080' AS TEXT)",      // four stray continuation bytes
      "CAST(x'C0C0C0' AS TEXT)",        // three lead bytes alone
      "CAST(x'E282AC808080' AS TEXT)",  // one lead byte and five after it
      "x'01020304'",                    // a blob read as text
  };
  bool refusedOne = false, keptOneOverThreeBytes = false;
  for (const char* value : values) {
    SCOPED_TRACE(value);
    sqliteExec(source, std::string("PRAGMA ignore_check_constraints = 1; UPDATE notice SET adm = ") + value +
                           " WHERE rowid = 3");
    const bool tooLong = kx::test::sqliteCount(
                             source, "SELECT length(CAST(adm AS TEXT)) > 3 FROM notice WHERE rowid = 3") == 1;
    const auto out = env.root() / "copy.mdb";
    SqliteSource jet(source);
    try {
      importTables(jet, out, ImportLayout::Krv);
      EXPECT_FALSE(tooLong) << "imported";
      EXPECT_EQ(sqliteRows(out, "SELECT hex(adm) FROM notice WHERE rowid = 3"),
                sqliteRows(source, "SELECT hex(adm) FROM notice WHERE rowid = 3"));
      keptOneOverThreeBytes =
          keptOneOverThreeBytes ||
          kx::test::sqliteCount(out, "SELECT length(CAST(adm AS BLOB)) FROM notice WHERE rowid = 3") > 3;
    } catch (const ReadError& e) {
      EXPECT_TRUE(tooLong) << e.what();
      EXPECT_NE(std::string(e.what()).find("row 3 of table notice cannot be written"), std::string::npos)
          << e.what();
      EXPECT_FALSE(fs::exists(out));
      refusedOne = true;
    }
  }
  EXPECT_TRUE(refusedOne);
  EXPECT_TRUE(keptOneOverThreeBytes);
}

// A table of one long and one date column whose rows are made as they are
// read, up to `rows`; a failure can be planted at a row of the reading or in
// a value. It counts the rows it was asked for.
class MadeRows : public TableSource {
 public:
  MadeRows(std::int64_t rows, std::int64_t readFailsAt, std::int64_t badDateAt)
      : m_rows(rows), m_readFailsAt(readFailsAt), m_badDateAt(badDateAt) {
    m_tables.push_back({"made", {{"n", JetType::Long, 4}, {"d", JetType::DateTime, 8}}});
  }
  const std::vector<SourceTable>& tables() const override { return m_tables; }
  void readRows(const SourceTable&, const std::function<void(const std::vector<Field>&)>& row) override {
    for (std::int64_t n = 1; n <= m_rows; ++n) {
      if (n == m_readFailsAt)
        throw ReadError(ReadError::Reason::Damaged, "page of row " + std::to_string(n) + " lost");
      ++read;
      row({Field::ofInteger(n), Field::ofDate(n == m_badDateAt ? std::nan("") : 36526.5 + n)});
    }
  }
  std::int64_t read = 0;

 private:
  std::vector<SourceTable> m_tables;
  std::int64_t m_rows, m_readFailsAt, m_badDateAt;
};

TEST(AccessImport, EveryRowArrivesInOrderWhateverTheSizeOfTheTable) {
  kx::test::TempEnv env;
  const auto out = env.root() / "copy.sqlite";
  // Sizes around the rows written in one insert and handed over at once.
  for (const std::int64_t rows : {0, 1, 63, 64, 65, 511, 512, 513, 3000}) {
    SCOPED_TRACE(rows);
    MadeRows source(rows, 0, 0);
    const auto report = importTables(source, out, ImportLayout::OwnTables);
    EXPECT_EQ(report.rows.at("made"), rows);
    EXPECT_EQ(kx::test::sqliteCount(out, "SELECT count(*) FROM made"), rows);
    // Row n holds n and its own date, in the order read.
    EXPECT_EQ(kx::test::sqliteCount(out,
                                    "SELECT count(*) FROM made WHERE n = rowid AND "
                                    "d = datetime(julianday('2000-01-01 12:00:00') + n)"),
              rows);
  }
}

TEST(AccessImport, AFailureOnEitherSideStopsTheImportAtItsRowAndRemovesTheFile) {
  kx::test::TempEnv env;
  const auto out = env.root() / "copy.sqlite";
  struct Case {
    const char* what;
    std::int64_t readFailsAt;
    std::int64_t badDateAt;
    const char* message;
  } const cases[] = {
      {"the reading fails after rows were written", 70000, 0, "page of row 70000 lost"},
      {"a value cannot be written early on", 0, 5, "row 5 of table made, column d"},
      {"a value cannot be written inside a batch", 0, 100, "row 100 of table made, column d"},
  };
  constexpr std::int64_t kRows = 1000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MadeRows source(kRows, c.readFailsAt, c.badDateAt);
    try {
      importTables(source, out, ImportLayout::OwnTables);
      ADD_FAILURE() << "imported";
    } catch (const ReadError& e) {
      EXPECT_EQ(e.reason(), ReadError::Reason::Damaged);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(out));
    // A failed write stops the reading soon after (not at the table's end).
    if (c.badDateAt > 0) {
      EXPECT_LT(source.read, kRows / 10);
    }
  }
}

TEST(AccessImport, ARowTheLayoutRefusesInsideAMultiRowInsertIsNamed) {
  kx::test::TempEnv env;
  layout::FixtureOptions options;
  options.version = "6";
  options.notices = 300;
  options.seed = 5;
  const auto source = env.root() / "source.mdb";
  layout::FixtureBuilder(options).build(source);
  // Wider than the layout allows, in a row written with others in one insert.
  sqliteExec(source,
             "PRAGMA ignore_check_constraints = 1; UPDATE notice SET adm = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' "
             "WHERE rowid = 100");
  const auto out = env.root() / "copy.mdb";
  SqliteSource jet(source);
  try {
    importTables(jet, out, ImportLayout::Krv);
    ADD_FAILURE() << "imported";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.reason(), ReadError::Reason::Damaged);
    EXPECT_NE(std::string(e.what()).find("row 100 of table notice cannot be written"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace kx::access
