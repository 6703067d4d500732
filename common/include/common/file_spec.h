#pragma once
// A file specification: drive, path, file name and extension of one file,
// composed into its full path. The parts are kept as written (Windows form,
// "c:" + "\kx_soft\" + "kx_soft" + ".ini", or a local path); the file system
// is reached through the path helper.

#include <string>
#include <string_view>

namespace kx {

class FileSpec {
 public:
  explicit FileSpec(std::string_view fullPath = {});
  virtual ~FileSpec() = default;

  const std::string& Drive() const { return m_drive; }          // "c:" or empty
  const std::string& Path() const { return m_path; }            // the folder, with its trailing separator
  const std::string& FileName() const { return m_fileName; }    // without the extension
  const std::string& Extension() const { return m_extension; }  // with its ".", or empty

  void SetDrive(std::string_view drive) { m_drive = drive; }
  // A folder without a trailing separator gets one.
  void SetPath(std::string_view path);
  void SetFullPath(std::string_view fullPath);

  // Drive, path, file name and extension together.
  std::string FullPath() const;
  // The local path of the file (see resolvePath); a name without a folder is
  // taken from the current folder.
  std::string LocalPath() const;
  // Whether the file exists.
  bool Find() const;

 private:
  std::string m_drive;
  std::string m_path;
  std::string m_fileName;
  std::string m_extension;
};

}  // namespace kx
