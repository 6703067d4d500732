/*
 * Runs one SQL query when the object is built and holds the whole result in memory as an
 * ArrayServer. Each column's field structure comes from its ODBC type. Date and timestamp columns
 * become date values, and the other columns keep their integer, real or text values. Each column's
 * SQL type and size are kept under the column's symbol for columnAttributes. ResultColumns reads
 * the field names back from the in-memory rows.
 */
#include "tools/sql_list_server.h"

#include <cstdio>

#include "platform/sql/odbc.h"

namespace kx {

namespace {

// Field type and decimals of an ODBC SQL type.
std::pair<char, int> fieldType(const sql::ColumnInfo& column) {
  switch (column.sqlType) {
    case 4:   // integer
    case 5:   // smallint
    case -5:  // bigint
    case -6:  // tinyint
      return {'N', 0};
    case 2:  // numeric
    case 3:  // decimal
    case 6:  // float
    case 7:  // real
    case 8:  // double
      // When the driver reports no positive decimal count, these numeric types get -1 as their
      // decimals rather than 0.
      return {'N', column.decimals > 0 ? column.decimals : -1};
    case 9:   // date
    case 11:  // timestamp
    case 91:  // type date
    case 93:  // type timestamp
      return {'D', 0};
    default:
      return {'C', 0};
  }
}

bool isDateType(char type) { return type == 'D'; }

// A date or date-time the driver hands over as text ("2002-09-27" or
// "2002-09-27 00:00:00"): served as a date, so that it shows and exports in
// the process's date format.
FieldValue dateFromSql(const sql::Value& v) {
  if (v.isNull()) return {};
  const std::string text = v.asText();
  int year = 0, month = 0, day = 0;
  // Only the leading date part is read, so "2002-09-27 00:00:00" gives 2002, 9, 27. The three
  // numbers are not range-checked here, and text that does not match the pattern is kept as text.
  if (text.size() >= 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d", &year, &month, &day) == 3)
    return FieldValue::date({year, month, day});
  return FieldValue::text(text);
}

FieldValue fromSql(const sql::Value& v) {
  if (v.isNull()) return {};
  if (v.isInteger()) return FieldValue::integer(v.asInteger());
  if (v.isReal()) return FieldValue::real(v.asReal());
  return FieldValue::text(v.asText());
}

}  // namespace

SqlListServer::SqlListServer(sql::Connection& connection, std::string query, std::string name)
    : m_connection(connection), m_query(std::move(query)) {
  auto structure = std::make_shared<StructArray>();
  auto data = std::make_shared<RowArray>();
  sql::Select select(connection, m_query);
  // If execute fails, no columns or rows are read and m_error holds the driver's description. The
  // ArrayServer below is still built, with an empty structure and no rows.
  m_ok = select.execute();
  if (m_ok) {
    std::vector<char> types;
    for (const sql::ColumnInfo& column : select.columns()) {
      const auto [type, decimals] = fieldType(column);
      types.push_back(type);
      // Only date fields get a width, 8; every other field's width stays 0.
      structure->push_back({column.name, type, isDateType(type) ? 8 : 0, decimals});
      m_attributes.push_back({symbolOf(column.name), {column.sqlType, static_cast<int>(column.size)}});
    }
    while (select.fetch()) {
      Row row;
      // Driver field indexes start at 1, while the types vector starts at 0, hence i - 1.
      for (std::size_t i = 1; i <= select.fieldCount(); ++i)
        row.push_back(isDateType(types[i - 1]) ? dateFromSql(select.field(i)) : fromSql(select.field(i)));
      data->push_back(std::move(row));
    }
  } else {
    m_error = select.status().describe();
  }
  select.close();
  m_rows = std::make_unique<ArrayServer>(HyperLabel{name, "", ""}, data, structure);
}

SqlListServer::~SqlListServer() = default;

std::vector<std::string> SqlListServer::ResultColumns() const {
  std::vector<std::string> names;
  for (int i = 1; i <= m_rows->FCount(); ++i) names.push_back(m_rows->FieldName(i));
  return names;
}

std::optional<ColumnAttributes> SqlListServer::columnAttributes(std::string_view name) {
  const std::string symbol = symbolOf(name);
  for (const auto& [column, attributes] : m_attributes)
    if (column == symbol) return attributes;
  return std::nullopt;
}

}  // namespace kx
