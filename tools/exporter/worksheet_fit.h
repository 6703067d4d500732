#pragma once
// What one worksheet holds, and the worksheets a list's rows are laid into so
// that every row arrives: a name of at most 31 characters that no other
// worksheet of the workbook bears, 1,048,575 rows below the header row, and
// texts of at most 32,767 characters in a cell (characters counted as the
// writing library counts them: UTF-8 sequences).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export_script.h"

namespace kx::exporter {

inline constexpr std::size_t kSheetNameLength = 31;
inline constexpr std::size_t kRowsPerSheet = 1048575;
inline constexpr std::size_t kCellCharacters = 32767;

// The number of characters of a UTF-8 text.
std::size_t characterCount(std::string_view text);
// The text's first `characters` characters, never a part of one.
std::string_view firstCharacters(std::string_view text, std::size_t characters);

// A worksheet name the spreadsheet accepts: at most 31 characters, none of
// []:*?/\ (each becomes "_"), and no apostrophe at either end (one there
// becomes "_").
std::string sheetName(const std::string& name);

// A name that none of the taken names is (compared without regard to case
// in any letter, by full Unicode case folding, as the spreadsheet compares
// them): the name itself, or the name cut to leave room for " (2)", " (3)", ...
std::string freeSheetName(const std::string& name, const std::vector<std::string>& taken);

// The new worksheets of one list, and what of it they could not hold.
struct LaidOut {
  std::vector<Sheet> sheets;         // in order, each a free name beside the workbook's
  std::vector<std::string> leftOut;  // one line each: which value, and what was left out
};

// Lays a list's sheet into new worksheets beside the workbook's worksheets
// (`taken`, their names): its name made a worksheet name, and free; the rows that one
// worksheet cannot hold go on in the next, named the same with a number.
// A text longer than a cell holds is cut to what it holds, and said in
// leftOut with its row (counted over the whole list) and column.
LaidOut layOut(Sheet sheet, std::vector<std::string> taken);

}  // namespace kx::exporter
