// The fixture builder: deterministic, every layout, consistent keys across
// tables, the special cases the engines treat, and fast at full size.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kx/run_program.h"
#include "kx/temp_env.h"
#include "layout/catalogue.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"
#include "layout/reference_data.h"

namespace kl = kx::layout;
namespace fs = std::filesystem;

namespace {

class Db {
 public:
  // Opens the file read-write without SQLITE_OPEN_CREATE, so a path the builder did not write
  // fails here instead of quietly yielding an empty database. The failure is recorded with
  // ADD_FAILURE rather than aborting, so the test goes on and its later queries report their own
  // failures.
  explicit Db(const fs::path& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << path;
    }
  }
  // Temporaries such as Db(path).dump() are destroyed at the end of their full expression, so each
  // such call opens and closes its own connection before the next build or read.
  ~Db() { sqlite3_close(m_db); }
  // Returns the first column of the first row as text. A SQL NULL becomes the word "NULL", and a
  // query with no row gives an empty string. A query that fails to prepare also gives an empty
  // string and records a failure. Any further rows are dropped by sqlite3_finalize.
  std::string one(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
      return "";
    }
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out = t ? reinterpret_cast<const char*>(t) : "NULL";
    }
    sqlite3_finalize(st);
    return out;
  }
  // std::stol throws std::invalid_argument on the empty string or "NULL" that one() may return, so
  // a failed count query ends the test with an unexpected exception. Aggregates such as count(*)
  // always return one row, so they reach stol with a number.
  long count(const std::string& sql) { return std::stol(one(sql)); }
  void exec(const std::string& sql) { sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

  // Every row of every table as text, in key order: two equal dumps mean two
  // equal databases.
  std::string dump() {
    std::ostringstream out;
    // Table names are gathered first and sorted by name, so the sections of the dump follow name
    // order whatever order the tables were created in.
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st,
                       nullptr);
    // All names are read before any table is queried because the one statement handle st is reused
    // for each table's rows.
    while (sqlite3_step(st) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& t : tables) {
      out << "[" << t << "]\n";
      // The table name is quoted as an identifier. Rows are sorted by their first two columns,
      // which puts each table in the key order the dump comparison relies on.
      sqlite3_prepare_v2(m_db, ("SELECT * FROM \"" + t + "\" ORDER BY 1, 2").c_str(), -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          // A NULL prints as "~", so it stays distinct from empty text, and every value ends with
          // '|'. For example, a row (7, NULL) dumps as "7|~|".
          const unsigned char* v = sqlite3_column_text(st, i);
          out << (v ? reinterpret_cast<const char*>(v) : "~") << '|';
        }
        out << '\n';
      }
      sqlite3_finalize(st);
    }
    return out.str();
  }

 private:
  sqlite3* m_db = nullptr;
};

// Each test gets its own TempEnv. build writes one fixture database under its root and returns
// that path for Db or countRows to read.
class Fixtures : public ::testing::Test {
 protected:
  // Options are taken by value, so a test can change its own copy between builds without affecting
  // files already built.
  fs::path build(kl::FixtureOptions options, const std::string& name) {
    const fs::path path = m_env.root() / name;
    kl::FixtureBuilder(options).build(path);
    return path;
  }
  kx::test::TempEnv m_env;
};

// The same options built twice must give identical dumps, and changing only the seed must change
// the dump. deletedNotices is set so the deletion lists are part of the determinism check too.
TEST_F(Fixtures, SameOptionsGiveTheSameDatabaseAnotherSeedAnother) {
  kl::FixtureOptions options;
  options.version = "7";
  options.notices = 60;
  options.seed = 42;
  options.deletedNotices = 6;
  // Each build gets its own file name, so the comparison is between two separate builds, not two
  // reads of one file.
  const std::string first = Db(build(options, "a.mdb")).dump();
  const std::string again = Db(build(options, "b.mdb")).dump();
  EXPECT_EQ(first, again);
  options.seed = 43;
  EXPECT_NE(first, Db(build(options, "c.mdb")).dump());
}

