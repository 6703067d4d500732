// A desktop run into an existing target (Override) beside which lies a
// journal that the database engine would play into the target: one of
// another user's is not played, and the run says what lies there and whose;
// the target keeps its bytes.
//
// The run is the program's dialog, transfer windows and engines in a process
// of their own (kestrin_desktop_override), answered as a person answers them.

#include <gtest/gtest.h>
#include <unistd.h>

#include "batch_run.h"
#include "kx/hot_journal.h"

namespace kx::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// So too in a folder whose name holds the word "locked": the words say what
// lies beside the target, not that another program holds it.
TEST(OverrideJournal, AnotherUsersJournalBesideTheTargetIsNotPlayedIntoIt) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs the superuser: the journal beside the target is a file of the user nobody";
  BatchScratch scratch;
  const auto source = scratch.generated("source.mdb", "6", 6, 3);
  for (const char* name : {"target.mdb", "locked files/target.mdb"}) {
    SCOPED_TRACE(name);
    const auto target = scratch.data(name);
    fs::create_directories(target.parent_path());
    scratch.useProgram(BatchScratch::builtProgram());
    ASSERT_EQ(scratch.convert(source, target).status, 0);
    const fs::path journal = target.string() + "-journal";
    const fs::path left = leaveHotJournal(scratch.data("theirs.mdb"), "HACKED");
    ASSERT_FALSE(left.empty());
    fs::rename(left, journal);
    ASSERT_EQ(::chown(journal.c_str(), kNobody, kNobody), 0);
    const std::string before = fileHash(target);
    const std::string journalBefore = fileHash(journal);

    scratch.useProgram(KX_DESKTOP_OVERRIDE);
    const auto run = scratch.convert(source, target);
    EXPECT_NE(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("The target database <" + target.string() +
                              "> cannot be opened:\nHY000: Beside the database " + target.string() +
                              " lies " + journal.string() +
                              ", a file of the user nobody, which is not a plain file with one name of the "
                              "database's owner or of yours"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("not a valid KRV database"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("is locked by another program"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("successfully converted"), std::string::npos) << run.errors;
    EXPECT_EQ(fileHash(target), before) << "the target keeps its bytes";
    EXPECT_EQ(fileHash(journal), journalBefore);
  }
}

}  // namespace
}  // namespace kx::test
