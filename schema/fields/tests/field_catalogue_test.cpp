// One sweep over every row of the catalogues: the field rows are well formed,
// every table row names classes that exist, and every table and column agrees
// with the version-4 layout catalogue. Disagreements the rows carry on
// purpose (later-layout columns the classes also know) are listed, so that a
// new one fails the test.
#include "schema/field_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "layout/catalogue.h"
#include "schema/table_catalogue.h"

namespace kx::schema {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(CatalogueSweep, FieldRowsAreWellFormed) {
  const auto rows = fieldRows();
  EXPECT_EQ(rows.size(), 318u);
  std::set<std::string> names;
  int rules = 0;
  for (const FieldRow* row : rows) {
    SCOPED_TRACE(row->className);
    EXPECT_TRUE(names.insert(lower(row->className)).second) << "duplicate class";
    if (row->rule) {
      ++rules;
      EXPECT_NE(findRule(row->rule), nullptr);
      EXPECT_NE(row->ruleList, nullptr);
    }
    const bool typed = row->base == FieldBase::Integer || row->base == FieldBase::Number ||
                       row->base == FieldBase::String || row->base == FieldBase::Date;
    if (typed)
      EXPECT_EQ(row->type, '\0');
    else
      EXPECT_NE(std::string("CND3").find(row->type), std::string::npos);
    if (row->base != FieldBase::Date) {
      EXPECT_GT(row->width, 0);
    }
    if (row->base == FieldBase::ColumnClass) {
      EXPECT_NE(findFieldRow(row->baseClass), nullptr);
    }
    EXPECT_NO_THROW(makeFieldSpec(*row));
  }
  EXPECT_EQ(rules, 20);
}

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
  for (const char* name :
       {"ZOR4_COM_EL:ntc_id:Access", "ZOR4_COM_EL:ntc_id:Assign", "ADMINISTRATION_NAME:Init",
        "SpaceSQLTable:INIT", "SAPS4_NOTICE:INIT", "A_OPERATING_HEIGHT:INIT", "ZOR4_E_SRVCLS:stn_name:Assign",
        "ZOR4_NOTICE:f_aa_type:Access"})
    EXPECT_TRUE(unique.count(name)) << name;
  for (const char* name : {"ZOR4_NON_GEO:op_ht:Access", "ZOR4_EMISS:grp_id:Assign"})
    EXPECT_FALSE(unique.count(name)) << name;
}

// Every table and bound column against the version-4 layout.
std::vector<std::string> layoutDisagreements() {
  const layout::Catalogue catalogue = layout::Catalogue::builtIn();
  const layout::Layout& v4 = catalogue.at("4");
  std::vector<std::string> found;
  for (const TableRow& row : tableRows()) {
    std::string name = row.table;
    name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
    const layout::Table* table = v4.table(name);
    if (!table) {
      found.push_back(std::string(row.className) + ": no table " + name);
      continue;
    }
    if (row.binding == Binding::BySymbol) {
      for (const layout::Column& c : table->columns) {
        bool named = false;
        for (const ColumnRow& column : row.columns) named = named || c.name == column.column;
        if (!named) found.push_back(std::string(row.className) + ": does not name " + name + "." + c.name);
      }
    }
    for (const ColumnRow& column : row.columns) {
      const std::string where = name + "." + column.column;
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
      if (row.binding == Binding::ByPosition) {
        const auto& cols = table->columns;
        if (column.bindPosition > static_cast<int>(cols.size()) ||
            cols[column.bindPosition - 1].name != column.column)
          found.push_back(where + ": not at position " + std::to_string(column.bindPosition));
      }
      const FieldRow* spec = findFieldRow(column.spec);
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

TEST(CatalogueSweep, RowsAgreeWithTheVersion4Layout) {
  std::vector<std::string> known = {
      // The antenna-elevation class binds hor_elev without its distance.
      "ZOR4_ANTENNA_ELEVATION: does not name hor_elev.hor_dist",
      // Attachment columns of tr_aff_ntw that the class leaves to the
      // generic specification.
      "ZOR4_TR_AFF_NTW: does not name tr_aff_ntw.attch_no",
      "ZOR4_TR_AFF_NTW: does not name tr_aff_ntw.diag_no",
      "ZOR4_TR_AFF_NTW: does not name tr_aff_ntw.diag_type",
      "ZOR4_TR_AFF_NTW: does not name tr_aff_ntw.grp_id",
      // The group-attachment table comes with a later layout.
      "ZOR4_DIAG_GRP: no table diag_grp",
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
