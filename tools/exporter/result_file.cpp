#include "result_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "file_replace.h"

namespace kx::exporter {

namespace fs = std::filesystem;

namespace {

// The result's lines, one each whatever a text holds.
std::string resultText(const ExporterResult& result, const std::string& script) {
  std::string out;
  auto line = [&out](const char* kind, std::string text) {
    for (char& c : text)
      if (c == '\n' || c == '\r') c = ' ';
    out += std::string(kind) + ' ' + text + "\n";
  };
  if (!script.empty()) line("script", script);
  for (const std::string& sheet : result.sheets) line("sheet", sheet);
  if (result.newWorkbook) out += "new\n";
  for (const std::string& left : result.leftOut) line("left", left);
  for (const std::string& changed : result.changed) line("changed", changed);
  if (!result.workbook.empty()) line("workbook", result.workbook);
  if (!result.error.empty()) line("error", result.error);
  if (!result.wayOn.empty()) line("way", result.wayOn);
  if (!result.waiting.empty()) line("wait", result.waiting);
  return out;
}

// A file of the run's own beside the result, made exclusively: at
// "<result>.writing", or where something is at that name (which is left
// as it is) at a name of its own ("<result>.writing-XXXXXX"). Its
// descriptor, or -1.
int makeWritingFile(const fs::path& file, fs::path& writing) {
  writing = file.parent_path() / (file.filename().string() + ".writing");
  const int fd = ::open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0 || errno != EEXIST) return fd;
  std::string name = writing.string() + "-XXXXXX";
  const int made = ::mkostemp(name.data(), O_CLOEXEC);
  writing = name;
  return made;
}

}  // namespace

ResultFile::ResultFile(fs::path file, std::string scriptIdentity,
                       std::function<void(const MadeFile&)> writing)
    : m_file(std::move(file)), m_script(std::move(scriptIdentity)), m_writing(std::move(writing)) {}

std::string ResultFile::write(const ExporterResult& result) {
  const std::string out = resultText(result, m_script);
  fs::path name;
  const int fd = makeWritingFile(m_file, name);
  if (fd < 0)
    return "cannot write " + m_file.string() + ": cannot make " + name.string() + ": " + std::strerror(errno);
  const MadeFile writing = MadeFile::of(name, fd);
  if (m_writing) m_writing(writing);
  bool written = !writing.empty();
  for (std::size_t at = 0; written && at < out.size();) {
    const ssize_t n = ::write(fd, out.data() + at, out.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  written = ::close(fd) == 0 && written;
  // Only the file written is renamed: one another user of the folder put
  // at the name meanwhile is not.
  std::string error = !written          ? "cannot write " + m_file.string()
                      : !writing.isAt() ? "cannot write " + m_file.string() + ": " + name.string() +
                                              " was replaced by another program as it was written"
                                        : rename(writing);
  if (!error.empty()) writing.remove();
  if (m_writing) m_writing({});
  return error;
}

std::string ResultFile::rename(const MadeFile& writing) {
  const MadeFile result{m_file, writing.device, writing.inode};
  if (::renameat2(AT_FDCWD, writing.path.c_str(), AT_FDCWD, m_file.c_str(), RENAME_NOREPLACE) == 0) {
    m_written = result;
    return {};
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system that takes no such rename: renamed after a last look
    // finds the name free.
    struct stat there {};
    if (::lstat(m_file.c_str(), &there) != 0 && errno == ENOENT &&
        ::rename(writing.path.c_str(), m_file.c_str()) == 0) {
      m_written = result;
      return {};
    }
  } else if (errno != EEXIST) {
    return "cannot write " + m_file.string() + ": " + std::strerror(errno);
  }
  // A result at the name: the run's own earlier one, or one a run of the
  // same script wrote. The names are exchanged, and the file taken from
  // the result's name goes only when it is that result.
  const MadeFile found = m_written.empty() ? earlierResult() : m_written;
  if (!found.empty() &&
      ::renameat2(AT_FDCWD, writing.path.c_str(), AT_FDCWD, m_file.c_str(), RENAME_EXCHANGE) == 0) {
    const MadeFile taken{writing.path, found.device, found.inode};
    if (taken.isAt()) {
      taken.remove();
      m_written = result;
      return {};
    }
    ::renameat2(AT_FDCWD, writing.path.c_str(), AT_FDCWD, m_file.c_str(), RENAME_EXCHANGE);
  }
  // Any other file is replaced only where no other user could have put it
  // there.
  if (onlyYouPutFilesIn(m_file.parent_path())) {
    std::error_code ec;
    fs::rename(writing.path, m_file, ec);
    if (ec) return "cannot write " + m_file.string() + ": " + ec.message();
    m_written = result;
    return {};
  }
  return "cannot write " + m_file.string() + ": " + entryAt(m_file) +
         " is at its name, which is no result of this script; in a folder another user may write it may be "
         "any file of yours moved there, so it is left as it is. Move it out of the way and export again";
}

MadeFile ResultFile::earlierResult() const {
  if (m_script.empty()) return {};
  const int fd = ::open(m_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  const std::string first = "script " + m_script + "\n";
  std::string start(first.size(), '\0');
  const bool result = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                      ::read(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                      start == first;
  const MadeFile found = result ? MadeFile::of(m_file, fd) : MadeFile{};
  ::close(fd);
  return found;
}

}  // namespace kx::exporter
