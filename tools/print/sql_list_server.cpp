#include "tools/sql_list_server.h"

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
      return {'N', column.decimals > 0 ? column.decimals : -1};
    default:
      return {'C', 0};
  }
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
  m_ok = select.execute();
  if (m_ok) {
    for (const sql::ColumnInfo& column : select.columns()) {
      const auto [type, decimals] = fieldType(column);
      structure->push_back({column.name, type, 0, decimals});
      m_attributes.push_back({symbolOf(column.name), {column.sqlType, static_cast<int>(column.size)}});
    }
    while (select.fetch()) {
      Row row;
      for (std::size_t i = 1; i <= select.fieldCount(); ++i) row.push_back(fromSql(select.field(i)));
      data->push_back(std::move(row));
    }
  } else {
    m_error = select.status().describe();
  }
  select.close();
  m_rows = std::make_unique<ArrayServer>(HyperLabel{name, "", ""}, data, structure);
}

SqlListServer::~SqlListServer() = default;

std::optional<ColumnAttributes> SqlListServer::columnAttributes(std::string_view name) {
  const std::string symbol = symbolOf(name);
  for (const auto& [column, attributes] : m_attributes)
    if (column == symbol) return attributes;
  return std::nullopt;
}

}  // namespace kx
