#pragma once
// Direct access to a SQLite database file for setting up and checking rows
// in tests, beside the driver under test. Header only: a test using it links
// SQLite itself.

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::test {

// Rows of a query run directly on a database file, each field written by
// `field(statement, column, row)`, fields joined by "|".
template <typename Field>
std::vector<std::string> sqliteRowsWith(const std::filesystem::path& path, const std::string& sql,
                                        Field field) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + path.string());
  std::vector<std::string> result;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(error + " in: " + sql);
  }
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      if (i) row += "|";
      field(st, i, row);
    }
    result.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return result;
}

// Rows of a query run directly on a database file, fields joined by "|"
// (NULL as "~").
inline std::vector<std::string> sqliteRows(const std::filesystem::path& path, const std::string& sql) {
  return sqliteRowsWith(path, sql, [](sqlite3_stmt* st, int i, std::string& row) {
    const unsigned char* text = sqlite3_column_text(st, i);
    row += text ? reinterpret_cast<const char*>(text) : "~";
  });
}

// Rows of a query run directly on a database file with each field as it is
// stored, its storage type first: "null", "integer:5", a real in hexadecimal
// floating point ("real:0x1.3333333333334p-2", every bit of it), a text
// with bytes below 32 (and the backslash) written \xNN ("text:ab\x00cd"), a
// blob in hexadecimal ("blob:00ff10"); fields joined by "|".
inline std::vector<std::string> sqliteStoredRows(const std::filesystem::path& path, const std::string& sql) {
  return sqliteRowsWith(path, sql, [](sqlite3_stmt* st, int i, std::string& row) {
    static constexpr char kHex[] = "0123456789abcdef";
    const int type = sqlite3_column_type(st, i);
    if (type == SQLITE_NULL) {
      row += "null";
    } else if (type == SQLITE_INTEGER) {
      row += "integer:" + std::to_string(sqlite3_column_int64(st, i));
    } else if (type == SQLITE_FLOAT) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "real:%a", sqlite3_column_double(st, i));
      row += buf;
    } else {
      const bool blob = type == SQLITE_BLOB;
      const auto* bytes =
          static_cast<const unsigned char*>(blob ? sqlite3_column_blob(st, i) : sqlite3_column_text(st, i));
      const int size = sqlite3_column_bytes(st, i);
      row += blob ? "blob:" : "text:";
      for (int k = 0; k < size; ++k) {
        const unsigned char byte = bytes[k];
        if (blob || byte < 0x20 || byte == '\\') {
          if (!blob) row += "\\x";
          row += kHex[byte >> 4];
          row += kHex[byte & 0xf];
        } else {
          row += static_cast<char>(byte);
        }
      }
    }
  });
}

// Runs SQL directly on a database file (creates the file).
inline void sqliteExec(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path.string());
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  std::string text = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(text + " in: " + sql);
}

// The first field of the first row, as a number.
inline std::int64_t sqliteCount(const std::filesystem::path& path, const std::string& sql) {
  return std::stoll(sqliteRows(path, sql).at(0));
}

// The first field of the first row as a number, or -1 when the file, the
// query or the row is not there.
inline std::int64_t sqliteScalar(const std::filesystem::path& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

}  // namespace kx::test