// Another value seed: the same notices, groups and Resolution 49 keys, other
// contents.
TEST_F(Fixtures, AnotherValueSeedKeepsTheKeys) {
  kl::FixtureOptions options;
  options.version = "7";
  options.notices = 30;
  options.seed = 42;
  const fs::path first = build(options, "a.mdb");
  options.valueSeed = 99;
  const fs::path other = build(options, "b.mdb");
  // The ifnull turns a missing Resolution 49 key into '' because concatenating NULL yields NULL
  // and group_concat skips NULLs. Without it, a notice with no key would vanish from the list. For
  // example, notice 5 without a key still contributes "5:".
  for (const char* keys : {"select group_concat(ntc_id || ':' || ifnull(rs49ntc_id, '')) from com_el",
                           "select group_concat(grp_id || ':' || ntc_id) from grp"})
    EXPECT_EQ(Db(first).one(keys), Db(other).one(keys)) << keys;
  // The dumps must still differ, so valueSeed changes contents and not only the keys.
  EXPECT_NE(Db(first).dump(), Db(other).dump());
}

TEST_F(Fixtures, EveryLayoutBuildsWithItsTablesAndVersionRow) {
  const kl::Catalogue& catalogue = kl::Catalogue::builtIn();
  struct Case {
    const char* version;
    const char* versionRow;
  };
  // Each versionRow joins version_no and version_no_sub with '|'. Layouts whose krv_ooak has no
  // version_no_sub print '~' in its place, like the dump's NULL marker. For example, "6.1" gives
  // "6|1", "4" gives "4|~", and "7" gives "7|0".
  for (const Case& c : {Case{"3", "3|~"}, Case{"4", "4|~"}, Case{"5", "5|~"}, Case{"6.0", "6|0"},
                        Case{"6.1", "6|1"}, Case{"7", "7|0"}}) {
    SCOPED_TRACE(c.version);
    kl::FixtureOptions options;
    options.version = c.version;
    options.notices = 30;
    const fs::path path = build(options, std::string("v") + c.version + ".mdb");
    // countRows maps each table present in the file to its row count, so count(name) tests whether
    // the table exists at all.
    const auto counts = kl::countRows(path);
    for (const auto& t : catalogue.at(c.version).tables()) {
      if (!t.optional) {
        EXPECT_TRUE(counts.count(t.name)) << t.name;
      }
    }
    // ntc_upd must not be created by the builder for any of these layouts.
    EXPECT_FALSE(counts.count("ntc_upd"));
    EXPECT_EQ(counts.at("com_el"), 30);
    EXPECT_EQ(counts.at("notice"), 30);
    // More group rows than notices, with every group tied to a notice as the next test checks,
    // means at least one notice carries two or more groups.
    EXPECT_GT(counts.at("grp"), 30);
    const bool sub = catalogue.at(c.version).table("krv_ooak")->hasColumn("version_no_sub");
    Db db(path);
    EXPECT_EQ(db.one(sub ? "SELECT version_no || '|' || version_no_sub FROM krv_ooak"
                         : "SELECT version_no || '|~' FROM krv_ooak"),
              c.versionRow);
  }
}

