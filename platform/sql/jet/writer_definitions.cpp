// The statements that define tables, views and columns: CREATE TABLE,
// CREATE VIEW, DROP and the column types.
#include "jet/lexer.h"
#include "jet/writer.h"
#include "jet/writer_rules.h"

namespace kx::jet {

using namespace detail;

void SqliteWriter::writeCreateTable(const Statement& st) {
  const std::string schema = st.schema == "session" ? "temp" : "main";
  std::string sql = "CREATE TABLE " + tableName(schema, st.table) + " (";
  for (size_t i = 0; i < st.columnDefs.size(); ++i) sql += (i ? ", " : "") + columnDef(st.columnDefs[i]);
  m_out.statements.push_back(sql + ")");
}

// A view reading another file must be temporary: a view of the main database
// may not refer to an attached one. It lasts as long as the connection.
void SqliteWriter::writeCreateView(const Statement& st) {
  m_usedAttachment = false;
  const std::string body = select(*st.query, true);
  if (!st.query->intoTable.empty()) unsupported("create view ... select ... into");
  if (m_usedAttachment) {
    m_out.statements.push_back("CREATE TEMP VIEW " + quoteName(st.table) + " AS " + body);
    m_ctx.views[st.table] = true;
  } else {
    m_out.statements.push_back("CREATE VIEW main." + quoteName(st.table) + " AS " + body);
    m_ctx.views[st.table] = false;
  }
}

// Jet drops a view with DROP TABLE; SQLite wants DROP VIEW.
void SqliteWriter::writeDrop(const Statement& st) {
  if (st.schema == "session") {
    m_out.statements.push_back("DROP TABLE temp." + quoteName(st.table));
    return;
  }
  auto known = m_ctx.views.find(st.table);
  if (known != m_ctx.views.end()) {
    m_out.statements.push_back(std::string("DROP VIEW ") + (known->second ? "temp." : "main.") +
                               quoteName(st.table));
    m_ctx.views.erase(known);
    return;
  }
  if (st.kind == StatementKind::DropView || (m_ctx.isView && m_ctx.isView(st.table))) {
    m_out.statements.push_back("DROP VIEW " + quoteName(st.table));
    return;
  }
  m_out.statements.push_back("DROP TABLE " + tableName("main", st.table));
}

// Column types as Jet declares them. Dates are stored as ISO text in TIMESTAMP
// columns (the driver reads a DATE column without its time); text compares
// without regard to case and keeps its width.
std::string SqliteWriter::columnDef(const ColumnDef& c) {
  static constexpr const char* kText[] = {"char",     "varchar", "text",     "memo",
                                          "longtext", "string",  "character"};
  static constexpr const char* kDate[] = {"date", "datetime", "timestamp"};
  static constexpr const char* kOther[] = {"integer", "int",    "long",    "smallint", "short",
                                           "byte",    "float",  "float4",  "float8",   "double",
                                           "real",    "single", "numeric", "decimal",  "currency",
                                           "money",   "bit",    "yesno",   "logical",  "tinyint"};
  auto in = [&](const auto& list) {
    for (const char* w : list)
      if (c.type == w) return true;
    return false;
  };
  std::string args;
  for (size_t i = 0; i < c.typeArgs.size(); ++i) args += (i ? "," : "") + c.typeArgs[i];
  // SQLite reads a declared type naming none of CHAR, CLOB and TEXT as
  // numeric and would store the text '007' as 7: MEMO and STRING hold text
  // under the names the layouts give text columns.
  const std::string type = c.type == "memo"     ? std::string("LONGVARCHAR")
                           : c.type == "string" ? std::string("VARCHAR")
                                                : text::upper(c.type);
  std::string out = quoteName(c.name) + " ";
  if (in(kDate)) {
    if (!args.empty()) unsupported(c.type + "(" + args + ")");
    out += "TIMESTAMP";
  } else if (in(kText) || in(kOther)) {
    out += type + (args.empty() ? "" : "(" + args + ")");
  } else {
    unsupported(c.name + " " + c.type);
  }
  if (c.notNull) out += " NOT NULL";
  if (in(kText)) {
    out += " COLLATE NOCASE";
    if (c.typeArgs.size() == 1) out += " CHECK (length(" + quoteName(c.name) + ") <= " + c.typeArgs[0] + ")";
  }
  return out;
}

}  // namespace kx::jet
