#include "workbook.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "exact_numbers.h"

namespace kx::exporter {

namespace {

bool isNumberColumn(const Column& column) { return column.type == 4 || column.type == 7; }

// Whether the text is a number written in decimal: a sign, digits with a
// point among or around them, and an exponent of decimal digits. Hexadecimal
// ("0x10", "0x1p4"), infinities, "nan" and blanks around a number are text.
bool decimalNumber(std::string_view text) {
  std::size_t at = 0;
  auto digits = [&] {
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at - first;
  };
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t mantissa = digits();
  if (at < text.size() && text[at] == '.') {
    ++at;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits() == 0) return false;
  }
  return at == text.size();
}

// The text as a finite number, when it is wholly one written in decimal.
bool parsedNumber(const std::string& text, double& value) {
  if (!decimalNumber(text)) return false;
  // from_chars reads no sign "+" and is bound to no locale.
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// The digits of a text that is a whole number written in decimal digits (a
// sign before them allowed), without their leading zeros; empty for any
// other text.
std::string_view wholeDigits(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
  const auto first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view("0") : text.substr(first);
}

// Whether a number cell holds the value the text says: any text but a whole
// number of more digits than a double keeps exactly (beyond 2^53 most lose
// their last digits: 9007199254740993 would read 9007199254740992).
bool heldExactly(const std::string& text, double value) {
  const std::string_view digits = wholeDigits(text);
  if (digits.size() <= 15) return true;
  char written[400];
  const auto [end, ec] =
      std::to_chars(written, written + sizeof written, std::fabs(value), std::chars_format::fixed, 0);
  return ec == std::errc() && std::string_view(written, static_cast<std::size_t>(end - written)) == digits;
}

}  // namespace

bool cellNumber(const Column& column, const std::string& text, double& value) {
  return isNumberColumn(column) && parsedNumber(text, value) && heldExactly(text, value);
}

void noteNumbersWrittenAsText(const Sheet& sheet, std::vector<std::string>& changed) {
  for (std::size_t c = 0; c < sheet.columns.size(); ++c) {
    if (!isNumberColumn(sheet.columns[c])) continue;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
      if (c >= sheet.rows[r].size()) continue;
      const std::string& text = sheet.rows[r][c];
      double value = 0;
      if (parsedNumber(text, value) && !heldExactly(text, value))
        changed.push_back("row " + std::to_string(r + 1) + ", column " + sheet.columns[c].name +
                          ": the whole number " + text +
                          " has more digits than a number cell keeps exactly, written as text");
    }
  }
}

namespace {

// `system`: the system's error of a write that failed, where it was told.
std::string writeThroughLibrary(const std::string& path, const std::vector<Sheet>& sheets, int& system) {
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
  errno = 0;
  const lxw_error error = workbook_close(workbook);
  system = errno;
  return error == LXW_NO_ERROR ? std::string() : "cannot write " + path + ": " + lxw_strerror(error);
}

std::string writeInOwnFolder(const std::string& path, const std::vector<Sheet>& sheets, int& system) {
  // The library opens the file it writes by its name, following a link
  // there: it writes into a folder of this run's own, made beside the path,
  // and the workbook is then renamed to the path, which replaces whatever
  // is at that name and follows nothing.
  std::string folder = path + ".XXXXXX";
  if (!::mkdtemp(folder.data())) {
    system = errno;
    return "cannot create a folder beside " + path + ": " + std::strerror(system);
  }
  struct RemovedFolder {
    std::string path;
    ~RemovedFolder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } removed{folder};
  const std::string inside = folder + "/workbook.xlsx";
  // The user is told of the path, not of the folder of this run's own.
  auto named = [&](std::string error) {
    for (auto at = error.find(inside); at != std::string::npos; at = error.find(inside, at + path.size()))
      error.replace(at, inside.size(), path);
    return error;
  };
  if (std::string error = writeThroughLibrary(inside, sheets, system); !error.empty()) return named(error);
  errno = 0;
  if (std::string error = keepNumbersExact(inside, sheets); !error.empty()) {
    system = errno;
    return named(error);
  }
  std::error_code ec;
  std::filesystem::rename(inside, path, ec);
  system = ec.value();
  return ec ? "cannot write " + path + ": " + ec.message() : std::string();
}

}  // namespace

std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets) {
  // The system's error is told once the folder of the run's own is gone.
  int system = 0;
  std::string error = writeInOwnFolder(path, sheets, system);
  if (!error.empty()) errno = system;
  return error;
}

}  // namespace kx::exporter