// Rows that name a notice or a group name one the fixture holds, so that the
// engines' key lists select them.
TEST_F(Fixtures, NoticeAndGroupIdentifiersReferToExistingRows) {
  for (const char* version : {"4", "6.0", "7"}) {
    SCOPED_TRACE(version);
    kl::FixtureOptions options;
    options.version = version;
    options.notices = 120;
    const fs::path path = build(options, std::string("r") + version + ".mdb");
    Db db(path);
    const kl::Catalogue& catalogue = kl::Catalogue::builtIn();
    for (const auto& t : catalogue.at(version).tables()) {
      // com_el and grp are the sources the subqueries read keys from, so they are not checked
      // against themselves. Optional tables may be absent from a layout.
      if (t.optional || t.name == "com_el" || t.name == "grp") continue;
      // A row whose ntc_id is NULL makes NOT IN yield NULL and is not counted, so only keys
      // actually present are checked.
      if (t.hasColumn("ntc_id")) {
        EXPECT_EQ(db.count("SELECT count(*) FROM \"" + t.name +
                           "\" WHERE ntc_id NOT IN (SELECT ntc_id FROM com_el)"),
                  0)
            << t.name;
      }
      // Each group-key column a table may carry, the up, down and other paired variants included,
      // must name a row of grp.
      for (const char* g :
           {"grp_id", "grp_id_up", "grp_id_dn", "grp_id_aup", "grp_id_adn", "grp_id_iup", "grp_id_idn"}) {
        if (!t.hasColumn(g)) continue;
        EXPECT_EQ(db.count("SELECT count(*) FROM \"" + t.name + "\" WHERE " + g +
                           " NOT IN (SELECT grp_id FROM grp)"),
                  0)
            << t.name << "." << g;
      }
    }
    // A group belongs to a notice of the same fixture, and beams match groups.
    EXPECT_EQ(db.count("SELECT count(*) FROM grp WHERE ntc_id NOT IN (SELECT ntc_id FROM notice)"), 0);
  }
}

