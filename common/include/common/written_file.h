#pragma once
// Checks of a file a print job wrote: whether it reached its end, and why not.

#include <string>

namespace kx {

// Whether a PDF file was written to its end: its last bytes hold the end
// mark, the last thing a PDF writer writes.
bool pdfWrittenWhole(const std::string& file);

// Why `file` was not written whole, as far as can be told: its disk is full,
// it was not made, or how much of it there is.
std::string whyNotWrittenWhole(const std::string& file);

}  // namespace kx
