// Construction of the engine: the query basis, the converting state, the
// engine without a window, and a target the engine chooses itself.

#include <gmock/gmock.h>

#include "common/krv_connection.h"
#include "engine_fixture.h"

namespace kx::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// SQLBasis drops a trailing order clause from the condition in either letter case and always ends
// with " order by com_el.ntc_id". The space left where the clause was removed gives a double
// space, as does the empty condition, which becomes "select  * from com_el".
TEST_F(EngineTest, QueryBasisKeepsTheConditionAndEndsWithTheBasisOrder) {
  makeSource("6");
  makeTarget();
  connect();
  struct Case {
    std::string condition, basis;
  } cases[] = {
      {"", "select  * from com_el order by com_el.ntc_id"},
      {"select * from com_el where adm = 'F' order by ntc_id",
       "select * from com_el where adm = 'F'  order by com_el.ntc_id"},
      {"SELECT * FROM com_el WHERE adm = 'F' ORDER BY ntc_id",
       "SELECT * FROM com_el WHERE adm = 'F'  order by com_el.ntc_id"},
      // "order" inside a value or a longer word is no order clause.
      {"select * from com_el where sat_name like '%border%'",
       "select * from com_el where sat_name like '%border%' order by com_el.ntc_id"},
      {"select * from com_el where reorder = 1",
       "select * from com_el where reorder = 1 order by com_el.ntc_id"},
  };
  // Each condition gets an engine of its own, so no basis carries over from the case before.
  for (const Case& c : cases) {
    auto engine = pair(c.condition);
    EXPECT_EQ(engine->SQLBasis(), c.basis) << c.condition;
  }
}

