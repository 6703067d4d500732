#pragma once
// A data browser over a fixed table of cells, with a settable column order
// and current row, for tests of the record and line functions.

#include <memory>
#include <string>
#include <vector>

#include "tools/data_server.h"

namespace kx::test {

class FakeBrowser final : public DataBrowser {
 public:
  struct Column final : BrowserColumn {
    std::string name;
    int visual = 0;
    std::vector<FieldValue> values;
    std::string description;
    const FakeBrowser* owner = nullptr;
    std::string NameSym() const override { return symbolOf(name); }
    int VisualPos() const override { return visual; }
    FieldValue Value() const override { return values.at(static_cast<std::size_t>(owner->row)); }
    std::string TextValue() const override {
      const FieldValue v = Value();
      return v.isNil() ? std::string() : v.asString();
    }
    std::string Description() const override { return description; }
  };

  // Columns in the browser's own order; their visual order is the same until moved.
  void addColumn(std::string name, std::vector<FieldValue> values) {
    auto c = std::make_unique<Column>();
    c->name = std::move(name);
    c->values = std::move(values);
    c->visual = static_cast<int>(m_columns.size()) + 1;
    c->owner = this;
    m_columns.push_back(std::move(c));
  }
  // Shows the columns in this visual order (names).
  void reorder(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (auto* c = static_cast<Column*>(GetColumn(std::string_view(names[i]))))
        c->visual = static_cast<int>(i) + 1;
  }
  int ColumnCount() const override { return static_cast<int>(m_columns.size()); }
  BrowserColumn* GetColumn(int position) const override {
    return position >= 1 && position <= ColumnCount()
               ? m_columns[static_cast<std::size_t>(position - 1)].get()
               : nullptr;
  }
  BrowserColumn* GetColumn(std::string_view name) const override {
    for (const auto& c : m_columns)
      if (c->NameSym() == symbolOf(name)) return c.get();
    return nullptr;
  }
  int row = 0;

 private:
  std::vector<std::unique_ptr<Column>> m_columns;
};

}  // namespace kx::test
