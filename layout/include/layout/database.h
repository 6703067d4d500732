#pragma once
// Writes SQLite databases from the layout catalogue: the DDL of a table, the
// empty containers with their version row, the reference database, and the
// row counts that tests compare.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "layout/catalogue.h"
#include "layout/reference_data.h"

namespace kx::layout {

// CREATE TABLE and CREATE INDEX statements of one table: text columns
// COLLATE NOCASE with CHECK(length(c) <= n), dates as TIMESTAMP, the key
// NOT NULL with its unique index <table>_PrimaryKey.
std::vector<std::string> tableDdl(const Table& table);

// Creates the tables of a layout in a new database file (an existing file is
// replaced). The optional tables are created only when asked for.
void createDatabase(const Layout& layout, const std::filesystem::path& path, bool withOptionalTables = false);

// The empty container of a layout with its one krv_ooak row: version_no,
// version_no_sub (from layout 6 on), d_version = the layout's date; and the
// reference rows of every reference table the layout has (satsys,
// sat_sys_provn, ant_type), the built-in ones unless others are given; the
// key-list and deletion-list tables only when asked for.
void writeContainer(std::string_view version, const std::filesystem::path& path);
void writeContainer(const Catalogue& catalogue, std::string_view version, const std::filesystem::path& path);
void writeContainer(const Catalogue& catalogue, std::string_view version, const std::filesystem::path& path,
                    const std::vector<ReferenceRows>& referenceRows, bool withKeyLists = false);

// The reference database: rf_qoltdates, rf_ant_type and rf_ant_convert with
// their reference contents; rf_ant_type from the ant_type rows given (the
// built-in ones unless others are).
void writeReferenceDatabase(const std::filesystem::path& path);
void writeReferenceDatabase(const std::filesystem::path& path,
                            const std::vector<ReferenceRows>& referenceRows);

// Replaces the rows of rf_ant_type in an existing reference database with the
// ant_type rows given, in one transaction: the antenna list the version-6
// step reloads from there is then the one the containers hold. The other
// tables keep their rows.
void replaceReferenceAntennaTypes(const std::filesystem::path& path,
                                  const std::vector<ReferenceRows>& referenceRows);

// Rows per table of a database file (read-only), by table name.
std::map<std::string, std::int64_t> countRows(const std::filesystem::path& path);

}  // namespace kx::layout
