#pragma once
// The row-by-row copy's own speed: a generated 20-column table read through
// one data source and written through another with the project's ODBC
// wrapper (select, then the table appender's batched rows, one commit), as
// the copy of a source the database cannot attach does it.

#include <cstdint>
#include <filesystem>

namespace kx::bench {

struct RowCopyRate {
  std::int64_t rows = 0;
  int columns = 0;
  double seconds = 0;  // select, append, commit
  double rowsPerSecond() const { return seconds > 0 ? rows / seconds : 0; }
};

// How the rows read are written: in the appender's batches (as the copy
// does), each on its own (its updateRow), or not at all (the driver's read
// alone, the most the copy can reach).
enum class RowWrites { Batched, OneByOne, None };

// Builds the source and target files in folder (removed again), registers
// data sources for them in the run's ODBC files and copies `rows` rows.
// Throws std::runtime_error on any failure.
RowCopyRate measureRowCopyRate(const std::filesystem::path& folder, std::int64_t rows,
                               RowWrites writes = RowWrites::Batched);

}  // namespace kx::bench
