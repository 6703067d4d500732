// The program killed at several points of a batch conversion: the source
// keeps every byte, the target never claims a success, and a rerun into the
// same target gives the same rows as an undisturbed conversion.

#include <gtest/gtest.h>

#include <csignal>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct KillPoint {
  std::string name;
  std::optional<std::chrono::milliseconds> after;
  std::string logText;  // killed when the transfer log holds it
  bool historyWritten;  // the 'N' row of the run is durable by then
};

void PrintTo(const KillPoint& p, std::ostream* out) { *out << p.name; }

class KilledRunTest : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KilledRunTest, SourceKeptAndARerunReconciles) {
  const KillPoint& point = GetParam();
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const auto target = scratch.data("out.mdb");
  const auto reference = referenceCounts(scratch, source);
  const auto before = fileHash(source);

  Disturbance kill;
  kill.killAfter = point.after;
  kill.killOnLogText = point.logText;
  kill.log = scratch.data("out.log");
  const auto killed = scratch.convert(source, target, {}, kill);

  EXPECT_EQ(killed.status, -SIGKILL) << killed.errors;
  EXPECT_EQ(fileHash(source), before) << "the source was changed";
  EXPECT_FALSE(fs::exists(source.string() + "-journal"));
  if (fs::exists(target)) {
    // A run that died never reads as a success; once its history row is
    // durable it reads as not completed.
    const auto flags = historyFlags(target);
    EXPECT_EQ(flags.find('Y'), std::string::npos) << flags;
    if (point.historyWritten) {
      EXPECT_EQ(flags, "N");
    }
  } else {
    EXPECT_FALSE(point.historyWritten) << "the target is gone";
  }

  expectRerunReconciles(scratch, source, target, reference);
  EXPECT_EQ(fileHash(source), before) << "the source was changed by the rerun";
}

INSTANTIATE_TEST_SUITE_P(Batch, KilledRunTest,
                         ::testing::Values(KillPoint{"WhileStarting", 150ms, "", false},
                                           KillPoint{"BeforeTheFirstTable", std::nullopt,
                                                     "Update History record inserted", false},
                                           KillPoint{"AfterTheFirstTable", std::nullopt, "  - com_el ", true},
                                           KillPoint{"AfterTheGroupTable", std::nullopt, "  - grp ", true},
                                           KillPoint{"DuringTheAdjustments", std::nullopt,
                                                     "Special processing for table gpub", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kx::test
