/*
 * Rewrites number cells of a workbook already on disk so that each value reads back as the exact
 * double. keepNumbersExact first asks cellsToMend, for each sheet, which cells 16 significant
 * digits would not keep, mapped by cell reference to their shortest exact text. Only if some sheet
 * has such cells does it open the archive with libzip. For each affected sheet it reads the
 * worksheet part, splices the texts in with mendedPart and replaces the part. Any error discards
 * every change.
 */
#include "exact_numbers.h"

#include <zip.h>

#include <cerrno>
#include <charconv>
#include <deque>
#include <string_view>
#include <unordered_map>

#include "workbook.h"
#include "zip_system_error.h"

namespace kx::exporter {

namespace {

// Cell reference ("C2") to the exact text of its value.
using ExactCells = std::unordered_map<std::string, std::string>;

// Turns a zero-based column index into its letters. For example, 27 becomes 28, and 27 % 26 gives
// 'B'; then 1 gives 'A', so the result is "AB".
std::string letters(std::size_t column) {
  std::string out;
  for (++column; column > 0; column = (column - 1) / 26)
    out.insert(out.begin(), static_cast<char>('A' + (column - 1) % 26));
  return out;
}

// Whether 16 significant digits read back as the value.
bool keptBySixteenDigits(double value) {
  char text[64];
  // Writes the value in the general format with 16 significant digits, the form the header says
  // the library writes, then parses it back to compare.
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
  double back = 0;
  const auto read = std::from_chars(text, written.ptr, back);
  return read.ec == std::errc() && back == value;
}

ExactCells cellsToMend(const Sheet& sheet) {
  ExactCells cells;
  for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
    // Values past the last declared column are ignored.
    for (std::size_t c = 0; c < sheet.rows[r].size() && c < sheet.columns.size(); ++c) {
      double value = 0;
      if (sheet.rows[r][c].empty() || !cellNumber(sheet.columns[c], sheet.rows[r][c], value) ||
          keptBySixteenDigits(value))
        continue;
      char text[64];
      // With no precision given, std::to_chars writes the shortest text that parses back to the
      // same double.
      const auto end = std::to_chars(text, text + sizeof text, value).ptr;
      // Data row 0 is worksheet row 2. Index 2 of data row 0 therefore becomes "C2".
      cells.emplace(letters(c) + std::to_string(r + 2), std::string(text, end));
    }
  }
  return cells;
}

// The worksheet part with the values of the cells given replaced; how many
// were replaced goes to `mended`.
std::string mendedPart(const std::string& xml, const ExactCells& cells, std::size_t& mended) {
  static constexpr std::string_view kCell = "<c r=\"";
  std::string out;
  out.reserve(xml.size() + cells.size() * 4);
  std::size_t at = 0;
  // Each cell's text between <v> and </v> is swapped for its exact text. For example, <c
  // r="C2"><v>0.3</v></c> becomes <v>0.30000000000000004</v>. A cell is only changed when its </v>
  // comes before its </c>.
  for (std::size_t cell = xml.find(kCell, at); cell != std::string::npos; cell = xml.find(kCell, at)) {
    const std::size_t ref = cell + kCell.size();
    const std::size_t refEnd = xml.find('"', ref);
    if (refEnd == std::string::npos) break;
    const auto exact = cells.find(xml.substr(ref, refEnd - ref));
    const std::size_t value = xml.find("<v>", refEnd);
    const std::size_t valueEnd = xml.find("</v>", refEnd);
    const std::size_t cellEnd = xml.find("</c>", refEnd);
    if (exact == cells.end() || value == std::string::npos || valueEnd == std::string::npos ||
        cellEnd == std::string::npos || valueEnd > cellEnd) {
      // An unmatched cell is copied up to its reference's closing quote, and the search resumes
      // there.
      out.append(xml, at, refEnd - at);
      at = refEnd;
      continue;
    }
    out.append(xml, at, value + 3 - at);
    out += exact->second;
    at = valueEnd;
    ++mended;
  }
  out.append(xml, at, std::string::npos);
  return out;
}

std::string readPart(zip_t* archive, const std::string& name, std::string& error) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  zip_file_t* file = nullptr;
  if (zip_stat(archive, name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
      !(file = zip_fopen(archive, name.c_str(), 0))) {
    error = "cannot read the part " + name + ": " + zip_strerror(archive);
    return {};
  }
  std::string data(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t read = zip_fread(file, data.data(), stat.size);
  zip_fclose(file);
  // A short read still returns the bytes it got, but sets error, which the caller checks first.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) error = "cannot read the part " + name;
  return data;
}

}  // namespace

std::string keepNumbersExact(const std::string& path, const std::vector<Sheet>& sheets) {
  std::vector<ExactCells> mend;
  bool any = false;
  for (const Sheet& sheet : sheets) {
    mend.push_back(cellsToMend(sheet));
    any = any || !mend.back().empty();
  }
  // When nothing needs mending, the archive is never opened and success is returned.
  if (!any) return {};
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), 0, &code);
  if (!archive) return "cannot open " + path + " to write its numbers exactly";
  // A deque keeps earlier buffers at the same addresses as more are pushed, and zip_source_buffer
  // refers to them until zip_close.
  std::deque<std::string> parts;  // alive until the archive is written
  std::string error;
  for (std::size_t s = 0; s < mend.size() && error.empty(); ++s) {
    if (mend[s].empty()) continue;
    // Sheet s maps to part sheet{s+1}.xml, which assumes one part per sheet in order.
    const std::string name = "xl/worksheets/sheet" + std::to_string(s + 1) + ".xml";
    const std::string xml = readPart(archive, name, error);
    if (!error.empty()) break;
    std::size_t mended = 0;
    parts.push_back(mendedPart(xml, mend[s], mended));
    // If fewer cells were found in the XML than were planned, the whole rewrite fails instead of
    // writing a partly exact sheet.
    if (mended != mend[s].size()) {
      error = "cannot find every number cell of the worksheet " + sheets[s].name + " in its part " + name;
      break;
    }
    zip_source_t* source = zip_source_buffer(archive, parts.back().data(), parts.back().size(), 0);
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (!source || index < 0 || zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
      if (source) zip_source_free(source);
      error = "cannot write the part " + name + ": " + zip_strerror(archive);
    }
  }
  if (!error.empty()) {
    // Discarding leaves the file as the library wrote it.
    zip_discard(archive);
    return error;
  }
  if (zip_close(archive) != 0) {
    error = "cannot write " + path + ": " + zip_strerror(archive);
    const int system = zipSystemError(archive);
    zip_discard(archive);
    // errno is set after zip_discard so that the caller sees the system error of the failed close.
    errno = system;
  }
  return error;
}

}  // namespace kx::exporter
