// The ODBC wrapper against the real driver manager and SQLite3 driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection_fixture.h"
#include "connection_impl.h"
#include "kx/held_result.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/sql/progress.h"
#include "sql_fixture.h"

namespace kx::sql {
namespace {

namespace fs = std::filesystem;

TEST_F(ConnectionTest, SelectGivesTypedValuesByPositionAndName) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "")) << c.status().describe();
  EXPECT_EQ(c.dataSourceName(), "KX-TEST");
  Select s(c, "select ntc_id, name, power, d_rcv from notice order by ntc_id");
  ASSERT_TRUE(s.execute()) << s.status().describe();
  ASSERT_EQ(s.fieldCount(), 4u);
  EXPECT_EQ(s.fieldPosition("NAME"), 2u);
  EXPECT_FALSE(s.fieldPosition("nope"));

  ASSERT_TRUE(s.fetch());
  EXPECT_EQ(s.field(1), Value::integer(1));
  EXPECT_EQ(s.field("Name"), Value::text("Alpha"));
  EXPECT_EQ(s.field(3), Value::real(1.5));
  EXPECT_EQ(s.field("d_rcv"), Value::text("2024-03-05 10:20:30"));

  ASSERT_TRUE(s.fetch());
  EXPECT_EQ(s.field(2), Value::text(""));  // empty, not NULL
  EXPECT_TRUE(s.field(3).isNull());
  EXPECT_TRUE(s.field(4).isNull());

  EXPECT_FALSE(s.fetch());
  EXPECT_TRUE(s.eof());
}

TEST_F(ConnectionTest, SkipCloseAndRunAgain) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  Select s(c, "select ntc_id from notice order by ntc_id");
  ASSERT_TRUE(s.execute());
  ASSERT_TRUE(s.skip(2));
  EXPECT_EQ(s.field(1).asInteger(), 2);
  EXPECT_FALSE(s.skip());
  ASSERT_TRUE(s.execute());  // a select runs again from the start
  ASSERT_TRUE(s.fetch());
  EXPECT_EQ(s.field(1).asInteger(), 1);
  s.close();
  EXPECT_TRUE(s.eof());

  Statement ins(c, "insert into ntcxupd values (1)");
  ASSERT_TRUE(ins.execute());
  ins.freeCursor();
  ASSERT_TRUE(ins.execute());
  ins.drop();
  ASSERT_TRUE(ins.execute()) << ins.status().describe();  // a dropped statement gets a new handle
  ASSERT_TRUE(ins.commit());
  EXPECT_EQ(count("ntcxupd"), 3);
}

TEST_F(ConnectionTest, ErrorInfoCarriesStateNativeCodeAndText) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Statement s(c, "delete from no_such_table");
  EXPECT_FALSE(s.execute());
  EXPECT_EQ(s.sqlState(), "S0002");  // as Jet reports a missing table
  EXPECT_NE(s.nativeError(), 0);
  EXPECT_NE(s.errorText().find("no such table"), std::string::npos) << s.errorText();
  EXPECT_EQ(s.sqlString(), "delete from no_such_table");
  EXPECT_EQ(s.status().describe().rfind(s.sqlState() + ": ", 0), 0u);

  Connection bad;
  EXPECT_FALSE(bad.driverConnect("DSN=NO-SUCH-DSN;UID=u;PWD=topsecret"));
  EXPECT_FALSE(bad.status().sqlState.empty());
  EXPECT_EQ(bad.status().message.find("topsecret"), std::string::npos);
}

TEST_F(ConnectionTest, LongTextAndPasswordsInStatementTexts) {
  test::sqliteExec(
      file, "create table memo (t text); insert into memo values (printf('%.*c', 10000, 'x') || 'end');");
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Select s(c, "select t from memo");
  ASSERT_TRUE(s.execute()) << s.status().describe();
  ASSERT_TRUE(s.fetch());
  const std::string t = s.field(1).asText();
  EXPECT_EQ(t.size(), 10003u);
  EXPECT_EQ(t.substr(9998), "xxend");

  Select withPassword(c, "select * from t in '' [ODBC;DSN=X;UID=u;PWD=hidden;]");
  EXPECT_EQ(withPassword.sqlString(), "select * from t in '' [ODBC;DSN=X;UID=u;PWD=***;]");
  EXPECT_FALSE(withPassword.execute());  // no such data source
  EXPECT_EQ(withPassword.status().message.find("hidden"), std::string::npos);
}

