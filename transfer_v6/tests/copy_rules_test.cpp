// The version-6 table copy: the column rules of a conversion, the table
// sequences by source version, the column list helper and the engine built
// without a target connection.

#include <gmock/gmock.h>

#include "common/krv_connection.h"
#include "v6_fixture.h"

namespace kx::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::IsEmpty;
using ::testing::Not;

// One parameter set: the source is built at sourceVersion and has sourceRows run on it. Then the
// table named source is copied into the table named target, and the rows of query are compared in
// order with expected. Each row is its column values joined by "|", and a column left without a
// value reads "~".
struct RuleCase {
  const char* name;
  const char* sourceVersion;
  // These are statements, not only inserts: a case may alter the source layout first, as
  // emiss_v4_with_pep_max adds a column before its insert.
  std::vector<std::string> sourceRows;
  const char* source;
  const char* target;
  // The rows are compared in order, so a query that returns more than one row needs an order by.
  const char* query;  // on the target
  std::vector<std::string> expected;
};

// Makes a failing case print only its name instead of the raw bytes of the struct.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class ColumnRules : public V6EngineTest, public ::testing::WithParamInterface<RuleCase> {};

// Each case passes only when the copy returns true, lists no failed table and leaves exactly the
// expected rows in the target.
TEST_P(ColumnRules, ConversionFillsColumnsOfOtherNames) {
  const RuleCase& c = GetParam();
  // The empty second list runs no statements on the target before the copy.
  crafted(c.sourceRows, {}, c.sourceVersion);
  auto engine = pair6();
  // The engine must treat every source version other than "6" as a conversion. The assertion stops
  // the case here, so the rule checks never run in the wrong mode.
  ASSERT_EQ(engine->ConvertingDatabase(), std::string(c.sourceVersion) != "6");
  engine->lWholeTables = true;
  EXPECT_TRUE(engine->UpdateTable(TableRef(c.source, c.target), "Copying ", "x", "grp_id", false));
  EXPECT_EQ(engine->FailedTableList(), "");
  EXPECT_THAT(targetRows(c.query), ::testing::ElementsAreArray(c.expected));
}

// Reads the version-6 emiss columns. The cases below show which older columns each conversion maps
// into them.
const char* kEmissQuery = "select seq_no, pep_max, pep_min, pwr_ds_nbw from emiss order by seq_no";

