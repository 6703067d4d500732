/*
 * Implements the profile functions over an in-memory copy of an INI file. Each call builds an
 * IniDocument for the path from profilePath and loads it into Line records that keep each line's
 * text and ending. Reads scan for the first matching section and then the first matching key in
 * it. Writes edit the line list and save the whole file through a temporary file and a rename;
 * only lines that set creates or rewrites are parsed again, and all others go back as read.
 * Nothing is kept between calls.
 */
#include "platform/win/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kx/text.h"
#include "platform/win/paths.h"

namespace kx::win {

namespace fs = std::filesystem;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; a '\r' before '\n' is split off by load beforehand.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

using kx::text::equalsNoCase;

// Strips one pair of the same quote: 'a' gives a, "a' stays as is, and a lone quote character
// stays because at least two are needed.
std::string_view withoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool holdsLineBreak(std::string_view text) {
  // The length 3 is given so that the NUL belongs to the set; without it the literal would end
  // before the NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
}

// One line of an INI file, kept as read so that untouched lines are written
// back byte for byte.
struct Line {
  // Other covers blank lines, comments and lines without '='; they are only ever written back.
  enum class Kind { Other, Section, Entry };
  std::string text;  // without the line ending
  std::string ending;
  Kind kind = Kind::Other;
  std::string name;   // section name or key, trimmed
  std::string value;  // entries: the value, trimmed

  static Line parse(std::string text, std::string ending) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    const std::string_view body = trimmed(line.text);
    // Only ';' starts a comment; a line starting with '#' is an entry when it holds '='.
    if (body.empty() || body.front() == ';') return line;
    if (body.front() == '[') {
      std::string_view name = body.substr(1);
      // The last ']' closes the name: "[a]b]" gives "a]b"; without any ']' the rest of the line is
      // the name, so "[abc" gives "abc".
      if (const auto close = name.rfind(']'); close != name.npos) name = name.substr(0, close);
      line.kind = Kind::Section;
      line.name = trimmed(name);
      return line;
    }
    // The first '=' splits: "a=b=c" gives key "a" and value "b=c"; "=x" gives an entry with an
    // empty key.
    const auto equals = body.find('=');
    if (equals == body.npos) return line;
    line.kind = Kind::Entry;
    line.name = trimmed(body.substr(0, equals));
    line.value = trimmed(body.substr(equals + 1));
    return line;
  }
};

class IniDocument {
 public:
  explicit IniDocument(std::string path) : m_path(std::move(path)) {}

  // False when the file does not exist or cannot be read.
  bool load() {
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return false;
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A byte-order mark is kept for the write, not taken as part of the first line.
    std::size_t start = content.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0;
    m_bom = start != 0;
    while (start < content.size()) {
      const auto newline = content.find('\n', start);
      std::size_t end = newline == content.npos ? content.size() : newline;
      std::string ending = newline == content.npos ? "" : "\n";
      // "a=1\r\nb=2" gives "a=1" ending "\r\n" and "b=2" with no ending; a '\r' elsewhere stays in
      // the text.
      if (end > start && content[end - 1] == '\r') {
        --end;
        ending = "\r" + ending;
      }
      // The first line ending in the file becomes the ending of every line added later.
      if (m_newline.empty() && !ending.empty()) m_newline = ending;
      m_lines.push_back(Line::parse(content.substr(start, end - start), std::move(ending)));
      start = newline == content.npos ? content.size() : newline + 1;
    }
    return true;
  }

