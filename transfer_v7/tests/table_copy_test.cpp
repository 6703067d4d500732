// The table copy of one table: each transfer mode with exact row counts, the
// column rules of a conversion, a table keyed by several group columns, a
// missing table and a duplicate-key failure.

#include <gmock/gmock.h>
#include <odbcinst.h>

#include <cmath>

#include "engine_fixture.h"

namespace kx::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Three networks selected; the target holds either nothing (mode 0) or the
// same twenty networks as the source, whose copies of the three differ.
TEST_F(EngineTest, OneTableInEachModeMovesExactlyTheSelectedRows) {
  const std::string selected = noticeIds(4, 3);
  struct Case {
    std::int16_t mode;
    bool filledTarget;
    std::int64_t expectedRows;  // notice rows in the target afterwards
    std::string count;          // what the window records for the table
  };
  const Case cases[] = {
      {0, false, 3, "3"},
      {1, true, 20, "3"},
      {2, true, 20, "3"},
      {3, true, 17, "ok"},
  };
  for (const Case& c : cases) {
    makeSource("7", 20);
    if (c.filledTarget) {
      fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
    } else {
      makeTarget();
    }
    sqliteExec(sourcePath, "update notice set ntf_rsn = 'Z' where ntc_id in " + selected);
    connect();
    window.counts.clear();
    {
      auto engine = pair("select * from com_el where ntc_id in " + selected, c.mode);
      engine->SetupDeleteTables();
      engine->SetupUpdateTables();
      ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
      EXPECT_TRUE(engine->UpdateTable("notice", "x ", "Notice")) << c.mode;
      EXPECT_EQ(engine->FailedTableList(), "") << c.mode;
    }
    EXPECT_EQ(targetCount("select count(*) from notice"), c.expectedRows) << c.mode;
    if (c.mode != 3) {
      EXPECT_EQ(targetCount("select count(*) from notice where ntf_rsn = 'Z'"), 3) << c.mode;
    } else {
      EXPECT_EQ(targetCount("select count(*) from notice where ntc_id in " + selected), 0);
    }
    EXPECT_THAT(window.counts, ElementsAre(std::pair<std::string, std::string>("notice", c.count))) << c.mode;
    source.disconnect();
    target.disconnect();
  }
}

// Jet rounds half to even before the integer division.
double jetRoundTwoDecimals(double value) { return std::nearbyint(value * 100) / 100; }

TEST_F(EngineTest, ConversionFillsTheAttachmentColumnsAndRoundsOrbitHeights) {
  makeSource("6", 30);
  makeTarget();
  connect();
  auto engine = pair();
  engine->lWholeTables = true;
  ASSERT_TRUE(engine->ConvertingDatabase());
  for (const char* table : {"e_stn", "e_ant", "e_as_stn", "orbit"})
    EXPECT_TRUE(engine->UpdateTable(table, "x ", table));
  EXPECT_EQ(engine->FailedTableList(), "");

  EXPECT_THAT(targetRows("select count(*) from e_stn"),
              ElementsAre(std::to_string(sourceCount("select count(*) from e_stn"))));
  EXPECT_EQ(targetCount("select count(*) from e_stn where attch_hor is not diag_hor"), 0);
  EXPECT_EQ(targetCount("select count(*) from e_ant where attch_e is not diag_e or attch_e_x is not diag_e_x "
                        "or attch_crdn is not diag_crdn"),
            0);
  EXPECT_GT(targetCount("select count(*) from e_ant where attch_e is not null"), 0);
  // e_as_stn: the source diag_e arrives in attch_e, not in diag_e.
  EXPECT_EQ(targetCount("select count(*) from e_as_stn where diag_e is not null"), 0);
  EXPECT_THAT(
      targetRows("select grp_id, seq_no, attch_e from e_as_stn order by grp_id, seq_no"),
      ElementsAreArray(sourceRows("select grp_id, seq_no, diag_e from e_as_stn order by grp_id, seq_no")));

  const auto heights = sourceRows("select op_ht from orbit order by ntc_id, orb_id");
  const auto copied = targetRows("select op_ht from orbit order by ntc_id, orb_id");
  ASSERT_EQ(heights.size(), copied.size());
  int withMoreDecimals = 0;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    if (heights[i] == "~") continue;
    const double in = std::stod(heights[i]);
    withMoreDecimals += std::fabs(in * 100 - std::round(in * 100)) > 1e-9;
    EXPECT_DOUBLE_EQ(std::stod(copied[i]), jetRoundTwoDecimals(in)) << heights[i];
  }
  EXPECT_GT(withMoreDecimals, 0);
}