// Each query counts rows of a case the engines treat specially; the fixture
// must reach every one of them.
TEST_F(Fixtures, ReachTheCasesTheEnginesTreatSpecially) {
  // Each case names the layout version to build, a label for the failure message, and a query
  // whose single value must be positive.
  struct Case {
    const char* version;
    const char* what;
    const char* query;
  };
  // Most queries count rows of one kind. The two queries that multiply a pair of counts are
  // positive only when both kinds exist. For example, 4 rows with part '2' or '3' and none without
  // a part gives 4 × 0 = 0, and that case fails.
  const Case cases[] = {
      {"6", "geostationary notices", "SELECT count(*) FROM com_el WHERE ntc_type = 'G'"},
      {"6", "non-geostationary notices", "SELECT count(*) FROM com_el WHERE ntc_type = 'N'"},
      {"6", "specific earth stations", "SELECT count(*) FROM com_el WHERE ntc_type = 'S'"},
      {"6", "typical earth stations", "SELECT count(*) FROM com_el WHERE ntc_type = 'T'"},
      {"6", "notifications", "SELECT count(*) FROM notice WHERE ntf_rsn = 'N'"},
      {"6", "coordinations", "SELECT count(*) FROM notice WHERE ntf_rsn = 'C'"},
      {"6", "earth coordinations", "SELECT count(*) FROM notice WHERE ntf_rsn = 'D'"},
      {"6", "broadcasting plan notices", "SELECT count(*) FROM notice WHERE ntf_rsn = 'B'"},
      {"6", "plan notices without a plan code",
       "SELECT count(*) FROM notice WHERE ntf_rsn = 'B' AND plan_id IS NULL"},
      {"5", "Appendix 30B notices (F, P)", "SELECT count(*) FROM notice WHERE ntf_rsn IN ('F', 'P')"},
      {"6", "Resolution 49 notices with their network",
       "SELECT count(*) FROM com_el c JOIN ntwk_syst n ON n.rs49ntc_id = c.rs49ntc_id WHERE c.ntf_rsn = 'U'"},
      {"5", "Resolution 49 systems matched by group page",
       "SELECT count(*) FROM grp g JOIN cmr_syst c ON g.ntc_id = c.ntc_id AND g.page_no = c.seq_no"},
      {"4", "Resolution 49 provider rows", "SELECT count(*) FROM provider"},
      {"6", "provision codes the version-7 adjustment rewrites",
       "SELECT count(*) FROM notice WHERE prov IN ('9.6-RES553', '9.6-21.4-22G', '11.2-RES553')"},
      {"6", "notices flagged for Resolution 46", "SELECT count(*) FROM notice WHERE f_rs46 = 'Y'"},
      {"6", "plan provisions of the source",
       "SELECT count(*) FROM notice n JOIN sat_sys_provn s ON s.plan_id = n.plan_id AND s.ntwk_pack = "
       "n.ntwk_pack"},
      {"6", "organisations that are no satellite system",
       "SELECT count(*) FROM provn WHERE ntwk_org NOT IN (SELECT org_sym FROM satsys)"},
      {"6", "overall EPM between two groups", "SELECT count(*) FROM ovrl_epm WHERE grp_id_up <> grp_id"},
      {"6.0", "C/I between aggregated groups", "SELECT count(*) FROM c2i_aggr"},
      {"6.0", "C/I between single entries", "SELECT count(*) FROM c2i_se"},
      {"6", "first-publication QOLT rows",
       "SELECT count(*) FROM gpub WHERE pub_ref IN ('QOLT1', 'QOLT2', 'QOLT3')"},
      {"6", "a plain QOLT row after a B row of its group",
       "SELECT count(*) FROM gpub g1 JOIN gpub g2 ON g1.grp_id = g2.grp_id AND g2.seq_no = g1.seq_no + 1 "
       "WHERE g2.pub_ref = 'QOLT' AND g1.ssn_type = 'B' AND g2.ssn_type = 'B'"},
      {"6", "a plain QOLT row nothing folds",
       "SELECT count(*) FROM gpub WHERE pub_ref = 'QOLT' AND seq_no = 1"},
      {"6", "QOLT numbers the reference dates know",
       "SELECT count(*) FROM gpub WHERE pub_ref LIKE 'QOLT%' AND pub_no BETWEEN 2400 AND 2919"},
      {"6", "QOLT numbers the reference dates do not know",
       "SELECT count(*) FROM gpub WHERE pub_ref LIKE 'QOLT%' AND pub_no > 2919"},
      {"4", "first publication in the group",
       "SELECT count(*) FROM grp WHERE pux_no_1a > 0 AND d_pux_1a IS NOT NULL"},
      {"4", "publication parts 2 and 3 and none",
       "SELECT (SELECT count(*) FROM grp WHERE pux_part IN ('2', '3')) * (SELECT count(*) FROM grp WHERE "
       "pux_part IS "
       "NULL AND pux_no > 0)"},
      {"4", "group diagrams to turn into rows",
       "SELECT count(*) FROM grp WHERE area_no > 0 OR diag_area > 0 OR diag_spect > 0 OR attch_mux > 0"},
      {"6", "J findings of notified networks",
       "SELECT count(*) FROM fdg_ref f JOIN grp g ON g.grp_id = f.grp_id JOIN notice n ON n.ntc_id = "
       "g.ntc_id "
       "WHERE f.d_type = 'J' AND n.ntf_rsn = 'N'"},
      {"6", "Q and G findings",
       "SELECT (SELECT count(*) FROM fdg_ref WHERE d_type = 'Q') * "
       "(SELECT count(*) FROM fdg_ref WHERE d_type = 'G')"},
      {"6", "minimum elevations to clear", "SELECT count(*) FROM grp WHERE elev_min IS NOT NULL"},
      {"4", "earth antennas the reference converts",
       "SELECT count(*) FROM e_ant WHERE ant_type IN ('ES-OLD-29', 'ES-OLD-32') OR (ant_type IS NULL AND "
       "coefa IS "
       "NULL)"},
      {"4", "earth antennas of a reference type as they stand",
       "SELECT count(*) FROM e_ant WHERE ant_type IN ('ES-REF-29', 'ES-GEN-32', 'ES-BSS-R', 'ES-FSS-E')"},
      {"4", "earth antennas nothing converts", "SELECT count(*) FROM e_ant WHERE ant_type = 'ES-ODD-77'"},
      {"4", "space beams that convert", "SELECT count(*) FROM s_beam WHERE ant_type LIKE 'SB-OLD%'"},
      {"4", "steerable space beams", "SELECT count(*) FROM s_beam WHERE ant_type LIKE 'CB_%'"},
      {"4", "space beams nothing converts", "SELECT count(*) FROM s_beam WHERE ant_type = 'SB-ODD-09'"},
      {"4", "associated earth stations with antennas",
       "SELECT count(*) FROM e_as_stn WHERE ant_type IS NOT NULL OR coefa IS NOT NULL"},
      {"4", "beam translations", "SELECT count(*) FROM beam_tr"},
      {"6", "earth stations with a horizon diagram and its rows",
       "SELECT count(*) FROM e_stn s JOIN hor_elev h ON h.ntc_id = s.ntc_id WHERE s.diag_hor IS NOT NULL"},
      {"6", "earth stations without a horizon diagram", "SELECT count(*) FROM e_stn WHERE diag_hor IS NULL"},
      {"6", "earth antenna diagrams", "SELECT count(*) FROM e_ant WHERE diag_e IS NOT NULL"},
      {"6", "antenna elevation rows", "SELECT count(*) FROM e_ant_elev"},
      {"6", "associated station diagrams", "SELECT count(*) FROM e_as_stn WHERE diag_e > 0"},
      {"6", "space beam diagrams", "SELECT count(*) FROM s_beam WHERE diag_gain IS NOT NULL"},
      {"6", "orbit heights with more than two decimals",
       "SELECT count(*) FROM orbit WHERE round(op_ht, 2) <> op_ht"},
      {"4", "orbit heights of non-geostationary satellites",
       "SELECT count(*) FROM non_geo WHERE op_ht IS NOT NULL"},
      {"4", "energy dispersal to convert", "SELECT count(*) FROM gen_char WHERE nrgy_dsp IS NOT NULL"},
      {"5", "energy dispersal types", "SELECT count(*) FROM mod_char WHERE nrg_dsp_type IS NOT NULL"},
      {"4", "emission powers to carry over", "SELECT count(*) FROM emiss WHERE pwr_tot_pk IS NOT NULL"},
  };
  // One fixture is built per version string, on the first case that needs it. The cases use "6",
  // "5", "4" and "6.0", so four builds are made, all with the same size and seed.
  std::map<std::string, fs::path> built;
  for (const auto& c : cases) {
    // operator[] default-constructs an empty path for a new version, so empty() means "not built
    // yet". The reference stays valid as the map grows because std::map nodes never move.
    auto& path = built[c.version];
    if (path.empty()) {
      kl::FixtureOptions options;
      options.version = c.version;
      options.notices = 300;
      options.seed = 5;
      path = build(options, std::string("s") + c.version + ".mdb");
    }
    Db db(path);
    // count(*) always returns a row, so a failure here means the fixture has no row of that case,
    // not that the query broke.
    EXPECT_GT(db.count(c.query), 0) << c.version << ": " << c.what;
  }
}

