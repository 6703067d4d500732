// Duplicate keys in an append run: a run into an existing target replaces
// each table's selected rows (old rows deleted, the source's inserted); when
// the insert fails, the table keeps the rows it had and the run goes on.

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace kx::test {
namespace {

TEST_F(EngineTest, AppendRunWhoseInsertFailsKeepsTheRowsItWasToReplace) {
  makeSource("7", 8);
  fs::copy_file(sourcePath, targetPath, fs::copy_options::overwrite_existing);
  // The source holds one attachment twice (its unique index is gone), so the
  // insert into the target's attch collides with itself.
  sqliteExec(sourcePath,
             "drop index attch_PrimaryKey; "
             "insert into attch select * from attch where rowid = (select min(rowid) from attch)");
  const auto attachments = sqliteCount(targetPath, "select count(*) from attch");
  const auto notices = sqliteCount(targetPath, "select count(*) from com_el");
  ASSERT_GT(attachments, 0);
  const auto sourceBytes = TempEnv::readFile(sourcePath);
  connect();
  {
    auto engine = pair("", 2);
    prompter.answer(kAnswerNo);  // "Do you wish to terminate the processing?": go on
    EXPECT_TRUE(engine->DownLoad(false, true));
    EXPECT_EQ(engine->FailedTableList(), "=> attch: update failed;\n");
  }
  EXPECT_EQ(targetCount("select count(*) from attch"), attachments);
  // The other tables were replaced as usual.
  EXPECT_EQ(targetCount("select count(*) from com_el"), notices);
  EXPECT_EQ(TempEnv::readFile(sourcePath), sourceBytes);
  // The copied database brought its own history row; the run adds its own.
  EXPECT_EQ(targetRows("select f_success from upd_hist order by d_update").back(), "P");
}

}  // namespace
}  // namespace kx::test
