// A file held by a checked descriptor: what it is is told by the descriptor,
// and opening it opens the file judged, whatever is at its name by then.
#include "platform/files/held_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kx/temp_env.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Reads up to 64 bytes from offset 0 without moving the descriptor's offset. A failed or empty
// read gives empty text.
std::string contentOf(int fd) {
  std::string text(64, '\0');
  const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

// Each entry is reached by name through the folder held first. Its description names its owner
// and, for a file, its number of names. The hard link "second" gives "one" two names until that
// link is removed.
TEST(HeldEntry, WhatIsHeldIsToldByItsDescriptor) {
  test::TempEnv env;
  const fs::path folder = env.root() / "held";
  fs::create_directories(folder);
  env.writeFile("held/one", "one");
  fs::create_hard_link(folder / "one", folder / "second");
  fs::create_symlink("/nowhere/x", folder / "link");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const std::string yours = "of yours (the user " + userName(::geteuid()) + ")";
  struct Case {
    std::string name;
    std::string described;
    bool plainWithOneName;
  };
  const Case cases[] = {
      {"one", "a file " + yours + " with 2 names", false},
      {"link", "a symbolic link " + yours + " to /nowhere/x", false},
      {"pipe", "a named pipe " + yours, false},
  };
  // The folder is held first, and each case below is looked up relative to it.
  const HeldEntry held = HeldEntry::at(AT_FDCWD, folder.string(), O_DIRECTORY);
  ASSERT_TRUE(held.isFolder());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldEntry entry = held.entry(c.name);
    ASSERT_TRUE(entry.held()) << entry.error();
    EXPECT_EQ(entry.describe(), c.described);
    EXPECT_EQ(entry.isPlainFileWithOneName(), c.plainWithOneName);
    if (entry.isLink()) {
      EXPECT_EQ(entry.reopen(O_RDONLY | O_CLOEXEC), -1) << "a link held is never followed";
    }
  }
  // With the second name gone, the same file has one name. A name with nothing at it is held as an
  // ENOENT error rather than failing outright.
  fs::remove(folder / "second");
  EXPECT_TRUE(held.entry("one").isPlainFileWithOneName());
  EXPECT_EQ(held.entry("none").error(), ENOENT);
}

TEST(HeldEntry, ReopeningOpensTheFileJudgedNotWhatIsAtItsNameNow) {
  test::TempEnv env;
  env.writeFile("judged", "judged");
  env.writeFile("other", "other");
  const HeldEntry entry = HeldEntry::at(AT_FDCWD, (env.root() / "judged").string());
  ASSERT_TRUE(entry.isPlainFileWithOneName());
  // Another file is put at the judged name after the check. Reopening must still reach the first
  // file, whose content is "judged".
  fs::rename(env.root() / "other", env.root() / "judged");
  const int fd = entry.reopen(O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(contentOf(fd), "judged");
  ::close(fd);
  // A fresh hold taken at the name now holds the other file, so it differs from the first hold.
  EXPECT_FALSE(entry.sameAs(HeldEntry::at(AT_FDCWD, (env.root() / "judged").string())));
}

TEST(HeldEntry, ANameReachesWhatIsHeldOnlyWhileItBearsItAndTheModeGoesToWhatIsHeld) {
  test::TempEnv env;
  const fs::path folder = env.root() / "held";
  fs::create_directories(folder);
  env.writeFile("held/inside", "inside");
  fs::create_symlink(folder, env.root() / "way");
  // following resolves the link "way", so what is held is the folder itself. isAt without
  // following therefore matches the folder's own path but not the link's.
  const HeldEntry held = HeldEntry::following(AT_FDCWD, (env.root() / "way").string(), O_DIRECTORY);
  ASSERT_TRUE(held.isFolder()) << held.error();
  EXPECT_TRUE(held.reachableByPath());
  EXPECT_TRUE(held.isAt(folder.string(), /*follow=*/false));
  EXPECT_TRUE(held.isAt((env.root() / "way").string(), /*follow=*/true));
  EXPECT_FALSE(held.isAt((env.root() / "way").string(), /*follow=*/false)) << "the link itself is no folder";

  // Another folder put at the name: the name no longer reaches what is
  // held, which is still reached through its descriptor and alone given
  // the mode.
  fs::rename(folder, env.root() / "aside");
  // The held folder now lies at "aside", and a new folder with mode 0755 takes its old name.
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(held.isAt(folder.string(), /*follow=*/false));
  EXPECT_TRUE(fs::exists(fs::path(held.path()) / "inside"));
  // The mode is applied through the descriptor. The moved folder gets 0700 (owner_all), and the
  // new folder at the name keeps 0755.
  EXPECT_EQ(held.changeMode(0700), 0);
  EXPECT_EQ(fs::status(env.root() / "aside").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
  // at does not follow the link, so what it holds is the link itself, and changeMode returns ELOOP
  // for it.
  EXPECT_EQ(HeldEntry::at(AT_FDCWD, (env.root() / "way").string()).changeMode(0700), ELOOP)
      << "a link held is given no mode";
}

}  // namespace
}  // namespace kx