// Worked rows. From version 4, pwr_tot_pk 10.5 lands in pep_max, pwr_min_pk 2.5 in pep_min and
// pwr_ds_x -3 in pwr_ds_nbw. From version 5, pwr_ds_nbw stays empty. A source pep_max of 99 is
// passed over for pwr_tot_pk's 10.5. nrgy_dsp 5000 and 1500 become freq_dev_fm 5.0 and 1.5.
// ssn_ref and ssn_no become pub_ref and pub_no. A version-6 copy takes pep_max 7 as is and leaves
// pep_min empty.
INSTANTIATE_TEST_SUITE_P(
    Tables, ColumnRules,
    ::testing::Values(
        RuleCase{"emiss_v4",
                 "4",
                 {"insert into emiss (grp_id, seq_no, pwr_tot_pk, pwr_min_pk, pwr_ds_x) values (1, 1, 10.5, "
                  "2.5, -3)"},
                 "emiss",
                 "emiss",
                 kEmissQuery,
                 {"1|10.5|2.5|-3.0"}},
        RuleCase{"emiss_v5",
                 "5",
                 {"insert into emiss (grp_id, seq_no, pwr_tot_pk, pwr_min_pk, pwr_ds_x) values (1, 1, 10.5, "
                  "2.5, -3)"},
                 "emiss",
                 "emiss",
                 kEmissQuery,
                 {"1|10.5|2.5|~"}},
        // A source that already has a column the rule fills: named once.
        RuleCase{"emiss_v4_with_pep_max",
                 "4",
                 {"alter table emiss add pep_max double",
                  "insert into emiss (grp_id, seq_no, pwr_tot_pk, pwr_min_pk, pwr_ds_x, pep_max) values (1, "
                  "1, 10.5, "
                  "2.5, -3, 99)"},
                 "emiss",
                 "emiss",
                 kEmissQuery,
                 {"1|10.5|2.5|-3.0"}},
        RuleCase{"gen_char_v4",
                 "4",
                 {"insert into gen_char (grp_id, seq_emiss, nrgy_dsp) values (1, 1, 5000), (1, 2, 1500)"},
                 "gen_char",
                 "mod_char",
                 "select seq_emiss, freq_dev_fm from mod_char order by seq_emiss",
                 {"1|5.0", "2|1.5"}},
        RuleCase{"gpub_ssn_v4",
                 "4",
                 {"insert into gpub_ssn (grp_id, seq_no, ssn_ref, ssn_no, ssn_type) values (1, 1, 'AR11/A', "
                  "77, 'A')"},
                 "gpub_ssn",
                 "gpub",
                 "select seq_no, pub_ref, pub_no, ssn_type from gpub",
                 {"1|AR11/A|77|A"}},
        // Not converting: the general form copies the columns both have.
        RuleCase{
            "emiss_v6",
            "6",
            {"insert into emiss (grp_id, seq_no, pwr_tot_pk, pep_max, pwr_ds_nbw) values (1, 1, 10.5, 7, 8)"},
            "emiss",
            "emiss",
            kEmissQuery,
            {"1|7.0|~|8.0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes each sequence row as its table name, or as "source>target" when the row names a different
// target table, e.g. "gen_char>mod_char".
std::vector<std::string> tableNames(const std::vector<KRVDatabasePair::SequenceRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows)
    out.push_back(row.targetTable ? std::string(row.table) + ">" + row.targetTable : row.table);
  return out;
}

// A version-4 source converted on both roads, by one statement per table
// from the source file and row by row from an Ingres connection: the column
// rules fill the same columns, and every table the copies fill holds the
// same rows, values and storage types. An energy dispersal that is no number
// stops its row on the row-by-row road with the type mismatch that stops
// the one-statement copy.
TEST_F(V6EngineTest, VersionFourSourceConvertsAlikeOnBothRoads) {
  // Rebuilds the version-6 target on each call, copies the notices selected by noticeIds(2, 20),
  // closes every connection and returns the failed-table list, "" when every table copied.
  const auto convert = [&](bool rowByRow) {
    makeV6Target();
    KRVConnection ingres;
    std::unique_ptr<V6Pair> engine;
    // The row-by-row road registers the source and target files under data source names, connects
    // a KRVConnection to the source and builds the engine on that connection directly.
    if (rowByRow) {
      sql::ensureDriverRegistered();
      sql::registerSqliteDataSource("INGRES-SRC", sourcePath.string());
      sql::registerSqliteDataSource("KRV-UPD-TO", targetPath.string());
      EXPECT_TRUE(ingres.Connect("INGRES-SRC", "", ""));
      ingres.DBMS(1);
      EXPECT_TRUE(target.connect("KRV-UPD-TO", "Admin", "", false));
      engine = std::make_unique<V6Pair>(&window, &ingres, &target,
                                        "select * from com_el where ntc_id in " + noticeIds(2, 20), 0,
                                        targetPath.string(), settings.get());
    } else {
      connect();
      engine = pair6("select * from com_el where ntc_id in " + noticeIds(2, 20));
    }
    // Guards that each call really took the road it was asked for; otherwise the comparison below
    // would compare one road with itself.
    EXPECT_EQ(engine->rowByRow(), rowByRow);
    engine->DownLoad(false, false, false);
    // Read before the engine is released, since the list comes from the engine.
    const std::string failed = engine->FailedTableList();
    // The engine holds pointers to the connections, so it is destroyed before they are closed.
    engine.reset();
    settle();
    target.disconnect();
    if (rowByRow)
      ingres.disconnect();
    else
      source.disconnect();
    return failed;
  };
  makeSource("4", 30);
  EXPECT_EQ(convert(false), "");
  // The first road's result is set aside, because the second call rebuilds the file at targetPath.
  const fs::path attachedPath = data / "attached.mdb";
  fs::copy_file(targetPath, attachedPath);
  EXPECT_EQ(convert(true), "");
  // Proves the rules filled something, so the comparison is not between two empty columns.
  EXPECT_GT(sqliteCount(targetPath, "select count(*) from mod_char where freq_dev_fm is not null"), 0);
  EXPECT_GT(sqliteCount(targetPath, "select count(*) from emiss where pep_max is not null"), 0);
  expectSameContents(attachedPath, targetPath);

  // Text in the energy dispersal of one selected row.
  const auto row = sqliteRows(sourcePath,
                              "select grp_id, seq_emiss from gen_char where grp_id in (select grp_id "
                              "from grp where ntc_id in " +
                                  noticeIds(2, 20) + ") order by 1, 2 limit 1");
  ASSERT_EQ(row.size(), 1u);
  // The row reads "grp_id|seq_emiss" and is split at the first "|": "12|3" gives grp_id 12 and
  // seq_emiss 3.
  const std::string grpId = row[0].substr(0, row[0].find('|'));
  const std::string seqEmiss = row[0].substr(row[0].find('|') + 1);
  // Text put into the numeric energy dispersal makes that one row fail its type.
  onSource("update gen_char set nrgy_dsp = 'n/a' where grp_id = " + grpId + " and seq_emiss = " + seqEmiss);
  // Cleared so the match below sees only the lines of the failing run.
  window.log.clear();
  EXPECT_EQ(convert(true), "=> mod_char: update failed;\n");
  // The row-by-row road logs the refused row by its key values, after the same type-mismatch
  // message.
  EXPECT_THAT(window.log,
              Contains(::testing::AllOf(
                  ::testing::StartsWith("mod_char: update failed: Type mismatch"),
                  EndsWith("; the row grp_id=" + grpId + ", seq_emiss=" + seqEmiss + " was refused"))));
}

// Version 4 copies two tables under new names. Version 5 copies them under their own names and
// adds grp_lnk. Version 6 also adds cmr_grp_lnk. The tables before and after these stay the same.
TEST_F(V6EngineTest, GroupTablesFollowTheSourceVersion) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"4", {"gpub_ssn>gpub", "gen_char>mod_char"}},
      {"5", {"gpub", "mod_char", "grp_lnk"}},
      {"6", {"gpub", "mod_char", "grp_lnk", "cmr_grp_lnk"}},
  };
  // Each version builds its own source and target. The engine is reset before TearDown, since
  // TearDown runs by hand so the next version starts from nothing.
  for (const auto& [version, middle] : cases) {
    SCOPED_TRACE(version);
    makeSource(version, 1);
    makeV6Target();
    connect();
    auto engine = pair6();
    std::vector<std::string> expected = {"freq>freq_link", "freq", "assgn", "emiss", "provn", "fdg_ref"};
    expected.insert(expected.end(), middle.begin(), middle.end());
    expected.insert(expected.end(), {"srv_cls", "srv_area", "e_as_stn", "e_srvcls", "pwr_ctrl", "link_epm",
                                     "mask_lnk1", "mask_lnk2", "ex_op_grp", "ovrl_epm", "s_as_stn"});
    EXPECT_EQ(tableNames(engine->groupSequence()), expected);
    engine.reset();
    TearDown();
  }
}

