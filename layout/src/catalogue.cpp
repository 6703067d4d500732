/*
 * Reads the layout catalogue texts into Layout objects and answers lookups on them. A Reader walks
 * each source line by line: unindented lines are directives (layout, dated, auto-index, table,
 * add, drop, drop-table), and indented lines are the columns and index lines of the table the last
 * "table" line opened. A layout written "from" another starts as a copy of that layout's tables
 * and auto-index list and is then edited. endTable moves the table being read into the current
 * layout. finishLayout runs at the next "layout" line or at the end of a source; it marks key
 * columns NOT NULL and rebuilds every table's indexes.
 */
#include "layout/catalogue.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <sstream>
#include <stdexcept>

#include "catalogue_data.h"
#include "kx/text.h"

namespace kx::layout {

namespace {

// Splits on any whitespace, so a type must be written without spaces: "DOUBLE(22, 2)" would become
// two words and fail as an unknown type.
std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Empty items are dropped, so "a,,b," gives {a, b} and an empty text gives no items.
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, ',')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::string joined(const std::vector<std::string>& items, const char* sep) {
  std::string out;
  for (const auto& s : items) {
    if (!out.empty()) out += sep;
    out += s;
  }
  return out;
}

// Succeeds only when the whole text is digits forming a non-negative int; "8 " or "+8" fail, and a
// value that overflows int fails through ec.
bool parseInt(std::string_view text, int& value) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && p == text.data() + text.size() && value >= 0;
}

// "INTEGER(11)", "DOUBLE(22,2)", "VARCHAR(8)", "TIMESTAMP", ...
bool parseType(const std::string& text, Column& column) {
  std::string name = text;
  std::vector<int> args;
  // "DOUBLE(22,2)" gives name DOUBLE and args {22, 2}; "VARCHAR()" gives no args and then fails
  // VARCHAR's minimum of one.
  if (auto open = text.find('('); open != std::string::npos) {
    if (text.back() != ')') return false;
    name = text.substr(0, open);
    for (const auto& a : splitList(text.substr(open + 1, text.size() - open - 2))) {
      int v = 0;
      if (!parseInt(a, v)) return false;
      args.push_back(v);
    }
  }
  struct Kind {
    const char* name;
    SqlType type;
    std::size_t minArgs, maxArgs;
  };
  // Names match case-sensitively; the argument bounds make VARCHAR need exactly one width and
  // forbid any on TIMESTAMP and LONGVARCHAR.
  static const Kind kinds[] = {
      {"INTEGER", SqlType::Integer, 0, 1},     {"SMALLINT", SqlType::SmallInt, 0, 1},
      {"DOUBLE", SqlType::Double, 0, 2},       {"VARCHAR", SqlType::VarChar, 1, 1},
      {"TIMESTAMP", SqlType::Timestamp, 0, 0}, {"LONGVARCHAR", SqlType::LongVarChar, 0, 0},
  };
  for (const auto& k : kinds) {
    if (name != k.name) continue;
    if (args.size() < k.minArgs || args.size() > k.maxArgs) return false;
    column.type = k.type;
    // INTEGER(11) stores width 11 and decimals 0; a type with no arguments leaves width 0.
    column.width = args.empty() ? 0 : args[0];
    column.decimals = args.size() > 1 ? args[1] : 0;
    return true;
  }
  return false;
}

// One Reader serves every source of a Catalogue::parse and appends layouts to the caller's vector.
class Reader {
 public:
  explicit Reader(std::vector<Layout>& layouts) : m_layouts(layouts) {}

  // The line count restarts for each source, and the trailing endTable and finishLayout close the
  // last table and layout, so a layout never continues into the next source.
  void read(const LayoutSource& source) {
    m_source = &source;
    m_lineNo = 0;
    std::istringstream in(source.text);
    for (std::string line; std::getline(in, line);) {
      ++m_lineNo;
      // The comment is cut before the split, so a line holding only whitespace and a comment
      // yields no words and is skipped.
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      auto words = splitWords(line);
      if (words.empty()) continue;
      const bool indented = line[0] == ' ' || line[0] == '\t';
      if (indented) {
        tableLine(words);
      } else {
        // Any unindented line ends the table being read, whether or not it is the next "table"
        // line.
        endTable();
        directive(words);
      }
    }
    endTable();
    finishLayout();
    m_source = nullptr;
  }

