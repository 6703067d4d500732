// The translation's cost is measured in one run against a statement on a
// file, and the line says the ratio and whether it met its goal.
#include "bench/translation_cost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "kx/temp_env.h"

namespace kx::bench {
namespace {

TEST(TranslationCost, BothSidesAreMeasuredInOneRunAndTheScratchFileIsGone) {
  test::TempEnv env;
  const auto folder = env.root() / "cost";
  std::filesystem::create_directories(folder);
  const TranslationCost cost = measureTranslationCost(folder);
  EXPECT_GT(cost.translationMicros, 0);
  EXPECT_GT(cost.statementMicros, 0);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(TranslationCost, TheLineSaysTheRatioAndTheGoal) {
  struct Case {
    TranslationCost cost;
    const char* line;
  };
  const Case cases[] = {
      {{5, 1000},
       "Jet translation: 5.0 us per statement, a statement on a file 1000.0 us: ratio 0.005 (goal 0.1: "
       "met)\n"},
      {{300, 1000},
       "Jet translation: 300.0 us per statement, a statement on a file 1000.0 us: ratio 0.300 (goal 0.1: not "
       "met)\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    printTranslationCost(out, c.cost);
    EXPECT_EQ(out.str(), c.line);
  }
}

}  // namespace
}  // namespace kx::bench
