/*
 * Adds a class name, an optional filter and an info box to the SQL table, plus generic field specs
 * for columns a class row does not describe. The constructor installs a non-blank condition as the
 * filter once the base is built. The box defaults to one shared static box that prompts. FIELDGET
 * reports every exception from rawGet through the box and answers a null value instead of
 * throwing.
 */
#include "schema/space_sql_table.h"

#include "common/prompt.h"
#include "kx/text.h"

namespace kx::schema {

namespace {

bool isBlank(std::string_view s) { return kx::text::trim(s).empty(); }

}  // namespace

SpaceSQLTable::SpaceSQLTable(std::string className, std::string table,
                             std::optional<std::vector<std::string>> columns, sql::Connection* conn,
                             std::string condition, InfoBox* box)
    : SqlTable(std::move(table), std::move(columns), conn),
      m_className(std::move(className)),
      m_cWhere(isBlank(condition) ? std::string() : std::move(condition)),
      m_box(box ? box : &promptInfoBox()) {
  if (!m_cWhere.empty()) Where(m_cWhere);
}

InfoBox& promptInfoBox() {
  struct PromptBox final : InfoBox {
    void show(const std::string& caption, const std::string& text) override { kx::infoBox(caption, text); }
  };
  static PromptBox box;
  return box;
}

Value SpaceSQLTable::FIELDGET(const FieldRef& field) {
  try {
    return rawGet(field);
  } catch (const std::exception& error) {
    std::string fieldText;
    // The field appears as "#" with its position, as an uppercased symbol, or as the string as
    // given.
    if (const int* n = std::get_if<int>(&field)) {
      fieldText = "#" + std::to_string(*n);
    } else if (const Symbol* s = std::get_if<Symbol>(&field)) {
      fieldText = kx::text::upper(s->name);
    } else {
      fieldText = std::get<std::string>(field);
    }
    const auto* fieldError = dynamic_cast<const FieldError*>(&error);
    // The error kind comes from a FieldError; any other exception shows as "Error".
    const std::string kind = fieldError ? fieldError->kind() : std::string("Error");
    m_box->show("Database Field Access Error",
                "Table: " + m_className + "\nField: " + fieldText + "\nError Object is: " + kind);
    return Value();
  }
}

std::unique_ptr<FieldSpec> unknownFieldSpec(std::string_view symbol, int odbcType) {
  const std::string name = kx::text::upper(symbol);
  const std::string prefix = kx::text::lower(name.substr(0, 2));
  HyperLabel label = HyperLabel::symbol(name, "???", "Unexpected field: " + name, "");
  // The rules apply in order: a d_ prefix, numeric types, integer types 4 and 5, an f_ prefix,
  // then a 20-character string. For example, "F_FLAG" with type 8 becomes a number of 8 and 2,
  // while with type 1 it becomes a 1-character string.
  if (prefix == "d_") return FieldSpec::DateFS(std::move(label));
  // A substring test on the type's decimal text: 2, 3, 6, 7 and 8 are the
  // numeric, decimal, float, real and double types.
  if (std::string_view("23678").find(std::to_string(odbcType)) != std::string_view::npos)
    return FieldSpec::NumberFS(std::move(label), 8, 2);
  if (odbcType == 4 || odbcType == 5) return FieldSpec::IntegerFS(std::move(label), 12);
  if (prefix == "f_") return FieldSpec::StringFS(std::move(label), 1);
  return FieldSpec::StringFS(std::move(label), 20);
}

std::unique_ptr<FieldSpec> SpaceSQLTable::SetupUnknownField(std::string_view symbol, int position) const {
  // The prefix decides before the type: only a non-date name needs the type.
  int type = 0;
  // A d_ name keeps type 0 and never asks the table for its column type.
  if (!kx::text::equalsNoCase(symbol.substr(0, 2), "d_")) type = ODBCType(position);
  return unknownFieldSpec(symbol, type);
}

}  // namespace kx::schema
