// Whole conversions through the engine into one target, one after the other:
// a first part of the networks into a new container, a second part into the
// same target, then every network again. After each run the adjusted tables
// must hold exactly what a single conversion of the same networks into a new
// container gives: earlier networks keep their adjusted rows, nothing is
// added twice, no group that was not transferred gets diagram rows.

#include <gmock/gmock.h>

#include "../../tests/engine_fixture.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx::test {
namespace {

// The engine with its adjustments given the rows of each run
// (V7Adjustments::rowsFor), and a clock that moves one second per stamp
// across all the runs of a test. The hook keeps the result type the engine
// declares for it.
class RunScopedPair final : public KRVDatabasePair {
 public:
  using KRVDatabasePair::KRVDatabasePair;
  static inline int s_tick = 0;

 protected:
  auto AdditionalStuff(const std::string& table, const std::string& description)
      -> decltype(KRVDatabasePair::AdditionalStuff(table, description)) override {
    using Result = decltype(KRVDatabasePair::AdditionalStuff(table, description));
    const std::string reference = win::getProfileString("GLOBAL", "Brellowick", "", "KX_SOFT.INI");
    V7Adjustments adjustments(*oTargetConn, sSourceDBFile, reference, oXferWindow, debugTurnedOn(),
                              V7Adjustments::rowsFor(nActivity, lWholeTables), m_adjustedCopies.get());
    return static_cast<Result>(adjustments.AdditionalStuff(table, description));
  }
  std::string nowStamp() const override {
    const int n = ++s_tick;
    char buf[32];
    std::snprintf(buf, sizeof buf, "2026/12/12 10:%02d:%02d", n / 60 % 60, n % 60);
    return buf;
  }
  void pause(int) const override {}
};

// The rows the adjustments write, per table; %N is replaced by the notices
// compared, %G by their groups.
struct AdjustedRows {
  const char* table;
  const char* query;
};
constexpr AdjustedRows kAdjusted[] = {
    {"notice", "select ntc_id, prov, prov_desc from notice where ntc_id in %N order by 1"},
    {"gpub",
     "select grp_id, seq_no, ssn_type, pub_ref, pub_no, pux_no, d_pux from gpub where grp_id in %G "
     "order by 1, 2, 4"},
    {"s_beam",
     "select ntc_id, emi_rcp, beam_name, attch_e, attch_e_x, attch_elev, attch_gain, attch_gain_x, "
     "attch_orb_e "
     "from s_beam where ntc_id in %N order by 1, 2, 3"},
    {"diag_grp",
     "select grp_id, diag_type, diag_no, attch_no, change_ts from diag_grp where grp_id in %G order by 1, 2"},
    {"grp", "select grp_id, d_rcv_start, d_reg_limit, f_biu from grp where grp_id in %G order by 1"},
    {"fdg_ref", "select grp_id, seq_no, d_type, d_fdg_rev from fdg_ref where grp_id in %G order by 1, 2"},
};

std::string withKeys(std::string query, const std::string& notices) {
  const std::string groups = "(select grp_id from grp where ntc_id in " + notices + ")";
  for (const auto& [mark, text] : {std::pair{"%N", notices}, std::pair{"%G", groups}}) {
    for (auto pos = query.find(mark); pos != std::string::npos; pos = query.find(mark))
      query.replace(pos, 2, text);
  }
  return query;
}

class RepeatedConversionTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RunScopedPair::s_tick = 0;
    makeSource("6", 30);
  }

  // One conversion run into the target file as it is.
  void convert(const std::string& condition, std::int16_t mode) {
    connect();
    {
      RunScopedPair engine(&window, &source, &target, condition, mode, targetPath.string(), settings.get());
      ASSERT_TRUE(engine.ConvertingDatabase());
      EXPECT_TRUE(engine.DownLoad(false, condition.empty(), false)) << condition;
      EXPECT_EQ(engine.FailedTableList(), "") << condition;
    }
    source.disconnect();
    target.disconnect();
  }

  // The adjusted tables of the target, limited to the given notices, are
  // those of the single conversion, and the target holds no other rows.
  void expectAsSingleConversion(const fs::path& single, const std::string& notices, int noticeCount) {
    for (const AdjustedRows& rows : kAdjusted) {
      const std::string query = withKeys(rows.query, notices);
      EXPECT_EQ(sqliteRows(targetPath, query), sqliteRows(single, query)) << rows.table;
      EXPECT_EQ(sqliteCount(targetPath, std::string("select count(*) from ") + rows.table),
                sqliteCount(targetPath, "select count(*) from (" + query + ")"))
          << rows.table;
    }
    EXPECT_EQ(sqliteCount(targetPath, "select count(*) from notice"), noticeCount);
  }
};

TEST_F(RepeatedConversionTest, EachRunAdjustsItsOwnNetworksOnly) {
  // The single conversion of every network into a new container.
  makeTarget();
  convert("", 0);
  const fs::path single = data / "single.mdb";
  fs::copy_file(targetPath, single);
  ASSERT_GT(sqliteCount(single, "select count(*) from gpub where pux_no is not null"), 0);
  ASSERT_GT(sqliteCount(single, "select count(*) from diag_grp"), 0);

  makeTarget();
  const std::string first = noticeIds(0, 10);
  convert("select * from com_el where ntc_id in " + first, 0);
  expectAsSingleConversion(single, first, 10);

  const std::string firstTwo = noticeIds(0, 20);
  convert("select * from com_el where ntc_id in " + noticeIds(10, 10), 2);
  expectAsSingleConversion(single, firstTwo, 20);

  convert("", 2);
  expectAsSingleConversion(single, noticeIds(0, 30), 30);
  EXPECT_THAT(boxTitles(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace kx::test
