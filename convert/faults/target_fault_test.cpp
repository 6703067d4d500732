// A target that is the source under another name, and the files around a
// target: the source keeps every byte, the target ends as a complete
// conversion or is refused with a reason, and no other file is written.

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "batch_run.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

// A spelling of data/v6.mdb given as the target.
struct SourceSpelling {
  std::string name;
  // Makes what the spelling needs and returns it, as a path.
  std::function<fs::path(BatchScratch&)> prepare;
  // What the data folder holds afterwards.
  std::vector<std::string> files;
  std::string target;  // the converted database under data/
};

void PrintTo(const SourceSpelling& c, std::ostream* out) { *out << c.name; }

const std::vector<SourceSpelling> kSpellings = {
    {"SameText", [](BatchScratch& s) { return s.data("v6.mdb"); }, {"v6.log", "v6.mdb", "v6.v06"}, "v6.mdb"},
    {"LeadingDot",
     [](BatchScratch& s) { return s.data("./v6.mdb"); },
     {"v6.log", "v6.mdb", "v6.v06"},
     "v6.mdb"},
    {"ParentStep",
     [](BatchScratch& s) {
       fs::create_directories(s.data("sub"));
       return s.data("sub/../v6.mdb");
     },
     {"sub", "v6.log", "v6.mdb", "v6.v06"},
     "v6.mdb"},
    {"OtherCase", [](BatchScratch& s) { return s.data("V6.MDB"); }, {"v6.log", "v6.mdb", "v6.v06"}, "v6.mdb"},
    // The link is replaced by the converted database; the source it pointed
    // at is renamed as it would be under its own name.
    {"Symlink",
     [](BatchScratch& s) {
       fs::create_symlink(s.data("v6.mdb"), s.data("link.mdb"));
       return s.data("link.mdb");
     },
     {"link.log", "link.mdb", "v6.v06"},
     "link.mdb"},
    {"HardLink",
     [](BatchScratch& s) {
       fs::create_hard_link(s.data("v6.mdb"), s.data("hard.mdb"));
       return s.data("hard.mdb");
     },
     {"hard.log", "hard.mdb", "v6.v06"},
     "hard.mdb"},
};

class TargetNamesTheSource : public ::testing::TestWithParam<SourceSpelling> {};

TEST_P(TargetNamesTheSource, SourceIsRenamedIntactAndTheTargetConverted) {
  const auto& c = GetParam();
  BatchScratch scratch;
  const auto before = fileHash(scratch.sampleV6());
  const auto notices = sqliteCount(scratch.sampleV6(), "select count(*) from com_el");
  const auto target = c.prepare(scratch);

  const auto result = scratch.convert(scratch.sampleV6(), target);

  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(fileHash(scratch.data("v6.v06")), before) << "the source was changed";
  EXPECT_EQ(filesIn(scratch.data("")), c.files);
  const auto converted = scratch.data(c.target);
  EXPECT_FALSE(fs::is_symlink(converted));
  EXPECT_EQ(historyFlags(converted), "Y");
  EXPECT_EQ(dataCounts(converted).at("com_el"), notices);
}

INSTANTIATE_TEST_SUITE_P(Batch, TargetNamesTheSource, ::testing::ValuesIn(kSpellings),
                         [](const auto& info) { return info.param.name; });

// The source converted into itself gives the same database, value by value,
// as a conversion into another file, and its history names the file the
// engine read.
TEST(TargetFault, SourceConvertedIntoItselfReconcilesWithAConversionIntoAnotherFile) {
  BatchScratch scratch;
  const auto reference = scratch.data("reference.mdb");
  ASSERT_EQ(scratch.convert(scratch.sampleV6(), reference).status, 0);

  const auto result = scratch.convert(scratch.sampleV6(), scratch.sampleV6());

  ASSERT_EQ(result.status, 0) << result.errors;
  // The version table stamps the time of its run; every other table matches.
  auto contents = tableContents(scratch.sampleV6());
  auto expected = tableContents(reference);
  EXPECT_EQ(contents.erase("krv_ooak"), 1u);
  expected.erase("krv_ooak");
  EXPECT_GT(expected.size(), 10u);
  for (const auto& [table, rows] : expected) EXPECT_TRUE(contents[table] == rows) << table;
  EXPECT_EQ(contents.size(), expected.size());
  const std::string version = "select version_no, version_no_sub from krv_ooak";
  EXPECT_EQ(sqliteRows(scratch.sampleV6(), version), sqliteRows(reference, version));
  EXPECT_EQ(sqliteRows(scratch.sampleV6(), "select upd_db, upd_src, f_success from upd_hist"),
            std::vector<std::string>{scratch.data("v6.v06").string() + "|v6|Y"});
}

}  // namespace
}  // namespace kx::test