  // The lines [first, last) of the first section of that name: its header and
  // everything up to the next header. first == npos when absent.
  std::pair<std::size_t, std::size_t> section(std::string_view name) const {
    // Lines before the first header belong to no section; a later header of the same name is never
    // reached.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
      if (m_lines[i].kind != Line::Kind::Section || !equalsNoCase(m_lines[i].name, name)) continue;
      std::size_t end = i + 1;
      while (end < m_lines.size() && m_lines[end].kind != Line::Kind::Section) ++end;
      return {i, end};
    }
    return {npos, npos};
  }

  // Only the first section of that name is searched, even when a later one of that name holds the
  // key.
  std::size_t entry(std::string_view sectionName, std::string_view key) const {
    const auto [first, last] = section(sectionName);
    if (first == npos) return npos;
    for (std::size_t i = first + 1; i < last; ++i)
      if (m_lines[i].kind == Line::Kind::Entry && equalsNoCase(m_lines[i].name, key)) return i;
    return npos;
  }

  const Line& line(std::size_t index) const { return m_lines[index]; }

  // Duplicate keys are all listed, in file order.
  std::vector<std::string> keys(std::string_view sectionName) const {
    std::vector<std::string> result;
    const auto [first, last] = section(sectionName);
    if (first == npos) return result;
    for (std::size_t i = first + 1; i < last; ++i)
      if (m_lines[i].kind == Line::Kind::Entry) result.push_back(m_lines[i].name);
    return result;
  }

  // Returns whether anything changed.
  bool removeSection(std::string_view name) {
    const auto [first, last] = section(name);
    if (first == npos) return false;
    // Removes the header and every line up to the next header, comments and blank lines included.
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(first),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(last));
    return true;
  }

  bool removeEntry(std::string_view sectionName, std::string_view key) {
    const auto index = entry(sectionName, key);
    if (index == npos) return false;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }

  void set(std::string_view sectionName, std::string_view key, std::string_view value) {
    if (const auto index = entry(sectionName, key); index != npos) {
      Line& line = m_lines[index];
      // The line is rebuilt from the stored trimmed key, so "  Key = old" becomes "Key=new": its
      // spacing is lost but its line ending is kept.
      line = Line::parse(line.name + "=" + std::string(value), line.ending);
      return;
    }
    auto [first, last] = section(sectionName);
    if (first == npos) {
      // A blank line separates the new section unless the file is empty or already ends with a
      // blank line.
      if (!m_lines.empty() && !trimmed(m_lines.back().text).empty()) append("");
      append("[" + std::string(sectionName) + "]");
      append(std::string(key) + "=" + std::string(value));
      return;
    }
    // Inserts right below the header when the section has no entries, else after its last entry
    // and so before any trailing comments or blank lines.
    std::size_t after = first + 1;
    for (std::size_t i = first + 1; i < last; ++i)
      if (m_lines[i].kind == Line::Kind::Entry) after = i + 1;
    // At the end of the file append is used, so that a last line without an ending gets one first.
    if (after == m_lines.size()) {
      append(std::string(key) + "=" + std::string(value));
      return;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(after),
                   Line::parse(std::string(key) + "=" + std::string(value), newline()));
  }

  // Replaces the file through a temporary file in the same folder.
  bool save() const {
    std::string content = m_bom ? std::string(kBom) : std::string();
    for (const auto& line : m_lines) content += line.text + line.ending;

    // Through a link, the file it points to is replaced, not the link.
    std::error_code ec;
    fs::path target = m_path;
    // The link is resolved so that the temporary file sits beside the real file and the rename
    // replaces it rather than the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
      target = fs::canonical(target, ec);
      if (ec) return false;
    }
    struct stat existing {};
    const bool hadFile = ::stat(target.c_str(), &existing) == 0;

    // Process id plus counter give distinct names across threads and processes; O_EXCL makes open
    // fail rather than reuse a file already there.
    static std::atomic<unsigned> counter{0};
    const fs::path temp =
        target.parent_path() / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                                std::to_string(++counter));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // A new file gets 0666 less the umask; an existing file's permission bits are copied so that
    // the rename leaves them as they were.
    bool ok = !hadFile || ::fchmod(fd, existing.st_mode & 07777) == 0;
    std::size_t written = 0;
    while (ok && written < content.size()) {
      const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as a failure so that the loop cannot spin.
      if (n <= 0)
        ok = false;
      else
        written += static_cast<std::size_t>(n);
    }
    // Synced before the rename so that the new content is on disk before the name points to it.
    ok = ok && ::fsync(fd) == 0;
    // close runs even after a failure, and its own failure counts.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    // On any failure the temporary file is removed and the original stays as it was.
    if (!ok) ::unlink(temp.c_str());
    return ok;
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::string newline() const { return m_newline.empty() ? "\n" : m_newline; }

  void append(std::string text) {
    // The last line may lack its line ending; it gets one before a new line follows.
    if (!m_lines.empty() && m_lines.back().ending.empty()) m_lines.back().ending = newline();
    m_lines.push_back(Line::parse(std::move(text), newline()));
  }

  static constexpr std::string_view kBom = "\xEF\xBB\xBF";

  std::string m_path;
  std::vector<Line> m_lines;
  std::string m_newline;
  bool m_bom = false;
};

}  // namespace

std::string profilePath(std::string_view fileName) {
  // A name without '/', '\' or ':' is taken from the Windows directory, looked up without regard
  // to case, so "win.ini" finds "WIN.INI".
  if (fileName.find_first_of("/\\:") == std::string_view::npos)
    return resolveCaseInsensitive(windowsDirectory() + "/" + std::string(fileName));
  return resolvePath(fileName);
}

std::optional<std::string> readProfileValue(std::string_view section, std::string_view key,
                                            std::string_view fileName) {
  IniDocument document(profilePath(fileName));
  if (!document.load()) return std::nullopt;
  const auto index = document.entry(section, key);
  if (index == IniDocument::npos) return std::nullopt;
  return std::string(withoutQuotes(document.line(index).value));
}

std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             std::string_view fileName) {
  // A key that exists with an empty value gives "", not the default.
  if (auto value = readProfileValue(section, key, fileName)) return *value;
  while (!defaultValue.empty() && isBlank(defaultValue.back())) defaultValue.remove_suffix(1);
  return std::string(defaultValue);
}

std::vector<std::string> getProfileKeys(std::string_view section, std::string_view fileName) {
  IniDocument document(profilePath(fileName));
  if (!document.load()) return {};
  return document.keys(section);
}

std::uint32_t getProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            std::string_view fileName) {
  const auto value = readProfileValue(section, key, fileName);
  // An absent or empty value gives the default cast to 32 bits: -1 gives 4294967295.
  if (!value || value->empty()) return static_cast<std::uint32_t>(defaultValue);
  std::string_view text = trimmed(*value);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::uint32_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Stops at the first non-digit and wraps modulo 2^32: "12ab" gives 12, "-" gives 0,
    // "4294967297" gives 1.
    number = number * 10u + static_cast<std::uint32_t>(c - '0');
  }
  // Negation is done unsigned: "-5" gives 4294967291.
  return negative ? 0u - number : number;
}

bool writeProfileString(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value, std::string_view fileName) {
  if (holdsLineBreak(section) || (key && holdsLineBreak(*key)) || (value && holdsLineBreak(*value)))
    return false;
  const std::string path = profilePath(fileName);
  IniDocument document(path);
  // A missing file acts as an empty document, and saving it creates the file.
  const bool existed = document.load();
  if (!existed) {
    std::error_code ec;
    // A file that exists but could not be read is never replaced by the few lines of this write.
    if (fs::exists(path, ec)) return false;  // there but unreadable
  }
  // Removing a section or key that is not there leaves the file untouched, does not create a
  // missing one, and reports success.
  if (!key) return document.removeSection(section) ? document.save() : true;
  if (!value) return document.removeEntry(section, *key) ? document.save() : true;
  document.set(section, *key, *value);
  return document.save();
}

}  // namespace kx::win
