#include "link_checked_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "file_replace.h"
#include "platform/files/held_entry.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// As many links as the system follows on one path.
constexpr int kMostLinks = 40;

// The names of a path, in order, without the root.
std::deque<std::string> namesOf(const fs::path& path) {
  std::deque<std::string> names;
  for (const fs::path& name : path.relative_path()) names.push_back(name.string());
  return names;
}

// Whether no name is left but ones that stay where the walk is ("", ".").
bool nothingFurther(const std::deque<std::string>& names) {
  for (const std::string& name : names)
    if (!name.empty() && name != ".") return false;
  return true;
}

fs::path joined(const std::vector<std::string>& names) {
  fs::path path = "/";
  for (const std::string& name : names) path /= name;
  return path;
}

// The folder's handle, as a path to what lies in it.
fs::path through(int folder) { return descriptorPath(folder); }

// The link's target, read through its own handle (O_PATH|O_NOFOLLOW).
bool readLink(int link, std::string& target) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = ::readlinkat(link, "", buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return false;
  target.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

// Why a link found in a folder is not followed, or empty. A link is
// followed when it is the user's own, or the superuser's (who may write any
// file itself: its link leads nowhere its owner could not write), or where
// no user other than this one may put a file (the files platform's
// judgement). The owner of a folder may put any file at a name in it, not
// lead another user into a file it cannot reach itself.
std::string notFollowed(const struct stat& link, int held, const struct stat& folder) {
  const uid_t self = ::geteuid();
  if (link.st_uid == self || link.st_uid == 0 || !othersMayPutFilesInFolder(held)) return {};
  const std::string which =
      (folder.st_mode & S_IWOTH) != 0 ? "a folder every user may write"
      : folder.st_uid != self         ? entryWords(folder, {}) + ", who may put any file at a name in it"
      : usersBesideOwnerMayPutFilesIn(folder)
          ? "a folder its group may write, whose group holds a user other than you and its owner"
          : "a folder its access list lets further users or groups write";
  return which + ": a link there is followed only when it is yours" +
         (self == 0 ? "" : " or the superuser's") +
         ", so it may lead where you did not choose. Choose the file the link leads to by its own path, or a "
         "name in a folder of your own";
}

}  // namespace

LinkCheckedPath::LinkCheckedPath(const fs::path& path) {
  std::vector<std::string> at;  // the names of the folder reached
  std::error_code ec;
  if (path.is_relative()) {
    const fs::path current = fs::current_path(ec);
    if (ec) {
      m_error = ec.value();
      return;
    }
    for (const fs::path& name : current.relative_path()) at.push_back(name.string());
  }
  int folder = ::open(path.is_relative() ? "." : "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    m_error = errno;
    return;
  }
  std::deque<std::string> names = namesOf(path);
  int links = 0;
  bool ended = false;
  while (!nothingFurther(names)) {
    const std::string name = names.front();
    names.pop_front();
    if (name.empty() || name == ".") continue;
    const bool last = nothingFurther(names);
    ended = true;
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat found {};
    if (fd < 0 || ::fstat(fd, &found) != 0) {
      m_error = errno;
      if (fd >= 0) ::close(fd);
      if (m_error == ENOENT && last) m_error = 0;
      at.push_back(name);
      break;
    }
    if (S_ISLNK(found.st_mode)) {
      struct stat holder {};
      std::string target;
      if (::fstat(folder, &holder) != 0 || !readLink(fd, target)) {
        m_error = errno;
      } else if (const std::string why = notFollowed(found, folder, holder); !why.empty()) {
        m_refusal = (joined(at) / name).string() + " is " + exporter::entryAt(through(folder) / name) +
                    ", in " + joined(at).string() + ", " + why;
      } else if (++links > kMostLinks) {
        m_error = ELOOP;
      }
      ::close(fd);
      if (m_error != 0 || !m_refusal.empty()) {
        at.push_back(name);
        break;
      }
      const fs::path to = target;
      std::deque<std::string> further = namesOf(to);
      names.insert(names.begin(), further.begin(), further.end());
      if (to.is_absolute()) {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = root;
        at.clear();
        if (folder < 0) {
          m_error = errno;
          break;
        }
      }
      // A link that leads where the walk is (to "." or "/") ends it there.
      ended = false;
      continue;
    }
    if (name == "..") {
      if (!at.empty()) at.pop_back();
    } else {
      at.push_back(name);
    }
    if (last) {
      m_fd = fd;
      break;
    }
    if (!S_ISDIR(found.st_mode)) {
      ::close(fd);
      m_error = ENOTDIR;
      break;
    }
    ::close(folder);
    folder = fd;
    ended = false;
  }
  // A path with no name to walk ("/", ".", a link to one of them) names the
  // folder it began in.
  if (!ended && m_error == 0 && m_refusal.empty()) m_fd = ::dup(folder);
  ::close(folder);
  m_resolved = joined(at);
}

LinkCheckedPath::~LinkCheckedPath() {
  if (m_fd >= 0) ::close(m_fd);
}

int LinkCheckedPath::take() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

}  // namespace kx
