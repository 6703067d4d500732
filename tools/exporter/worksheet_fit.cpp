/*
 * Fits one list's sheet to what a worksheet accepts. characterCount and firstCharacters count
 * UTF-8 characters by skipping continuation bytes. sheetName and freeSheetName make a name that is
 * valid and not yet taken, comparing names after case folding. layOut first cuts over-long cell
 * texts, then splits the rows into worksheets of at most kRowsPerSheet rows. It adds each new
 * worksheet's name to `taken`, so later worksheets never reuse it.
 */
#include "worksheet_fit.h"

#include <QString>
#include <algorithm>
#include <iterator>

namespace kx::exporter {

namespace {

// A byte of the form 10xxxxxx continues a UTF-8 sequence; every other byte starts a character.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A sheet name as the spreadsheet compares it: every letter folded by the
// Unicode case folding ("\u00c4" as "\u00e4").
QString folded(const std::string& name) { return QString::fromUtf8(name).toCaseFolded(); }

}  // namespace

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

// Stops at the lead byte of character number `characters` (counted from 0), so the cut never
// splits a sequence; for "äb" and 1 it returns the two bytes of "ä".
std::string_view firstCharacters(std::string_view text, std::size_t characters) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size(); ++end) {
    if (!continuation(text[end]) && seen++ == characters) break;
  }
  return text.substr(0, end);
}

std::string sheetName(const std::string& name) {
  // This cut counts characters, so a 31-letter name stays whole; replacing ASCII bytes afterwards
  // cannot touch UTF-8 continuation bytes.
  std::string out(firstCharacters(name, kSheetNameLength));
  std::replace_if(
      out.begin(), out.end(),
      [](char c) { return std::string_view("[]:*?/\\").find(c) != std::string_view::npos; }, '_');
  // Nor may it begin or end with an apostrophe.
  if (!out.empty() && out.front() == '\'') out.front() = '_';
  if (!out.empty() && out.back() == '\'') out.back() = '_';
  return out.empty() ? std::string("Sheet1") : out;
}

// The name given is compared as it stands; it should already be a sheetName.
std::string freeSheetName(const std::string& name, const std::vector<std::string>& taken) {
  std::vector<QString> takenFolded;
  for (const std::string& t : taken) takenFolded.push_back(folded(t));
  auto isTaken = [&takenFolded](const std::string& candidate) {
    return std::find(takenFolded.begin(), takenFolded.end(), folded(candidate)) != takenFolded.end();
  };
  if (!isTaken(name)) return name;
  for (std::size_t n = 2;; ++n) {
    const std::string number = " (" + std::to_string(n) + ")";
    // The suffix is ASCII, so its byte count equals its character count: a 31-character name keeps
    // 27 characters plus " (2)".
    const std::string candidate =
        std::string(firstCharacters(name, kSheetNameLength - number.size())) + number;
    if (!isTaken(candidate)) return candidate;
  }
}

LaidOut layOut(Sheet sheet, std::vector<std::string> taken) {
  LaidOut out;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
      std::string& value = sheet.rows[r][c];
      const std::size_t length = characterCount(value);
      // Cells are cut before the rows are split, so the reported row counts over the whole list.
      if (length <= kCellCharacters) continue;
      // Keeps only whole characters: the byte length of the first kCellCharacters characters.
      value.resize(firstCharacters(value, kCellCharacters).size());
      out.leftOut.push_back("row " + std::to_string(r + 1) + ", column " + sheet.columns[c].name +
                            ": a text of " + std::to_string(length) + " characters, cut to the first " +
                            std::to_string(kCellCharacters) + " (a cell holds no more)");
    }
  }

  const std::string name = sheetName(sheet.name);
  auto next = std::make_move_iterator(sheet.rows.begin());
  const auto end = std::make_move_iterator(sheet.rows.end());
  // Runs at least once, so a list without rows still yields one worksheet with its header.
  do {
    Sheet piece;
    piece.name = freeSheetName(name, taken);
    piece.columns = sheet.columns;
    // With 2,000,000 rows, the first piece takes 1,048,575 rows as "Name" and the second takes
    // 951,425 as "Name (2)".
    const auto count = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(kRowsPerSheet), end - next);
    piece.rows.assign(next, next + count);
    next += count;
    // The next piece must see this name as taken.
    taken.push_back(piece.name);
    out.sheets.push_back(std::move(piece));
  } while (next != end);
  return out;
}

}  // namespace kx::exporter
