// The classes of the library and the names it exports, derived from the rows.
#include "schema/field_catalogue.h"
#include "schema/table_catalogue.h"

namespace kx::schema {

namespace {

// Maps a field row's base kind to the name of the class it derives from. A ColumnClass row names
// its own base in baseClass, and a value the switch does not cover falls back to "FieldSpec".
const char* baseName(const FieldRow& row) {
  switch (row.base) {
    case FieldBase::FieldSpec:
      return "FieldSpec";
    case FieldBase::MyDate:
      return "MyDateFieldSpec";
    case FieldBase::MyNum:
      return "MyNumFieldSpec";
    case FieldBase::Integer:
      return "IntegerFS";
    case FieldBase::Number:
      return "NumberFS";
    case FieldBase::String:
      return "StringFS";
    case FieldBase::Date:
      return "DateFS";
    case FieldBase::ColumnClass:
      return row.baseClass;
  }
  return "FieldSpec";
}

}  // namespace

// Lists (class, base) pairs in a fixed order: the shared base, one class per table row under
// SpaceSQLTable, CAPS4_COM_EL, each twin under the class it restricts, four fixed field classes,
// then one class per field row.
std::vector<ClassEntry> registeredClasses() {
  std::vector<ClassEntry> classes{{"SpaceSQLTable", "SQLTable"}};
  for (const TableRow& row : tableRows()) classes.push_back({row.className, "SpaceSQLTable"});
  classes.push_back({"CAPS4_COM_EL", "SpaceSQLTable"});
  for (const TwinRow& twin : twinRows()) classes.push_back({twin.className, twin.restricts});
  classes.push_back({"NumericFieldSpec", "FieldSpec"});
  classes.push_back({"MyDateFieldSpec", "FieldSpec"});
  classes.push_back({"MyNumFieldSpec", "FieldSpec"});
  classes.push_back({"LongDateFS", "StringFS"});
  for (const FieldRow* row : fieldRows()) classes.push_back({row->className, baseName(*row)});
  return classes;
}

// Every class name comes first, in registration order, followed by the method names.
std::vector<std::string> exportNames() {
  std::vector<std::string> names;
  for (const ClassEntry& entry : registeredClasses()) names.push_back(entry.name);
  names.push_back("SpaceSQLTable:INIT");
  names.push_back("SpaceSQLTable:FIELDGET");
  names.push_back("SpaceSQLTable:SetupUnknownField");
  for (const TableRow& row : tableRows()) {
    const std::string cls = row.className;
    names.push_back(cls + ":Init");
    for (const ColumnRow& column : row.columns) {
      // A column without an accessor exports nothing, and only a read-write one adds Assign. For
      // example, class T with read-write column c gives "T:c:Access" and "T:c:Assign" after
      // "T:Init".
      if (column.access == Accessor::None) continue;
      names.push_back(cls + ":" + column.column + ":Access");
      if (column.access == Accessor::ReadWrite) names.push_back(cls + ":" + column.column + ":Assign");
    }
  }
  for (const TwinRow& twin : twinRows()) names.push_back(std::string(twin.className) + ":INIT");
  names.push_back("NumericFieldSpec:Picture:Access");
  names.push_back("MyDateFieldSpec:Transform");
  names.push_back("MyNumFieldSpec:DummyTransform");
  names.push_back("LongDateFS:INIT");
  names.push_back("LongDateFS:Transform");
  names.push_back("FormatDate");
  // Each field class exports the name that initExportName derives from its row.
  for (const FieldRow* row : fieldRows()) names.push_back(initExportName(*row));
  return names;
}

}  // namespace kx::schema
