#pragma once
// The tables of a database as Jet holds them: columns with their Jet types,
// and rows of decoded values. The Access file reader is one such source; the
// import into a SQLite working copy reads any.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::access {

// Jet's column types by their stored codes.
enum class JetType : int {
  Boolean = 0x01,
  Byte = 0x02,
  Integer = 0x03,
  Long = 0x04,
  Currency = 0x05,
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,
  Binary = 0x09,
  Text = 0x0a,
  OleObject = 0x0b,
  Memo = 0x0c,
  Guid = 0x0f,
  Decimal = 0x10,
  Complex = 0x12,
};

struct SourceColumn {
  std::string name;
  JetType type = JetType::Text;
  int size = 0;       // bytes of a fixed column, characters of a text
  int precision = 0;  // decimal only
  int scale = 0;      // decimal only
};

struct SourceTable {
  std::string name;
  std::vector<SourceColumn> columns;
};

// One decoded value. Integers carry yes/no (-1 true, 0 false, as Jet's SQL
// has them), byte, integer and long; Real carries single (its exact value)
// and double; Date the Jet date double; Decimal the exact text of currency
// and decimal; Text the UTF-8 of text, memo and GUID; Blob the bytes of
// binary and OLE objects. Only the members of its kind hold meaning (a
// source may fill its fields in place, row after row).
struct Field {
  enum class Kind { Null, Integer, Real, Date, Decimal, Text, Blob };
  Kind kind = Kind::Null;
  std::int64_t integer = 0;
  double real = 0;    // Real and Date
  std::string bytes;  // Decimal, Text and Blob

  static Field null() { return {}; }
  static Field ofInteger(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
  static Field ofReal(double v) { return {Kind::Real, 0, v, {}}; }
  static Field ofDate(double v) { return {Kind::Date, 0, v, {}}; }
  static Field ofDecimal(std::string v) { return {Kind::Decimal, 0, 0, std::move(v)}; }
  static Field ofText(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
  static Field ofBlob(std::string v) { return {Kind::Blob, 0, 0, std::move(v)}; }
};

// Why an Access file cannot be read.
class ReadError : public std::runtime_error {
 public:
  enum class Reason { Damaged, Protected, NotKrv, NotDatabase };
  ReadError(Reason reason, const std::string& text) : std::runtime_error(text), m_reason(reason) {}
  Reason reason() const { return m_reason; }

 private:
  Reason m_reason;
};

class TableSource {
 public:
  virtual ~TableSource() = default;
  // The user tables (never the system tables), columns in their order.
  virtual const std::vector<SourceTable>& tables() const = 0;
  // Calls `row` for every row of a table, one field per column of tables()
  // in that order. Throws ReadError when the table cannot be read.
  virtual void readRows(const SourceTable& table,
                        const std::function<void(const std::vector<Field>&)>& row) = 0;
};

}  // namespace kx::access
