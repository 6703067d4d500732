/*
 * Wraps the C library's open, open64, mkdir, unlink, lstat, lstat64, fstatat, fstatat64, renameat2
 * and linkat by defining them with C linkage in the test program. Each wrapper finds the system's
 * version through dlsym(RTLD_NEXT) and reports the path and a Made kind to the one hook installed
 * by OwnFileHook. A thread-local flag keeps the hook's own file calls from being reported again,
 * and errno is kept across the hook. NoRenameFlag sets a shared atomic flag that makes renameat2
 * fail with EINVAL whenever flags are passed.
 */
#include "own_file_hook.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <string>

namespace kx::test {
namespace {

// A function-local static is initialised on first use, so a hooked call made during static
// start-up still finds a valid, empty hook.
std::function<void(const std::string&, Made)>& installed() {
  static std::function<void(const std::string&, Made)> hook;
  return hook;
}

// Atomic because renames may come from any thread while a test sets or clears the flag.
std::atomic<bool> g_noRenameFlag{false};

// Set while the hook runs: what it does itself is not hooked.
thread_local bool inHook = false;

// errno is saved and restored because the hook's own calls may change it. A caller checking errno
// after the real call must see the system's value, not the hook's.
void madeNow(const char* path, Made made) {
  if (inHook || !installed() || !path) return;
  const int kept = errno;
  inHook = true;
  installed()(path, made);
  inHook = false;
  errno = kept;
}

template <typename Function>
Function next(const char* name) {
  // RTLD_NEXT finds the next definition after this program's own, which is the system's.
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int openHooked(const char* name, const char* path, int flags, va_list rest) {
  using Open = int (*)(const char*, int, ...);
  static const Open real = next<Open>(name);
  mode_t mode = 0;
  // The mode argument exists only with O_CREAT or O_TMPFILE, so it is read from the variable
  // arguments only then. O_TMPFILE shares bits with O_DIRECTORY, so the whole mask must match.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    mode = static_cast<mode_t>(va_arg(rest, int));
  // Only an exclusive create counts as making the file. A plain O_CREAT may open a file that is
  // already there, so it is reported as Opening and then Opened.
  const bool made = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  // A file made without a name opens no file that is there: it is made
  // when it is linked in at its name (linkat()).
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (!made && !unnamed) madeNow(path, Made::Opening);
  const int fd = real(path, flags, mode);
  // Reported after the system's call and only on success, so the hook runs with the file already
  // at its path.
  if (fd >= 0 && !unnamed) madeNow(path, made ? Made::File : Made::Opened);
  return fd;
}

}  // namespace

OwnFileHook::OwnFileHook(std::function<void(const std::string& path, Made made)> hook) {
  // Replaces any hook already installed, and the destructor clears it unconditionally, so
  // overlapping hooks do not nest.
  installed() = std::move(hook);
}

OwnFileHook::~OwnFileHook() { installed() = nullptr; }

NoRenameFlag::NoRenameFlag() { g_noRenameFlag = true; }

NoRenameFlag::~NoRenameFlag() { g_noRenameFlag = false; }

}  // namespace kx::test

// The program's own open(), mkdir(), unlink(), renameat2() and lstat(): the
// system's, then the hook (for unlink(), renameat2() and lstat(), the hook
// first).
extern "C" int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = kx::test::openHooked("open", path, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const int fd = kx::test::openHooked("open64", path, flags, rest);
  va_end(rest);
  return fd;
}

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  using Mkdir = int (*)(const char*, mode_t);
  static const Mkdir real = kx::test::next<Mkdir>("mkdir");
  const int made = real(path, mode);
  // Reported only when the folder was actually made, after it exists.
  if (made == 0) kx::test::madeNow(path, kx::test::Made::Folder);
  return made;
}

extern "C" int unlink(const char* path) noexcept {
  using Unlink = int (*)(const char*);
  static const Unlink real = kx::test::next<Unlink>("unlink");
  // Reported before the real call, so the hook still sees the name in place.
  kx::test::madeNow(path, kx::test::Made::Unlinking);
  return real(path);
}

extern "C" int lstat(const char* path, struct stat* info) noexcept {
  using Lstat = int (*)(const char*, struct stat*);
  static const Lstat real = kx::test::next<Lstat>("lstat");
  // Reported before the look, so the hook can change what is at the name before it is examined.
  kx::test::madeNow(path, kx::test::Made::Looking);
  return real(path, info);
}

extern "C" int lstat64(const char* path, struct stat64* info) noexcept {
  using Lstat = int (*)(const char*, struct stat64*);
  static const Lstat real = kx::test::next<Lstat>("lstat64");
  kx::test::madeNow(path, kx::test::Made::Looking);
  return real(path, info);
}

// A name's path through the folder's descriptor; the name itself when it
// is absolute or relative to the current folder.
static std::string pathThrough(int folder, const char* name) {
  std::string path = name ? name : "";
  if (!name || name[0] == '/' || folder == AT_FDCWD) return path;
  // readlink does not add a terminator, so only the returned length is used. On failure the name
  // is returned unchanged.
  char held[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t length = ::readlink(link.c_str(), held, sizeof held - 1);
  return length > 0 ? std::string(held, static_cast<std::size_t>(length)) + "/" + name : path;
}

extern "C" int fstatat(int folder, const char* name, struct stat* info, int flags) noexcept {
  using Fstatat = int (*)(int, const char*, struct stat*, int);
  static const Fstatat real = kx::test::next<Fstatat>("fstatat");
  // An empty name looks at the descriptor itself rather than at a name in a folder, so it is not
  // reported.
  if ((flags & AT_SYMLINK_NOFOLLOW) != 0 && name[0] != '\0')
    kx::test::madeNow(pathThrough(folder, name).c_str(), kx::test::Made::LookingAt);
  return real(folder, name, info, flags);
}

extern "C" int fstatat64(int folder, const char* name, struct stat64* info, int flags) noexcept {
  using Fstatat = int (*)(int, const char*, struct stat64*, int);
  static const Fstatat real = kx::test::next<Fstatat>("fstatat64");
  if ((flags & AT_SYMLINK_NOFOLLOW) != 0 && name[0] != '\0')
    kx::test::madeNow(pathThrough(folder, name).c_str(), kx::test::Made::LookingAt);
  return real(folder, name, info, flags);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const Rename real = kx::test::next<Rename>("renameat2");
  std::string path = from ? from : "";
  if (from && from[0] != '/' && fromFolder != AT_FDCWD) {
    // The name's path through the folder's descriptor.
    char folder[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fromFolder);
    const ssize_t length = ::readlink(link.c_str(), folder, sizeof folder - 1);
    if (length > 0) path = std::string(folder, static_cast<std::size_t>(length)) + "/" + from;
  }
  // Reported before the flag check, so the hook also sees a rename that is then refused.
  kx::test::madeNow(path.c_str(), kx::test::Made::Renaming);
  if (flags != 0 && kx::test::g_noRenameFlag) {
    errno = EINVAL;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
  using Link = int (*)(int, const char*, int, const char*, int);
  static const Link real = kx::test::next<Link>("linkat");
  const int linked = real(fromFolder, from, toFolder, to, flags);
  // This is where a file opened with O_TMPFILE gets its name, so it is reported as File at the
  // destination path.
  if (linked == 0) kx::test::madeNow(pathThrough(toFolder, to).c_str(), kx::test::Made::File);
  return linked;
}
