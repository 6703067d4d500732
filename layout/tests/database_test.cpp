// The generated containers and the reference database: they open, hold the
// tables and column order of their layout with its conventions (text without
// regard to case, widths enforced, unique keys), carry the right version
// row, and show sensible SQL types through the ODBC driver.

#include "layout/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kx/temp_env.h"
#include "layout/catalogue.h"
#include "layout/reference_data.h"

namespace kl = kx::layout;
namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

namespace {

// A read-write sqlite3 connection for checks, closed at the end of scope.
class Db {
 public:
  explicit Db(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path << ": " << sqlite3_errmsg(m_db);
    }
  }
  ~Db() { sqlite3_close(m_db); }

  // The rows of a query, each column as text ("NULL" for null).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        row.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() || r[0].empty() ? "" : r[0][0];
  }
  // The error text of a statement that should fail; empty when it succeeded.
  std::string failure(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return "";
    std::string text = err ? err : "?";
    sqlite3_free(err);
    return text;
  }

 private:
  sqlite3* m_db = nullptr;
};

class Containers : public ::testing::Test {
 protected:
  kx::test::TempEnv m_env;
  const kl::Catalogue& m_catalogue = kl::Catalogue::builtIn();
};

TEST_F(Containers, HoldTheTablesAndColumnOrderOfTheirLayoutAndTheVersionRow) {
  struct Case {
    const char* version;
    const char* layout;
    const char* versionRow;  // version_no[|version_no_sub]|d_version
  };
  const Case cases[] = {
      {"4", "4", "4|2000-06-01 00:00:00"},
      {"6", "6.1", "6|1|2007-03-01 00:00:00"},
      {"7", "7", "7|0|2009-01-15 00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const fs::path path = m_env.root() / kl::containerFileName(c.version);
    kl::writeContainer(m_catalogue, c.version, path);
    Db db(path);
    const kl::Layout& layout = m_catalogue.at(c.layout);

    std::vector<std::string> expected;
    for (const auto& t : layout.tables()) {
      if (!t.optional) expected.push_back(t.name);
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> actual;
    for (const auto& r : db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
      actual.push_back(r[0]);
    }
    EXPECT_EQ(actual, expected);

    for (const auto& t : layout.tables()) {
      if (t.optional) continue;
      std::vector<std::string> columns;
      for (const auto& r : db.rows("PRAGMA table_info(\"" + t.name + "\")")) columns.push_back(r[1]);
      EXPECT_EQ(columns, t.columnNames()) << t.name;
    }

    const std::string row = layout.table("krv_ooak")->hasColumn("version_no_sub")
                                ? "version_no || '|' || version_no_sub || '|' || d_version"
                                : "version_no || '|' || d_version";
    EXPECT_EQ(db.rows("SELECT " + row + " FROM krv_ooak"),
              (std::vector<std::vector<std::string>>{{c.versionRow}}));
    // Data tables are empty; the key lists are left to the engines.
    EXPECT_EQ(db.one("SELECT count(*) FROM com_el"), "0");
    EXPECT_EQ(db.one("SELECT count(*) FROM sqlite_master WHERE name IN ('ntc_upd', 'grp_upd')"), "0");
  }
}

TEST_F(Containers, EnforceWidthsKeysAndCompareTextWithoutRegardToCase) {
  const fs::path path = m_env.root() / "ap4_v7.mdb";
  kl::writeContainer(m_catalogue, "7", path);
  Db db(path);
  EXPECT_EQ(db.failure("INSERT INTO com_el (ntc_id, ntf_rsn, adm) VALUES (90000001, 'N', 'usa')"), "");
  // adm is three characters wide, ntf_rsn one.
  EXPECT_THAT(db.failure("INSERT INTO com_el (ntc_id, adm) VALUES (90000002, 'ABCD')"),
              ::testing::HasSubstr("CHECK constraint failed"));
  EXPECT_THAT(db.failure("INSERT INTO com_el (ntc_id, ntf_rsn) VALUES (90000003, 'NN')"),
              ::testing::HasSubstr("CHECK constraint failed"));
  // The key is unique and may not be empty.
  EXPECT_THAT(db.failure("INSERT INTO com_el (ntc_id) VALUES (90000001)"), ::testing::HasSubstr("UNIQUE"));
  EXPECT_THAT(db.failure("INSERT INTO com_el (adm) VALUES ('F')"), ::testing::HasSubstr("NOT NULL"));
  EXPECT_EQ(db.one("SELECT count(*) FROM com_el WHERE adm = 'USA' AND ntf_rsn = 'n'"), "1");
  // The engines update row by row by key: the key indexes carry the
  // conventional names, and notice identifiers of group tables are indexed.
  EXPECT_EQ(db.one("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                   "('com_el_PrimaryKey', 'fdg_ref_PrimaryKey', 'grp_ntc_id', 'upd_hist_PrimaryKey')"),
            "4");
  // A history row keeps a long path whole.
  const std::string path300(240, 'p');
  EXPECT_EQ(db.failure("INSERT INTO upd_hist VALUES ('2009-01-01 10:00:00', 'op', 'pc', 'KX', '/" + path300 +
                       ".mdb', 'x', 'N', 'Update aborted')"),
            "");
}

TEST_F(Containers, ReplaceAnExistingFileAndLeaveNothingBehindOnFailure) {
  const fs::path path = m_env.root() / "ref" / "ap4_v7.mdb";
  fs::create_directories(path.parent_path());
  { std::ofstream(path) << "not a database"; }
  kl::writeContainer(m_catalogue, "7", path);
  Db db(path);
  EXPECT_EQ(db.one("SELECT version_no FROM krv_ooak"), "7");

  EXPECT_THROW(kl::writeContainer(m_catalogue, "9", m_env.root() / "ref" / "ap4_v9.mdb"),
               std::invalid_argument);
  EXPECT_FALSE(fs::exists(m_env.root() / "ref" / "ap4_v9.mdb"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path.parent_path()))
    names.push_back(e.path().filename().string());
  EXPECT_THAT(names, ElementsAreArray({"ap4_v7.mdb"}));
}

TEST_F(Containers, ReferenceDatabaseIsConsistentWithItself) {
  const fs::path path = m_env.root() / "Brellowick.mdb";
  kl::writeReferenceDatabase(path);
  Db db(path);
  EXPECT_EQ(db.one("SELECT count(*) FROM rf_qoltdates"), std::to_string(kl::qoltIssueCount()));
  EXPECT_EQ(
      db.one("SELECT d_qolt FROM rf_qoltdates WHERE qolt_no = " + std::to_string(kl::firstQoltNumber() + 1)),
      "1999-01-12 00:00:00");
  EXPECT_EQ(db.one("SELECT count(*) FROM rf_ant_type"), std::to_string(kl::referenceAntennaTypes().size()));
  // Every conversion leads to an antenna type the reference knows, with the
  // same coefficients, so that the pattern lookup after a conversion succeeds.
  EXPECT_EQ(
      db.one("SELECT count(*) FROM rf_ant_convert c WHERE NOT EXISTS (SELECT 1 FROM rf_ant_type t "
             "WHERE t.f_ant_type = c.i_ant_type AND t.emi_rcp = c.i_emi_rcp AND t.pattern = c.pattern "
             "AND t.coefa IS c.coefa AND t.coefb IS c.coefb AND t.coefc IS c.coefc AND t.coefd IS c.coefd "
             "AND t.phi1 IS c.phi1)"),
      "0");
  // The cases the conversion distinguishes are there: earth, space and
  // receiving-only types, every sub-type, a type without coefficients, a
  // recoded pattern and an antenna without a pattern name.
  EXPECT_EQ(
      db.one("SELECT group_concat(DISTINCT f_ant_type) FROM (SELECT f_ant_type FROM rf_ant_type ORDER BY 1)"),
      "E,R,S");
  EXPECT_EQ(
      db.one("SELECT group_concat(DISTINCT f_sub_type) FROM (SELECT f_sub_type FROM rf_ant_type ORDER BY 1)"),
      "B,C,F,O,W");
  EXPECT_NE(db.one("SELECT count(*) FROM rf_ant_type WHERE f_sub_type IS NULL AND coefa IS NULL"), "0");
  EXPECT_NE(db.one("SELECT count(*) FROM rf_ant_convert WHERE i_pattern <> pattern"), "0");
  EXPECT_NE(db.one("SELECT count(*) FROM rf_ant_convert WHERE i_pattern IS NULL"), "0");
}

// Every container and template of the reference folder has its layout's
// version row and the reference rows of each reference table its layout
// holds; an installation's own lists replace the built-in ones table by table.
TEST_F(Containers, CarryTheReferenceRowsOrAnInstallationsOwnLists) {
  for (const auto& file : kl::referenceFolderContainers()) {
    SCOPED_TRACE(file.file);
    const fs::path path = m_env.root() / file.file;
    kl::writeContainer(m_catalogue, file.version, path);
    Db db(path);
    EXPECT_EQ(db.one("SELECT version_no FROM krv_ooak"),
              std::to_string(m_catalogue.at(file.version).versionNumber()));
    for (const auto& rows : kl::builtInReferenceRows()) {
      if (!m_catalogue.at(file.version).table(rows.table)) continue;
      EXPECT_EQ(db.one("SELECT count(*) FROM " + rows.table), std::to_string(rows.rows.size())) << rows.table;
    }
  }
  const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& f : kl::referenceFolderContainers()) n.push_back(f.file);
    return n;
  }();
  for (const char* named :
       {"zor4_v4.mdb", "ap4_v5.mdb", "ap4_v6.mdb", "ap4_v7.mdb", "zor4_v5.mdb", "zor4_v6.mdb", "zor4_v7.mdb"})
    EXPECT_NE(std::find(names.begin(), names.end(), named), names.end()) << named;
  EXPECT_EQ(Db(m_env.root() / "ap4_v6.mdb").one("SELECT org_sym FROM satsys WHERE org_sym = 'EUT'"), "EUT");

  // An installation's lists: satsys replaced, the other tables as shipped.
  const fs::path lists = m_env.root() / "lists";
  fs::create_directories(lists);
  std::ofstream(lists / "satsys.rows") << "# the regulator's list\norg_sym|org_name\nABC|First\nXYZ|\n";
  const fs::path own = m_env.root() / "own_v6.mdb";
  kl::writeContainer(m_catalogue, "6", own, kl::referenceRowsFrom(lists));
  Db ownDb(own);
  EXPECT_EQ(ownDb.one("SELECT group_concat(org_sym || '/' || ifnull(org_name, '~')) FROM satsys"),
            "ABC/First,XYZ/~");
  EXPECT_EQ(ownDb.one("SELECT count(*) FROM ant_type"),
            std::to_string(kl::builtInReferenceRows("ant_type").rows.size()));

  // Mistakes name the table and the line, or the column the table lacks.
  std::ofstream(lists / "satsys.rows") << "org_sym|org_name\nABC|First|extra\n";
  EXPECT_THROW(
      {
        try {
          kl::referenceRowsFrom(lists);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "reference rows of satsys, line 2: 3 values for 2 columns");
          throw;
        }
      },
      std::invalid_argument);
  std::ofstream(lists / "satsys.rows") << "org_sym|org_title\nABC|First\n";
  EXPECT_THROW(kl::writeContainer(m_catalogue, "6", own, kl::referenceRowsFrom(lists)),
               std::invalid_argument);
}

