// One sweep over every row of the catalogues: the field rows are well formed,
// every table row names classes that exist, every row agrees with the design
// tables of the classes (data/schema_classes.txt), and every table and column
// agrees with the version-4 layout catalogue. Disagreements the rows carry on
// purpose (later-layout columns the classes also know) are listed, so that a
// new one fails the test.
#include "schema/field_catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kx/text.h"
#include "layout/catalogue.h"
#include "schema/table_catalogue.h"

namespace kx::schema {
namespace {

using kx::text::lower;

// The totals of 318 rows and 20 rule-bearing rows are pinned, so adding or removing a row or rule
// must update them.
TEST(CatalogueSweep, FieldRowsAreWellFormed) {
  const auto rows = fieldRows();
  EXPECT_EQ(rows.size(), 318u);
  std::set<std::string> names;
  int rules = 0;
  for (const FieldRow* row : rows) {
    SCOPED_TRACE(row->className);
    // Names are lowercased before insertion, so two classes differing only in case count as
    // duplicates.
    EXPECT_TRUE(names.insert(lower(row->className)).second) << "duplicate class";
    if (row->rule) {
      ++rules;
      EXPECT_NE(findRule(row->rule), nullptr);
      EXPECT_NE(row->ruleList, nullptr);
    }
    // Typed bases carry their type in the base itself and must leave type '\0'. A row on any other
    // base needs one of C, N, D or 3, and a '\0' there is not found in "CND3", so it fails.
    const bool typed = row->base == FieldBase::Integer || row->base == FieldBase::Number ||
                       row->base == FieldBase::String || row->base == FieldBase::Date;
    if (typed)
      EXPECT_EQ(row->type, '\0');
    else
      EXPECT_NE(std::string("CND3").find(row->type), std::string::npos);
    // Date-based rows are the only ones allowed a zero width.
    if (row->base != FieldBase::Date) {
      EXPECT_GT(row->width, 0);
    }
    if (row->base == FieldBase::ColumnClass) {
      EXPECT_NE(findFieldRow(row->baseClass), nullptr);
    }
    // Building every row catches faults that the field checks above do not cover, such as a row
    // that throws during construction.
    EXPECT_NO_THROW(makeFieldSpec(*row));
  }
  EXPECT_EQ(rules, 20);
}

// Besides pinning 31 table rows and 29 twin rows, each spec a column names must resolve.
// By-position case columns need a 1-based position above zero, because the layout check indexes
// position minus one. Columns that are not bound must have an accessor.
TEST(CatalogueSweep, TableRowsNameExistingClassesAndAccessors) {
  EXPECT_EQ(tableRows().size(), 31u);
  EXPECT_EQ(twinRows().size(), 29u);
  for (const TableRow& table : tableRows()) {
    SCOPED_TRACE(table.className);
    for (const ColumnRow& column : table.columns) {
      if (column.spec) {
        EXPECT_NE(findFieldRow(column.spec), nullptr) << column.column;
      }
      if (table.binding == Binding::ByPosition && column.isCase) {
        EXPECT_GT(column.bindPosition, 0);
      }
      if (!column.isCase) {
        EXPECT_TRUE(column.access != Accessor::None) << column.column;
      }
    }
  }
  for (const TwinRow& twin : twinRows())
    if (std::string(twin.restricts) != "SpaceSQLTable") {
      EXPECT_NE(findTableRow(twin.restricts), nullptr);
    }

  const auto exports = exportNames();
  const std::set<std::string> unique(exports.begin(), exports.end());
  EXPECT_EQ(unique.size(), exports.size());
  // The expected names mix "INIT" and "Init" spellings, so the export names keep each class's own
  // casing.
  for (const char* name :
       {"ZOR4_COM_EL:ntc_id:Access", "ZOR4_COM_EL:ntc_id:Assign", "ADMINISTRATION_NAME:Init",
        "SpaceSQLTable:INIT", "SAPS4_NOTICE:INIT", "A_OPERATING_HEIGHT:INIT", "ZOR4_E_SRVCLS:stn_name:Assign",
        "ZOR4_NOTICE:f_aa_type:Access"})
    EXPECT_TRUE(unique.count(name)) << name;
  // These two pairs must not be exported, which catches an accessor or assigner added by mistake.
  for (const char* name : {"ZOR4_NON_GEO:op_ht:Access", "ZOR4_EMISS:grp_id:Assign"})
    EXPECT_FALSE(unique.count(name)) << name;
}

// The design tables of the library's classes (data/schema_classes.txt), one
// row a line: "field|class|base|column|type|width|decimals" for every column
// class, "table|class|table" for every table class and
// "column|class|#|column|column class|accessors" for each column a table
// class's design lists ("-" where the design gives none).
std::vector<std::vector<std::string>> designRows(const std::string& kind) {
  // A missing file only records a failure. The empty result then makes every library row "not in
  // the design", so the sweep test still fails.
  std::ifstream in(KX_SCHEMA_CLASSES);
  EXPECT_TRUE(in.good()) << KX_SCHEMA_CLASSES;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream cut(line);
    // getline drops an empty last cell, so a line ending in '|' has one cell fewer and fails the
    // size check below.
    for (std::string cell; std::getline(cut, cell, '|');) cells.push_back(cell);
    if (!cells.empty() && cells[0] == kind) rows.push_back(cells);
  }
  return rows;
}

// Maps a base to the spelling the design file uses. Column-class rows give nullptr so the caller
// falls back to the row's own base class name.
const char* baseName(FieldBase base) {
  switch (base) {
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
      return nullptr;
  }
  return nullptr;
}

// The design's accessor cell only has to begin with this word, since the caller uses a prefix
// test.
std::string accessorWord(const ColumnRow& c) {
  switch (c.access) {
    case Accessor::ReadWrite:
      return "read/write";
    case Accessor::ReadOnly:
      return "read only";
    case Accessor::None:
      return "none";
  }
  return "";
}

// Every difference between the library's rows and the design tables.
std::vector<std::string> designDisagreements() {
  std::vector<std::string> found;
  std::set<std::string> designed;
  for (const auto& f : designRows("field")) {
    if (f.size() != 7) {
      found.push_back("malformed field row " + f.at(1));
      continue;
    }
    const std::string& name = f[1];
    // Field class names are compared lowercased throughout, while table class names below are
    // compared as written.
    designed.insert(lower(name));
    const FieldRow* row = findFieldRow(name.c_str());
    if (!row) {
      found.push_back(name + ": no such column class");
      continue;
    }
    const char* base = baseName(row->base);
    const std::string libraryBase = base ? base : (row->baseClass ? row->baseClass : "");
    if (lower(libraryBase) != lower(f[2]))
      found.push_back(name + ": base " + libraryBase + " against " + f[2]);
    if (lower(row->column ? row->column : "") != lower(f[3]))
      found.push_back(name + ": column " + (row->column ? row->column : "") + " against " + f[3]);
    // "-" stands for no type and matches '\0'; otherwise only the first character of the cell
    // counts. A "-" width or decimals cell skips that comparison.
    const char type = f[4] == "-" ? '\0' : f[4][0];
    if (row->type != type) found.push_back(name + ": type " + std::string(1, row->type) + " against " + f[4]);
    if (f[5] != "-" && row->width != std::stoi(f[5]))
      found.push_back(name + ": width " + std::to_string(row->width) + " against " + f[5]);
    if (f[6] != "-" && row->decimals != std::stoi(f[6]))
      found.push_back(name + ": decimals " + std::to_string(row->decimals) + " against " + f[6]);
  }
  // This reverse pass reports library rows the design never mentions.
  for (const FieldRow* row : fieldRows())
    if (!designed.count(lower(row->className)))
      found.push_back(std::string(row->className) + ": not in the design");

  std::set<std::string> tables;
  for (const auto& t : designRows("table")) {
    tables.insert(t.at(1));
    const TableRow* row = findTableRow(t.at(1).c_str());
    if (!row) {
      found.push_back(t[1] + ": no such table class");
      continue;
    }
    std::string table = row->table;
    // Backquotes are stripped, so a table stored as `emiss` compares as emiss.
    table.erase(std::remove(table.begin(), table.end(), '`'), table.end());
    if (table != t.at(2)) found.push_back(t[1] + ": table " + table + " against " + t[2]);
  }
  for (const TableRow& row : tableRows())
    if (!tables.count(row.className)) found.push_back(std::string(row.className) + ": not in the design");

  std::map<std::string, std::set<std::string>> listed;
  for (const auto& c : designRows("column")) {
    if (c.size() != 6) {
      found.push_back("malformed column row " + c.at(1));
      continue;
    }
    const std::string where = c[1] + "." + c[3];
    listed[c[1]].insert(lower(c[3]));
    const TableRow* row = findTableRow(c[1].c_str());
    // A missing table class was already reported in the table pass, so its columns are skipped
    // here.
    if (!row) continue;
    const ColumnRow* column = nullptr;
    for (const ColumnRow& r : row->columns)
      if (lower(r.column) == lower(c[3])) column = &r;
    if (!column) {
      found.push_back(where + ": not a column of the class");
      continue;
    }
    // A "-" in the design's position cell means the class does not bind the column.
    const bool isCase = c[2] != "-";
    if (column->isCase != isCase)
      found.push_back(where + (isCase ? ": not bound by the class" : ": bound by the class"));
    // A specification built in place is designed by its base class.
    std::string spec = column->spec ? column->spec : "";
    // A dotted name is an in-place specification, so it is replaced by its base's design name; the
    // coord_st row, for example, becomes StringFS. A dotted name not found among the in-place rows
    // stays unchanged and is compared as it is.
    if (spec.find('.') != std::string::npos)
      for (const FieldRow& r : inPlaceFieldRows())
        if (spec == r.className && baseName(r.base)) spec = baseName(r.base);
    if (c[4] != "-" && lower(spec) != lower(c[4]))
      found.push_back(where + ": class " + (spec.empty() ? "none" : spec) + " against " + c[4]);
    if (c[5].rfind(accessorWord(*column), 0) != 0)
      found.push_back(where + ": accessors " + accessorWord(*column) + " against " + c[5]);
  }
  // Every column a class binds or accesses must appear in the design's column rows for that class.
  for (const TableRow& row : tableRows())
    for (const ColumnRow& column : row.columns)
      if (!listed[row.className].count(lower(column.column)))
        found.push_back(std::string(row.className) + "." + column.column + ": not in the design");
  std::sort(found.begin(), found.end());
  return found;
}

TEST(CatalogueSweep, RowsAgreeWithTheDesignTables) {
  EXPECT_THAT(designDisagreements(), ::testing::IsEmpty());
}

// Every table and bound column against the version-4 layout, or the layout
// that holds a table version 4 does not.
std::vector<std::string> layoutDisagreements() {
  // Each table class is checked against layout 4 first and, if absent there, against layout 7.
  const layout::Catalogue catalogue = layout::Catalogue::builtIn();
  const layout::Layout& v4 = catalogue.at("4");
  std::vector<std::string> found;
  for (const TableRow& row : tableRows()) {
    std::string name = row.table;
    name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
    const layout::Table* table = v4.table(name);
    // A table that version 4 does not hold is compared with the layout that
    // holds it (the group diagrams of layout 7).
    if (!table) table = catalogue.at("7").table(name);
    if (!table) {
      found.push_back(std::string(row.className) + ": no table " + name);
      continue;
    }
    // Only classes that bind by symbol must name every layout column; by-position classes may
    // leave columns out.
    if (row.binding == Binding::BySymbol) {
      for (const layout::Column& c : table->columns) {
        bool named = false;
        for (const ColumnRow& column : row.columns) named = named || c.name == column.column;
        if (!named) found.push_back(std::string(row.className) + ": does not name " + name + "." + c.name);
      }
    }
    for (const ColumnRow& column : row.columns) {
      const std::string where = name + "." + column.column;
      // An accessor column absent from the layout is reported only when its access position is 0.
      if (!column.isCase) {
        if (!table->hasColumn(column.column) && column.accessPosition == 0)
          found.push_back(where + ": accessor on a missing column");
        continue;
      }
      const layout::Column* c = table->column(column.column);
      if (!c) {
        found.push_back(where + ": not in the layout");
        continue;
      }
      // bindPosition is 1-based: position 2 must find the column at cols[1].
      if (row.binding == Binding::ByPosition) {
        const auto& cols = table->columns;
        if (column.bindPosition > static_cast<int>(cols.size()) ||
            cols[column.bindPosition - 1].name != column.column)
          found.push_back(where + ": not at position " + std::to_string(column.bindPosition));
      }
      const FieldRow* spec = findFieldRow(column.spec);
      // Rows on the MyDate base are exempt from all three type checks. Text widths are compared
      // for character types and the String base; numeric widths are always compared, and decimals
      // only for Double columns.
      if (spec && (spec->type == 'C' || spec->base == FieldBase::String) && spec->base != FieldBase::MyDate &&
          c->isText() && c->width != spec->width)
        found.push_back(where + ": width " + std::to_string(spec->width) + " against " +
                        std::to_string(c->width));
      if (spec && c->isNumber() && spec->type != 'C' && spec->base != FieldBase::MyDate &&
          (c->width != spec->width || (c->type == layout::SqlType::Double && c->decimals != spec->decimals)))
        found.push_back(where + ": number " + std::to_string(spec->width) + "," +
                        std::to_string(spec->decimals) + " against " + c->declaredType());
      if (spec && spec->type == 'C' && spec->base != FieldBase::MyDate && !c->isText())
        found.push_back(where + ": text against " + c->declaredType());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Only the listed disagreements are accepted. Because the whole sorted list is compared, a new
// disagreement and a resolved one both fail until this list is updated.
TEST(CatalogueSweep, RowsAgreeWithTheVersion4Layout) {
  std::vector<std::string> known = {
      // The antenna-elevation class binds hor_elev without its distance.
      "ZOR4_ANTENNA_ELEVATION: does not name hor_elev.hor_dist",
      // A read accessor for a column of a later layout.
      "e_as_stn.attch_e: accessor on a missing column",
      // SAPS4_E_SRVCLS_V2 describes the other e_srvcls layout (stn_name at 2).
      "e_srvcls.stn_name: not in the layout",
      // Emission columns of later layouts, bound when present.
      "emiss.pep_max: not in the layout",
      "emiss.pep_min: not in the layout",
      "emiss.pwr_ds_nbw: not in the layout",
  };
  const auto found = layoutDisagreements();
  std::sort(known.begin(), known.end());
  EXPECT_EQ(found, known);
}

}  // namespace
}  // namespace kx::schema
