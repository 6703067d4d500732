// The files this process holds open: every descriptor that holds one, with
// the identity it tells, and none that only reaches a file (O_PATH).
#include "platform/files/open_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "kx/temp_env.h"
#include "platform/files/held_entry.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// True when a fresh listing has `fd` and that descriptor tells `identity`.
bool listedAs(int fd, const std::string& identity) {
  const auto open = openDescriptors();
  const auto found = open.find(fd);
  return found != open.end() && found->second == identity;
}

// True when any descriptor in a fresh listing holds the file with `identity`. The listing is taken
// anew on each call, so it shows opens and closes made just before.
bool anyHolds(const std::string& identity) {
  for (const auto& [fd, held] : openDescriptors())
    if (held == identity) return true;
  return false;
}

TEST(OpenDescriptors, ListsWhatTheProcessHoldsOpenButNotWhatItOnlyReaches) {
  test::TempEnv env;
  const fs::path file = env.writeFile("open.db", "x");
  ASSERT_EQ(::mkfifo((env.root() / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    int flags;
    bool held;
  };
  // The O_PATH opens only reach the file, so they are expected to be unlisted. The pipe is opened
  // with O_NONBLOCK so that opening it for reading does not wait for a writer.
  const Case cases[] = {
      {"open.db", O_RDONLY, true},
      {"open.db", O_RDWR, true},
      {"open.db", O_PATH, false},
      {"pipe", O_PATH, false},
      {"pipe", O_RDONLY | O_NONBLOCK, true},
      {".", O_RDONLY | O_DIRECTORY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    const fs::path path = env.root() / c.name;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const std::string identity = entryIdentity(info);
    // An identity is the device and inode numbers joined by a colon, for example "2049:1312". A
    // held entry at the same path must tell the same text.
    EXPECT_EQ(identity, std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
    EXPECT_EQ(HeldEntry::at(AT_FDCWD, path.string()).identity(), identity);
    // Nothing may hold the file before the open. Otherwise the listing could not show whether this
    // particular descriptor is counted.
    ASSERT_FALSE(anyHolds(identity));
    const int fd = ::open(path.c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(listedAs(fd, identity), c.held);
    EXPECT_EQ(anyHolds(identity), c.held);
    ::close(fd);
    EXPECT_FALSE(anyHolds(identity)) << "a descriptor closed is listed";
  }
}

}  // namespace
}  // namespace kx