// Through the ODBC driver the generated types read as the SQL types the
// engines' column lists and the tools expect.
TEST_F(Containers, OpenThroughOdbcWithSensibleSqlTypes) {
  const fs::path path = m_env.root() / "ap4_v7.mdb";
  kl::writeContainer(m_catalogue, "7", path);
  const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  if (!fs::exists(driver)) GTEST_SKIP() << "no SQLite ODBC driver";

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT st = SQL_NULL_HSTMT;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
  std::string connect = std::string("DRIVER=") + driver + ";Database=" + path.string() + ";NoCreat=1;";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st)));

  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"select version_no, version_no_sub from krv_ooak", SQL_NTS)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
  SQLINTEGER version = 0, sub = -1;
  SQLGetData(st, 1, SQL_C_SLONG, &version, 0, nullptr);
  SQLGetData(st, 2, SQL_C_SLONG, &sub, 0, nullptr);
  EXPECT_EQ(version, 7);
  EXPECT_EQ(sub, 0);
  SQLCloseCursor(st);

  std::map<std::string, int> types;
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLColumns(st, nullptr, 0, nullptr, 0, (SQLCHAR*)"upd_hist", SQL_NTS, nullptr, 0)));
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    char name[128] = {};
    SQLSMALLINT type = 0;
    SQLGetData(st, 4, SQL_C_CHAR, name, sizeof name, nullptr);
    SQLGetData(st, 5, SQL_C_SSHORT, &type, 0, nullptr);
    types[name] = type;
  }
  SQLCloseCursor(st);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(st, nullptr, 0, nullptr, 0, (SQLCHAR*)"orbit", SQL_NTS, nullptr, 0)));
  while (SQL_SUCCEEDED(SQLFetch(st))) {
    char name[128] = {};
    SQLSMALLINT type = 0;
    SQLGetData(st, 4, SQL_C_CHAR, name, sizeof name, nullptr);
    SQLGetData(st, 5, SQL_C_SSHORT, &type, 0, nullptr);
    types[std::string("orbit.") + name] = type;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);

  EXPECT_EQ(types["d_update"], SQL_TYPE_TIMESTAMP);
  EXPECT_EQ(types["upd_db"], SQL_VARCHAR);
  EXPECT_EQ(types["orbit.ntc_id"], SQL_INTEGER);
  EXPECT_EQ(types["orbit.op_ht"], SQL_DOUBLE);
  EXPECT_EQ(types["orbit.op_ht_exp"], SQL_SMALLINT);
}

}  // namespace
