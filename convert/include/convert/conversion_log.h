#pragma once
// The program's writer of lines into the conversion log beside a target (the
// log the transfer window appends to), for what the utility itself has to
// say there: what was read from an Access source and what not.

#include <ostream>
#include <string>
#include <vector>

namespace kx {

struct KestrinServices;

// Appends `lines` to the log of `targetPath`. When the log cannot be opened
// (or refuses its name: a link) the lines go to `fallback` after a line
// saying why, so that none is lost.
void appendToConversionLog(const std::string& targetPath, const std::vector<std::string>& lines,
                           std::ostream& fallback);

// Makes appendToConversionLog the program's writer of the log (its fallback
// `fallback`), as the program and its tests use it.
void plugConversionLog(KestrinServices& services, std::ostream& fallback);

}  // namespace kx
