// Limiting conditions Jet refuses: text compared with a number, a subquery
// read as one value that gives several rows (a grouped count among them), and
// arithmetic on text. A batch
// run stops with status 2 naming the fault, before the finished target or its
// log is touched; a condition Jet answers selects the notices Jet selects.
// (The command line takes no quote, comma or blank beside "=".)

#include <gtest/gtest.h>

#include "batch_run.h"
#include "kx/sqlite_file.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const std::string kRefused =
    "kestrin: conversion stopped: The limiting condition cannot be run on the source database, so nothing "
    "was converted and the target was left as it was: ";

TEST(MistypedCondition, IsRefusedNamingTheFaultAndLeavesTheTargetAlone) {
  BatchScratch scratch;
  const auto target = scratch.data("out.mdb");
  ASSERT_EQ(scratch.convert(scratch.sampleV6(), target).status, 0);
  const auto before = folderHashes(scratch.data(""));

  const struct {
    const char* condition;
    const char* fault;
  } cases[] = {
      {"select * from com_el where adm=10",
       "Data type mismatch in criteria expression: the text column adm compared with the number 10"},
      {"select * from com_el where adm<50",
       "Data type mismatch in criteria expression: the text column adm compared with the number 50"},
      {"select * from com_el where 9<sat_name",
       "Data type mismatch in criteria expression: the number 9 compared with the text column sat_name"},
      {"select * from com_el where ntc_id=(select ntc_id from com_el)",
       "At most one record can be returned by this subquery"},
      {"select * from com_el where ntc_id>(select count(*) from com_el group by adm)",
       "At most one record can be returned by this subquery"},
      {"select * from com_el where adm*1=0", "Type mismatch"},
      {"select * from com_el where -sat_name<0", "Type mismatch"},
  };
  for (const auto& c : cases) {
    const auto run = scratch.convert(scratch.sampleV6(), target, c.condition);
    EXPECT_EQ(run.status, 2) << c.condition << "\n" << run.errors;
    EXPECT_NE(run.errors.find(kRefused + c.condition), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.fault), std::string::npos) << c.condition << "\n" << run.errors;
    EXPECT_EQ(folderHashes(scratch.data("")), before) << c.condition;
  }
}

// A day of the sample's d_rcv values, halfway through them: as stored
// (yyyy-mm-dd), as Jet's day number and as Jet's date literal (#m/d/yyyy#).
struct SampleDay {
  std::string iso;
  std::string dayNumber;
  std::string literal;
};

SampleDay middleDay(const fs::path& source) {
  const auto dates =
      sqliteRows(source, "select distinct d_rcv from com_el where d_rcv is not null order by 1");
  EXPECT_GE(dates.size(), 3u);
  SampleDay day;
  if (dates.empty()) return day;
  day.iso = dates[dates.size() / 2].substr(0, 10);
  day.dayNumber =
      sqliteRows(source, "select cast(julianday('" + day.iso + "') - julianday('1899-12-30') as integer)")
          .at(0);
  day.literal = "#" + std::to_string(std::stoi(day.iso.substr(5, 2))) + "/" +
                std::to_string(std::stoi(day.iso.substr(8, 2))) + "/" + day.iso.substr(0, 4) + "#";
  return day;
}

// A date times one is its day number, not its year: the condition converts
// the notices received on or after a day, and only those.
TEST(MistypedCondition, ADateTimesOneIsItsDayNumber) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const SampleDay middle = middleDay(source);
  const std::string& day = middle.iso;
  const std::string& dayNumber = middle.dayNumber;
  const auto expected =
      sqliteRows(source, "select ntc_id from com_el where d_rcv >= '" + day + "' order by ntc_id");
  ASSERT_FALSE(expected.empty());
  ASSERT_LT(expected.size(), sqliteRows(source, "select ntc_id from com_el").size());

  const auto target = scratch.data("out.mdb");
  const auto run = scratch.convert(source, target, "select * from com_el where d_rcv*1>=" + dayNumber);

  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(sqliteRows(target, "select ntc_id from com_el order by ntc_id"), expected);
  EXPECT_EQ(historyFlags(target), "Y");
}

// A date compared with a number is compared as its day number: the condition
// converts exactly the notices the same condition with a date literal
// converts, and those received before the day with the other sign.
TEST(MistypedCondition, ADateComparedWithANumberIsItsDayNumber) {
  BatchScratch scratch;
  const auto source = scratch.sampleV6();
  const SampleDay middle = middleDay(source);
  const std::string& day = middle.iso;
  const std::string& dayNumber = middle.dayNumber;
  const std::string& literal = middle.literal;
  const auto from =
      sqliteRows(source, "select ntc_id from com_el where d_rcv >= '" + day + "' order by ntc_id");
  const auto before =
      sqliteRows(source, "select ntc_id from com_el where d_rcv < '" + day + "' order by ntc_id");
  ASSERT_FALSE(from.empty());
  ASSERT_FALSE(before.empty());

  const auto byLiteral = scratch.data("literal.mdb");
  auto run = scratch.convert(source, byLiteral, "select * from com_el where d_rcv>=" + literal);
  ASSERT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(sqliteRows(byLiteral, "select ntc_id from com_el order by ntc_id"), from);
  // Every table, value and type, but the version stamp's time of the run.
  auto expected = tableContents(byLiteral);
  ASSERT_EQ(expected.erase("krv_ooak"), 1u);

  for (const std::string& condition : {"d_rcv>=" + dayNumber, dayNumber + "<=d_rcv",
                                       "Fix(d_rcv)>=" + dayNumber, "d_rcv-" + dayNumber + ">=0"}) {
    const auto target = scratch.data("days.mdb");
    std::filesystem::remove(target);
    run = scratch.convert(source, target, "select * from com_el where " + condition);
    ASSERT_EQ(run.status, 0) << condition << "\n" << run.errors;
    EXPECT_EQ(sqliteRows(target, "select ntc_id from com_el order by ntc_id"), from) << condition;
    auto converted = tableContents(target);
    converted.erase("krv_ooak");
    EXPECT_EQ(converted, expected) << condition;
    EXPECT_EQ(historyFlags(target), "Y") << condition;
  }
  const auto earlier = scratch.data("before.mdb");
  run = scratch.convert(source, earlier, "select * from com_el where d_rcv<" + dayNumber);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(sqliteRows(earlier, "select ntc_id from com_el order by ntc_id"), before);
  EXPECT_EQ(historyFlags(earlier), "Y");
}

}  // namespace
}  // namespace kx::test
