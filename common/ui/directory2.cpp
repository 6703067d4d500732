/*
 * Lists a folder as a directory query does: a spec such as c:\data\*.mdb is split into folder and
 * pattern, drive-letter folders become local paths, and each matching entry becomes a DirEntry
 * with size, date, time and attribute letters. The requested attributes decide what is listed: the
 * volume bit returns only the volume name, the directory bit adds folders and the "." and ".."
 * entries, and the hidden bit admits dot-named files. The letter form converts letters to bits and
 * calls the bit form.
 */
#include "common/directory2.h"

#include <fnmatch.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cctype>

#include "platform/win/paths.h"

namespace kx {

namespace {

bool hasDriveLetter(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

struct SpecParts {
  std::string folder;   // a local path
  std::string pattern;  // the name pattern
  bool root = false;    // the folder is a drive's root or the file system's
};

SpecParts splitSpec(const std::string& spec) {
  // Backslash and colon count as separators only after a drive letter; "c:*.txt" cuts after the
  // colon into folder "c:" and pattern "*.txt".
  const auto cut = spec.find_last_of(hasDriveLetter(spec) ? "\\:/" : "/");
  SpecParts parts;
  std::string folder = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);
  parts.pattern = cut == std::string::npos ? spec : spec.substr(cut + 1);
  if (hasDriveLetter(folder)) {
    // "c:" and "c:\" are roots, being at most 3 characters.
    parts.root = folder.size() <= 3;
    folder = win::resolvePath(folder);
  } else if (folder.empty()) {
    // A spec without a folder lists the current one.
    folder = ".";
  } else {
    parts.root = folder == "/";
  }
  parts.folder = folder;
  return parts;
}

bool matches(const std::string& pattern, const std::string& name) {
  // "*.*" takes names without a dot as well.
  if (pattern == "*.*" || pattern == "*") return true;
  // Matching ignores case, as drive-letter paths do.
  return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// Letters come out in one fixed order, e.g. a hidden read-only folder gives "RHD".
std::string letters(unsigned bits) {
  static const std::pair<unsigned, char> kOrder[] = {
      {kAttrReadOnly, 'R'},  {kAttrHidden, 'H'},    {kAttrSystem, 'S'},
      {kAttrDirectory, 'D'}, {kAttrTemporary, 'T'}, {kAttrCompressed, 'C'},
      {kAttrArchive, 'A'},   {kAttrVolume, 'V'},    {kAttrOffline, 'O'},
  };
  std::string text;
  for (const auto& [bit, letter] : kOrder) {
    if ((bits & bit) != 0) text += letter;
  }
  return text;
}

DirEntry entryFor(const std::string& name, const QFileInfo& info, bool dotEntry) {
  unsigned bits = 0;
  if (info.isDir()) bits |= kAttrDirectory;
  // Names starting with a dot count as hidden; "." and ".." are exempt so they are not dropped as
  // hidden.
  if (!dotEntry && !name.empty() && name[0] == '.') bits |= kAttrHidden;
  // Read-only means this process cannot write the entry, whatever flags the file carries.
  if (access(info.absoluteFilePath().toLocal8Bit().constData(), W_OK) != 0) bits |= kAttrReadOnly;
  DirEntry e;
  e.name = name;
  e.size = info.isDir() ? 0 : static_cast<std::uint64_t>(info.size());
  const QDateTime written = info.lastModified().toLocalTime();
  if (written.isValid()) {
    e.date = written.date();
    e.time = written.time().toString("hh:mm:ss").toStdString();
  } else {
    // Without a valid write time the date keeps its default and the time reads midnight.
    e.time = "00:00:00";
  }
  e.attributes = letters(bits);
  return e;
}

}  // namespace

// Letters are read case-insensitively; any letter not handled by the switch adds no bit.
unsigned attributesFromLetters(std::string_view text) {
  unsigned bits = 0;
  for (char c : text) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'R':
        bits |= kAttrReadOnly;
        break;
      case 'H':
        bits |= kAttrHidden;
        break;
      case 'S':
        bits |= kAttrSystem;
        break;
      case 'V':
        bits |= kAttrVolume;
        break;
      case 'D':
        bits |= kAttrDirectory;
        break;
      case 'A':
        bits |= kAttrArchive;
        break;
      case 'T':
        bits |= kAttrTemporary;
        break;
      case 'O':
        bits |= kAttrOffline;
        break;
      default:
        break;
    }
  }
  return bits;
}

std::vector<DirEntry> Directory2(std::string_view fileSpec, unsigned attributes, bool, bool) {
  std::string spec(fileSpec);
  // An empty spec, or one ending in a separator or colon, lists everything: "c:\data\" becomes
  // "c:\data\*.*".
  if (spec.empty() || spec.back() == ':' || spec.back() == '\\' || spec.back() == '/') spec += "*.*";
  const auto [folder, pattern, root] = splitSpec(spec);

  // A volume request returns a single entry, with an empty name when the volume cannot be read.
  if ((attributes & kAttrVolume) != 0) {
    const QStorageInfo volume(QString::fromStdString(folder));
    DirEntry label;
    label.name = volume.isValid() ? volume.name().toStdString() : std::string();
    label.time = "00:00:00 AM";
    label.attributes = "V";
    return {label};
  }

  std::vector<DirEntry> result;
  const QDir dir(QString::fromStdString(folder));
  // A missing folder gives an empty list.
  if (!dir.exists()) return result;
  // A folder other than a root lists itself and its parent first, as "." and "..".
  if (!root && (attributes & kAttrDirectory) != 0) {
    for (const char* dot : {".", ".."}) {
      // The dot entries must match the pattern too, so "*.txt" drops them.
      if (matches(pattern, dot)) result.push_back(entryFor(dot, QFileInfo(dir.absoluteFilePath(dot)), true));
    }
  }
  const QFileInfoList infos = dir.entryInfoList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& info : infos) {
    const std::string name = info.fileName().toStdString();
    if (name.empty() || !matches(pattern, name)) continue;
    const DirEntry e = entryFor(name, info, false);
    // Hidden names are dropped unless hidden was asked for, folders unless directory was; plain
    // files pass whenever their name matches.
    if (e.attributes.find('H') != std::string::npos && (attributes & kAttrHidden) == 0) continue;
    if (info.isDir() && (attributes & kAttrDirectory) == 0) continue;
    result.push_back(e);
  }
  return result;
}

std::vector<DirEntry> Directory2(std::string_view fileSpec, std::string_view attributeLetters,
                                 bool shortNames, bool networkFolderDate) {
  return Directory2(fileSpec, attributesFromLetters(attributeLetters), shortNames, networkFolderDate);
}

}  // namespace kx
