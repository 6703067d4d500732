#pragma once
// The benchmark's printed report: per size, the engine's phases beside the
// plain copy of the same tables; then the summary with the ratio
// conversion / limit and the growth from one size to the next.

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench/engine_run.h"
#include "bench/platform_limit.h"
#include "bench/program_run.h"

namespace kx::bench {

struct SizeRun {
  int notices = 0;
  std::filesystem::path fixture;
  bool fixtureBuilt = false;
  double fixtureSeconds = 0;
  EngineResult engine;
  // The fastest of the rounds of the limit and of the program (see
  // fastestOf), and every round's seconds in the order they ran.
  LimitResult limit;
  std::int64_t limitBytesWritten = -1;  // bytes the plain copy sent to storage
  // The real program in batch mode on the same database: what a user runs.
  ProgramResult program;
  std::vector<double> limitRounds;
  std::vector<double> programRounds;
  // Rows per data table in the converted database and in the plain copy.
  std::map<std::string, std::int64_t> convertedRows;
  std::map<std::string, std::int64_t> copiedRows;
  // The same database as an Access source: read into its SQLite working copy
  // (the reader's import), then the working copy converted.
  double importSeconds = 0;
  std::int64_t importRows = 0;
  EngineResult fromWorkingCopy;
  // Seconds of the whole conversion from the Access source: import and conversion.
  double fromAccessSeconds() const { return importSeconds + fromWorkingCopy.seconds; }
};

// The Access reader on a real Access file: every row of every table decoded
// (read), and read and written to SQLite with the file's own tables (import).
struct ReaderRate {
  std::string file;
  std::int64_t rows = 0;
  double readSeconds = 0;    // per pass
  double importSeconds = 0;  // per pass
};
void printReaderRates(std::ostream& out, const std::vector<ReaderRate>& rates);

// The goal: the largest conversion within this many times the limit, and each
// tenfold size step within about this many times the time.
inline constexpr double kGoalRatio = 3.0;
// The whole program in batch mode against the limit at the larger sizes
// (the fixed seconds of the run included), its peak memory at any size, and
// the bytes it writes against the plain copy's.
inline constexpr int kProgramRatioFromNotices = 100000;
inline constexpr double kGoalProgramRatio = 1.5;
inline constexpr int kLargeProgramRatioFromNotices = 300000;
inline constexpr double kGoalLargeProgramRatio = 1.35;
// The goal of the whole program's ratio at a size (from kProgramRatioFromNotices).
inline double goalProgramRatio(int notices) {
  return notices >= kLargeProgramRatioFromNotices ? kGoalLargeProgramRatio : kGoalProgramRatio;
}
// The row-by-row copy through the driver, batched, in rows per second.
inline constexpr double kGoalRowCopyRate = 100000;
inline constexpr double kGoalPeakRssMb = 64.0;
inline constexpr double kGoalWrittenRatio = 1.5;
inline constexpr double kGoalGrowthPerTenfold = 10.0;
// Reading an Access source must not dominate: its import at most this share
// of the whole conversion from it.
inline constexpr double kGoalImportShare = 0.5;
// The conversion's ratio and the import's share are goals at this many
// notices and more: in a smaller run the fixed seconds of a run (the
// history's pause, opening the files) outweigh the copying they are about.
inline constexpr int kGoalsFromNotices = 100000;

void printSizeRun(std::ostream& out, const SizeRun& run);
void printSummary(std::ostream& out, const std::vector<SizeRun>& runs);

// Tables whose row counts differ between the converted database and the
// plain copy, as "name converted (copy n)"; the adjustments fold and delete
// rows of some tables, every other difference is a fault.
std::vector<std::string> rowDifferences(const SizeRun& run);

// True when every run completed without problems.
bool allCompleted(const std::vector<SizeRun>& runs);

}  // namespace kx::bench
