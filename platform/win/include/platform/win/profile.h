#pragma once
// The INI profile engine: reading and writing keys of INI files with the
// semantics of the Windows profile functions.
//
// - Section and key names match without regard to case; the first matching
//   section, and the first matching key in it, count.
// - A bare file name ("KX_SOFT.INI") lives in the Windows directory; file
//   names match without regard to case, so "KX_SOFT.INI" and "kx_soft.ini" are
//   one file. Other names go through resolvePath().
// - Values are read with the blanks around them removed and one pair of
//   enclosing quotes (' or ") stripped.
// - Writing keeps every other line of the file as it was (comments, blank
//   lines, order, line endings). A new key goes after the last key of its
//   section, a new section to the end of the file. The file is replaced
//   through a temporary file and a rename, so a reader never sees half a file.
//   Writing creates a missing file but never a missing folder.
// - Nothing is cached: every call reads the file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::win {

// The file name under which the system INI file (WIN.INI) is reached.
inline constexpr std::string_view kSystemProfile = "WIN.INI";

// The local path of an INI file named as the profile functions take it.
std::string profilePath(std::string_view fileName);

// The value of a key, or nothing when the file, the section or the key is
// absent.
std::optional<std::string> readProfileValue(std::string_view section, std::string_view key,
                                            std::string_view fileName);

// The value of a key; the default (without its trailing blanks) when the
// file, the section or the key is absent.
std::string getProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                             std::string_view fileName);

// The key names of a section in file order; empty when the file or section is
// absent.
std::vector<std::string> getProfileKeys(std::string_view section, std::string_view fileName);

// The integer value of a key: an optional sign and the leading decimal digits
// of the value, taken modulo 2^32 (so "-1" gives 4294967295); 0 when the value
// has no digits; the default when the key is absent or its value empty.
std::uint32_t getProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue,
                            std::string_view fileName);

// Writes a key. Without a key the whole section is removed; without a value
// the key is removed. Returns false when the file cannot be written (folder
// missing, no permission) or when a name or the value holds a line break or
// a NUL (which would add lines of its own to the file).
bool writeProfileString(std::string_view section, std::optional<std::string_view> key,
                        std::optional<std::string_view> value, std::string_view fileName);

}  // namespace kx::win