// A statement run again with new values runs as prepared the first time; it
// must mean the same through refusals, commits, a changed table and a new
// connection, and a select run again must give its new rows.
TEST_F(ConnectionTest, AStatementRunAgainWithNewValuesKeepsItsMeaning) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  Statement ins(c, "insert into notice (ntc_id, name) values (?, ?)");
  Select byId(c, "select name from notice where ntc_id = ?");
  auto nameOf = [&](std::int64_t id) {
    byId.bind({Value::integer(id)});
    if (!byId.execute()) return "failed: " + byId.status().describe();
    const std::string name = byId.fetch() ? byId.field(1).asText() : std::string("none");
    byId.close();
    return name;
  };
  struct Run {
    std::int64_t id;
    const char* name;
    bool stored;
  };
  for (const Run& run : {Run{10, "ten", true}, Run{1, "taken", false}, Run{11, "it's", true},
                         Run{11, "again", false}, Run{12, "twelve", true}}) {
    ins.bind({Value::integer(run.id), Value::text(run.name)});
    EXPECT_EQ(ins.execute(), run.stored) << run.id << " " << run.name;
    if (run.stored) {
      EXPECT_EQ(ins.rowsAffected(), 1) << run.name;
    } else {
      EXPECT_EQ(ins.sqlState(), "23000") << run.name;
    }
  }
  EXPECT_EQ(nameOf(11), "it's");
  EXPECT_EQ(nameOf(1), "Alpha");
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(count("notice"), 5);

  // The table gains a column in front of the others' values: the same text
  // still names its columns.
  ASSERT_TRUE(c.execute("alter table notice add column extra text"));
  ins.bind({Value::integer(13), Value::text("thirteen")});
  ASSERT_TRUE(ins.execute()) << ins.status().describe();
  ASSERT_TRUE(c.rollback());
  EXPECT_EQ(nameOf(13), "none");

  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", true));
  ins.bind({Value::integer(14), Value::text("fourteen")});
  EXPECT_FALSE(ins.execute());  // made on the connection that was closed
  Statement fresh(c, "insert into notice (ntc_id, name) values (?, ?)");
  fresh.bind({Value::integer(14), Value::text("fourteen")});
  ASSERT_TRUE(fresh.execute()) << fresh.status().describe();
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from notice where name = 'fourteen'"), 1);
}

TEST_F(ConnectionTest, BoundParametersAndRowCounts) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Statement ins(c, "insert into notice (ntc_id, name, power) values (?, ?, ?)");
  ins.bind({Value::integer(3), Value::text("it's"), Value()});
  ASSERT_TRUE(ins.execute()) << ins.status().describe();
  EXPECT_EQ(ins.rowsAffected(), 1);
  Statement upd(c, "update notice set power = 2 where ntc_id > 0");
  ASSERT_TRUE(upd.execute());
  EXPECT_EQ(upd.rowsAffected(), 3);
  Statement none(c, "delete from notice where ntc_id = 99");
  EXPECT_TRUE(none.execute());  // no row is not a failure
  EXPECT_EQ(none.rowsAffected(), 0);
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from notice where name = 'it''s'"), 1);
}

TEST_F(ConnectionTest, ManualCommitRollbackAndDisconnect) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  EXPECT_FALSE(c.autoCommit());
  ASSERT_TRUE(c.execute("insert into ntcxupd values (1)"));
  ASSERT_TRUE(c.rollback());
  EXPECT_EQ(count("ntcxupd"), 0);
  ASSERT_TRUE(c.execute("insert into ntcxupd values (2)"));
  Statement s(c, "insert into ntcxupd values (3)");
  ASSERT_TRUE(s.execute());
  ASSERT_TRUE(s.commit());
  EXPECT_EQ(count("ntcxupd"), 2);
  // What is not committed when the connection ends is rolled back.
  ASSERT_TRUE(c.execute("insert into ntcxupd values (4)"));
  c.disconnect();
  EXPECT_EQ(count("ntcxupd"), 2);
  EXPECT_FALSE(c.isConnected());
  EXPECT_FALSE(c.execute("insert into ntcxupd values (5)"));
  EXPECT_EQ(c.status().sqlState, "08003");
}

