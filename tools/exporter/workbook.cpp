#include "workbook.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>

namespace kx::exporter {

namespace {

// The value as a number when the whole text is one.
bool number(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0';
}

}  // namespace

std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) return "cannot create " + path;
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  for (const Sheet& sheet : sheets) {
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
    if (!worksheet) {
      workbook_close(workbook);
      return "cannot add the worksheet " + sheet.name;
    }
    for (std::size_t c = 0; c < sheet.columns.size(); ++c)
      worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c), sheet.columns[c].name.c_str(), bold);
    lxw_row_t row = 1;
    for (const auto& record : sheet.rows) {
      for (std::size_t c = 0; c < record.size(); ++c) {
        const std::string& text = record[c];
        if (text.empty()) continue;
        double value = 0;
        const bool numeric = sheet.columns[c].type == 4 || sheet.columns[c].type == 7;
        if (numeric && number(text, value))
          worksheet_write_number(worksheet, row, static_cast<lxw_col_t>(c), value, nullptr);
        else
          worksheet_write_string(worksheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
      }
      ++row;
    }
  }
  const lxw_error error = workbook_close(workbook);
  return error == LXW_NO_ERROR ? std::string() : "cannot write " + path + ": " + lxw_strerror(error);
}

}  // namespace kx::exporter