// The version is left at the builder's default. Eight deletions split as four notice ids still in
// com_el and four absent from it. grp_del gets four group ids missing from grp and at least four
// present. Three notices have a NULL reason in both com_el and notice.
TEST_F(Fixtures, DeletionListsAndMissingReasonsOnRequest) {
  kl::FixtureOptions options;
  options.notices = 50;
  options.deletedNotices = 8;
  options.noticesWithoutReason = 3;
  Db db(build(options, "d.mdb"));
  EXPECT_EQ(db.count("SELECT count(*) FROM ntc_del"), 8);
  EXPECT_EQ(db.count("SELECT count(*) FROM ntc_del WHERE ntc_id IN (SELECT ntc_id FROM com_el)"), 4);
  EXPECT_EQ(db.count("SELECT count(*) FROM grp_del WHERE grp_id NOT IN (SELECT grp_id FROM grp)"), 4);
  EXPECT_GE(db.count("SELECT count(*) FROM grp_del WHERE grp_id IN (SELECT grp_id FROM grp)"), 4);
  EXPECT_EQ(db.count("SELECT count(*) FROM com_el WHERE ntf_rsn IS NULL"), 3);
  EXPECT_EQ(db.count("SELECT count(*) FROM notice WHERE ntf_rsn IS NULL"), 3);
  // Without the option the lists are left to the engines.
  options.deletedNotices = 0;
  EXPECT_FALSE(kl::countRows(build(options, "e.mdb")).count("ntc_del"));
}

