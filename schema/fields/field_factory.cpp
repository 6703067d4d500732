// The one constructor of every column class: it interprets the class's row.
#include <strings.h>

#include <stdexcept>

#include "schema/field_catalogue.h"

namespace kx::schema {

namespace {

std::optional<std::string> opt(const char* s) {
  if (!s) return std::nullopt;
  return std::string(s);
}

HyperLabel labelOf(const FieldRow& row) {
  if (row.symbolName)
    return HyperLabel::symbol(row.column, opt(row.caption), opt(row.description), opt(row.help));
  return HyperLabel::text(row.column, opt(row.caption), opt(row.description), opt(row.help));
}

}  // namespace

std::vector<const FieldRow*> fieldRows() {
  std::vector<const FieldRow*> rows;
  for (auto module :
       {catalogue::alphaNumeric, catalogue::compares, catalogue::numeric, catalogue::satelliteBeam,
        catalogue::groups, catalogue::stations, catalogue::orbitEmission, catalogue::historyRs49})
    for (const FieldRow& row : module()) rows.push_back(&row);
  return rows;
}

// Matching ignores case but needs equal length, so "grp_attch_reg" finds "GRP_ATTCH_REG" while a
// prefix such as "COMPARE_BEA" finds nothing. The module rows are searched before inPlaceFieldRows
// and the first match wins, so a later duplicate of a class name is never returned. If nothing
// matches, the result is nullptr.
const FieldRow* findFieldRow(std::string_view className) {
  auto same = [&](const char* name) {
    return std::string_view(name).size() == className.size() &&
           strncasecmp(name, className.data(), className.size()) == 0;
  };
  for (const FieldRow* row : fieldRows())
    if (same(row->className)) return row;
  for (const FieldRow& row : inPlaceFieldRows())
    if (same(row.className)) return &row;
  return nullptr;
}

// The row's base kind picks the object. The row's picture, min length, required flag, rule and
// range are then laid on top, each only when set: a non-null pointer, a min length of 0 or more,
// anything but Tri::NotSet, or either bound set.
std::unique_ptr<FieldSpec> makeFieldSpec(const FieldRow& row) {
  HyperLabel label = labelOf(row);
  std::unique_ptr<FieldSpec> spec;
  switch (row.base) {
    case FieldBase::FieldSpec:
      spec = std::make_unique<FieldSpec>(label, row.type, row.width, row.decimals);
      break;
    case FieldBase::MyDate:
      spec = std::make_unique<MyDateFieldSpec>(label, row.type, row.width, row.decimals);
      break;
    case FieldBase::MyNum:
      spec = std::make_unique<MyNumFieldSpec>(label, row.type, row.width, row.decimals);
      break;
    case FieldBase::Integer:
      // The shorthand bases ignore row.type, and Integer and String also ignore row.decimals:
      // Integer gives 'N' with 0 decimals, String gives 'C', and Date always gives 'D' with width
      // 8.
      spec = FieldSpec::IntegerFS(label, row.width);
      break;
    case FieldBase::Number:
      spec = FieldSpec::NumberFS(label, row.width, row.decimals);
      break;
    case FieldBase::String:
      spec = FieldSpec::StringFS(label, row.width);
      break;
    case FieldBase::Date:
      spec = FieldSpec::DateFS(label);
      break;
    case FieldBase::ColumnClass:
      // The base class's Init runs first; this class's label and shape then
      // take the place of the base's, its rules stay.
      spec = createFieldSpec(row.baseClass);
      spec->setLabel(label);
      spec->setShape(row.type, row.width, row.decimals);
      break;
  }
  if (row.picture) spec->setPicture(row.picture);
  if (row.minLength >= 0) spec->setMinLength(row.minLength);
  if (row.required != Tri::NotSet) {
    std::optional<HyperLabel> message;
    if (row.requiredMessage) message = HyperLabel::message(label, row.requiredMessage);
    // setRequired always stores the message it is given, so without requiredMessage a base class's
    // required message is dropped.
    spec->setRequired(row.required == Tri::True, std::move(message));
  }
  if (row.rule) {
    const Rule rule = findRule(row.rule);
    if (!rule)
      throw std::logic_error(std::string("unknown validation rule ") + row.rule + " of " + row.className);
    std::optional<HyperLabel> message;
    // A message is kept as stored; "&R" in one of them is not expanded.
    if (row.ruleMessage) message = HyperLabel::message(label, row.ruleMessage);
    // A null list or equal string is passed to the rule as an empty string.
    spec->setValidation(
        Validation{rule, row.rule, row.ruleList ? row.ruleList : "", row.ruleEqual ? row.ruleEqual : ""},
        std::move(message));
  }
  if (row.lowest.isSet() || row.highest.isSet()) {
    std::optional<HyperLabel> message;
    if (row.rangeMessage) message = HyperLabel::message(label, row.rangeMessage);
    spec->setRange(row.lowest, row.highest, std::move(message));
  }
  return spec;
}

std::unique_ptr<FieldSpec> createFieldSpec(std::string_view className) {
  const FieldRow* row = findFieldRow(className);
  if (!row) throw std::invalid_argument("unknown field specification class " + std::string(className));
  return makeFieldSpec(*row);
}

// Rows with an Integer, Number or String base get ":INIT"; every other base gets ":Init". For
// example, COMPARE_BEAM, with a FieldSpec base, gives "COMPARE_BEAM:Init".
std::string initExportName(const FieldRow& row) {
  const bool upper =
      row.base == FieldBase::Integer || row.base == FieldBase::Number || row.base == FieldBase::String;
  return std::string(row.className) + (upper ? ":INIT" : ":Init");
}

}  // namespace kx::schema