TEST_F(ConnectionTest, ReadTransactionEndsWhenTheSelectIsDone) {
  Connection reader, writer;
  ASSERT_TRUE(reader.connect("KX-TEST", "Admin", "", false));
  ASSERT_TRUE(writer.connect("KX-TEST", "Admin", "", true));
  {
    Select s(reader, "select count(*) from notice");
    ASSERT_TRUE(s.execute());
    ASSERT_TRUE(s.fetch());
    s.close();
  }
  // The reader holds no lock any more: the writer gets through at once.
  ASSERT_TRUE(writer.impl().runNative("PRAGMA busy_timeout=200"));
  EXPECT_TRUE(writer.execute("insert into ntcxupd values (7)")) << writer.status().describe();
  EXPECT_EQ(count("ntcxupd"), 1);
}

TEST_F(ConnectionTest, StatementsOutliveTheirConnectionSafely) {
  auto c = std::make_unique<Connection>();
  ASSERT_TRUE(c->connect("KX-TEST", "Admin", ""));
  Select s(*c, "select * from notice");
  ASSERT_TRUE(s.execute());
  ASSERT_TRUE(s.fetch());
  c.reset();
  EXPECT_FALSE(s.fetch());
  EXPECT_FALSE(s.execute());
}

TEST_F(ConnectionTest, CatalogueQueries) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  const auto all = c.tables("%");
  EXPECT_EQ(all.size(), 2u);
  EXPECT_TRUE(c.tableExists("NOTICE"));
  EXPECT_TRUE(c.tableExists("ntcxupd"));
  EXPECT_FALSE(c.tableExists("ntc_upd"));  // "_" is not a wildcard here

  const auto cols = c.columns("notice");
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0].name, "ntc_id");
  EXPECT_EQ(cols[3].name, "d_rcv");
  EXPECT_EQ(cols[0].sqlType, SQL_INTEGER);
  EXPECT_TRUE(c.columns("missing").empty());
}

TEST_F(ConnectionTest, AttachIsReadOnlyAndNeverCreatesAFile) {
  const auto src = e.db("src.mdb", "create table y (b integer); insert into y values (5);");
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  ASSERT_TRUE(c.impl().attach({"src1", src.string()})) << c.status().describe();
  ASSERT_TRUE(c.impl().runNative("insert into main.ntcxupd select b from src1.y")) << c.status().describe();
  EXPECT_FALSE(c.impl().runNative("insert into src1.y values (6)"));
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(test::sqliteScalar(file, "select k from ntcxupd"), 5);
  EXPECT_EQ(test::sqliteScalar(src, "select count(*) from y"), 1);

  const auto missing = e.env.root() / "missing.mdb";
  EXPECT_FALSE(c.impl().attach({"src2", missing.string()}));
  EXPECT_FALSE(c.impl().attach({"src4", missing.string(), true}));  // writable: never created either
  EXPECT_FALSE(fs::exists(missing));
  // A file name with URI characters is still the file itself.
  const auto odd = e.db("odd?#%.mdb", "create table z (c integer);");
  EXPECT_TRUE(c.impl().attach({"src3", odd.string()})) << c.status().describe();
  EXPECT_FALSE(c.impl().attach({"x; drop table notice", odd.string()}));
}

TEST_F(ConnectionTest, DuplicateKeyIsReportedAsJetDoes) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Statement s(c, "insert into notice (ntc_id, name) values (1, 'again')");
  EXPECT_FALSE(s.execute());
  EXPECT_EQ(s.sqlState(), "23000");
  EXPECT_EQ(s.nativeError(), -1605);
}

