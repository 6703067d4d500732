#pragma once
// What a run writes down of the copies of earlier targets it leaves beside
// a target: the container that takes the target's place lists, before it
// takes the name, the file the run keeps of the target it replaces (its
// hidden name and its identity), and those the replaced target listed that
// are still there. A run killed before its first table leaves that list at
// the target's name (or, killed in the moment between moving the target
// aside and placing the container, in the container beside it); the next
// run offers back only a file the list names and that is still the same
// file, never one it would judge by what it holds or how many names it has.
// The run that writes its tables drops the list at its end (a run that ran
// to its end in the commit that writes that end), so that no finished
// database carries it.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/odbc.h"

namespace kx {

// The table of the list, in the container.
inline constexpr const char* kKeptCopiesTable = "krv_kept_copy";

// A file a run kept beside the target: its name in the target's folder and
// the file it is (device and inode).
struct KeptCopy {
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The copy kept under `name` (a hidden name beside the target) of the file
// now at `holder` (the kept name itself, or the target while it is still to
// be moved to that name); nothing when `holder` is no file.
std::optional<KeptCopy> keptCopyOf(const std::filesystem::path& name, const std::filesystem::path& holder);

// The copies the database at `file` lists, read as it lies; none when it
// lists none or cannot be read.
std::vector<KeptCopy> keptCopiesListedIn(const std::filesystem::path& file);

// Whether the file of this name and identity is one the list names.
bool isListed(const std::vector<KeptCopy>& copies, const std::string& name, const struct stat& info);

// Writes the list into `container` (a copy no one else knows of yet): the
// copy the run keeps, when any, and those the file at `target` lists that
// are still the same files beside it. Why it could not be written, or
// nothing.
std::string listKeptCopies(const std::filesystem::path& container, const std::filesystem::path& target,
                           const std::optional<KeptCopy>& kept);

// Drops the list from the target a run has written its tables into (its
// copies are gone or were told of at its start), through a connection of
// its own once the run's connections are done; why it could not, or
// nothing. A target without the list is left as it is.
std::string dropKeptCopies(const std::filesystem::path& target);
// The same on the run's connection, in the transaction under way that
// writes the run's end, for the caller to commit; false with the database's
// message.
bool dropKeptCopies(sql::Connection& target, std::string& error);

}  // namespace kx
