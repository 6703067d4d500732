#pragma once
// The exporter's result beside its script ("<script>.result"), written
// whole in a file of the run's own beside its name and renamed to it: a
// reader sees the whole of one result or of the next, never a part. Only
// what the run made is removed, and only a result is replaced: the run's
// own earlier one, or one a run of the same script wrote (a file of the
// user's whose first line names the script, "script <device>:<inode>"). Any
// other file found at the result's name is replaced only in a folder where
// no other user may put one (onlyYouPutFilesIn); anywhere else it may be
// any file of the user's moved there, and is left as it is, the result
// then not written (the error says so and what to do).

#include <filesystem>
#include <functional>
#include <string>

#include "made_file.h"
#include "tools/exporter_files.h"

namespace kx::exporter {

class ResultFile {
 public:
  // The result `file` of the script of the identity given ("<device>:<inode>",
  // written in the result, so that the export and a later run tell it from
  // any other file at the name).
  // `writing` is told of each file being written the moment it is made,
  // and of none (empty) once it is the result.
  ResultFile(std::filesystem::path file, std::string scriptIdentity,
             std::function<void(const MadeFile&)> writing);

  // Writes the result: an error text, or empty.
  std::string write(const ExporterResult& result);

 private:
  // Puts the file written at `writing` at the result's name: an error text, or empty.
  std::string rename(const MadeFile& writing);
  // The result at the name that a run of the same script wrote, or none.
  MadeFile earlierResult() const;

  std::filesystem::path m_file;
  std::string m_script;
  std::function<void(const MadeFile&)> m_writing;
  // The result the run put at the name last.
  MadeFile m_written;
};

}  // namespace kx::exporter
