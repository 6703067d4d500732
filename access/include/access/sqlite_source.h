#pragma once
// A SQLite database presented as a table source with Jet's types, the way an
// Access file of the same layout would present it: INTEGER as long, SMALLINT
// as integer, DOUBLE as double, VARCHAR as text, LONGVARCHAR as memo,
// TIMESTAMP as date/time (the ISO text turned into Jet's date double). It lets
// tests and the benchmark run the import and the engines behind it on
// generated notice databases, which cannot be written as Access files here.

#include <filesystem>
#include <memory>

#include "access/table_source.h"

namespace kx::access {

class SqliteSource : public TableSource {
 public:
  explicit SqliteSource(const std::filesystem::path& path);
  ~SqliteSource() override;
  SqliteSource(const SqliteSource&) = delete;
  SqliteSource& operator=(const SqliteSource&) = delete;

  const std::vector<SourceTable>& tables() const override { return m_tables; }
  void readRows(const SourceTable& table, const std::function<void(const std::vector<Field>&)>& row) override;

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
  std::vector<SourceTable> m_tables;
};

}  // namespace kx::access
