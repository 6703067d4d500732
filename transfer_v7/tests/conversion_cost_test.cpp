// The cost of a whole conversion as the number of notices grows: it must
// grow linearly (set-based statements and one transaction for the notice
// list, no per-notice commits). Labelled slow. The cost is the process's
// processor time, so that other work on the machine does not move it.

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "engine_fixture.h"

namespace kx::test {
namespace {

class ConversionCostTest : public EngineTest {
 public:
  double convert(int notices) {
    makeSource("6", notices);
    makeTarget();
    connect();
    auto engine = pair("", 0);
    // Where the time goes: the longest steps between two message lines.
    std::vector<std::pair<double, std::string>> steps;
    auto last = std::chrono::steady_clock::now();
    std::string lastText = "start";
    window.onMessage = [&](const std::string& text) {
      const auto now = std::chrono::steady_clock::now();
      steps.emplace_back(std::chrono::duration<double>(now - last).count(), lastText);
      last = now;
      lastText = text;
    };
    const std::clock_t start = std::clock();
    EXPECT_TRUE(engine->DownLoad(false, true, false));
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(engine->FailedTableList(), "");
    engine.reset();
    source.disconnect();
    target.disconnect();
    EXPECT_EQ(sqliteCount(targetPath, "select count(*) from com_el"), notices);
    std::printf("conversion of %d notices: %.2f s of processor time\n", notices, seconds);
    std::sort(steps.rbegin(), steps.rend());
    for (std::size_t i = 0; i < steps.size() && i < 6; ++i)
      std::printf("  %.2f s  %s\n", steps[i].first, steps[i].second.c_str());
    return seconds;
  }
};

TEST_F(ConversionCostTest, GrowsLinearlyWithTheNumberOfNotices) {
  const int small = 2000;
  const int large = std::getenv("KX_COST_NOTICES") ? std::atoi(std::getenv("KX_COST_NOTICES")) : 20000;
  const double a = convert(small);
  const double b = convert(large);
  // Ten times the notices may cost at most about twenty times the time
  // (fixed costs make small runs relatively dear; quadratic work would be
  // a hundred times).
  EXPECT_LT(b / a, 2.0 * large / small) << a << " s vs " << b << " s";
}

}  // namespace
}  // namespace kx::test
