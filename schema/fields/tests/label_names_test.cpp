// Every column class's label is named by a plain identifier (letters, digits
// and underscores, not beginning with a digit): the name is what a browser
// and a form look the column up by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "schema/field_catalogue.h"

namespace kx::schema {
namespace {

bool plainIdentifier(const std::string& name) {
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

TEST(LabelNames, EveryLabelNameIsAPlainIdentifier) {
  std::vector<const FieldRow*> rows = fieldRows();
  for (const FieldRow& row : inPlaceFieldRows()) rows.push_back(&row);
  ASSERT_FALSE(rows.empty());
  for (const FieldRow* row : rows) {
    SCOPED_TRACE(row->className);
    if (row->column == nullptr) continue;  // a class that takes its label from its base
    EXPECT_TRUE(plainIdentifier(row->column)) << "label name \"" << row->column << "\"";
  }
  // The two group columns named by string carry their column's name.
  for (const auto& [cls, name] :
       {std::pair{"grp_attch_reg", "attch_reg"}, std::pair{"grp_elev_min", "elev_min"}}) {
    const FieldRow* row = findFieldRow(cls);
    ASSERT_NE(row, nullptr) << cls;
    EXPECT_STREQ(row->column, name);
    EXPECT_FALSE(row->symbolName);
    EXPECT_EQ(createFieldSpec(cls)->label().name, name);
  }
}

}  // namespace
}  // namespace kx::schema