// The field list takes the table name in any case. It puts stn_name and seq_no in each other's
// places, keeps x and names ant_seq_no as ant_stn_name. An unknown table gives "" without any
// message box.
TEST_F(V6EngineTest, FieldListOfPlanStationsExchangesSequenceAndName) {
  crafted({}, {"drop table s_as_stn",
               "create table s_as_stn (seq_no integer, stn_name text, x integer, ant_seq_no integer)"});
  auto engine = pair6();
  EXPECT_EQ(engine->GetFieldList("S_AS_STN", target), "stn_name,seq_no,x,ant_stn_name");
  EXPECT_EQ(engine->GetFieldList("grp_upd_missing", target), "");
  EXPECT_THAT(prompter.boxes(), IsEmpty());
}

// Connects only the source, so the engine is built with no target connection and must make its
// target itself.
class OwnTarget : public V6EngineTest {
 protected:
  void connectSourceOnly() {
    makeSource("4", 3);
    sql::ensureDriverRegistered();
    sql::registerSqliteDataSource("KRV-UPD-FROM", sourcePath.string(), true);
    ASSERT_TRUE(source.connect("KRV-UPD-FROM", "Admin", "", false));
  }
};

// With a null target connection the engine makes the target file at targetPath from the version-6
// container. That target reads as version 6, sub-version 1, so a version-4 source is converted.
TEST_F(OwnTarget, MissingTargetIsCopiedFromTheVersionSixContainer) {
  connectSourceOnly();
  auto engine =
      std::make_unique<V6Pair>(&window, &source, nullptr, "", 0, targetPath.string(), settings.get());
  ASSERT_FALSE(engine->InitializationError());
  EXPECT_TRUE(engine->ConvertingDatabase());
  EXPECT_THAT(sqliteRows(targetPath, "select version_no, version_no_sub from krv_ooak"), ElementsAre("6|1"));
  engine->Destroy();
}

TEST_F(OwnTarget, MissingContainerKeyNamesTheVersionSixKey) {
  // Emptying EmptyDBV6 leaves the engine no container to copy. Construction then fails with a box
  // whose text ends by naming that key.
  win::writeProfileString("GLOBAL", "EmptyDBV6", "", "KX_SOFT.INI");
  connectSourceOnly();
  auto engine =
      std::make_unique<V6Pair>(&window, &source, nullptr, "", 0, targetPath.string(), settings.get());
  EXPECT_TRUE(engine->InitializationError());
  ASSERT_FALSE(prompter.boxes().empty());
  EXPECT_EQ(prompter.boxes()[0].title, "Target ZEZ Create");
  EXPECT_THAT(prompter.boxes()[0].text, EndsWith("EmptyDBV6= name and path of the empty database container"));
}

}  // namespace
}  // namespace kx::test
