#pragma once
// The table classes of the library as rows: default table, data source and
// user, order, label, key, update type, binding style and the columns with
// their field specifications and accessors. One generic constructor
// interprets a row; a restricted twin is its table class plus a condition
// supplied by the caller.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "schema/space_sql_table.h"

namespace kx::schema {

struct TableRow;

enum class Binding { BySymbol, ByPosition };
// When ScrollUpdateType 2 is set: with the key (DBMS 0), for every DBMS, or
// both with the key and again for every DBMS.
enum class UpdatePolicy { WithKey, Always, WithKeyAndAlways };
// A column no case names: a generic specification, or first an information
// box naming it.
enum class UnknownColumns { Generic, ReportThenGeneric };
enum class Accessor { ReadWrite, ReadOnly, None };
enum class SpecialRead { None, PuxPart, PlanId };

struct ColumnRow {
  const char* column;
  // The column class, "<table class>.<column>" for a specification built in
  // place, or nullptr for a column bound generically (or not at all).
  const char* spec;
  Accessor access;
  bool isCase;           // bound by the class (a case, or a fixed position)
  int bindPosition;      // the position of a by-position binding
  int accessPosition;    // the position the accessors address; 0: by symbol
  bool needsDbVersion3;  // bound only when the connection's DBVersion > 2
  SpecialRead special;
};

struct TableRow {
  const char* className;
  const char* table;
  const char* dataSource;
  const char* user;
  const char* order;  // nullptr: no order
  const char* labelName;
  const char* labelCaption;
  const char* labelDescription;  // nullptr: none
  const char* labelHelp;
  const char* key;  // positions "1,2" or column names "ntc_id,coord_prov"
  UpdatePolicy update;
  Binding binding;
  UnknownColumns unknown;
  const char* columnList;  // nullptr, or the column names handed to the open
  std::span<const ColumnRow> columns;
};

// A restricted twin and the class it restricts ("SpaceSQLTable" for the bare
// base).
struct TwinRow {
  const char* className;
  const char* restricts;
};

std::span<const TableRow> tableRows();
std::span<const TwinRow> twinRows();
const TableRow* findTableRow(std::string_view className);  // without regard to case

// The caption and text of the box RS49_PROVIDER shows for a column it does
// not know.
inline constexpr const char* kUnknownFieldCaption = "RES49 Provider Server error";

namespace detail {
// Holds the connection a table class opens for itself; a base of
// SchemaTable so that it exists before the table opens.
struct ConnectionHolder {
  ConnectionHolder(const TableRow* row, TableConnection* given);
  std::unique_ptr<sql::Connection> owned;
  std::unique_ptr<TableConnection> ownedFacts;
  TableConnection* effective = nullptr;
};
}  // namespace detail

// An object of a table class (or of a restricted twin, or of the bare base).
class SchemaTable final : private detail::ConnectionHolder, public SpaceSQLTable {
 public:
  // row == nullptr: the bare base (no defaults, order, label, key, bindings).
  // A null connection makes a table class open its default data source; the
  // table then owns that connection and closes it when it goes.
  SchemaTable(std::string className, const TableRow* row, std::optional<std::string> table,
              TableConnection* conn, std::optional<std::string> condition, InfoBox* box,
              std::optional<std::vector<std::string>> columnList = std::nullopt);
  ~SchemaTable() override;

  const TableRow* row() const { return m_row; }
  // True when this object opened its own connection.
  bool ownsConnection() const { return owned != nullptr; }

  // The read accessor of a column (through the trapped field read); throws
  // std::invalid_argument when the class has none for it.
  Value read(std::string_view column);
  // The write accessor; answers what FIELDPUT answers. Throws
  // std::invalid_argument when the class has none for the column.
  Value write(std::string_view column, Value value);
  bool hasReadAccessor(std::string_view column) const;
  bool hasWriteAccessor(std::string_view column) const;

 private:
  const ColumnRow* accessorRow(std::string_view column) const;
  FieldRef addressOf(const ColumnRow& column) const;
  void bindColumns(TableConnection& conn);
  Value readPuxPart(const ColumnRow& column);
  Value readPlanId(const ColumnRow& column);

  const TableRow* m_row;
};

// Creates an object of a table class, restricted twin, CAPS4_COM_EL or
// SAPS4_HOR_ELEV by name (without regard to case). table and conn as the
// class's constructor takes them (nullopt/null: defaults); condition only for
// the twins and SAPS4_E_SRVCLS_V2. Throws std::invalid_argument for an
// unknown class.
std::unique_ptr<SchemaTable> createTable(std::string_view className, std::optional<std::string> table = {},
                                         TableConnection* conn = nullptr,
                                         std::optional<std::string> condition = {}, InfoBox* box = nullptr);

// The plan name of a stored plan code (the common-elements table's plan_id
// read); ntfRsn is read only when the code is absent.
std::string planName(const Value& code, const std::function<Value()>& ntfRsn);

// A registered class: its name and superclass.
struct ClassEntry {
  std::string name;
  std::string superclass;
};
// Every class of the library: table base, table classes, twins, own column
// bases and column classes.
std::vector<ClassEntry> registeredClasses();
// The exported names: classes, constructors and accessors
// ("ZOR4_COM_EL:ntc_id:Access", "ADMINISTRATION_NAME:Init", "SAPS4_NOTICE:INIT").
std::vector<std::string> exportNames();

}  // namespace kx::schema