 private:
  // Messages read "layout <source>, line <n>: <what>"; the line is the one being read when the
  // failure is found.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("layout " + m_source->name + ", line " + std::to_string(m_lineNo) + ": " + what);
  }

  Layout& current() {
    if (!m_layout) fail("no layout line before this line");
    return *m_layout;
  }

  Table& existingTable(const std::string& name) {
    Table* t = current().mutableTable(name);
    if (!t) fail("no table " + name + " in layout " + current().version());
    return *t;
  }

  // Reads a name and a type at position at, plus an optional NOT NULL, and leaves in m_rest the
  // index of the first unused word. For "add t c INTEGER NOT NULL after x", at is 2 and m_rest
  // ends at 6, pointing at "after".
  Column parseColumn(const std::vector<std::string>& words, std::size_t at) {
    if (words.size() < at + 2) fail("a column needs a name and a type");
    Column column;
    column.name = words[at];
    if (!parseType(words[at + 1], column)) fail("unknown type " + words[at + 1]);
    std::size_t next = at + 2;
    if (words.size() >= next + 2 && words[next] == "NOT" && words[next + 1] == "NULL") {
      column.notNull = true;
      next += 2;
    }
    m_rest = next;
    return column;
  }

  void directive(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    if (verb == "layout") {
      // The previous layout is finished and m_layout set to null before the push_back below, which
      // may reallocate the vector that m_layout points into.
      finishLayout();
      if (words.size() != 2 && !(words.size() == 4 && words[2] == "from"))
        fail("layout <version> [from <version>]");
      for (const auto& l : m_layouts) {
        if (l.version() == words[1]) fail("layout " + words[1] + " given twice");
      }
      Layout layout(words[1]);
      if (words.size() == 4) {
        auto base = std::find_if(m_layouts.begin(), m_layouts.end(),
                                 [&](const Layout& l) { return l.version() == words[3]; });
        if (base == m_layouts.end()) fail("layout " + words[3] + " is not known yet");
        // The copied tables already carry the base's finished indexes, including its key index;
        // finishLayout rebuilds them for this layout.
        for (const auto& t : base->tables()) layout.putTable(t);
        // The base was finished before this point, so its auto-index list is already recorded.
        m_autoIndex = m_autoIndexOf[words[3]];
      } else {
        m_autoIndex.clear();
      }
      m_layouts.push_back(std::move(layout));
      m_layout = &m_layouts.back();
    } else if (verb == "dated") {
      // Only the length of the date is checked.
      if (words.size() != 2 || words[1].size() != 10) fail("dated <yyyy-mm-dd>");
      current().setDate(words[1]);
    } else if (verb == "auto-index") {
      if (words.size() != 2) fail("auto-index <column,...>");
      // Called only for its failure when no layout line came first.
      current();
      m_autoIndex = splitList(words[1]);
    } else if (verb == "table") {
      current();
      if (words.size() < 4 || words[2] != "key") fail("table <name> key <column,...>|- [optional]");
      m_table = Table{};
      m_table->name = words[1];
      // A key of "-" leaves the key empty, so the table gets no unique index.
      if (words[3] != "-") m_table->key = splitList(words[3]);
      if (words.size() == 5 && words[4] == "optional") {
        m_table->optional = true;
      } else if (words.size() != 4) {
        fail("unexpected words after the key of " + words[1]);
      }
    } else if (verb == "add") {
      if (words.size() < 4) fail("add <table> <column> <type> [after <column>]");
      Table& table = existingTable(words[1]);
      Column column = parseColumn(words, 2);
      if (table.hasColumn(column.name)) fail("column " + column.name + " already in " + table.name);
      // Without "after", the new column goes last; with it, the column goes right behind the named
      // one.
      auto pos = table.columns.end();
      if (m_rest < words.size()) {
        if (words[m_rest] != "after" || m_rest + 2 != words.size()) fail("expected: after <column>");
        pos = std::find_if(table.columns.begin(), table.columns.end(),
                           [&](const Column& c) { return c.name == words[m_rest + 1]; });
        if (pos == table.columns.end()) fail("no column " + words[m_rest + 1] + " in " + table.name);
        ++pos;
      }
      table.columns.insert(pos, column);
    } else if (verb == "drop") {
      if (words.size() != 3) fail("drop <table> <column>");
      Table& table = existingTable(words[1]);
      // Key columns cannot be dropped; every index that names the dropped column is removed with
      // it.
      if (std::find(table.key.begin(), table.key.end(), words[2]) != table.key.end()) {
        fail("column " + words[2] + " is part of the key of " + table.name);
      }
      auto it = std::find_if(table.columns.begin(), table.columns.end(),
                             [&](const Column& c) { return c.name == words[2]; });
      if (it == table.columns.end()) fail("no column " + words[2] + " in " + table.name);
      table.columns.erase(it);
      std::erase_if(table.indexes, [&](const Index& ix) {
        return std::find(ix.columns.begin(), ix.columns.end(), words[2]) != ix.columns.end();
      });
    } else if (verb == "drop-table") {
      if (words.size() != 2) fail("drop-table <name>");
      if (!current().removeTable(words[1]))
        fail("no table " + words[1] + " in layout " + current().version());
    } else {
      fail("unknown line: " + verb);
    }
  }

  void tableLine(const std::vector<std::string>& words) {
    if (!m_table) fail("a column line outside a table");
    if (words[0] == "index") {
      if (words.size() != 2) fail("index <column,...>");
      // The index is stored unnamed and non-unique; finishLayout names it or drops it.
      m_table->indexes.push_back(Index{"", splitList(words[1]), false});
      return;
    }
    Column column = parseColumn(words, 0);
    // NOT NULL is the only suffix a column line allows.
    if (m_rest != words.size()) fail("unexpected words after column " + column.name);
    if (m_table->hasColumn(column.name)) fail("column " + column.name + " given twice");
    m_table->columns.push_back(column);
  }

  void endTable() {
    if (!m_table) return;
    Table table = std::move(*m_table);
    m_table.reset();
    if (table.columns.empty()) fail("table " + table.name + " has no columns");
    // putTable replaces a table of the same name in place, so a table line can redefine a table
    // copied from the base layout.
    current().putTable(std::move(table));
  }

  // Keys become NOT NULL with the unique index <table>_PrimaryKey; every
  // declared index must name columns of its table; the auto-index columns get
  // an index of their own where no index starts with them.
  void finishLayout() {
    // Runs once per layout, after all its tables are read.
    if (!m_layout) return;
    for (const auto& t : m_layout->tables()) {
      // Only elements of the table vector are changed here, never its size, so iterating tables()
      // while editing through mutableTable holds.
      Table& table = *m_layout->mutableTable(t.name);
      for (const auto& k : table.key) {
        Column* c = nullptr;
        for (auto& col : table.columns) {
          if (col.name == k) c = &col;
        }
        if (!c) fail("key column " + k + " missing in " + table.name + " of layout " + m_layout->version());
        c->notNull = true;
      }
      std::vector<Index> indexes;
      // The key index goes first, so it is the one that covers the key's leading column.
      if (!table.key.empty()) indexes.push_back(Index{table.name + "_PrimaryKey", table.key, true});
      auto covered = [&](const std::string& col) {
        return std::any_of(indexes.begin(), indexes.end(),
                           [&](const Index& ix) { return !ix.columns.empty() && ix.columns.front() == col; });
      };
      for (const auto& ix : table.indexes) {
        // A unique index can only come from a copied table; the key index above replaces it.
        if (ix.unique) continue;  // the key index of an earlier reading
        for (const auto& c : ix.columns) {
          if (!table.hasColumn(c)) fail("index column " + c + " missing in " + table.name);
        }
        // A single-column index whose column already leads an index is dropped. With key (ntc_id),
        // "index ntc_id" disappears, while "index ntc_id,grp_id" becomes <table>_ntc_id_grp_id.
        if (!covered(ix.columns.front()) || ix.columns.size() > 1) {
          indexes.push_back(Index{table.name + "_" + joined(ix.columns, "_"), ix.columns, false});
        }
      }
      // Each auto-index column gets a one-column index <table>_<col>, only in tables that have the
      // column and only where no index already starts with it.
      for (const auto& col : m_autoIndex) {
        if (table.hasColumn(col) && !covered(col)) {
          indexes.push_back(Index{table.name + "_" + col, {col}, false});
        }
      }
      table.indexes = std::move(indexes);
    }
    // Kept so that a later layout "from" this one inherits the same list.
    m_autoIndexOf[m_layout->version()] = m_autoIndex;
    m_layout = nullptr;
  }

  std::vector<Layout>& m_layouts;
  const LayoutSource* m_source = nullptr;
  int m_lineNo = 0;
  Layout* m_layout = nullptr;
  std::optional<Table> m_table;
  std::size_t m_rest = 0;
  std::vector<std::string> m_autoIndex;
  std::map<std::string, std::vector<std::string>> m_autoIndexOf;
};

}  // namespace