TEST_F(EngineTest, MultiGroupTableIsSelectedByAnyOfItsGroupColumns) {
  makeSource("7", 12);
  makeTarget();
  connect();
  auto engine = pair("select * from com_el where ntc_id in " + noticeIds(3, 2), 2);
  engine->SetupDeleteTables();
  engine->SetupUpdateTables();
  ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
  // grp_upd as the group sequence would have it.
  const auto groups = sourceRows("select grp_id from grp where ntc_id in " + noticeIds(3, 2));
  ASSERT_FALSE(groups.empty());
  std::string list;
  for (const auto& g : groups) list += (list.empty() ? "" : ",") + g;
  ASSERT_TRUE(target.execute("insert into grp_upd select grp_id from grp in '" + sourcePath.string() +
                             "' where ntc_id in (select * from ntc_upd)"));
  target.commit();

  EXPECT_TRUE(engine->UpdateTable("ovrl_epm", "x ", "Overall EPM", "multi_grp_id"));
  const std::string expected = "select distinct grp_id_up, grp_id from ovrl_epm where grp_id_up in (" + list +
                               ") or grp_id in (" + list + ") order by 1, 2";
  const auto rows = sourceRows(expected);
  EXPECT_FALSE(rows.empty());
  EXPECT_THAT(targetRows("select grp_id_up, grp_id from ovrl_epm order by 1, 2"), ElementsAreArray(rows));
  EXPECT_EQ(engine->MakeComplexKeyWhereClause("ovrl_epm", "ovrl_epm", "grp_upd"),
            "where ((grp_id_up in (select grp_id from grp_upd)) or    (grp_id    in (select grp_id from "
            "grp_upd)))");
}

