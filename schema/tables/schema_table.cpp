// The one constructor of every table class: it interprets the class's row.
#include <strings.h>

#include <array>
#include <stdexcept>

#include "schema/field_catalogue.h"
#include "schema/table_catalogue.h"

namespace kx::schema {

namespace {

// The lengths must match first, so strncasecmp compares exactly that many bytes and a prefix never
// counts as equal.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits on commas, trims each item and drops the empty ones. For example, " a, ,b," gives
// {"a","b"} and an empty text gives nothing; a trailing comma makes one more pass, over an empty
// item.
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    const auto end = comma == std::string_view::npos ? text.size() : comma;
    std::string item(text.substr(start, end - start));
    const auto b = item.find_first_not_of(' ');
    // Only spaces are trimmed here, not tabs.
    item = b == std::string::npos ? std::string() : item.substr(b, item.find_last_not_of(' ') - b + 1);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Nothing, or a text of blanks, tabs and line ends only.
bool isEmptyValue(const Value& v) {
  return v.isNull() || (v.isText() && v.asText().find_first_not_of(" \t\r\n") == std::string::npos);
}

// Keeps a null C string absent rather than turning it into an empty text, so a missing label part
// stays missing.
std::optional<std::string> opt(const char* s) {
  if (!s) return std::nullopt;
  return std::string(s);
}

// An explicit table name wins over the row's. With neither, the name is empty, which the SQL table
// records as an invalid table name.
std::string tableNameOf(const TableRow* row, const std::optional<std::string>& given) {
  if (given) return *given;
  return row ? row->table : std::string();
}

// The same precedence as the table name; nullopt means every column of the table.
std::optional<std::vector<std::string>> columnListOf(const TableRow* row,
                                                     std::optional<std::vector<std::string>> given) {
  if (given) return given;
  if (row && row->columnList) return splitList(row->columnList);
  return std::nullopt;
}

}  // namespace

// A given connection is used as it is. With neither a connection nor a row, effective stays null
// and the table cannot open; only a row without a connection opens a connection of its own.
detail::ConnectionHolder::ConnectionHolder(const TableRow* row, TableConnection* given) : effective(given) {
  if (given || !row) return;
  // The class's default data source, with an empty password. A plain
  // connection answers DBMS 0 and DBVersion 0, as a new connection of the
  // common foundation does.
  // The driver steps through every result of this connection as its rows
  // are fetched (StepAPI), whatever the data source says.
  owned = std::make_unique<sql::Connection>();
  owned->driverConnect(std::string("DSN=") + row->dataSource + ";UID=" + row->user + ";PWD=;StepAPI=1");
  // Wraps the connection owned just above, so that connection must exist before this line and live
  // as long as the wrapper.
  ownedFacts = std::make_unique<PlainConnection>(*owned);
  effective = ownedFacts.get();
}

// The holder base is built first, so effective is already set when the SpaceSQLTable base takes
// its connection; a null effective passes a null connection.
SchemaTable::SchemaTable(std::string className, const TableRow* row, std::optional<std::string> table,
                         TableConnection* conn, std::optional<std::string> condition, InfoBox* box,
                         std::optional<std::vector<std::string>> columnList)
    : detail::ConnectionHolder(row, conn),
      SpaceSQLTable(std::move(className), tableNameOf(row, table), columnListOf(row, std::move(columnList)),
                    effective ? &effective->connection() : nullptr, condition.value_or(std::string()), box),
      m_row(row) {
  if (m_row) {
    // The order and the label need only the row, so they are applied even when the open failed.
    if (m_row->order) OrderBy(m_row->order);
    hyperLabel() = HyperLabel::text(m_row->labelName, opt(m_row->labelCaption), opt(m_row->labelDescription),
                                    opt(m_row->labelHelp));
  }
  if (!isOpen()) return;
  // Every object stands on its first row when it is made, the bare base too.
  // A condition the database rejects leaves the object as a failed open
  // does: its status says why, and no key or binding is installed on a
  // table that can deliver no row.
  if (!Seek() || !m_row) return;
  // Only a connection that answers DBMS 0 gets the declared keys. Each key text starting with a
  // digit is a position and any other is a column name, so "1,ntc_id" gives position 1 and then
  // column ntc_id. splitList drops empty items, so front() always has a character.
  if (effective->DBMS() == 0) {
    for (const std::string& key : splitList(m_row->key)) {
      if (std::isdigit(static_cast<unsigned char>(key.front())))
        SetPrimaryKey(std::stoi(key));
      else
        SetPrimaryKey(Symbol{key});
    }
    // On a DBMS 0 connection this line and the next together set type 2 for every policy.
    // Elsewhere only WithKey leaves the type unchanged.
    if (m_row->update != UpdatePolicy::Always) ScrollUpdateType(2);
  }
  if (m_row->update != UpdatePolicy::WithKey) ScrollUpdateType(2);
  bindColumns(*effective);
}

SchemaTable::~SchemaTable() = default;

// DBVersion 2 or lower skips every column marked as needing version 3. By position, each case
// column of the row is bound at its declared position. By name, the binding follows the result's
// own columns.
void SchemaTable::bindColumns(TableConnection& conn) {
  const bool laterLayout = conn.DBVersion() > 2;
  if (m_row->binding == Binding::ByPosition) {
    for (const ColumnRow& column : m_row->columns) {
      if (!column.isCase || (column.needsDbVersion3 && !laterLayout)) continue;
      SetDataField(column.bindPosition, DataField{column.column, false, createFieldSpec(column.spec)});
    }
    return;
  }
  // Each result column, in order, is matched without regard to case against the row's case columns
  // that have a spec. A column with no match gets a generic spec, announced first only under
  // ReportThenGeneric.
  for (int n = 1; n <= FCount(); ++n) {
    const std::string symbol = FieldSym(n);
    const ColumnRow* match = nullptr;
    for (const ColumnRow& column : m_row->columns) {
      if (!column.isCase || !column.spec || (column.needsDbVersion3 && !laterLayout)) continue;
      if (sameName(column.column, symbol)) {
        match = &column;
        break;
      }
    }
    std::unique_ptr<FieldSpec> spec;
    if (match) {
      spec = createFieldSpec(match->spec);
    } else {
      if (m_row->unknown == UnknownColumns::ReportThenGeneric)
        infoBox().show(kUnknownFieldCaption, "Unknown field:" + symbol);
      spec = SetupUnknownField(symbol, n);
    }
    SetDataField(n, DataField{symbol, true, std::move(spec)});
  }
}

// Returns the first column with an accessor whose name matches without regard to case. A table
// with no row, such as CAPS4_COM_EL, has none.
const ColumnRow* SchemaTable::accessorRow(std::string_view column) const {
  if (!m_row) return nullptr;
  for (const ColumnRow& row : m_row->columns)
    if (row.access != Accessor::None && sameName(row.column, column)) return &row;
  return nullptr;
}

bool SchemaTable::hasReadAccessor(std::string_view column) const { return accessorRow(column) != nullptr; }

bool SchemaTable::hasWriteAccessor(std::string_view column) const {
  const ColumnRow* row = accessorRow(column);
  return row && row->access == Accessor::ReadWrite;
}

// A positive accessPosition addresses the column by position; otherwise it is addressed by its
// name as a symbol.
FieldRef SchemaTable::addressOf(const ColumnRow& column) const {
  if (column.accessPosition > 0) return column.accessPosition;
  return Symbol{column.column};
}

// Two special columns derive their value from other fields; every other accessor column is read
// straight from its field.
Value SchemaTable::read(std::string_view column) {
  const ColumnRow* row = accessorRow(column);
  if (!row) throw std::invalid_argument(className() + " has no read accessor " + std::string(column));
  switch (row->special) {
    case SpecialRead::PuxPart:
      return readPuxPart(*row);
    case SpecialRead::PlanId:
      return readPlanId(*row);
    case SpecialRead::None:
      break;
  }
  return FIELDGET(addressOf(*row));
}

// The value is whatever FIELDPUT answers, so a refused write comes back as an empty Value rather
// than an exception.
Value SchemaTable::write(std::string_view column, Value value) {
  if (!hasWriteAccessor(column))
    throw std::invalid_argument(className() + " has no write accessor " + std::string(column));
  return FIELDPUT(addressOf(*accessorRow(column)), std::move(value));
}

Value SchemaTable::readPuxPart(const ColumnRow& column) {
  // The part of the weekly publication: "ss" when none is stored but the
  // notice has a publication number.
  Value part = FIELDGET(addressOf(column));
  // For example, a blank part with pux_no 5 gives "ss". With pux_no 0 or null, the blank part is
  // returned unchanged.
  if (isEmptyValue(part)) {
    const Value number = FIELDGET(Symbol{"pux_no"});
    if (!number.isNull() && number.asReal() != 0) return Value::text("ss");
  }
  return part;
}

Value SchemaTable::readPlanId(const ColumnRow& column) {
  // The ntf_rsn field is read only when planName reaches the NIL case.
  return Value::text(planName(FIELDGET(addressOf(column)), [this] { return FIELDGET(Symbol{"ntf_rsn"}); }));
}

// A null code counts as the text "NIL", and surrounding spaces are trimmed before the lookup.
// Other codes must match a table entry exactly, case included, so " 30B1 " gives "ALOT64AE" while
// "30b1" or an unknown code gives an empty text.
std::string planName(const Value& code, const std::function<Value()>& ntfRsn) {
  struct Plan {
    std::string_view code, name;
  };
  static constexpr std::array<Plan, 11> kPlans{{
      {"00DN", "WRC-00 DL"},
      {"00U1", "WRC-00 FL14"},
      {"00U2", "WRC-00 FL17"},
      {"30_2", "SAT83"},
      {"00UP", "WRC-00 FL"},
      {"A30B", "A30B"},
      {"30B1", "ALOT64AE"},
      {"30B2", "ALOT14AE"},
      {"3013", "WRC-97 DL"},
      {"30AA", "WRC-97 FL14"},
      {"30AB", "WRC-97 FL17"},
  }};
  std::string text = code.isNull() ? std::string("NIL") : code.asText();
  const auto b = text.find_first_not_of(' ');
  text = b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(' ') - b + 1);
  if (text == "NIL") {
    // The runtime's comparison of a value with a text: it begins with it.
    const Value reason = ntfRsn();
    return reason.isText() && reason.asText().rfind("B", 0) == 0 ? "ARTICLE 2A" : "";
  }
  for (const Plan& plan : kPlans)
    if (plan.code == text) return std::string(plan.name);
  return {};
}