// Only VARCHAR shows its width; INTEGER(11) and DOUBLE(22,2) are written without their arguments.
std::string Column::declaredType() const {
  switch (type) {
    case SqlType::Integer:
      return "INTEGER";
    case SqlType::SmallInt:
      return "SMALLINT";
    case SqlType::Double:
      return "DOUBLE";
    case SqlType::VarChar:
      return "VARCHAR(" + std::to_string(width) + ")";
    case SqlType::Timestamp:
      return "TIMESTAMP";
    case SqlType::LongVarChar:
      return "LONGVARCHAR";
  }
  return "";
}

// Matches case-sensitively, unlike columnsMissingFrom.
const Column* Table::column(std::string_view wanted) const {
  for (const auto& c : columns) {
    if (c.name == wanted) return &c;
  }
  return nullptr;
}

std::vector<std::string> Table::columnNames() const {
  std::vector<std::string> names;
  for (const auto& c : columns) names.push_back(c.name);
  return names;
}

// Given held {"NTC_ID"} and columns ntc_id and d_upd, it returns {"d_upd"}.
std::vector<std::string> Table::columnsMissingFrom(const std::vector<std::string>& held) const {
  const auto lower = [](std::string_view text) { return kx::text::lower(text); };
  std::vector<std::string> heldLower;
  for (const auto& name : held) heldLower.push_back(lower(name));
  std::vector<std::string> missing;
  for (const auto& c : columns)
    if (std::find(heldLower.begin(), heldLower.end(), lower(c.name)) == heldLower.end())
      missing.push_back(c.name);
  return missing;
}

