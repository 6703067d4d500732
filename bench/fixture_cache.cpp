/*
 * Turns a "--sizes" list into notice counts, finds the default cache folder and hands out
 * generated databases by path. Each file's name joins the layout key, notice count, seed and a
 * hash of the layout's table DDL, so fixture() reuses any file of that name and otherwise builds
 * one under a ".part" name and renames it into place.
 */
#include "bench/fixture_cache.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "layout/catalogue.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"

namespace kx::bench {

std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::size_t pos = 0;
  // The "<=" lets a trailing empty item reach stoi and throw: "1000," fails. For "1000,10", after
  // "10" comma equals size 7, pos becomes 8 and the loop ends.
  while (pos <= text.size()) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = text.substr(pos, comma - pos);
    std::size_t used = 0;
    const int n = std::stoi(item, &used);
    // "12x" parses 2 of 3 characters and is refused; zero and negatives are refused too.
    if (used != item.size() || n < 1) throw std::invalid_argument("not a number of notices: " + item);
    sizes.push_back(n);
    pos = comma + 1;
  }
  return sizes;
}

std::filesystem::path defaultCacheFolder() {
  std::error_code ec;
  // Falls back to the current directory when /proc/self/exe cannot be read.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::current_path() : self.parent_path()) / "bench-cache";
}

namespace fs = std::filesystem;

namespace {

// FNV-1a over the layout's DDL: tables, columns, types, widths and keys.
std::string fingerprintOf(const layout::Layout& layout) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (const layout::Table& table : layout.tables()) {
    for (const std::string& statement : layout::tableDdl(table)) {
      for (unsigned char c : statement) {
        hash ^= c;
        hash *= 1099511628211ULL;
      }
      hash ^= '\n';
      hash *= 1099511628211ULL;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  // Twelve of the sixteen hex digits go into the file name.
  return std::string(text).substr(0, 12);
}

}  // namespace

FixtureCache::FixtureCache(fs::path folder, std::uint64_t seed, std::string layoutVersion)
    : m_folder(std::move(folder)), m_seed(seed), m_layoutVersion(std::move(layoutVersion)) {
  const layout::Layout& layout = layout::Catalogue::builtIn().at(m_layoutVersion);
  m_layoutKey = "v" + std::to_string(layout.versionNumber()) + "." + std::to_string(layout.subVersion());
  m_fingerprint = fingerprintOf(layout);
}

std::string FixtureCache::fileName(int notices) const {
  return m_layoutKey + "-n" + std::to_string(notices) + "-seed" + std::to_string(m_seed) + "-" +
         m_fingerprint + ".mdb";
}

fs::path FixtureCache::fixture(int notices, bool* built) const {
  const fs::path path = m_folder / fileName(notices);
  if (built) *built = false;
  // The name alone decides reuse; the file's contents are not checked.
  if (fs::is_regular_file(path)) return path;

  fs::create_directories(m_folder);
  const fs::path partial = m_folder / (fileName(notices) + ".part");
  layout::FixtureOptions options;
  options.version = m_layoutVersion;
  options.notices = notices;
  options.seed = m_seed;
  try {
    layout::FixtureBuilder(options).build(partial);
  } catch (...) {
    std::error_code ignored;
    // Removal errors are ignored so that the build's own exception is what propagates.
    fs::remove(partial, ignored);
    throw;
  }
  // Only a finished build gets the final name.
  fs::rename(partial, path);
  if (built) *built = true;
  return path;
}

}  // namespace kx::bench