// Target is version 7, so only the version-6 source converts. The mode number picks the literal: 1
// gives conversion or update depending on the source, 2 gives export, 3 gives purge.
TEST_F(EngineTest, ConvertingExactlyWhenTheVersionsOfTheGivenConnectionsDiffer) {
  struct Case {
    std::string sourceVersion;
    bool converting;
    std::int16_t mode;
    std::string literal;
  } cases[] = {
      {"6", true, 1, "conversion"},
      {"7", false, 1, "update"},
      {"7", false, 3, "purge"},
      {"7", false, 2, "export"},
  };
  // Each case rebuilds both databases and reconnects. The engine's scope closes before the
  // disconnects, so it is destroyed while its connections are still open.
  for (const Case& c : cases) {
    makeSource(c.sourceVersion, 3);
    makeTarget();
    connect();
    {
      auto engine = pair("", c.mode);
      EXPECT_FALSE(engine->InitializationError());
      EXPECT_EQ(engine->ConvertingDatabase(), c.converting) << c.sourceVersion;
      EXPECT_EQ(engine->ActivityLiteral(), c.literal);
      EXPECT_EQ(engine->sourceDBFile(), sourcePath.string());  // as it is on disk
    }
    source.disconnect();
    target.disconnect();
  }
  // Checked once, after all four cases, so none of them may show a box.
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

// With no window, a bad parameter shows no box. The engine only records "Parameter Problem @"
// under JOVUtility/BatchAbort in kx_soft.ini and marks initialization as failed.
TEST_F(EngineTest, EngineWithoutWindowAndUnusableParametersOnlyRecordsBatchAbort) {
  makeSource("6", 3);
  makeTarget();
  connect();
  struct Case {
    const char* what;
    bool withTarget;
    std::string path;
    std::string sql;
  } cases[] = {
      {"no target connection", false, targetPath.string(), "select * from com_el"},
      {"no target file", true, (data / "missing.mdb").string(), "select * from com_el"},
      {"no select", true, targetPath.string(), "com_el where adm='F'"},
  };
  for (const Case& c : cases) {
    // The entry is cleared first, so a record left by the case before cannot satisfy the check.
    win::writeProfileString("JOVUtility", "BatchAbort", std::nullopt, "kx_soft.ini");
    TestPair engine(nullptr, &source, c.withTarget ? &target : nullptr, c.sql, 0, c.path, nullptr);
    EXPECT_TRUE(engine.InitializationError()) << c.what;
    EXPECT_THAT(win::getProfileString("JOVUtility", "BatchAbort", "", "kx_soft.ini"),
                HasSubstr("Parameter Problem @"))
        << c.what;
  }
  // The same window-less construction with usable parameters succeeds, so the failures above come
  // from the parameters.
  TestPair usable(nullptr, &source, &target, "select * from com_el", 0, targetPath.string(), nullptr);
  EXPECT_FALSE(usable.InitializationError());
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

// Given no target connection, the engine makes or picks its own target, connects it as KRV-UPD-TO
// and closes it itself. Mode 2 with an .mdb path copies the container fresh, which gives activity
// 0.
TEST_F(EngineTest, OwnTargetIsCopiedFromTheContainerOrTakenAsItIsAndClosedByTheEngine) {
  makeSource("6", 3);
  sql::ensureDriverRegistered();
  sql::registerSqliteDataSource("KRV-UPD-FROM", sourcePath.string(), true);
  ASSERT_TRUE(source.connect("KRV-UPD-FROM", "Admin", "", false));

  const fs::path fresh = data / "fresh.mdb";
  {
    TestPair engine(&window, &source, nullptr, "", 2, fresh.string(), settings.get());
    ASSERT_FALSE(engine.InitializationError());
    EXPECT_EQ(engine.Activity(), 0);  // a fresh copy of the container
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_FALSE(engine.ConvertingDatabase());  // 6 into an own version-7 target
    ASSERT_NE(engine.targetConnection(), nullptr);
    EXPECT_TRUE(engine.targetConnection()->isConnected());
    EXPECT_EQ(sql::dataSourceDatabase("KRV-UPD-TO").value_or(""), fresh.string());
    engine.Destroy();
  }
  {
    // Offered a path without ".mdb", the engine asks; choosing the source is
    // refused and the dialog comes again.
    prompter.answer(kAnswerOk, sourcePath.string()).answer(kAnswerOk, fresh.string());
    // The path lacks .mdb, so the engine asks. The source answer is refused with an error box, and
    // the second answer, the file made by the block above, is existing, which gives activity 2.
    TestPair engine(&window, &source, nullptr, "", 0, (data / "fresh").string(), settings.get());
    ASSERT_FALSE(engine.InitializationError());
    EXPECT_EQ(engine.Activity(), 2);  // an existing database chosen
    EXPECT_THAT(boxTitles(), ::testing::ElementsAre("Select Target Network/Station List", "KRV Export Error!",
                                                    "Select Target Network/Station List"));
  }
  {
    // Cancelling the dialog with no path fails initialization and ends with the Export Query box.
    prompter.answer(kAnswerCancel);
    TestPair engine(&window, &source, nullptr, "", 0, "", settings.get());
    EXPECT_TRUE(engine.InitializationError());
    EXPECT_EQ(prompter.boxes().back().title, "Export Query");
    EXPECT_EQ(prompter.boxes().back().text, "Export Cancelled");
  }
}

// KRV-UPD-FROM, KRV-CD32 and KRV-ZEZ32 are never attached, whatever dbms they report. Other names
// are attached, and dbms 1 marks them as Ingres. Ingres copies row by row unless InsertRowByRow is
// "No" or an attach string is set. The attach string is reported only for attached sources.
TEST_F(EngineTest, SourceKindDecidesTheAttachFormAndTheRowByRowCopy) {
  makeSource("7", 3);
  makeTarget();
  connect();
  setting("ODBCSource", "OpenDBMSLit", "ORA");
  setting("ORA", "UserID", " scott ");
  setting("ORA", "Password", "tiger");
  struct Case {
    const char* dsn;
    int dbms;
    std::string attachV3;
    const char* rowByRowSetting;
    bool attached, ingres, rowByRow;
  } cases[] = {
      {"KRV-UPD-FROM", 0, "", "", false, false, false},
      {"KRV-CD32", 2, "", "", false, false, false},  // local sources whatever their kind
      {"KRV-ZEZ32", 1, "", "", false, false, false},
      {"KRV-REMOTE", 2, "odbc;dsn=remote", "", true, false, false},
      {"KRV-ING", 1, "", "", true, true, true},
      {"KRV-ING", 1, "", "No", true, true, false},
      {"KRV-ING", 1, "odbc;dsn=ing", "Yes", true, true, false},  // an attach string reads it in place
  };
  for (const Case& c : cases) {
    // Every name points at the same file, so only the name and the dbms kind differ between cases.
    sql::registerSqliteDataSource(c.dsn, sourcePath.string(), true);
    setting("ORA", "OpenAttachV3", c.attachV3);
    setting("INGRES", "InsertRowByRow", c.rowByRowSetting);
    KRVConnection kindSource;
    kindSource.DBMS(c.dbms);
    ASSERT_TRUE(kindSource.Connect(c.dsn, "", "")) << c.dsn;
    TestPair engine(&window, &kindSource, &target, "", 0, targetPath.string(), settings.get());
    EXPECT_EQ(engine.attachedSource(), c.attached) << c.dsn << c.dbms;
    EXPECT_EQ(engine.ingresSource(), c.ingres) << c.dsn << c.dbms;
    EXPECT_EQ(engine.rowByRow(), c.rowByRow) << c.dsn << c.dbms;
    EXPECT_EQ(engine.attachString(), c.attached ? c.attachV3 : "") << c.dsn;
    kindSource.disconnect();
  }
}

}  // namespace
}  // namespace kx::test
