#pragma once
// Files a print job writes: a name of their own beside the files already
// there, whether the job reached the file's end, and why not.

#include <sys/types.h>

#include <string>

namespace kx {

// The first name in `folder` that no file (nor link, even a dangling one)
// bears: "<stem><extension>", else "<stem> (2)<extension>", "<stem>
// (3)<extension>", ... The folder is put before the name (none when empty).
std::string freeFileName(const std::string& folder, const std::string& stem, const std::string& extension);

// A file the program makes for its own output, under the first name of
// freeFileName's sequence that is free: made empty at once and exclusively,
// so a name that another file takes meanwhile is passed over and no file
// already there is ever written over. remove() takes back only that file.
class MadeFile {
 public:
  MadeFile(const std::string& folder, const std::string& stem, const std::string& extension);

  // The file's path; empty when none could be made.
  const std::string& path() const { return m_path; }
  // Why no file could be made, in words (empty when one was).
  const std::string& failure() const { return m_failure; }
  // Removes the file when its name still holds the file made here (not one
  // put in its place since); true when it went.
  bool remove();

 private:
  std::string m_path;
  std::string m_failure;
  dev_t m_device = 0;
  ino_t m_inode = 0;
};

// Whether a PDF file was written to its end: its last bytes hold the end
// mark, the last thing a PDF writer writes.
bool pdfWrittenWhole(const std::string& file);

// Why `file` was not written whole, as far as can be told: its disk is full,
// it was not made, or how much of it there is.
std::string whyNotWrittenWhole(const std::string& file);

}  // namespace kx