TEST_F(ConnectionTest, StatementsReadingAnotherFileAttachItOncePerConnection) {
  fs::create_directories(e.env.driveC() / "kx_soft");
  const auto src = e.db("c/kx_soft/Src.mdb", "create table y (b integer); insert into y values (5), (6);");
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  // The path as the engines write it: drive letter, backslashes, any case.
  const std::string from = " from y in 'c:\\KX_SOFT\\src.mdb'";
  Statement ins(c, "insert into ntcxupd select b" + from);
  ASSERT_TRUE(ins.execute()) << ins.status().describe();
  EXPECT_EQ(ins.sqlString(), "insert into ntcxupd select b" + from);  // the Jet text is kept
  Select sel(c, "select count(*)" + from);
  ASSERT_TRUE(sel.execute()) << sel.status().describe();  // attached already: no second ATTACH
  ASSERT_TRUE(sel.fetch());
  EXPECT_EQ(sel.field(1).asInteger(), 2);
  sel.close();
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(count("ntcxupd"), 2);

  // A new connection attaches again.
  c.disconnect();
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", true));
  Statement again(c, "insert into ntcxupd select b" + from);
  EXPECT_TRUE(again.execute()) << again.status().describe();
  EXPECT_EQ(count("ntcxupd"), 4);

  // A missing source file is an error and is not created.
  Statement missing(c, "insert into ntcxupd select b from y in 'c:\\kx_soft\\none.mdb'");
  EXPECT_FALSE(missing.execute());
  EXPECT_FALSE(fs::exists(e.env.driveC() / "kx_soft" / "none.mdb"));
  EXPECT_EQ(test::sqliteScalar(src, "select count(*) from y"), 2);
}

// A view reading another file is temporary: it ends with the connection, and
// so does what the translator knows of it. The same name is a plain table of
// the file afterwards, and after a view that failed to be created.
TEST_F(ConnectionTest, TemporaryViewsEndWithTheirConnection) {
  fs::create_directories(e.env.driveC() / "kx_soft");
  e.db("c/kx_soft/src.mdb", "create table y (b integer); insert into y values (5), (6);");
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Statement view(c, "create view v as select b from y in 'c:\\kx_soft\\src.mdb'");
  ASSERT_TRUE(view.execute()) << view.status().describe();
  Select read(c, "select count(*) from v");
  ASSERT_TRUE(read.execute()) << read.status().describe();
  ASSERT_TRUE(read.fetch());
  EXPECT_EQ(read.field(1).asInteger(), 2);
  read.close();

  c.disconnect();
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  for (const char* jet : {"create table v (k integer)", "insert into v values (1)"}) {
    Statement s(c, jet);
    EXPECT_TRUE(s.execute()) << jet << ": " << s.status().describe();
  }
  EXPECT_EQ(count("v"), 1) << "the table is in the file, not in the session";

  Statement failedView(c, "create view w as select b from y in 'c:\\kx_soft\\none.mdb'");
  EXPECT_FALSE(failedView.execute());
  Statement table(c, "create table w (k integer)");
  EXPECT_TRUE(table.execute()) << table.status().describe();
  Statement drop(c, "drop table v");
  EXPECT_TRUE(drop.execute()) << drop.status().describe();
  c.disconnect();
  EXPECT_EQ(count("w"), 0);
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from sqlite_master where name in ('v', 'w')"), 1);
}

TEST_F(ConnectionTest, StatementsReadingAnotherDataSourceAttachItsFile) {
  const auto src = e.db("other.mdb", "create table y (b integer); insert into y values (8);");
  const auto text = e.env.writeFile("not_sqlite.mdb", "Standard Jet DB");
  registerSqliteDataSource("SRC", src.string());
  registerSqliteDataSource("NOT-SQLITE", text.string());
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Statement ins(c, "insert into ntcxupd select b from y in '' [ODBC;DSN=SRC;UID=Admin;PWD=pw9;]");
  ASSERT_TRUE(ins.execute()) << ins.status().describe();
  EXPECT_EQ(test::sqliteScalar(file, "select k from ntcxupd"), 8);

  Statement bad(c, "insert into ntcxupd select b from y in '' [ODBC;DSN=NOT-SQLITE;UID=Admin;PWD=pw9;]");
  EXPECT_FALSE(bad.execute());
  EXPECT_NE(bad.errorText().find("NOT-SQLITE"), std::string::npos) << bad.errorText();
  EXPECT_EQ(bad.errorText().find("pw9"), std::string::npos);
  Statement none(c, "insert into ntcxupd select b from y in '' [ODBC;DSN=NO-SUCH;PWD=pw9;]");
  EXPECT_FALSE(none.execute());
  EXPECT_EQ(none.errorText().find("pw9"), std::string::npos);
  EXPECT_EQ(count("ntcxupd"), 1);
}

