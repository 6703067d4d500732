/*
 * Decides whether a "database or disk is full" failure on the target came from the scratch folder
 * rather than from the target's own disk, and if so builds the text naming the folder, the
 * variable that chose it, the size of its disk and the target disk's free room. Any filesystem
 * query that fails makes it answer nothing, so a doubtful case falls back to the caller's plain
 * report.
 */
#include "scratch_room.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "kx/text.h"
#include "platform/sql/odbc.h"
#include "platform/sql/scratch_folder.h"

namespace kx {

namespace fs = std::filesystem;

std::optional<std::string> scratchFolderRanOut(const fs::path& target, const std::string& failure) {
  // A file that may grow no further fails as an I/O error instead; only a
  // full disk says this.
  if (kx::text::lower(failure).find("database or disk is full") == std::string::npos) return std::nullopt;
  std::error_code ec;
  const fs::path scratch = sql::scratchFolder();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat targetDisk {
  }, scratchDisk{};
  // Equal device numbers mean both folders share one disk, so the full disk cannot be told apart
  // and nothing is said.
  if (::stat(folder.c_str(), &targetDisk) != 0 || ::stat(scratch.c_str(), &scratchDisk) != 0 ||
      targetDisk.st_dev == scratchDisk.st_dev)
    return std::nullopt;
  struct statvfs targetRoom {
  }, scratchRoom{};
  if (::statvfs(folder.c_str(), &targetRoom) != 0 || ::statvfs(scratch.c_str(), &scratchRoom) != 0)
    return std::nullopt;
  const std::uintmax_t targetSize = fs::file_size(target, ec);
  if (ec) return std::nullopt;
  // Blocks free to unprivileged users times the fragment size; for example, 1000 blocks of 4096
  // bytes give 4096000 bytes.
  const std::uintmax_t targetFree = static_cast<std::uintmax_t>(targetRoom.f_bavail) * targetRoom.f_frsize;
  if (targetFree <= targetSize) return std::nullopt;  // the target's disk may be the full one
  const std::uintmax_t scratchSize = static_cast<std::uintmax_t>(scratchRoom.f_blocks) * scratchRoom.f_frsize;
  return "the scratch folder " + sql::scratchFolderDescribed() + " ran out of room (" + failure +
         "): the run keeps the rows it works out ahead and the database's temporary files there, and its "
         "disk holds " +
         std::to_string(scratchSize) + " bytes in all; make room there, or point " +
         sql::scratchFolderToPoint() +
         " at a folder on a disk with more room, and run the conversion again (the target's disk has " +
         std::to_string(targetFree) + " bytes free)";
}

}  // namespace kx
