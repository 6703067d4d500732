#pragma once
// An Access file (Jet 3, Jet 4, ACE) read through libmdb, opened read-only.
// Values are decoded here from the stored bytes: dates, currency, decimals,
// singles and doubles keep their exact values, text and memo come as UTF-8
// of any length, NULL stays apart from empty text.

#include <filesystem>
#include <memory>
#include <vector>

#include "access/source_kind.h"
#include "access/table_source.h"

namespace kx::access {

class MdbFile : public TableSource {
 public:
  // Opens the file and reads its catalogue. Throws ReadError: Protected for
  // a file with a database password or encryption, Damaged for one that
  // cannot be read as an Access database.
  explicit MdbFile(const std::filesystem::path& path);
  ~MdbFile() override;
  MdbFile(const MdbFile&) = delete;
  MdbFile& operator=(const MdbFile&) = delete;

  FileKind kind() const { return m_kind; }
  const std::vector<SourceTable>& tables() const override { return m_tables; }
  void readRows(const SourceTable& table, const std::function<void(const std::vector<Field>&)>& row) override;

 private:
  struct Handle;
  std::unique_ptr<Handle> m_handle;
  FileKind m_kind = FileKind::Other;
  std::vector<SourceTable> m_tables;
};

// Why an Access file may not be read although its pages could be: a database
// password or an encryption key in its header. Empty when there is neither.
std::string protectionOf(const std::filesystem::path& path);

}  // namespace kx::access
