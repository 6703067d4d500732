#pragma once
// The layout catalogue: for each layout version of the notice database its
// tables, their columns in physical order (name, type, width, decimals,
// nullability), the key and the further indexes. The catalogue is data: each
// layout is written as its differences from the one before (layout/data), and
// this header only reads it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::layout {

enum class SqlType { Integer, SmallInt, Double, VarChar, Timestamp, LongVarChar };

struct Column {
  std::string name;
  SqlType type = SqlType::Integer;
  int width = 0;     // characters of a text, digits of a number; 0 when not given
  int decimals = 0;  // decimals of a number
  bool notNull = false;

  bool isText() const { return type == SqlType::VarChar || type == SqlType::LongVarChar; }
  bool isNumber() const {
    return type == SqlType::Integer || type == SqlType::SmallInt || type == SqlType::Double;
  }
  // The declared type as the DDL writes it: "INTEGER", "VARCHAR(12)", ...
  std::string declaredType() const;
};

struct Index {
  std::string name;
  std::vector<std::string> columns;
  bool unique = false;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> key;  // may be empty: no unique key
  std::vector<Index> indexes;    // the key's unique index first
  // Known to the layout but created on first use by the engines rather than
  // shipped in a container (the key-list tables).
  bool optional = false;

  const Column* column(std::string_view name) const;
  bool hasColumn(std::string_view name) const { return column(name) != nullptr; }
  std::vector<std::string> columnNames() const;
  // The columns of this table that a database's table of the same name
  // lacks, given the names it holds (compared without regard to case), in
  // the layout's order.
  std::vector<std::string> columnsMissingFrom(const std::vector<std::string>& held) const;
};

class Layout {
 public:
  Layout() = default;
  explicit Layout(std::string version) : m_version(std::move(version)) {}

  const std::string& version() const { return m_version; }
  // The date of the layout ("yyyy-mm-dd"), stored in krv_ooak.d_version of a
  // new container; empty when the layout gives none.
  const std::string& date() const { return m_date; }
  void setDate(std::string date) { m_date = std::move(date); }
  const std::vector<Table>& tables() const { return m_tables; }
  const Table* table(std::string_view name) const;
  bool hasTable(std::string_view name) const { return table(name) != nullptr; }

  // The number stored in krv_ooak.version_no (6 for "6.0" and "6.1") and the
  // sub-version stored in version_no_sub (0 or 1; 0 for other layouts).
  int versionNumber() const;
  int subVersion() const;

  // Editing, used while the catalogue is read.
  Table* mutableTable(std::string_view name);
  void putTable(Table table);
  bool removeTable(std::string_view name);

 private:
  std::string m_version;
  std::string m_date;
  std::vector<Table> m_tables;
};

// One source text of the catalogue: a name for error messages and its lines.
struct LayoutSource {
  std::string name;
  std::string text;
};

class Catalogue {
 public:
  // The layouts this system knows: "3", "4", "5", "6.0", "6.1", "7" and the
  // reference database "reference". Read once; the catalogue never changes.
  static const Catalogue& builtIn();
  // Reads layout texts in order; a "from" names a layout read before.
  // Throws std::runtime_error naming the source and line on any error.
  static Catalogue parse(const std::vector<LayoutSource>& sources);

  const std::vector<Layout>& layouts() const { return m_layouts; }
  // "6" means "6.1", the layout of the current version-6 container.
  const Layout* find(std::string_view version) const;
  // As find(), but throws std::invalid_argument for an unknown version.
  const Layout& at(std::string_view version) const;
  // The layout of a database by the numbers its krv_ooak holds (version_no
  // and version_no_sub, 0 when absent or null): "6.0" or "6.1" for version
  // 6; null for a version without a layout.
  const Layout* forVersion(int number, int sub) const;

 private:
  std::vector<Layout> m_layouts;
};

// The file name of the empty container of a layout as the reference folder
// holds it: "zor4_v4.mdb", "ap4_v6.mdb", "ap4_v7.mdb"; empty for a layout that
// ships no container.
std::string containerFileName(std::string_view version);

// Every empty container and template the programs copy out of the reference
// folder: file name, layout version and what it serves.
struct ReferenceFile {
  std::string file;
  std::string version;
  std::string use;
  // The key-list and deletion-list tables come with it (the containers that
  // "Copy Delete Tables" fills with the source's deletion lists).
  bool withKeyLists = false;
};
const std::vector<ReferenceFile>& referenceFolderContainers();

}  // namespace kx::layout
