#pragma once
// How the exporter puts a workbook in place: the new file is written under a
// hidden name beside it, in its folder, that carries the writing process's
// id, made durable, and renamed over the workbook. A failure or a kill at any
// moment leaves the workbook whole under its own name, old or new; what a
// run that died left beside it is cleared by the next.

#include <filesystem>
#include <optional>
#include <string>

namespace kx::exporter {

// ".<name>.writing-<this process's id>" beside the file.
std::filesystem::path temporaryBeside(const std::filesystem::path& file);

// Makes the written temporary file the file: its bytes on disk, the mode
// given (that of the file it replaces) or its own, renamed over the file,
// the folder's new entry on disk. An error text, or empty; the temporary
// file is removed on failure.
std::string putInPlace(const std::filesystem::path& temporary, const std::filesystem::path& file,
                       std::optional<std::filesystem::perms> mode);

// Clears what runs that died left beside the file: the hidden temporary
// files of a process that no longer lives (and those of earlier versions,
// ".<name>.writing" and ".<name>.sheets.writing", which nothing writes any
// more). A file an earlier export set aside while it ran
// (".<name>.replaced-<id>", its process gone) goes back under its name when
// that name is free, and is removed when a newer file holds the name.
void clearLeftovers(const std::filesystem::path& file, const std::filesystem::path& sheetsFile);

}  // namespace kx::exporter
