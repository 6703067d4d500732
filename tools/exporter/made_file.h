#pragma once
// A file or folder a run made (or read), known by its identity: its name is
// removed only while it still holds that file. What another program put at
// the name since (any file of the user's another user of the folder renamed
// there, say) is not the run's, and is left as it is.

#include <sys/types.h>

#include <filesystem>

namespace kx::exporter {

struct MadeFile {
  std::filesystem::path path;
  dev_t device = 0;
  ino_t inode = 0;

  // The file open as `fd`, at `path`; none (empty) when it cannot be told.
  static MadeFile of(const std::filesystem::path& path, int fd);
  bool empty() const { return path.empty(); }
  // Whether the entry at the name (a link there not followed) is the file.
  bool isAt() const;
  // Removes the name while it holds the file (a folder with what is in
  // it); anything else at the name is left.
  void remove() const;
};

}  // namespace kx::exporter
