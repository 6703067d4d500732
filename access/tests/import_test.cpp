// The import into a working copy laid out by the catalogue, from a generated
// notice database presented with Jet's types (an Access file of that layout
// cannot be written here): every table, row and value arrives with its type;
// NULL stays apart from empty text; what the layout lacks or the source
// lacks is reported; a version without a layout keeps only its version row.

#include "access/import.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "access/sqlite_source.h"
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

}  // namespace
}  // namespace kx::access
