#pragma once
// The exporter's results (`<script>.result`) that workbook exports left
// beside their scripts: one whose export was killed before it read it, or
// one it did not remove. Each workbook export clears them in its script's
// folder before it writes its own script.

#include <filesystem>

namespace kx {

// Removes each result in `folder` that no export awaits any more: a plain
// file of this user's with one name, whose first line names the script it
// answers, which no process holds open (an export holds its script until
// it has read its result); any other file at such a name is left. Only in a folder
// where no other user could have put a file at such a name; each goes only
// while its name still holds the result read.
void clearLeftResults(const std::filesystem::path& folder);

}  // namespace kx
