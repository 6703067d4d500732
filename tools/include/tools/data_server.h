#pragma once
// What the browsing, printing and export functions read from a list: a data
// server (rows with a record pointer) or a data browser (columns shown to the
// user, read at the browser's current row).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/field_value.h"

namespace kx::sql {
class Connection;
}

namespace kx {

// A client of a data server, told of every move and change.
class DataServerClient {
 public:
  virtual ~DataServerClient() = default;
  virtual void Notify(int code, const FieldValue& description) = 0;
};

// Type and length of a result column as the ODBC driver describes it.
struct ColumnAttributes {
  int odbcType = 0;
  int length = 0;
};

// The data-server protocol the list functions use.
class DataServer {
 public:
  virtual ~DataServer() = default;
  virtual bool GoTop() = 0;
  virtual bool Skip(int records = 1) = 0;
  virtual bool Fetch(int records = 1) { return Skip(records); }
  virtual bool Eof() const = 0;
  virtual FieldValue FieldGet(std::string_view name) = 0;
  virtual std::string FieldGetFormatted(std::string_view name) = 0;
  virtual void SuspendNotification() = 0;
  virtual void ResetNotification() = 0;
  // Type and length of a column for exports; nothing when the column is unknown.
  virtual std::optional<ColumnAttributes> columnAttributes(std::string_view name) = 0;
  // The query of a result set and its connection; a server that holds no
  // query answers an empty text and no connection.
  virtual std::string SQLString() const { return {}; }
  virtual sql::Connection* Connection() const { return nullptr; }
  // The names of the columns the query gives, in its order, as the database
  // names them; empty for a server that holds no query.
  virtual std::vector<std::string> ResultColumns() const { return {}; }
};

// A column of a data browser, read at the browser's current row.
class BrowserColumn {
 public:
  virtual ~BrowserColumn() = default;
  virtual std::string NameSym() const = 0;    // upper case
  virtual int VisualPos() const = 0;          // 1-based, left to right as shown
  virtual std::string TextValue() const = 0;  // the cell's text
  virtual FieldValue Value() const = 0;       // the cell's value
  virtual std::string Description() const { return {}; }
};

// The data-browser members the list functions use.
class DataBrowser {
 public:
  virtual ~DataBrowser() = default;
  virtual int ColumnCount() const = 0;
  // By position in the browser's own column order, 1-based; null outside.
  virtual BrowserColumn* GetColumn(int position) const = 0;
  // By name, without regard to case; null when no column bears it.
  virtual BrowserColumn* GetColumn(std::string_view name) const = 0;
};

// The row source of a record or line function: a data server, a data
// browser, or nothing (a caller's mistake).
using RowSource = std::variant<std::monostate, DataServer*, DataBrowser*>;

}  // namespace kx
