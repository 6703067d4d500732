#include "workbook_box_words.h"

namespace kx {

namespace {

// The first lines of a list for a box, and how many more there are.
std::string firstLines(const std::vector<std::string>& lines) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t i = 0; i < lines.size() && i < kShown; ++i) text += "\n" + lines[i];
  if (lines.size() > kShown) text += "\n... and " + std::to_string(lines.size() - kShown) + " more.";
  return text;
}

}  // namespace

std::string worksheetsWritten(bool insert, const std::vector<std::string>& sheets, const std::string& path) {
  std::string names;
  for (const std::string& sheet : sheets) names += (names.empty() ? "[" : ", [") + sheet + "]";
  if (sheets.size() == 1)
    return insert ? "A new worksheet named " + names + " has been added\nto the existing file: " + path
                  : "A worksheet named " + names + " has been created\nin the new file: " + path;
  return (insert ? "New worksheets named " + names + " have been added\nto the existing file: "
                 : "Worksheets named " + names + " have been created\nin the new file: ") +
         path +
         "\nThe list has more rows than one worksheet holds: they go on from each worksheet to the next.";
}

std::string incompleteText(const ExporterResult& result) {
  return "The export is incomplete: the workbook does not hold the whole list." + firstLines(result.leftOut);
}

std::string changedText(const std::vector<std::string>& changed) {
  return "Some values are written changed: a worksheet cell holds no line break, a workbook only text "
         "that XML holds, and a number cell no whole number beyond 2^53 exactly." +
         firstLines(changed);
}

}  // namespace kx