// Construction alone must throw, before any file is written, for zero notices, an unknown version
// and the word "reference".
TEST_F(Fixtures, RefuseOptionsThatMakeNoDatabase) {
  kl::FixtureOptions options;
  options.notices = 0;
  EXPECT_THROW(kl::FixtureBuilder{options}, std::invalid_argument);
  options.notices = 5;
  options.version = "8";
  EXPECT_THROW(kl::FixtureBuilder{options}, std::invalid_argument);
  options.version = "reference";
  EXPECT_THROW(kl::FixtureBuilder{options}, std::invalid_argument);
}

// How long a build takes is the benchmark's (bench/ times its builds of the
// same databases).
TEST_F(Fixtures, AHundredThousandNoticesBuild) {
  // The notice count in com_el must match the request exactly. A span of max − min + 1 equal to
  // 100000 puts the notice ids in one range of that width, such as 1 to 100000.
  kl::FixtureOptions options;
  options.version = "6";
  options.notices = 100000;
  options.seed = 9;
  const fs::path path = build(options, "big.mdb");
  Db db(path);
  EXPECT_EQ(db.count("SELECT count(*) FROM com_el"), 100000);
  EXPECT_EQ(db.count("SELECT max(ntc_id) - min(ntc_id) + 1 FROM notice"), 100000);
  // The large file is removed as soon as its checks pass.
  fs::remove(path);
}

// The generator program as the build and the README's set-up run it.
TEST_F(Fixtures, GeneratorProgramWritesTheReferenceFolder) {
  // KX_LAYOUTGEN gives the program path. The containers command must create the three container
  // files checked below, and the reference and fixture commands each write the one file named
  // last.
  const fs::path folder = m_env.root() / "refdata";
  const std::string gen = KX_LAYOUTGEN;
  using kx::test::programStatus;
  EXPECT_EQ(programStatus({gen, "containers", folder.string()}), 0);
  EXPECT_EQ(programStatus({gen, "reference", (folder / "Brellowick.mdb").string()}), 0);
  EXPECT_EQ(programStatus({gen, "fixture", "--version", "6", "--notices", "12", "--seed", "3", "--deletions",
                           "2", (folder / "sample_v6.mdb").string()}),
            0);
  for (const char* f : {"zor4_v4.mdb", "ap4_v6.mdb", "ap4_v7.mdb", "Brellowick.mdb", "sample_v6.mdb"}) {
    EXPECT_TRUE(fs::exists(folder / f)) << f;
  }
  EXPECT_EQ(kl::countRows(folder / "sample_v6.mdb").at("com_el"), 12);
  // Usage errors and failures are not reported as success.
  EXPECT_NE(programStatus({gen, "fixture", "--notices"}, "/dev/null"), 0);
  EXPECT_NE(programStatus({gen, "fixture", "--version", "9", (folder / "x.mdb").string()}, "/dev/null"), 0);
  EXPECT_NE(programStatus({gen, "frobnicate"}, "/dev/null"), 0);
}

