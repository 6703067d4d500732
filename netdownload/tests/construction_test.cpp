// Construction of the network download pair: query basis, versions and the
// converting state, source kinds, the engine's own target, batch mode.

#include "download_fixture.h"

namespace kx::test {
namespace {

using SpacePairConstruction = DownloadTest;

// Any order clause is dropped, case-insensitively and only as a whole word, and "order by
// com_el.ntc_id" is appended. An empty or blank condition gives the default select with its double
// space.
TEST_F(SpacePairConstruction, QueryBasisIsAlwaysOnComElWithTheNoticeOrder) {
  prepare(2);
  struct Case {
    std::string condition, basis;
  };
  const Case cases[] = {
      {"", "select  * from com_el order by com_el.ntc_id"},
      {"   ", "select  * from com_el order by com_el.ntc_id"},
      {"select * from com_el where ntc_type = 'G'",
       "select * from com_el where ntc_type = 'G' order by com_el.ntc_id"},
      {"select * from com_el where ntc_type = 'G' ORDER BY ntc_id desc",
       "select * from com_el where ntc_type = 'G'  order by com_el.ntc_id"},
      // The letters "order" inside a value or a longer word are no clause.
      {"select * from com_el where adm = 'BORDERLINE'",
       "select * from com_el where adm = 'BORDERLINE' order by com_el.ntc_id"},
      {"select * from com_el where recorder = 1 Order by adm",
       "select * from com_el where recorder = 1  order by com_el.ntc_id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pair(c.condition)->SQLBasis(), c.basis) << c.condition;
  }
}

// Converting is true when either version is below 3 and the two differ. For example, 2/4 converts;
// 3/4 does not, because both are 3 or more; 2/2 does not, because they are equal.
TEST_F(SpacePairConstruction, ConvertingFollowsTheVersionsOfAGivenTarget) {
  struct Case {
    int source, target;
    std::string override;
    int counted;
    bool converting;
  };
  const Case cases[] = {
      {3, 4, "", 3, false},    // the conversion road
      {2, 4, "", 2, true},     //
      {1, 4, "Yes", 2, true},  // counted as 2
      {1, 4, "No", 1, true},   //
      {3, 3, "", 3, false},    //
      {4, 4, "", 4, false},    //
      {2, 2, "", 2, false},    // equal versions
  };
  makeSource(2);
  makeTarget();
  // Each case rewrites the version rows and reconnects, so the pair reads the new versions.
  for (const Case& c : cases) {
    sqliteExec(sourcePath, "update krv_ooak set version_no = " + std::to_string(c.source));
    sqliteExec(targetPath, "update krv_ooak set version_no = " + std::to_string(c.target));
    setting("KXInternal", "VersionOverride", c.override);
    connect();
    auto p = pair();
    EXPECT_FALSE(p->InitializationError());
    // Only a version-1 source with VersionOverride set to Yes is counted as 2; the counted version
    // still differs from 4, so it converts.
    EXPECT_EQ(p->sourceVersion(), c.counted) << c.source << "/" << c.target;
    EXPECT_EQ(p->ConvertingDatabase(), c.converting) << c.source << "/" << c.target;
    // The activity wording follows the converting state alone.
    EXPECT_EQ(p->ActivityLiteral(), c.converting ? "conversion" : "export");
    p.reset();
    source.disconnect();
    target.disconnect();
  }
}

TEST_F(SpacePairConstruction, SourceKindsAndAttachSettings) {
  makeSource(2);
  makeTarget();
  setting("ODBCSource", "OpenDBMSLit", " IngresLink ");
  setting("IngresLink", "Password", "secret");
  struct Case {
    std::string dsn;
    int dbms;
    std::string attachV3, rowByRowSetting, user;
    bool attached, ingres, rowByRow;
    std::string userString;
  };
  // The three KRV data sources are read in place whatever their DBMS. INGRES-SRC with DBMS 1 is an
  // attached Ingres source that inserts row by row unless the setting says No or an attach string
  // is given. OTHER-SRC is attached but not Ingres.
  const Case cases[] = {
      {"KRV-UPD-FROM", 0, "", "", "", false, false, false, ""},
      {"KRV-CD32", 1, "", "", "", false, false, false, ""},  // always read in place
      {"KRV-ZEZ32", 2, "", "", "", false, false, false, ""},
      {"INGRES-SRC", 1, "", "", "", true, true, true, ""},
      {"INGRES-SRC", 1, "", "No", "", true, true, false, ""},
      {"INGRES-SRC", 1, "ODBC;DSN=ing", "", " kx ", true, true, false, "UID=kx;PWD=secret;"},
      {"OTHER-SRC", 2, "", "", "", true, false, false, ""},  // UserID empty: no password either
  };
  for (const Case& c : cases) {
    setting("IngresLink", "OpenAttachV3", c.attachV3);
    setting("IngresLink", "UserID", c.user);
    setting("INGRES", "InsertRowByRow", c.rowByRowSetting);
    connect(c.dsn);
    source.DBMS(c.dbms);
    auto p = pair();
    EXPECT_EQ(p->attachedSource(), c.attached) << c.dsn << " " << c.dbms;
    EXPECT_EQ(p->ingresSource(), c.ingres) << c.dsn;
    EXPECT_EQ(p->rowByRow(), c.rowByRow) << c.dsn << " " << c.rowByRowSetting;
    EXPECT_EQ(p->attachString(), c.attachV3);
    EXPECT_EQ(p->userString(), c.userString);
    p.reset();
    source.disconnect();
    target.disconnect();
  }
}

TEST_F(SpacePairConstruction, OwnTargetIsMadeFromTheEmptyContainer) {
  makeSource(2);
  connect("KRV-UPD-FROM", false);
  const fs::path fresh = data / "fresh.mdb";
  // No target is given, so the engine chooses and opens its own. Activity 2 is passed in but reads
  // 0 afterwards.
  SpaceDatabasePair p(&window, &source, nullptr, "", 2, fresh.string(), settings.get());
  ASSERT_FALSE(p.InitializationError());
  EXPECT_TRUE(p.ownTarget());
  EXPECT_EQ(p.Activity(), 0);  // a new file from the container
  EXPECT_EQ(p.targetVersion(), 4);
  EXPECT_FALSE(p.ConvertingDatabase());
  EXPECT_EQ(p.fullDatabaseName(), fresh.string());
  EXPECT_EQ(p.databaseName(), "fresh.mdb");
  ASSERT_NE(p.targetConnection(), nullptr);
  EXPECT_TRUE(p.targetConnection()->isConnected());
  EXPECT_TRUE(prompter.boxes().empty());
}

// Three ways the engine's own target is refused; each leaves InitializationError set.
TEST_F(SpacePairConstruction, OwnTargetRefusalsAndCancel) {
  makeSource(2);
  connect("KRV-UPD-FROM", false);

  // The user cancels the choice of a target.
  prompter.answer(kAnswerCancel);
  {
    SpaceDatabasePair p(&window, &source, nullptr, "", 0, "", settings.get());
    EXPECT_TRUE(p.InitializationError());
  }
  // The cancel answers the first box; the second is the notice that the export was cancelled.
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[1].title, "Export Query");
  EXPECT_EQ(prompter.boxes()[1].text, "Export Cancelled");

  // A version-1 source without the override: refused with the container text.
  source.disconnect();
  sqliteExec(sourcePath, "update krv_ooak set version_no = 1");
  connect("KRV-UPD-FROM", false);
  {
    SpaceDatabasePair p(&window, &source, nullptr, "", 0, (data / "new1.mdb").string(), settings.get());
    EXPECT_TRUE(p.InitializationError());
  }
  EXPECT_EQ(prompter.boxes().back().title, "Network Export Error");
  EXPECT_EQ(
      prompter.boxes().back().text,
      "The empty database container specified in the file KX_SOFT.INI is not compliant with this version "
      "of the Telvaris software!  Please update this information manually or re-install the Telvaris "
      "package.");
  // Only this refusal sounds once.
  EXPECT_EQ(sound.calls().size(), 1u);

  // A target without a version table.
  source.disconnect();
  sqliteExec(sourcePath, "update krv_ooak set version_no = 3");
  connect("KRV-UPD-FROM", false);
  const fs::path bare = data / "bare.mdb";
  // The file is a database, but it has no version table.
  sqliteExec(bare, "create table x (a integer)");
  {
    SpaceDatabasePair p(&window, &source, nullptr, "", 0, bare.string(), settings.get());
    EXPECT_TRUE(p.InitializationError());
    // Activity 0 is passed in, but choosing an existing file changes it to 2.
    EXPECT_EQ(p.Activity(), 2);  // an existing database was chosen
  }
  EXPECT_EQ(prompter.boxes().back().text, "The target database is not a valid KRV database.");
}

TEST_F(SpacePairConstruction, FieldListOfPlanStationsExchangesSequenceAndName) {
  prepare(2);
  sqliteExec(targetPath,
             "drop table s_as_stn; create table s_as_stn (seq_no integer, stn_name text, x integer, "
             "ant_seq_no integer); create table other_stn (seq_no integer, stn_name text)");
  auto p = pair();
  // The table name is matched without regard to case, and ant_seq_no becomes ant_stn_name in the
  // same exchange.
  EXPECT_EQ(p->GetFieldList("S_AS_STN", target), "stn_name,seq_no,x,ant_stn_name");
  EXPECT_EQ(p->GetFieldList("other_stn", target), "seq_no,stn_name");
  EXPECT_TRUE(prompter.boxes().empty());
}

TEST_F(SpacePairConstruction, DebugBoxesNameThisEngine) {
  prepare(2);
  window.debug = true;
  auto p = pair("select * from com_el");
  ASSERT_GE(prompter.boxes().size(), 4u);
  EXPECT_EQ(prompter.boxes()[0].title, "SpaceDatabasePair Debug");
  EXPECT_EQ(prompter.boxes()[0].text,
            "Target path = " + targetPath.string() + "\n incoming SQL: select * from com_el");
  EXPECT_EQ(prompter.boxes()[1].title, "SpaceDatabasePair GetDBVersion");
  for (const auto& box : prompter.boxes())
    EXPECT_EQ(box.title.rfind("SpaceDatabasePair ", 0), 0u) << box.title;
}

TEST_F(SpacePairConstruction, BatchModeChecksItsParameters) {
  prepare(2);
  // Batch mode reads kx_soft.ini; a select written in capitals is usable.
  {
    // A null window selects batch mode, which needs no settings object.
    SpaceDatabasePair p(nullptr, &source, &target, "SELECT * FROM COM_EL", 0, targetPath.string(), nullptr);
    EXPECT_FALSE(p.InitializationError());
    EXPECT_TRUE(p.InBatchMode());
    EXPECT_FALSE(p.InteractiveMode());
  }
  EXPECT_EQ(win::getProfileString("JOVUtility", "BatchAbort", "", "kx_soft.ini"), "");

  struct Case {
    bool withTarget;
    std::string path, sql;
  };
  // Each case must be refused: no target, a missing file, or a statement that is not a select.
  const Case cases[] = {
      {false, targetPath.string(), "select * from com_el"},
      {true, (data / "missing.mdb").string(), "select * from com_el"},
      {true, targetPath.string(), "delete from com_el"},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so only this construction can write the "Parameter Problem @"
    // entry.
    win::writeProfileString("JOVUtility", "BatchAbort", "", "kx_soft.ini");
    SpaceDatabasePair p(nullptr, &source, c.withTarget ? &target : nullptr, c.sql, 0, c.path, nullptr);
    EXPECT_TRUE(p.InitializationError()) << c.path << " " << c.sql;
    EXPECT_NE(
        win::getProfileString("JOVUtility", "BatchAbort", "", "kx_soft.ini").find("Parameter Problem @"),
        std::string::npos);
  }
  // Batch-mode refusals are written to the ini file and never shown as boxes.
  EXPECT_TRUE(prompter.boxes().empty());
}

}  // namespace
}  // namespace kx::test
