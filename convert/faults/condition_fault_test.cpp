// Limiting conditions judged as the run executes them, on every version
// step (the version-7, version-6 and network download engines): a condition
// that runs alone but not as the engine composes its query basis stops the
// run before the finished target is touched, and so does a condition that
// fails on a later row, which must never be taken for a short list.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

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

// A condition of the run's time: it selects every notice while the run
// checks it, and overflows once the container has taken the target's place
// (the clock jumps three years there). The run fails before its first table,
// and the finished target is put back byte for byte; the run's own lines
// follow the log's earlier ones and say so.
TEST_P(ConditionFault, AConditionThatFailsOnlyInTheRunLeavesTheFinishedTargetAsItWas) {
  const auto from = source();
  const auto target = m_scratch.data("out.mdb");
  const auto log = m_scratch.data("out.log");
  const auto first = m_scratch.convert(from, target);
  ASSERT_EQ(first.status, 0) << first.errors;
  const auto targetBytes = fileHash(target);
  const std::string logBefore = fs::exists(log) ? TempEnv::readFile(log) : std::string();
  const auto filesBefore = filesIn(m_scratch.data(""));
  const auto historyBefore = historyFlags(target);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string condition = "select * from com_el where CInt((Year(Now()) - " +
                                std::to_string(local.tm_year + 1900) + ") * 30000) > -1";
  m_scratch.preload({KX_CLOCK_JUMP});
  m_scratch.setEnv("KX_CLOCK_JUMP_AFTER", "out.mdb");
  m_scratch.setEnv("KX_CLOCK_JUMP_SECONDS", std::to_string(3 * 366 * 24 * 3600));

  const auto result = m_scratch.convert(from, target, condition);

  EXPECT_EQ(result.status, 1) << result.errors;
  EXPECT_NE(result.errors.find("Overflow"), std::string::npos) << result.errors;
  const std::string putBack = "The run ended before it wrote any table into the target database <" +
                              target.string() + ">: the target was put back as it was before the run.";
  EXPECT_NE(result.errors.find("kestrin: " + putBack), std::string::npos) << result.errors;
  EXPECT_EQ(fileHash(target), targetBytes);
  EXPECT_EQ(historyFlags(target), historyBefore);
  EXPECT_EQ(filesIn(m_scratch.data("")), filesBefore) << "a file was left beside the target";
  if (logBefore.empty()) {
    EXPECT_FALSE(fs::exists(log)) << "the version-3 step keeps no log";
  } else {
    const std::string logAfter = TempEnv::readFile(log);
    EXPECT_EQ(logAfter.substr(0, logBefore.size()), logBefore);
    const std::string added = logAfter.substr(std::min(logBefore.size(), logAfter.size()));
    EXPECT_NE(added.find("Overflow"), std::string::npos) << added;
    EXPECT_NE(added.find(putBack), std::string::npos) << added;
  }
}

// What was at the target's name comes back as it was when the condition
// fails in the run, whatever it was: a symbolic link (made again, pointing
// where it did, the file it points at untouched), or a finished target in a
// folder that takes no hard link (moved aside while the run begins, and
// back).
TEST(ConditionFaultPutBack, WhatWasAtTheTargetsNameComesBackAsItWas) {
  struct Case {
    const char* name;
    bool link;
    std::vector<fs::path> preload;
  } const cases[] = {
      {"a symbolic link", true, {KX_CLOCK_JUMP}},
      {"a folder without hard links", false, {KX_CLOCK_JUMP, KX_NO_HARD_LINKS}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BatchScratch scratch;
    const auto from = scratch.generated("source.mdb", "6", 20, 3);
    const auto target = scratch.data("out.mdb");
    const auto finished = c.link ? scratch.data("finished.mdb") : target;
    const auto first = scratch.convert(from, finished);
    ASSERT_EQ(first.status, 0) << first.errors;
    if (c.link) fs::create_symlink("finished.mdb", target);
    auto before = folderHashes(scratch.data(""));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string condition = "select * from com_el where CInt((Year(Now()) - " +
                                  std::to_string(local.tm_year + 1900) + ") * 30000) > -1";
    scratch.preload(c.preload);
    scratch.setEnv("KX_CLOCK_JUMP_AFTER", "out.mdb");
    scratch.setEnv("KX_CLOCK_JUMP_SECONDS", std::to_string(3 * 366 * 24 * 3600));

    const auto result = scratch.convert(from, target, condition);

    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_NE(
        result.errors.find("kestrin: The run ended before it wrote any table into the target database <" +
                           target.string() + ">: the target was put back as it was before the run."),
        std::string::npos)
        << result.errors;
    auto after = folderHashes(scratch.data(""));
    // The run's log is written beside the target's name.
    before.erase("out.log");
    after.erase("out.log");
    EXPECT_EQ(after, before);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, ConditionFault, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<Step>& info) {
                           return std::string("FromVersion") + info.param.version;
                         });

}  // namespace
}  // namespace kx::test