TEST_F(ConnectionTest, JetFunctionsAreThereWhateverTheDataSourceSays) {
  // One data source as registered, one written by hand without LoadExt=.
  const auto ini = e.env.odbcDir() / "odbc.ini";
  e.env.writeFile("odbc/odbc.ini", kx::test::TempEnv::readFile(ini) + "\n[BARE]\nDriver=" +
                                       kSqliteDriverEntry + "\nDatabase=" + file.string() + "\nNoCreat=1\n");
  for (const char* dsn : {"KX-TEST", "BARE"}) {
    Connection c;
    ASSERT_TRUE(c.connect(dsn, "", "")) << dsn << ": " << c.status().describe();
    Select s(c, "select name & '!' from notice where ntc_id = 1");
    ASSERT_TRUE(s.execute()) << dsn << ": " << s.status().describe();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.field(1).asText(), "Alpha!") << dsn;
  }
}

TEST_F(ConnectionTest, StatementTranslatedToSeveralIsOneChange) {
  // The two-target update of gpub runs as two statements; the second one
  // fails here (the check), and the first one must not stay applied.
  test::sqliteExec(
      file,
      "create table gpub (grp_id integer, seq_no integer, pub_ref text check (pub_ref <> 'xxx'), "
      "pub_no integer, pux_no integer, ssn_type text);"
      "insert into gpub values (1, 1, 'A', 10, null, 'B'), (1, 2, 'QOLT', 20, null, 'B');");
  const std::string update =
      "update gpub g1, gpub g2 set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' where g1.grp_id=g2.grp_id and "
      "g2.seq_no=g1.seq_no+1 and g2.pub_ref='QOLT' and g1.ssn_type='B' and g2.ssn_type='B' ";
  for (bool autoCommit : {true, false}) {
    Connection c;
    ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", autoCommit));
    ASSERT_TRUE(c.execute("insert into ntcxupd values (1)"));
    Statement s(c, update);
    EXPECT_FALSE(s.execute());
    EXPECT_EQ(s.sqlState(), "23000");
    EXPECT_EQ(c.autoCommit(), autoCommit);
    ASSERT_TRUE(c.commit());  // the caller's own work stays
    EXPECT_EQ(test::sqliteScalar(file, "select count(*) from gpub where pux_no is not null"), 0)
        << autoCommit;
  }
  EXPECT_EQ(count("ntcxupd"), 2);

  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));

  test::sqliteExec(file,
                   "create table g2 as select * from gpub; drop table gpub;"
                   "create table gpub as select * from g2; drop table g2;");
  Statement ok(c, update);
  ASSERT_TRUE(ok.execute()) << ok.status().describe();
  EXPECT_EQ(test::sqliteScalar(file, "select pux_no from gpub where seq_no = 1"), 20);
  EXPECT_EQ(test::sqliteScalar(file, "select count(*) from gpub where pub_ref = 'xxx'"), 1);
}

// The stand-in's own SQL runs as it is, in the caller's transaction; a
// statement that fails changes nothing, and other drivers refuse it.
TEST_F(ConnectionTest, NativeStatementsRunUntranslated) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  ASSERT_TRUE(c.executeNative(
      "INSERT INTO ntcxupd SELECT row_number() OVER (ORDER BY name DESC) FROM notice WHERE name IS NOT NULL"))
      << c.status().describe();
  EXPECT_FALSE(c.executeNative("INSERT INTO ntcxupd SELECT 1 UNION ALL SELECT no_such_column FROM notice"));
  EXPECT_FALSE(c.status().ok());
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(kx::test::sqliteRows(file, "select k from ntcxupd order by k"),
            (std::vector<std::string>{"1", "2"}));

  EXPECT_FALSE(Connection().executeNative("SELECT 1"));
}

// The synchronous level a connection's commits run at, read by the layer's
// own statement outside the translator.
std::int64_t synchronousLevel(Connection& c) {
  return c.impl().nativeInteger("PRAGMA synchronous").value_or(-1);
}