const Table* Layout::table(std::string_view name) const {
  for (const auto& t : m_tables) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

Table* Layout::mutableTable(std::string_view name) {
  for (auto& t : m_tables) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// A replaced table keeps its place in the order of the tables.
void Layout::putTable(Table table) {
  if (Table* existing = mutableTable(table.name)) {
    *existing = std::move(table);
  } else {
    m_tables.push_back(std::move(table));
  }
}

bool Layout::removeTable(std::string_view name) {
  return std::erase_if(m_tables, [&](const Table& t) { return t.name == name; }) > 0;
}

// Reads the leading digits: "6.1" gives 6, while "reference" has none and gives 0.
int Layout::versionNumber() const {
  int n = 0;
  std::from_chars(m_version.data(), m_version.data() + m_version.size(), n);
  return n;
}

// "6.1" gives 1; a version without a dot, such as "7", gives 0.
int Layout::subVersion() const {
  auto dot = m_version.find('.');
  if (dot == std::string::npos) return 0;
  int n = 0;
  std::from_chars(m_version.data() + dot + 1, m_version.data() + m_version.size(), n);
  return n;
}

// Layouts from earlier sources stay visible to later ones, both for "from" and for the check
// against a version given twice.
Catalogue Catalogue::parse(const std::vector<LayoutSource>& sources) {
  Catalogue catalogue;
  Reader reader(catalogue.m_layouts);
  for (const auto& s : sources) reader.read(s);
  return catalogue;
}

// Parsed on the first call and kept in a function-local static; if parsing throws, the exception
// reaches the caller and the next call tries again.
const Catalogue& Catalogue::builtIn() {
  static const Catalogue builtIn = parse(detail::builtInLayoutSources());
  return builtIn;
}

const Layout* Catalogue::find(std::string_view version) const {
  if (version == "6") version = "6.1";
  for (const auto& l : m_layouts) {
    if (l.version() == version) return &l;
  }
  return nullptr;
}

const Layout& Catalogue::at(std::string_view version) const {
  if (const Layout* l = find(version)) return *l;
  throw std::invalid_argument("unknown layout version: " + std::string(version));
}

const Layout* Catalogue::forVersion(int number, int sub) const {
  // Number 6 with sub 0 gives "6.0", and any other sub gives "6.1"; for other numbers the sub is
  // ignored, so (5, 1) finds "5".
  const Layout* found = number == 6 ? find(sub == 0 ? "6.0" : "6.1") : find(std::to_string(number));
  return found && found->versionNumber() == number ? found : nullptr;
}

// "6.0" ships no container here, so it gives an empty name.
std::string containerFileName(std::string_view version) {
  if (version == "4") return "zor4_v4.mdb";
  if (version == "6" || version == "6.1") return "ap4_v6.mdb";
  if (version == "7") return "ap4_v7.mdb";
  return "";
}

const std::vector<ReferenceFile>& referenceFolderContainers() {
  static const std::vector<ReferenceFile> files = {
      // The containers of the Convert operation, one per version step.
      {"zor4_v4.mdb", "4", "the container of a version-3 source's conversion"},
      {"ap4_v6.mdb", "6.1", "the container of a version-4 or version-5 source's conversion (EmptyDBV6)"},
      {"ap4_v7.mdb", "7", "the container of a version-6 or version-7 source's conversion (EmptyDBV7)"},
      // The template of the table export into a new file.
      {"ap4_v5.mdb", "5", "the template of a query list's table export (EmptyDBV5)"},
      // The containers of "Copy Delete Tables": "zor4_v" + the source's
      // version + 1, at most 7.
      {"zor4_v5.mdb", "5", "Copy Delete Tables from a version-4 source", true},
      {"zor4_v6.mdb", "6.1", "Copy Delete Tables from a version-5 source", true},
      {"zor4_v7.mdb", "7", "Copy Delete Tables from a version-6 or version-7 source", true},
  };
  return files;
}

}  // namespace kx::layout
