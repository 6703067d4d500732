#pragma once
// Deterministic test databases of any layout version: the same options give
// the same file, row for row. The values are realistic and reach the cases
// the engines treat specially: every notice kind (G, N, S, T) and
// notification reason (among them B, F, P and U), groups with their
// multi-group tables (ovrl_epm, c2i_aggr, c2i_se), publications with QOLT
// rows, antenna types that do and do not convert, earth stations with horizon
// and antenna diagrams, orbit heights with more than two decimals,
// Resolution 49 data and, when asked for, deletion lists.

#include <cstdint>
#include <filesystem>
#include <string>

#include "layout/catalogue.h"

namespace kx::layout {

struct FixtureOptions {
  std::string version = "6";  // layout version, as the catalogue names it ("6" is 6.1)
  int notices = 20;           // 1 .. 100000 and more
  std::uint64_t seed = 1;
  // The seed of the values alone (0: drawn from seed): two fixtures with the
  // same seed and different value seeds hold the same notices, groups and
  // keys with other contents, as two origins of the same notices would.
  std::uint64_t valueSeed = 0;
  // Rows of the deletion lists ntc_del and grp_del; 0 leaves the lists out.
  // Half of the deleted notices exist in the fixture, half do not.
  int deletedNotices = 0;
  // Notices (of the first ones) whose notification reason is empty.
  int noticesWithoutReason = 0;
};

class FixtureBuilder {
 public:
  explicit FixtureBuilder(FixtureOptions options);
  FixtureBuilder(const Catalogue& catalogue, FixtureOptions options);

  // Writes the fixture to path (an existing file is replaced). Throws
  // std::invalid_argument for bad options, std::runtime_error on write errors.
  void build(const std::filesystem::path& path) const;

  // The identifier the fixture gives its i-th notice (from 0).
  static std::int64_t noticeId(int index);

 private:
  Catalogue m_catalogue;
  FixtureOptions m_options;
};

}  // namespace kx::layout
