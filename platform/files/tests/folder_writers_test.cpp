// Whether another user may put a file in a folder, judged from its owner,
// its mode and who its group holds: the groups are those of the system the
// suite runs on, each found by what it holds (no user is made).
#include "platform/files/folder_writers.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kx/access_list.h"
#include "kx/folder_groups.h"
#include "kx/plain_folder.h"

namespace kx {
namespace {

using test::groupHolding;

// A group number no group bears.
gid_t noSuchGroup() {
  gid_t group = 54321;
  while (::getgrgid(group)) ++group;
  return group;
}

struct stat folderOf(uid_t owner, gid_t group, mode_t mode) {
  struct stat info {};
  info.st_mode = S_IFDIR | mode;
  info.st_uid = owner;
  info.st_gid = group;
  return info;
}

TEST(FolderWriters, AnotherUserMayPutAFileWhereTheOwnerModeOrGroupLetsThem) {
  const uid_t self = ::geteuid();
  const uid_t other = self == 0 ? 65534 : 0;
  const std::optional<gid_t> onlyMine = groupHolding({self});
  const gid_t unknown = noSuchGroup();
  struct Case {
    std::string name;
    struct stat folder;
    bool othersMay;
  };
  std::vector<Case> cases = {
      {"yours, 0755", folderOf(self, unknown, 0755), false},
      {"yours, 0700", folderOf(self, unknown, 0700), false},
      {"yours, 0777", folderOf(self, unknown, 0777), true},
      {"yours, 1777", folderOf(self, unknown, 01777), true},
      {"yours, 0703", folderOf(self, unknown, 0703), true},
      {"another user's, 0700", folderOf(other, unknown, 0700), true},
      {"another user's, 0755", folderOf(other, unknown, 0755), true},
      {"yours, 0775, of a group no one can look up", folderOf(self, unknown, 0775), true},
  };
  if (onlyMine) {
    cases.push_back({"yours, 0775, of a group that holds only you", folderOf(self, *onlyMine, 0775), false});
    cases.push_back({"yours, 3775, of a group that holds only you", folderOf(self, *onlyMine, 03775), false});
    cases.push_back({"yours, 0777, of a group that holds only you", folderOf(self, *onlyMine, 0777), true});
    cases.push_back(
        {"another user's, 0775, of a group that holds only you", folderOf(other, *onlyMine, 0775), true});
  }
  if (const auto shared = test::groupWithUserBesides(self)) {
    cases.push_back({"yours, 0775, of a group that holds another user", folderOf(self, *shared, 0775), true});
    cases.push_back(
        {"yours, 0755, of a group that holds another user", folderOf(self, *shared, 0755), false});
  }
  struct stat file = folderOf(self, unknown, 0700);
  file.st_mode = S_IFREG | 0700;
  cases.push_back({"no folder", file, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(othersMayPutFilesIn(c.folder), c.othersMay);
  }
  if (!onlyMine)
    GTEST_SKIP() << "no group of this system holds this user alone: the 0775 cases were not judged";
}

// The users beside the folder's owner: a group that holds only the owner and
// this user lets no one else put a file there, one that holds a third user
// does.
TEST(FolderWriters, UsersBesideTheOwnerAreThoseTheGroupHoldsBesideTheOwnerAndThisUser) {
  const uid_t self = ::geteuid();
  const uid_t other = self == 0 ? 65534 : 0;
  struct Case {
    std::string name;
    uid_t owner;
    std::optional<gid_t> group;
    mode_t mode;
    bool besides;
  };
  const std::optional<gid_t> onlyOwner = groupHolding({other});
  const std::optional<gid_t> ownerAndMe = groupHolding({other, self});
  const std::optional<gid_t> onlyMine = groupHolding({self});
  const Case cases[] = {
      {"another user's, 0755", other, noSuchGroup(), 0755, false},
      {"another user's, 0777", other, noSuchGroup(), 0777, true},
      {"another user's, 1777", other, noSuchGroup(), 01777, true},
      {"another user's, 0770, of a group no one can look up", other, noSuchGroup(), 0770, true},
      {"another user's, 0770, of a group that holds only them", other, onlyOwner, 0770, false},
      {"another user's, 0770, of a group that holds them and you", other, ownerAndMe, 0770, false},
      {"yours, 0770, of a group that holds only you", self, onlyMine, 0770, false},
  };
  int judged = 0;
  for (const Case& c : cases) {
    if (!c.group) continue;
    SCOPED_TRACE(c.name);
    ++judged;
    EXPECT_EQ(usersBesideOwnerMayPutFilesIn(folderOf(c.owner, *c.group, c.mode)), c.besides);
  }
  if (judged < 5) GTEST_SKIP() << "no group of this system holds only the users some cases need";
}

// A folder whose access list lets a further user write (its mode then shows
// 0775, the list's mask in the group bits) is one that user may put a file
// in, whatever its group holds; the same folder without the list is not.
// A file with such a list is one another user may write into.
TEST(FolderWriters, AFolderWhoseAccessListLetsAnotherUserWriteIsShared) {
  const uid_t self = ::geteuid();
  const uid_t other = self == 0 ? 65534 : 0;
  test::PlainFolder scratch;
  const std::filesystem::path plain = scratch.path() / "plain";
  const std::filesystem::path listed = scratch.path() / "listed";
  for (const auto& folder : {plain, listed}) {
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755),
                                 std::filesystem::perm_options::replace);
  }
  if (!test::letUserWrite(listed, other))
    GTEST_SKIP() << "the file system keeps no access lists here: " << std::strerror(errno);
  struct Case {
    std::filesystem::path folder;
    bool shared;
  };
  for (const Case& c : {Case{plain, false}, Case{listed, true}}) {
    SCOPED_TRACE(c.folder.string());
    const int fd = ::open(c.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(othersMayPutFilesInFolder(fd), c.shared);
    EXPECT_EQ(usersBesideOwnerMayPutFilesInFolder(fd), c.shared);
    EXPECT_EQ(othersMayWriteInFolderOf((c.folder / "file").string()), c.shared);
    ::close(fd);
  }
  // So is a file's: another user may write into it.
  const std::filesystem::path file = scratch.path() / "file";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(othersMayWriteInto(fd));
  ASSERT_TRUE(test::letUserWrite(file, other));
  EXPECT_TRUE(othersMayWriteInto(fd));
  ::close(fd);
}

// Who else may rename this user's files in a folder, judged through its
// handle: its owner when that is another user (not the superuser), sticky
// or not; without the sticky bit, every user the folder lets put a file in
// it (its mode, its group, its access list); with it, no one else. Cases
// with a folder of another user's, or of a group this user is not in, need
// the superuser to make them.
TEST(FolderWriters, AnotherUserMayRenameYourFilesWhereTheOwnerModeGroupOrAccessListLetsThem) {
  namespace fs = std::filesystem;
  const uid_t self = ::geteuid();
  const uid_t other = self == 0 ? 65534 : 0;
  test::PlainFolder scratch;
  struct Case {
    std::string name;
    mode_t mode;
    std::optional<uid_t> owner;  // none: yours
    std::optional<gid_t> group;  // none: as made
    bool listed;                 // its access list lets another user write
    bool renames;
  };
  std::vector<Case> cases = {
      {"yours, 0700", 0700, {}, {}, false, false},
      {"yours, 0755", 0755, {}, {}, false, false},
      {"yours, 0777", 0777, {}, {}, false, true},
      {"yours, 1777", 01777, {}, {}, false, false},
      {"yours, 0755, whose access list lets another user write", 0755, {}, {}, true, true},
      {"yours, 1755, whose access list lets another user write", 01755, {}, {}, true, false},
  };
  if (self == 0) {
    cases.push_back({"another user's, 0755", 0755, other, {}, false, true});
    cases.push_back({"another user's, 1777", 01777, other, {}, false, true});
    if (const auto shared = test::groupWithUserBesides(self)) {
      cases.push_back({"yours, 0770, of a group that holds another user", 0770, {}, shared, false, true});
      cases.push_back({"yours, 1770, of a group that holds another user", 01770, {}, shared, false, false});
    }
  }
  int run = 0;
  bool noLists = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = scratch.path() / std::to_string(++run);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.owner.value_or(self), c.group.value_or(static_cast<gid_t>(-1))), 0);
    fs::permissions(folder, fs::perms(c.mode), fs::perm_options::replace);
    if (c.listed && !test::letUserWrite(folder, other)) {
      noLists = true;
      continue;
    }
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(othersMayRenameInFolder(fd), c.renames);
    ::close(fd);
  }
  // A folder of the superuser's, sticky, lets no one but its users and the
  // superuser rename their files, as /tmp does; what is no folder cannot be
  // told.
  struct stat tmp {};
  if (self != 0 && ::stat("/tmp", &tmp) == 0 && tmp.st_uid == 0 && (tmp.st_mode & 01777) == 01777) {
    const int fd = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(othersMayRenameInFolder(fd)) << "/tmp";
    ::close(fd);
  }
  const fs::path file = scratch.path() / "file";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(othersMayRenameInFolder(fd)) << "a file";
  ::close(fd);
  if (noLists)
    GTEST_SKIP() << "the file system keeps no access lists here: the folders with one were not tried";
  if (self != 0) GTEST_SKIP() << "not the superuser: the folders of another user or group were not tried";
}

}  // namespace
}  // namespace kx
