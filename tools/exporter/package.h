#pragma once
// A workbook as the package of parts it is (Office Open XML: a zip archive
// of XML parts), whoever wrote it. New worksheets go in as parts of their
// own, with their entries in the workbook part, its relationships and the
// package's content types; every other part is kept byte for byte.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "export_script.h"

namespace kx::exporter {

// Why a file cannot be read as a workbook package.
class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WorkbookPackage {
 public:
  // Reads the package's workbook part; throws PackageError with the reason
  // when the file is no workbook package this program can add to.
  explicit WorkbookPackage(const std::string& path);
  ~WorkbookPackage();
  WorkbookPackage(const WorkbookPackage&) = delete;
  WorkbookPackage& operator=(const WorkbookPackage&) = delete;

  // The names of the workbook's sheets, in order.
  const std::vector<std::string>& sheetNames() const;

  // Writes the package with the sheets added after its own (each written
  // with its texts in the cells, no shared strings) as the new file `to`;
  // an error text, or empty when it was written (errno then the system's
  // error of the write, where there was one).
  std::string writeWith(const std::string& to, const std::vector<Sheet>& sheets) const;

 private:
  struct Parts;
  std::string m_path;
  std::unique_ptr<Parts> m_parts;
};

// A worksheet part's XML: a header row of column names, one row per record,
// numbers as numbers and texts as inline strings.
std::string worksheetXml(const Sheet& sheet);

}  // namespace kx::exporter