TEST_F(ConnectionTest, CommitsWaitForTheDiskAgainOnceFlushingIsBackOn) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  const std::int64_t level = synchronousLevel(c);
  ASSERT_GT(level, 0);

  ASSERT_TRUE(c.execute("insert into ntcxupd values (1)"));
  EXPECT_FALSE(c.setFlushEachCommit(false)) << "changed inside a transaction";
  EXPECT_EQ(synchronousLevel(c), level);
  ASSERT_TRUE(c.commit());

  {
    Select open(c, "select ntc_id from notice");
    ASSERT_TRUE(open.execute() && open.fetch());
    EXPECT_FALSE(c.setFlushEachCommit(false)) << "changed under an open cursor";
  }
  ASSERT_TRUE(c.setFlushEachCommit(false)) << c.status().describe();
  EXPECT_EQ(synchronousLevel(c), 0);
  EXPECT_TRUE(c.setFlushEachCommit(false));  // asked twice: the level to return to stays
  EXPECT_FALSE(c.autoCommit());
  ASSERT_TRUE(c.execute("insert into ntcxupd values (2)"));
  EXPECT_FALSE(c.setFlushEachCommit(true)) << "changed inside a transaction";
  EXPECT_EQ(synchronousLevel(c), 0);
  ASSERT_TRUE(c.commit());
  ASSERT_TRUE(c.setFlushEachCommit(true)) << c.status().describe();
  EXPECT_EQ(synchronousLevel(c), level);
  EXPECT_EQ(count("ntcxupd"), 2);

  // A new session starts at the data source's level.
  ASSERT_TRUE(c.setFlushEachCommit(false));
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  EXPECT_EQ(synchronousLevel(c), level);
  EXPECT_TRUE(c.setFlushEachCommit(true));
  EXPECT_FALSE(Connection().setFlushEachCommit(true));
}

// While commits do not wait for the disk, each commit (and each write that
// commits itself) asks the system, on a thread of its own, to start writing
// out what the commits added to the database file; the flush that ends the
// deferral waits for that thread. Commits that wait for the disk anyway ask
// nothing.
TEST_F(ConnectionTest, CommitsAskForAnEarlyWriteBackOnlyWhileFlushesAreDeferred) {
  struct Range {
    off_t from, length;
  };
  std::mutex mutex;
  std::vector<Range> asked;
  bool otherFile = false;
  const auto size = [&] { return static_cast<off_t>(fs::file_size(file)); };
  struct stat database {};
  ASSERT_EQ(::stat(file.c_str(), &database), 0);
  const auto askedCount = [&] {
    std::lock_guard lock(mutex);
    return asked.size();
  };
  // Many rows in one statement: the file grows by some pages.
  const auto grow = [](Connection& conn, int from) {
    return conn.executeNative("WITH RECURSIVE n(k) AS (SELECT " + std::to_string(from) +
                              " UNION ALL SELECT k + 1 FROM n WHERE k < " + std::to_string(from + 4999) +
                              ") INSERT INTO ntcxupd SELECT k FROM n");
  };

  Connection c;
  c.impl().startWriteOut = [&](int fd, off_t from, off_t length) {
    struct stat written {};
    std::lock_guard lock(mutex);
    if (::fstat(fd, &written) != 0 || written.st_ino != database.st_ino) otherFile = true;
    asked.push_back({from, length});
  };
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  ASSERT_TRUE(grow(c, 1));
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(askedCount(), 0u);

  const off_t deferredAt = size();
  ASSERT_TRUE(c.setFlushEachCommit(false));
  EXPECT_EQ(askedCount(), 0u) << "nothing committed yet";
  ASSERT_TRUE(grow(c, 10001));
  ASSERT_TRUE(c.commit());
  ASSERT_TRUE(c.execute("update ntcxupd set k = -k where k = 1"));  // in place: nothing added
  ASSERT_TRUE(c.commit());
  ASSERT_TRUE(c.setFlushEachCommit(true));
  ASSERT_GE(askedCount(), 1u);
  EXPECT_EQ(asked.front().from, deferredAt);
  EXPECT_EQ(asked.back().from + asked.back().length, size()) << "the whole growth, once";
  for (std::size_t i = 1; i < asked.size(); ++i)
    EXPECT_EQ(asked[i].from, asked[i - 1].from + asked[i - 1].length);
  const std::size_t afterCommits = asked.size();

  ASSERT_TRUE(c.setAutoCommit(true));
  const off_t grownFrom = size();
  ASSERT_TRUE(c.setFlushEachCommit(false));
  ASSERT_TRUE(grow(c, 20001));
  ASSERT_TRUE(c.setFlushEachCommit(true));
  ASSERT_GT(askedCount(), afterCommits) << "a write in automatic commit";
  EXPECT_EQ(asked[afterCommits].from, grownFrom);
  EXPECT_EQ(asked.back().from + asked.back().length, size());
  const std::size_t afterOwnCommits = asked.size();

  ASSERT_TRUE(grow(c, 30001));
  ASSERT_TRUE(c.commit());
  // A new session starts flushing each commit; a deferral of the session
  // before ends with it.
  ASSERT_TRUE(c.setFlushEachCommit(false));
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  ASSERT_TRUE(grow(c, 40001));
  ASSERT_TRUE(c.commit());
  c.disconnect();
  EXPECT_EQ(askedCount(), afterOwnCommits);
  EXPECT_FALSE(otherFile);
  EXPECT_EQ(count("ntcxupd"), 25000);
}

