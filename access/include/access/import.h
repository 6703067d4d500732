#pragma once
// The import of a table source into a SQLite file: for a notice database the
// tables of the layout catalogue for its version (read from its krv_ooak),
// filled by column name; otherwise the source's own tables and types.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "access/table_source.h"

namespace kx::access {

enum class ImportLayout {
  Krv,        // a notice database: laid out by the catalogue; no krv_ooak is a NotKrv error
  OwnTables,  // the source's own tables and types
  Automatic,  // Krv when the source holds krv_ooak, else OwnTables
};

struct ImportReport {
  std::string layoutVersion;  // "3" ... "7"; empty when the source's own tables were written
  int versionNumber = 0;      // krv_ooak.version_no (0 when not read)
  int subVersion = 0;         // krv_ooak.version_no_sub
  // What was not carried over, or carried as NULL, one line each: tables and
  // columns of the source the layout lacks, columns the source lacks.
  std::vector<std::string> notes;
  std::map<std::string, std::int64_t> rows;  // rows written, by table
  std::int64_t totalRows() const;
};

// Writes `target` (replaced when there). On any error the target is removed
// and ReadError (Damaged for a value or row that cannot be written, NotKrv)
// or std::runtime_error is thrown. A notice database of a version without a
// layout gets its krv_ooak table only, so that the version can be judged.
ImportReport importTables(TableSource& source, const std::filesystem::path& target, ImportLayout layout);

}  // namespace kx::access
