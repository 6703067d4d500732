#include "workbook.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kx::exporter {

bool cellNumber(const Column& column, const std::string& text, double& value) {
  if (text.empty() || (column.type != 4 && column.type != 7)) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) return "cannot create " + path;
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  // Every value is written or the workbook is not: a cell the library
  // refuses ends the writing with the reason.
  auto failed = [&](const Sheet& sheet, lxw_row_t row, std::size_t column, lxw_error error) {
    workbook_close(workbook);
    return "cannot write row " + std::to_string(row + 1) + ", column " + sheet.columns[column].name +
           " of the worksheet " + sheet.name + ": " + lxw_strerror(error);
  };
  for (const Sheet& sheet : sheets) {
    if (const lxw_error error = workbook_validate_sheet_name(workbook, sheet.name.c_str());
        error != LXW_NO_ERROR) {
      workbook_close(workbook);
      return "cannot add the worksheet " + sheet.name + ": " + lxw_strerror(error);
    }
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
    if (!worksheet) {
      workbook_close(workbook);
      return "cannot add the worksheet " + sheet.name;
    }
    for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
      const lxw_error error = worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c),
                                                     sheet.columns[c].name.c_str(), bold);
      if (error != LXW_NO_ERROR) return failed(sheet, 0, c, error);
    }
    lxw_row_t row = 1;
    for (const auto& record : sheet.rows) {
      for (std::size_t c = 0; c < record.size(); ++c) {
        const std::string& text = record[c];
        if (text.empty()) continue;
        double value = 0;
        const lxw_error error =
            cellNumber(sheet.columns[c], text, value)
                ? worksheet_write_number(worksheet, row, static_cast<lxw_col_t>(c), value, nullptr)
                : worksheet_write_string(worksheet, row, static_cast<lxw_col_t>(c), text.c_str(), nullptr);
        if (error != LXW_NO_ERROR) return failed(sheet, row, c, error);
      }
      ++row;
    }
  }
  const lxw_error error = workbook_close(workbook);
  return error == LXW_NO_ERROR ? std::string() : "cannot write " + path + ": " + lxw_strerror(error);
}

}  // namespace kx::exporter