// The Resolution 49 tables go with the notices that name their systems. The
// target names notice A's system from notice B as well (B is not selected);
// in the source A names a new system and C's system has other values. An
// update brings A's new system and C's new values and keeps the system B
// names; a purge takes C's system and keeps the one B names.
TEST_F(EngineTest, SystemsGoWithTheNoticesThatNameThemAndStayWithOthers) {
  struct Case {
    std::int16_t mode;
    std::vector<std::string> systems;  // ntwk_syst afterwards
  };
  const Case cases[] = {
      {1,
       {"7000001|NET-7000001", "7000013|CHANGED", "7000034|NET-7000034", "7000038|NET-7000038",
        "7999999|NET-NEW"}},
      {3, {"7000001|NET-7000001", "7000034|NET-7000034", "7000038|NET-7000038"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    makeSource("7", 40);
    const std::string a = std::to_string(layout::FixtureBuilder::noticeId(0));
    const std::string b = std::to_string(layout::FixtureBuilder::noticeId(1));
    const std::string cNotice = std::to_string(layout::FixtureBuilder::noticeId(12));
    ASSERT_EQ(
        sourceRows("select ntc_id || ':' || rs49ntc_id from com_el where rs49ntc_id is not null order by 1"),
        (std::vector<std::string>{a + ":7000001", cNotice + ":7000013",
                                  std::to_string(layout::FixtureBuilder::noticeId(33)) + ":7000034",
                                  std::to_string(layout::FixtureBuilder::noticeId(37)) + ":7000038"}));
    fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
    sqliteExec(targetPath, "update com_el set rs49ntc_id = '7000001' where ntc_id = " + b);
    sqliteExec(sourcePath,
               "update com_el set rs49ntc_id = '7999999' where ntc_id = " + a +
                   ";"
                   "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (7999999, 'NET-NEW');"
                   "insert into provider (rs49ntc_id, seq_no, lsp_name) values (7999999, 1, 'LSP-NEW');"
                   "insert into manufact (rs49ntc_id, seq_no, mfct_name) values (7999999, 1, 'MFCT-NEW');"
                   "update ntwk_syst set ntwk_name = 'CHANGED' where rs49ntc_id = 7000013;");
    connect();
    window.counts.clear();
    {
      auto engine = pair("select * from com_el where ntc_id in (" + a + "," + cNotice + ")", c.mode);
      engine->SetupDeleteTables();
      engine->SetupUpdateTables();
      ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
      for (const char* table : {"ntwk_syst", "manufact", "provider"})
        EXPECT_TRUE(engine->UpdateTable(table, "x ", table, "rs49ntc_id")) << table;
      EXPECT_EQ(engine->FailedTableList(), "");
    }
    EXPECT_EQ(targetRows("select rs49ntc_id || '|' || ntwk_name from ntwk_syst order by 1"), c.systems);
    // provider and manufact hold the rows of the same systems.
    for (const char* table : {"provider", "manufact"}) {
      EXPECT_EQ(targetRows(std::string("select distinct rs49ntc_id from ") + table + " order by 1"),
                targetRows("select rs49ntc_id from ntwk_syst order by 1"))
          << table;
    }
    if (c.mode == 1) {
      EXPECT_EQ(window.countsByTable().at("ntwk_syst"), "2");
      EXPECT_EQ(window.countsByTable().at("provider"),
                std::to_string(
                    sourceCount("select count(*) from provider where rs49ntc_id in (7000013, 7999999)")));
    }
    source.disconnect();
    target.disconnect();
  }
}

TEST_F(EngineTest, MissingTableIsListedAsAbsentUnlessConverting) {
  struct Case {
    std::string version;
    TableRef table;
    std::string failed;
  } cases[] = {
      {"7", TableRef("pub_ssn"), "=> pub_ssn: table absent;\n"},
      {"7", TableRef("freq", "freq_gone"), "=> freq/freq_gone: table absent;\n"},
      {"6", TableRef("pub_ssn"), ""},
  };
  for (const Case& c : cases) {
    makeSource(c.version, 3);
    sqliteExec(sourcePath, "drop table if exists pub_ssn");
    makeTarget();
    connect();
    {
      auto engine = pair();
      engine->lWholeTables = true;
      EXPECT_FALSE(engine->UpdateTable(c.table, "x ", "Missing"));
      EXPECT_EQ(engine->FailedTableList(), c.failed);
    }
    source.disconnect();
    target.disconnect();
  }
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

// A target another connection holds, so that the table's columns cannot be
// read, is no target that lacks the table: the read's error is shown and
// named in the failed tables.
TEST_F(EngineTest, ColumnsThatCannotBeReadAreNamedNotTakenForAMissingTable) {
  makeSource("6", 3);
  makeTarget();
  connect();
  target.disconnect();
  // A short lock wait for the target's data source.
  ASSERT_TRUE(SQLWritePrivateProfileString("KRV-UPD-TO", "Timeout", "200", "odbc.ini"));
  ASSERT_TRUE(target.connect("KRV-UPD-TO", "Admin", "", false)) << target.status().describe();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(targetPath.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    auto engine = pair();
    engine->lWholeTables = true;
    EXPECT_FALSE(engine->UpdateTable("geo", "x ", "Geo"));
    EXPECT_THAT(engine->FailedTableList(),
                HasSubstr("=> geo: not copied (the columns of the target table geo could not be read: "));
    EXPECT_THAT(engine->FailedTableList(), HasSubstr("locked"));
  }
  sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_THAT(boxTitles(), ElementsAre("SQL Error"));
}

// Inserting networks the target already holds, with deletes overridden.
TEST_F(EngineTest, DuplicateKeysAreSavedAndTheUserChoosesWhetherToTerminate) {
  for (const int answer : {kAnswerNo, kAnswerYes}) {
    makeSource("7", 8);
    fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
    sqliteExec(targetPath, "delete from com_el where ntc_id in " + noticeIds(0, 5) +
                               "; create table duplicates_com_el (x integer)");
    connect();
    {
      auto engine = pair("", 2);
      engine->lWholeTables = true;
      engine->lDeleteOverride = true;
      prompter.answer(answer);
      if (answer == kAnswerYes) {
        EXPECT_THROW(engine->UpdateTable("com_el", "x ", "Common Elements"), TransferBreak);
      } else {
        EXPECT_FALSE(engine->UpdateTable("com_el", "x ", "Common Elements"));
      }
      EXPECT_EQ(engine->FailedTableList(), "=> com_el: update failed;\n");
    }
    EXPECT_THAT(targetRows("select ntc_id from duplicates_com_el order by ntc_id"),
                ElementsAreArray(sourceRows("select ntc_id from com_el where ntc_id not in " +
                                            noticeIds(0, 5) + " order by ntc_id")));
    // Nothing of the failed statement stays.
    EXPECT_EQ(targetCount("select count(*) from com_el"), 3);
    const auto& question = prompter.boxes().back();
    EXPECT_EQ(question.title, "SQL Execution Error on Insert into table: com_el");
    EXPECT_EQ(
        question.text,
        "A duplicate-keys problem has occurred while attempting to insert rows into the com_el table.\n\n"
        "Problem key values have been inserted into target database table: duplicates_com_el\n\n"
        "Do you wish to terminate the processing?");
    source.disconnect();
    target.disconnect();
  }
}

// Into an existing target a table's old rows are deleted before the source's
// are inserted; an insert that fails, or a cancel between the two, leaves the
// table as it was.
TEST_F(EngineTest, TableWhoseCopyFailsOrIsBrokenOffKeepsItsRows) {
  for (const bool cancel : {false, true}) {
    makeSource("7", 8);
    fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
    // One attachment twice in the source: its insert collides with itself.
    sqliteExec(sourcePath,
               "drop index attch_PrimaryKey; "
               "insert into attch select * from attch where rowid = (select min(rowid) from attch)");
    const auto before = sqliteRows(targetPath, "select * from attch order by 1, 2");
    ASSERT_FALSE(before.empty());
    connect();
    {
      auto engine = pair("", 2);
      engine->lWholeTables = true;
      engine->SetupDeleteTables();
      engine->SetupUpdateTables();
      ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
      if (cancel) {
        window.onMessage = [&](const std::string& text) {
          if (text == "Deleting old data from attch table ...") {
            prompter.answer(kAnswerYes);
            engine->DoCancelBreak();
          }
        };
        EXPECT_THROW(engine->UpdateTable("attch", "x ", "Attachment"), TransferBreak);
      } else {
        prompter.answer(kAnswerNo);  // go on after the failed insert
        EXPECT_FALSE(engine->UpdateTable("attch", "x ", "Attachment"));
        EXPECT_EQ(engine->FailedTableList(), "=> attch: update failed;\n");
      }
      window.onMessage = nullptr;
    }
    EXPECT_EQ(targetRows("select * from attch order by 1, 2"), before) << (cancel ? "cancelled" : "failed");
    source.disconnect();
    target.disconnect();
  }
}

// A delete the target refuses, in an update and in a purge: the table is
// listed, the statement and its error are shown, and the user chooses whether
// the run ends; a purge declined in manual mode deletes nothing. The table
// keeps its rows in every case.
TEST_F(EngineTest, RefusedDeletesAndPurgesAreListedAndAskWhetherToTerminate) {
  struct Case {
    const char* name;
    std::int16_t mode;  // 2 update, 3 purge
    bool manual;
    int answer;
    bool breaks;
    bool result;
    const char* failed;
    const char* lastTitle;
  };
  const Case cases[] = {
      {"update, go on", 2, false, kAnswerNo, false, false, "=> attch: delete failed, update bypassed;\n",
       "SQL Execution Error on Delete"},
      {"update, terminate", 2, false, kAnswerYes, true, false, "=> attch: delete failed, update bypassed;\n",
       "SQL Execution Error on Delete"},
      {"purge, go on", 3, false, kAnswerNo, false, false, "=> attch: purge failed;\n",
       "SQL Execution Error on Delete"},
      {"purge, terminate", 3, false, kAnswerYes, true, false, "=> attch: purge failed;\n",
       "SQL Execution Error on Delete"},
      {"manual purge declined", 3, true, kAnswerNo, false, true, "", "Manual Update Active!"},
  };
  for (const Case& c : cases) {
    makeSource("7", 8);
    fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
    if (!c.manual)
      sqliteExec(
          targetPath,
          "create trigger keep_attch before delete on attch begin select raise(abort, 'refused'); end");
    const auto before = sqliteRows(targetPath, "select * from attch order by 1, 2");
    connect();
    const std::size_t boxesBefore = prompter.boxes().size();
    {
      auto engine = pair("", c.mode);
      engine->SetupDeleteTables();
      engine->SetupUpdateTables();
      ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled) << c.name;
      engine->lManualUpdate = c.manual;
      prompter.answer(c.answer);
      if (c.breaks) {
        EXPECT_THROW(engine->UpdateTable("attch", "x ", "Attachment"), TransferBreak) << c.name;
      } else {
        EXPECT_EQ(engine->UpdateTable("attch", "x ", "Attachment"), c.result) << c.name;
      }
      EXPECT_EQ(engine->FailedTableList(), c.failed) << c.name;
    }
    EXPECT_EQ(targetRows("select * from attch order by 1, 2"), before) << c.name;
    ASSERT_GT(prompter.boxes().size(), boxesBefore) << c.name;
    EXPECT_EQ(prompter.boxes().back().title, c.lastTitle) << c.name;
    if (!c.manual) {
      EXPECT_EQ(prompter.boxes()[boxesBefore].title, "SQL Error") << c.name;
      EXPECT_THAT(prompter.boxes().back().text, HasSubstr("Do you wish to terminate the processing?"))
          << c.name;
    } else {
      EXPECT_EQ(prompter.boxes().back().text, "Do you wish to purge table: attch?");
    }
    EXPECT_EQ(prompter.pending(), 0u) << c.name;
    source.disconnect();
    target.disconnect();
  }
}

// A row count that cannot be taken after a copy shows its statement and the
// error, and records 0 for the table; the copy itself stands.
TEST_F(EngineTest, FailedRowCountShowsItsStatementAndError) {
  makeSource("7", 8);
  makeTarget();
  connect();
  auto engine = pair("select * from com_el where ntc_id in " + noticeIds(0, 3));
  engine->SetupDeleteTables();
  engine->SetupUpdateTables();
  ASSERT_EQ(engine->runBasis(), TestPair::BasisOutcome::Filled);
  window.onMessage = [&](const std::string& text) {
    if (text.rfind("Counting updated rows", 0) == 0) sqliteExec(targetPath, "drop table ntc_upd");
  };
  EXPECT_TRUE(engine->UpdateTable("com_el", "x ", "Common Elements", "ntc_id", true));
  window.onMessage = nullptr;
  EXPECT_EQ(targetCount("select count(*) from com_el"), 3);
  ASSERT_EQ(prompter.boxes().size(), 2u);
  EXPECT_EQ(prompter.boxes()[0].title, "SQL Error on count!");
  EXPECT_EQ(prompter.boxes()[0].text, "select count(1) from com_el where ntc_id in (select * from ntc_upd)");
  EXPECT_EQ(prompter.boxes()[1].title, "SQL Error on count!");
  EXPECT_THAT(prompter.boxes()[1].text, HasSubstr("ntc_upd"));
  EXPECT_EQ(window.countsByTable().at("com_el"), "0");
  EXPECT_EQ(engine->FailedTableList(), "");
}

}  // namespace
}  // namespace kx::test
