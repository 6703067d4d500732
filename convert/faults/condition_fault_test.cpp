// Limiting conditions judged as the run executes them, on every version
// step (the version-7, version-6 and network download engines): a condition
// that runs alone but not as the engine composes its query basis stops the
// run before the finished target is touched, and so does a condition that
// fails on a later row, which must never be taken for a short list.

#include <gtest/gtest.h>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const std::string kStopped = "kestrin: conversion stopped: ";

// One version step, its source generated.
struct Step {
  const char* version;
};
constexpr Step kSteps[] = {{"6"}, {"4"}, {"3"}};
void PrintTo(const Step& step, std::ostream* out) { *out << "version " << step.version; }

class ConditionFault : public ::testing::TestWithParam<Step> {
 protected:
  fs::path source() { return m_scratch.generated("source.mdb", GetParam().version, 20, 3); }

  BatchScratch m_scratch;
};

// "select ntc_id from notice" runs on the source, but not with the basis
// order the engines append to it.
TEST_P(ConditionFault, AConditionThatFailsAsComposedLeavesTheFinishedTargetAlone) {
  const auto from = source();
  const auto target = m_scratch.data("out.mdb");
  const auto log = m_scratch.data("out.log");
  const auto first = m_scratch.convert(from, target);
  ASSERT_EQ(first.status, 0) << first.errors;
  ASSERT_FALSE(sqliteRows(from, "select ntc_id from notice").empty());
  const auto targetBytes = fileHash(target);
  const auto logBytes = fileHash(log);

  const auto result = m_scratch.convert(from, target, "select ntc_id from notice");

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find(kStopped + "The limiting condition cannot be run on the source database"),
            std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("com_el.ntc_id"), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(target), targetBytes);
  EXPECT_EQ(fileHash(log), logBytes);
  EXPECT_FALSE(fs::exists(target.string() + ".lock"));
}

// CInt overflows once ntc_id passes the eighth notice: the rows before it
// must not be taken for the whole list, and the finished target stays as it
// was, since the condition is read to its end before the target is touched.
TEST_P(ConditionFault, AConditionThatFailsOnALaterRowStopsTheRunBeforeTheTargetIsTouched) {
  const auto from = source();
  const auto ids = sqliteRows(from, "select ntc_id from com_el order by ntc_id");
  ASSERT_GT(ids.size(), 10u);
  const std::string condition = "select ntc_id from com_el where CInt(ntc_id - " + ids[7] + " + 32767) > 0";
  const auto target = m_scratch.data("out.mdb");
  const auto log = m_scratch.data("out.log");
  const auto first = m_scratch.convert(from, target);
  ASSERT_EQ(first.status, 0) << first.errors;
  const auto targetBytes = fileHash(target);
  const auto logBytes = fileHash(log);

  const auto result = m_scratch.convert(from, target, condition);

  EXPECT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.errors.find(kStopped + "The limiting condition cannot be run on the source database"),
            std::string::npos)
      << result.errors;
  EXPECT_NE(result.errors.find("Overflow"), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(target), targetBytes);
  EXPECT_EQ(fileHash(log), logBytes);
  EXPECT_FALSE(fs::exists(target.string() + ".lock"));
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, ConditionFault, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<Step>& info) {
                           return std::string("FromVersion") + info.param.version;
                         });

}  // namespace
}  // namespace kx::test