// The first table row whose class name matches without regard to case, or null.
const TableRow* findTableRow(std::string_view className) {
  for (const TableRow& row : tableRows())
    if (sameName(row.className, className)) return &row;
  return nullptr;
}

// A class name resolves in this order: table row, twin, CAPS4_COM_EL, and otherwise an exception.
// The row's or twin's own spelling becomes the class name, whatever case the caller used.
std::unique_ptr<SchemaTable> createTable(std::string_view className, std::optional<std::string> table,
                                         TableConnection* conn, std::optional<std::string> condition,
                                         InfoBox* box) {
  if (const TableRow* row = findTableRow(className)) {
    // Among table rows, only SAPS4_E_SRVCLS_V2 accepts a condition; the others throw as soon as
    // one is given.
    if (condition && !sameName(row->className, "SAPS4_E_SRVCLS_V2"))
      throw std::invalid_argument(std::string(row->className) + " takes no condition");
    return std::make_unique<SchemaTable>(row->className, row, std::move(table), conn, std::move(condition),
                                         box);
  }
  for (const TwinRow& twin : twinRows()) {
    if (!sameName(twin.className, className)) continue;
    // A twin takes the row of the class it restricts under its own name, and it always accepts a
    // condition, with an empty one when none is given.
    return std::make_unique<SchemaTable>(twin.className, findTableRow(twin.restricts), std::move(table), conn,
                                         condition.value_or(std::string()), box);
  }
  if (sameName(className, "CAPS4_COM_EL")) {
    if (condition) throw std::invalid_argument("CAPS4_COM_EL takes no condition");
    // No row means no default connection, keys, order or column bindings; only a given connection
    // can open it.
    return std::make_unique<SchemaTable>("CAPS4_COM_EL", nullptr, std::move(table), conn, std::nullopt, box);
  }
  throw std::invalid_argument("unknown table class " + std::string(className));
}

}  // namespace kx::schema
