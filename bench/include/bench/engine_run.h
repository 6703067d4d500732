#pragma once
// One conversion through the version-7 engine as the conversion utility runs
// it: the source read-only on "KRV-UPD-FROM", the target (a fresh copy of the
// empty container) on "KRV-UPD-TO", mode 0, converting, whole tables, no
// condition; a window that only keeps time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/phase_ledger.h"

namespace kx::bench {

struct EngineResult {
  bool completed = false;  // DownLoad answered true and the run ended as a completed conversion
  double seconds = 0;      // construction to the end of DownLoad
  std::vector<Phase> phases;
  std::string failedTables;           // the engine's failed-table list
  std::vector<std::string> problems;  // failure lines logged, boxes shown
  std::int64_t rows() const;          // rows of the tables the engine counted
};

// Converts source into target, a copy of the empty version-7 container.
// settingsFile is the run's settings (kxquery.ini); the reference database
// and the container are named in KX_SOFT.INI by the caller. Throws
// std::runtime_error when a data source cannot be registered or connected.
EngineResult convertThroughEngine(const std::filesystem::path& source, const std::filesystem::path& target,
                                  const std::filesystem::path& settingsFile);

}  // namespace kx::bench