// A blocking call outside the database engine (the flush of a whole run's
// writes to the disk) runs on a thread of its own while the hook keeps its
// turns on the caller's thread; its result comes back.
TEST(WhileTheHookRuns, TheHookKeepsItsTurnsOnTheCallersThread) {
  std::vector<std::thread::id> turns;
  const ScopedProgressHook hook([&] { turns.push_back(std::this_thread::get_id()); });
  std::thread::id callThread;
  const int result = whileTheHookRuns([&] {
    callThread = std::this_thread::get_id();
    std::this_thread::sleep_for(kProgressInterval * 4);
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_NE(callThread, std::this_thread::get_id());
  EXPECT_GE(turns.size(), 2u);
  for (const auto& thread : turns) EXPECT_EQ(thread, std::this_thread::get_id());
}

// Statements another thread runs on a connection of its own (work done
// aside while the windows wait) never call the hook: it would run the
// windows' events off their thread.
TEST_F(ConnectionTest, StatementsOfAnotherThreadLeaveTheHookAlone) {
  test::sqliteExec(file, kx::test::kBigTable);
  watchStatementProgress();  // every connection of the process, as a run's
  std::vector<std::thread::id> turns;
  const ScopedProgressHook hook([&] { turns.push_back(std::this_thread::get_id()); });
  const auto longQuery = [this] {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kProgressInterval * 4)
      kx::test::sqliteCount(file, "select sum(length(t)) from big");
  };
  std::thread aside(longQuery);
  aside.join();
  EXPECT_TRUE(turns.empty());
  longQuery();
  EXPECT_FALSE(turns.empty());
  for (const auto& thread : turns) EXPECT_EQ(thread, std::this_thread::get_id());
}

// A program that works through a result row by row (listing thousands of
// rows in the log, say) runs no statement meanwhile: the rows it fetches
// still give the hook its turns.
TEST_F(ConnectionTest, RowsFetchedOneByOneGiveTheHookItsTurns) {
  test::sqliteExec(file, kx::test::kBigTable);
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  Select sel(c, "select k from big order by k");
  ASSERT_TRUE(sel.execute()) << sel.status().describe();
  int turns = 0;
  const ScopedProgressHook hook([&] { ++turns; });
  const auto start = std::chrono::steady_clock::now();
  int rows = 0;
  while (std::chrono::steady_clock::now() - start < kProgressInterval * 5 && sel.fetch()) {
    ++rows;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(rows, 100);
  EXPECT_GE(turns, 3) << rows << " rows";
}

TEST_F(ConnectionTest, SetReadOnlyRefusesWrites) {
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", ""));
  ASSERT_TRUE(c.setReadOnly());
  EXPECT_FALSE(c.execute("delete from notice"));
  EXPECT_EQ(count("notice"), 2);
}

TEST_F(ConnectionTest, StreamingReaderStepsThroughWhatTheConnectionCommitted) {
  test::sqliteExec(file, kx::test::kBigTable);
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "", false));
  ASSERT_TRUE(c.execute("insert into ntcxupd values (1)"));
  ASSERT_TRUE(c.commit());
  ASSERT_TRUE(c.execute("insert into ntcxupd values (2)"));  // not committed

  const auto reader = openStreamingReader(c);
  ASSERT_TRUE(reader) << "no reader";
  EXPECT_TRUE(reader->autoCommit());
  {
    Select committed(*reader, "select count(*) from ntcxupd");
    ASSERT_TRUE(committed.execute() && committed.fetch()) << committed.status().describe();
    EXPECT_EQ(committed.field(1).asInteger(), 1);
  }
  EXPECT_LT(kx::test::heldAtTheFirstRow(*reader, "select k, t from big order by k"), 1'000'000);
  EXPECT_GT(kx::test::heldAtTheFirstRow(c, "select k, t from big order by k"), 3'000'000);
  // Jet's text reaches it translated, and it writes nothing.
  {
    Select jet(*reader, "select top 1 k from big where t like '*40000'");
    ASSERT_TRUE(jet.execute() && jet.fetch()) << jet.status().describe();
    EXPECT_EQ(jet.field(1).asInteger(), 40000);
  }
  EXPECT_FALSE(reader->execute("delete from big"));
  ASSERT_TRUE(c.commit());
  EXPECT_EQ(count("big"), 40000);
  EXPECT_EQ(count("ntcxupd"), 2);
}

