#pragma once
// The SHA-256 of every file below a folder, keyed by its path relative to the
// folder: taken before and after an action, they show which files it changed,
// made or removed. Header only (Qt Core).

#include <QCryptographicHash>
#include <QFile>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kx::test {

using FileDigests = std::map<std::string, std::string>;

inline FileDigests fileDigests(const std::filesystem::path& folder) {
  FileDigests digests;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    QFile file(QString::fromStdString(it->path().string()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (file.open(QIODevice::ReadOnly)) hash.addData(&file);
    digests[std::filesystem::relative(it->path(), folder).string()] = hash.result().toHex().toStdString();
  }
  return digests;
}

// The files that differ between two takings: changed, made or removed.
inline std::vector<std::string> changedFiles(const FileDigests& before, const FileDigests& after) {
  std::vector<std::string> changed;
  for (const auto& [path, digest] : after) {
    const auto old = before.find(path);
    if (old == before.end() || old->second != digest) changed.push_back(path);
  }
  for (const auto& [path, digest] : before)
    if (!after.count(path)) changed.push_back(path);
  return changed;
}

}  // namespace kx::test
