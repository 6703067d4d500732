#pragma once
// The column classes of the library as rows of catalogues: one row per class
// (label, base, type, width, decimals, picture, required flag, range,
// validation rule and messages). One generic constructor interprets a row.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "schema/field_spec.h"

namespace kx::schema {

// The base a class initialises.
enum class FieldBase {
  FieldSpec,    // the generic field specification
  MyDate,       // MyDateFieldSpec
  MyNum,        // MyNumFieldSpec
  Integer,      // IntegerFS: label and width
  Number,       // NumberFS: label, width and decimals
  String,       // StringFS: label and width
  Date,         // DateFS: label only
  ColumnClass,  // another column class, whose Init runs first
};

// One column class. Texts given as nullptr are absent; "" is the empty text.
struct FieldRow {
  const char* className;
  FieldBase base;
  const char* baseClass;  // for FieldBase::ColumnClass
  const char* column;     // the label's name
  bool symbolName;        // the label is named by symbol
  const char* caption;
  const char* description;
  const char* help;
  char type;  // 'C', 'N', 'D', '3'; '\0' for the typed variants
  int width;
  int decimals;
  const char* picture;
  Tri required;
  const char* requiredMessage;
  Bound lowest;
  Bound highest;
  const char* rangeMessage;
  const char* rule;  // name of a validation rule ("one_of", "equal_or_one_of")
  const char* ruleList;
  const char* ruleEqual;
  const char* ruleMessage;
  int minLength;  // -1 when none
};

// Every column class, module by module.
std::vector<const FieldRow*> fieldRows();
// The rows of the field specifications that table classes build in place,
// named "<table class>.<column>".
std::span<const FieldRow> inPlaceFieldRows();

// The row of a column class (or "<table class>.<column>" for one built in
// place), matched without regard to case; nullptr when unknown.
const FieldRow* findFieldRow(std::string_view className);

// A new field specification initialised from a row.
std::unique_ptr<FieldSpec> makeFieldSpec(const FieldRow& row);
// A new instance of a column class; throws std::invalid_argument naming an
// unknown class.
std::unique_ptr<FieldSpec> createFieldSpec(std::string_view className);

// The validation rules by name; nullptr for an unknown name.
Rule findRule(std::string_view name);

// The library's validation rules.
// The value occurs as a contiguous part of the list (case-sensitive).
bool oneOf(const Value& value, std::string_view list, std::string_view equal);
// The value equals `equal` by the runtime's non-exact comparison (it begins
// with it), or else occurs in the list.
bool equalOrOneOf(const Value& value, std::string_view list, std::string_view equal);

// The export name of a class's constructor: ":Init", or ":INIT" for the
// classes on IntegerFS, NumberFS and StringFS.
std::string initExportName(const FieldRow& row);

namespace catalogue {
// The modules' rows (one definition per fields_<module>.cpp).
std::span<const FieldRow> alphaNumeric();
std::span<const FieldRow> compares();
std::span<const FieldRow> numeric();
std::span<const FieldRow> satelliteBeam();
std::span<const FieldRow> groups();
std::span<const FieldRow> stations();
std::span<const FieldRow> orbitEmission();
std::span<const FieldRow> historyRs49();
}  // namespace catalogue

}  // namespace kx::schema