// A select that asks steps through its result on a writable connection too,
// and the connection writes while the result is open: each write is committed
// at once (one of several statements too) and the result goes on to its end.
// Switching automatic commit cuts the result short: the next fetch says so
// rather than ending quietly.
TEST_F(ConnectionTest, ASelectThatAsksStepsThroughItsResultWhileTheConnectionWrites) {
  test::sqliteExec(file, kx::test::kBigTable);
  test::sqliteExec(file,
                   "create table gpub (grp_id integer, seq_no integer, pub_ref text, pub_no integer, "
                   "pux_no integer, ssn_type text);"
                   "insert into gpub values (1, 1, 'A', 10, null, 'B'), (1, 2, 'QOLT', 20, null, 'B');");
  Connection c;
  ASSERT_TRUE(c.connect("KX-TEST", "Admin", "")) << c.status().describe();
  EXPECT_GT(kx::test::heldAtTheFirstRow(c, "select k, t from big order by k"), 3'000'000);
  EXPECT_LT(kx::test::heldAtTheFirstRow(c, "select k, t from big order by k", true), 1'000'000);

  Select rows(c, "select k from big order by k");
  rows.stepThrough();
  ASSERT_TRUE(rows.execute()) << rows.status().describe();
  std::int64_t read = 0, sum = 0;
  while (rows.fetch()) {
    ++read;
    sum += rows.field(1).asInteger();
    if (read == 100) {
      ASSERT_TRUE(c.execute("update big set t = 'written' where k = 30000")) << c.status().describe();
      EXPECT_EQ(test::sqliteScalar(file, "select count(*) from big where t = 'written'"), 1);
      Statement twoTargets(c,
                           "update gpub g1, gpub g2 set g1.pux_no = g2.pub_no, g2.pub_ref='xxx' where "
                           "g1.grp_id=g2.grp_id and g2.seq_no=g1.seq_no+1 and g2.pub_ref='QOLT'");
      ASSERT_TRUE(twoTargets.execute()) << twoTargets.status().describe();
      EXPECT_EQ(test::sqliteScalar(file, "select count(*) from gpub where pux_no = 20 or pub_ref = 'xxx'"),
                2);
      EXPECT_TRUE(c.autoCommit());
    }
  }
  EXPECT_TRUE(rows.status().ok()) << rows.status().describe();
  EXPECT_EQ(read, 40000);
  EXPECT_EQ(sum, 40000LL * 40001 / 2);

  Select cut(c, "select k from big order by k");
  cut.stepThrough();
  ASSERT_TRUE(cut.execute());
  ASSERT_TRUE(cut.fetch());
  ASSERT_TRUE(c.setAutoCommit(false));
  EXPECT_FALSE(cut.fetch());
  EXPECT_FALSE(cut.status().ok());
  EXPECT_NE(cut.status().message.find("cut short"), std::string::npos) << cut.status().describe();
}

TEST_F(ConnectionTest, NoStreamingReaderForANameAConnectionStringCannotHold) {
  const fs::path semicolon = e.db("a;b.mdb", "create table t (k integer);");
  registerSqliteDataSource("KX-SEMICOLON", semicolon.string());
  Connection c;
  ASSERT_TRUE(c.connect("KX-SEMICOLON", "Admin", "", false)) << c.status().describe();
  EXPECT_FALSE(openStreamingReader(c));
  EXPECT_FALSE(openStreamingReader(Connection()));
}

}  // namespace
}  // namespace kx::sql
