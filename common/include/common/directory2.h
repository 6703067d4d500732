#pragma once
// A directory listing: one entry per file or folder matching a file
// specification ("c:\data\*.*", "/home/ann/*.mdb"). Drive-letter paths go to
// the folders that stand for the drives. Hidden entries (names beginning with
// a dot) and folders are listed only when the attributes ask for them.

#include <QDate>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Attribute bits, as the listing takes and reports them.
inline constexpr unsigned kAttrReadOnly = 1;
inline constexpr unsigned kAttrHidden = 2;
inline constexpr unsigned kAttrSystem = 4;
inline constexpr unsigned kAttrVolume = 8;
inline constexpr unsigned kAttrDirectory = 16;
inline constexpr unsigned kAttrArchive = 32;
inline constexpr unsigned kAttrTemporary = 256;
inline constexpr unsigned kAttrCompressed = 2048;
inline constexpr unsigned kAttrOffline = 4096;

struct DirEntry {
  std::string name;
  std::uint64_t size = 0;  // 0 for a folder
  QDate date;              // null when the time is unknown
  std::string time;        // "hh:mm:ss"
  std::string attributes;  // letters in the order R H S D T C A V O
};

// Attribute letters to bits ("R" 1, "H" 2, "S" 4, "V" 8, "D" 16, "A" 32,
// "T" 256, "O" 4096, without regard to case); other letters count nothing.
unsigned attributesFromLetters(std::string_view letters);

// The listing. With the volume bit, one entry for the volume label of the
// specification's root. The short-name flag has no effect here (no short
// names on this system); the network-folder-date flag neither (no drive is
// a network drive).
std::vector<DirEntry> Directory2(std::string_view fileSpec, unsigned attributes, bool shortNames = false,
                                 bool networkFolderDate = false);
std::vector<DirEntry> Directory2(std::string_view fileSpec, std::string_view attributeLetters,
                                 bool shortNames = false, bool networkFolderDate = false);

}  // namespace kx
