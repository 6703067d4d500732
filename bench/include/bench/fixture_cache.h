#pragma once
// The benchmark's version-6 databases, generated once and kept in a cache
// folder between runs. A file's name holds what decides its contents: the
// number of notices, the seed, the layout version and a fingerprint of that
// layout's tables, so a changed layout never reuses an old file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kx::bench {

// The numbers of notices of a "--sizes" option ("1000,10000"); throws
// std::invalid_argument on anything that is not a positive number.
std::vector<int> parseSizes(const std::string& text);
// The default cache folder: "bench-cache" beside the running program.
std::filesystem::path defaultCacheFolder();

class FixtureCache final {
 public:
  FixtureCache(std::filesystem::path folder, std::uint64_t seed, std::string layoutVersion = "6");

  // The file name of the fixture of n notices ("v6.1-n1000-seed1-<hex>.mdb").
  std::string fileName(int notices) const;
  // The cached fixture; generated first when absent (built under a temporary
  // name and renamed, so an interrupted build leaves no half file behind).
  // built tells whether it was generated now.
  std::filesystem::path fixture(int notices, bool* built = nullptr) const;

 private:
  std::filesystem::path m_folder;
  std::uint64_t m_seed;
  std::string m_layoutVersion;
  std::string m_layoutKey;  // "v6.1"
  std::string m_fingerprint;
};

}  // namespace kx::bench