// An installation's own lists reach every file of the reference folder that
// holds them, the reference database's rf_ant_type too; a mistyped folder or
// list name is refused with the reason before anything is written.
TEST_F(Fixtures, GeneratorProgramInstallsOwnListsOrRefusesThem) {
  const fs::path folder = m_env.root() / "refdata";
  const fs::path lists = m_env.root() / "lists";
  fs::create_directories(lists);
  const std::string gen = KX_LAYOUTGEN;
  // The helper prepends the program path and sends messages to root/errors, which the refused
  // cases below read back.
  const auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), gen);
    return kx::test::programStatus(arguments, m_env.root() / "errors");
  };
  ASSERT_EQ(run({"containers", folder.string()}), 0);
  ASSERT_EQ(run({"reference", (folder / "Brellowick.mdb").string()}), 0);
  // A .rows file is a header of column names followed by '|'-separated rows, and its file name
  // without the extension names the table it fills.
  std::ofstream(lists / "ant_type.rows") << "pattern_id|f_ant_type|emi_rcp|pattern|f_ant_new\n"
                                            "1|E|E|ES-OWN-01|N\n2|S|R|SB-OWN-02|N\n";
  std::ofstream(lists / "README") << "The regulator's lists.\n";  // not a list: left alone

  // containers runs again over the already-built folder, this time with the lists.
  EXPECT_EQ(run({"containers", folder.string(), "--rows", lists.string()}), 0);
  // The inner ORDER BY fixes the order before group_concat joins with its default comma. Equality
  // with exactly these two patterns shows the installed list replaces the table's rows rather than
  // adding to them.
  const std::string own = "ES-OWN-01,SB-OWN-02";
  EXPECT_EQ(Db(folder / "ap4_v6.mdb")
                .one("SELECT group_concat(pattern) FROM (SELECT pattern FROM ant_type ORDER BY 1)"),
            own);
  Db reference(folder / "Brellowick.mdb");
  EXPECT_EQ(reference.one("SELECT group_concat(pattern) FROM (SELECT pattern FROM rf_ant_type ORDER BY 1)"),
            own);
  // The reference tables that have no list in the folder keep their built-in sizes.
  EXPECT_EQ(reference.count("SELECT count(*) FROM rf_qoltdates"), kl::qoltIssueCount());
  EXPECT_EQ(reference.count("SELECT count(*) FROM rf_ant_convert"),
            static_cast<long>(kl::referenceAntennaConversions().size()));
  // A folder without its reference database gets a whole one.
  const fs::path bare = m_env.root() / "bare";
  // bare does not exist before this call, so containers must create the folder and a reference
  // database that already holds the lists.
  EXPECT_EQ(run({"containers", bare.string(), "--rows", lists.string()}), 0);
  EXPECT_EQ(Db(bare / "Brellowick.mdb")
                .one("SELECT group_concat(pattern) FROM (SELECT pattern FROM rf_ant_type ORDER BY 1)"),
            own);
  // The reference command alone also takes --rows, here writing to a path outside any container
  // folder.
  EXPECT_EQ(run({"reference", (m_env.root() / "other.mdb").string(), "--rows", lists.string()}), 0);
  EXPECT_EQ(Db(m_env.root() / "other.mdb")
                .one("SELECT group_concat(pattern) FROM (SELECT pattern FROM rf_ant_type ORDER BY 1)"),
            own);

  const fs::path misnamed = m_env.root() / "misnamed";
  fs::create_directories(misnamed);
  // The file name antenna_types is not a reference table, so any run given this folder must be
  // refused.
  std::ofstream(misnamed / "antenna_types.rows") << "pattern_id|pattern\n1|ES-OWN-01\n";
  // Each refused case holds the arguments and a fragment that must appear in the error output. The
  // last case checks only the fragment.
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } refused[] = {
      {{"containers", folder.string(), "--rows", (m_env.root() / "no-such-folder").string()},
       "kx_layoutgen: the folder of reference lists " + (m_env.root() / "no-such-folder").string() +
           " does not exist"},
      {{"containers", folder.string(), "--rows", misnamed.string()},
       "kx_layoutgen: the reference list " + (misnamed / "antenna_types.rows").string() +
           " names no reference table (the tables are satsys, sat_sys_provn, ant_type)"},
      {{"reference", (folder / "Brellowick.mdb").string(), "--rows", misnamed.string()},
       "names no reference table"},
  };
  // The snapshots are taken after the successful installs, so equal bytes after each refused run
  // show neither file was touched.
  const auto bytes = [](const fs::path& file) { return kx::test::TempEnv::readFile(file); };
  const auto container = bytes(folder / "ap4_v6.mdb");
  const auto database = bytes(folder / "Brellowick.mdb");
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_NE(run(c.arguments), 0);
    const auto said = bytes(m_env.root() / "errors");
    // The fragment may sit anywhere in the output, so text around the message does not matter.
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(bytes(folder / "ap4_v6.mdb"), container);
    EXPECT_EQ(bytes(folder / "Brellowick.mdb"), database);
  }
}

}  // namespace
