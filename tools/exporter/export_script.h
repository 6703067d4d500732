#pragma once
// The exporter's script: the worksheet's columns (name, type, length), its
// values one a line, row after row, and the command naming the workbook, its
// folder, its format and the worksheet.

#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::exporter {

struct Column {
  std::string name;
  int type = 10;  // 4 whole number, 7 number, 10 text
  int length = 0;
};

struct Sheet {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
};

struct Script {
  Sheet sheet;           // named by the command's "table"
  std::string book;      // the workbook's name without folder and extension
  std::string location;  // the workbook's folder
  std::string type;      // "excel 5.0"
  bool silent = false;   // "save silent"
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a script; throws ScriptError naming the line of a fault. The data
// section holds as many values as fill its rows, whatever they say; the
// workbook's name and folder are taken as written, blanks at their edges too.
Script readScript(std::istream& in);

}  // namespace kx::exporter
