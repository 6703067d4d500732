// Whether another user may put a file in a folder, judged from its owner,
// its mode and who its group holds: the groups are those of the system the
// suite runs on, each found by what it holds (no user is made).
#include "platform/files/folder_writers.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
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

// A group lets no other user put a file only when it is this user's
// private group: any other counts as holding another user, a group that
// lists no member and is no one's primary group as far as the lists show
// (a user they leave out may have it as primary), or one that holds only
// this user as far as the lists show but is not their private group.
TEST(FolderWriters, AnotherUserMayPutAFileWhereTheOwnerModeOrGroupLetsThem) {
  const uid_t self = ::geteuid();
  const uid_t other = self == 0 ? 65534 : 0;
  const std::optional<gid_t> onlyMine = test::privateGroupOf(self);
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
    cases.push_back({"yours, 0775, of your private group", folderOf(self, *onlyMine, 0775), false});
    cases.push_back({"yours, 3775, of your private group", folderOf(self, *onlyMine, 03775), false});
    cases.push_back({"yours, 0777, of your private group", folderOf(self, *onlyMine, 0777), true});
    cases.push_back({"another user's, 0775, of your private group", folderOf(other, *onlyMine, 0775), true});
  }
  if (const auto noOne = groupHolding({}))
    cases.push_back(
        {"yours, 0775, of a group that holds no user the lists show", folderOf(self, *noOne, 0775), true});
  if (const auto onlyYou = groupHolding({self}); onlyYou && onlyYou != onlyMine)
    cases.push_back({"yours, 0775, of a group that holds only you, not your private group",
                     folderOf(self, *onlyYou, 0775), true});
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
  if (!onlyMine) GTEST_SKIP() << "this user has no private group: the 0775 cases were not judged";
}

// The users beside the folder's owner: the private group of the owner or
// of this user, listing no one else, lets no one else put a file there;
// any other group may hold a third user.
TEST(FolderWriters, UsersBesideTheOwnerAreThoseTheGroupHoldsBesideTheOwnerAndThisUser) {
  const uid_t self = ::geteuid();
  const auto ordinary = test::privateGroupUser();
  const uid_t other = self != 0 ? 0 : ordinary ? ordinary->uid : 65534;
  struct Case {
    std::string name;
    uid_t owner;
    std::optional<gid_t> group;
    mode_t mode;
    bool besides;
  };
  const std::optional<gid_t> onlyOwner = test::privateGroupOf(other);
  const std::optional<gid_t> ownerAndMe = test::privateGroupOf(other, {self});
  const std::optional<gid_t> onlyMine = test::privateGroupOf(self);
  const Case cases[] = {
      {"another user's, 0755", other, noSuchGroup(), 0755, false},
      {"another user's, 0777", other, noSuchGroup(), 0777, true},
      {"another user's, 1777", other, noSuchGroup(), 01777, true},
      {"another user's, 0770, of a group no one can look up", other, noSuchGroup(), 0770, true},
      {"another user's, 0770, of their private group", other, onlyOwner, 0770, false},
      {"another user's, 0770, of their private group that lists you", other, ownerAndMe, 0770, false},
      {"yours, 0770, of your private group", self, onlyMine, 0770, false},
      {"another user's, 0770, of a group that holds no user the lists show", other, groupHolding({}), 0770,
       true},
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

// The system's list at `path` with the line whose first field is `name`
// rewritten by `edit` (given its fields).
std::string listEdited(const std::string& path, const std::string& name,
                       const std::function<void(std::vector<std::string>&)>& edit) {
  std::ifstream in(path);
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, ':');) fields.push_back(field);
    if (line.ends_with(':')) fields.push_back("");
    if (!fields.empty() && fields[0] == name) {
      edit(fields);
      line.clear();
      for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? ":" : "") + fields[i];
    }
    out << line << '\n';
  }
  return out.str();
}

// The lists edited while the program runs (a window stays open for hours):
// a member added to the user's private group, the group renamed, or the
// user given another primary group makes the user's 0775 folder of that
// group shared from then on, though it was judged the user's own before.
// The edits are made to copies of the lists mounted over them in a mount
// namespace of a child of its own (the superuser's), the system's lists
// untouched.
TEST(FolderWriters, AnEditOfTheListsWhileTheProgramRunsIsSeenAtTheNextQuestion) {
  const uid_t self = ::geteuid();
  const std::optional<gid_t> own = test::privateGroupOf(self);
  if (!own) GTEST_SKIP() << "this user has no private group: the edits were not judged";
  if (self != 0)
    GTEST_SKIP() << "mounting copies of the lists needs the superuser: the edits were not judged";
  const std::string ownName = ::getgrgid(*own)->gr_name;
  const std::string userName = ::getpwuid(self)->pw_name;
  const std::string another = ::getpwuid(65534) ? ::getpwuid(65534)->pw_name : "nobody";
  struct Case {
    std::string name;
    std::string path;   // the list edited
    std::string entry;  // the line edited, by its first field
    std::function<void(std::vector<std::string>&)> edit;
  };
  const std::vector<Case> cases = {
      {"another user listed in the group", "/etc/group", ownName,
       [&](std::vector<std::string>& f) { f[3] = f[3].empty() ? another : f[3] + "," + another; }},
      {"the group renamed", "/etc/group", ownName, [](std::vector<std::string>& f) { f[0] += "x"; }},
      {"the user given another primary group", "/etc/passwd", userName,
       [&](std::vector<std::string>& f) { f[3] = std::to_string(noSuchGroup()); }},
  };
  const test::PlainFolder scratch;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string told;
    const auto say = [&](const std::string& line) { told += line + "\n"; };
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      say("skip: no mount namespace: " + std::string(std::strerror(errno)));
    } else {
      const struct stat folder = folderOf(self, *own, 0775);
      for (const Case& c : cases) {
        const std::string copy = (scratch.path() / std::filesystem::path(c.path).filename()).string();
        std::filesystem::copy_file(c.path, copy, std::filesystem::copy_options::overwrite_existing);
        const std::string original = (std::ostringstream() << std::ifstream(c.path).rdbuf()).str();
        if (::mount(copy.c_str(), c.path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
          say("skip: the copy of " + c.path + " cannot be mounted: " + std::strerror(errno));
          break;
        }
        const bool before = othersMayPutFilesIn(folder);
        const std::string edited = listEdited(copy, c.entry, c.edit);
        std::ofstream(copy, std::ios::trunc) << edited;
        const bool after = othersMayPutFilesIn(folder);
        std::ofstream(copy, std::ios::trunc) << original;
        ::umount(c.path.c_str());
        say(c.name + ": before " + (before ? "shared" : "own") + ", after " + (after ? "shared" : "own"));
      }
    }
    (void)!::write(report[1], told.data(), told.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, got);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << told;
  if (told.starts_with("skip: ")) GTEST_SKIP() << told.substr(6);
  for (const Case& c : cases)
    EXPECT_NE(told.find(c.name + ": before own, after shared"), std::string::npos) << c.name << "\n" << told;
}

}  // namespace
}  // namespace kx
