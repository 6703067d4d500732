#pragma once
// The files the list exports make for themselves, written only through the
// descriptors that made them or inside a folder of their own, and the lock a
// table export holds on its database while it writes it.

#include <filesystem>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

#include "file_replace.h"
#include "platform/files/held_entry.h"

namespace kx {

class TableExportFolder;
struct ExporterResult;

// Makes the export's script, empty, under a name no other export holds
// ("<name>.pqm", or "<name>-2.pqm", ...), exclusively: its descriptor, which
// alone writes it, and its path in `path`; -1 with the reason in `error`
// (and the way on, where there is one).
int makeScriptFile(const std::filesystem::path& folder, const std::string& name, std::filesystem::path& path,
                   std::string& error);

// Removes what table exports killed before their end left in the folder
// (their own folders, their databases being made, their locks).
void removeLeftoversOfKilledExports(const std::filesystem::path& folder);

// Why the name no longer holds the file read under the lock (`read`), told
// as what happened while the table was written; empty when it does.
std::string notAsRead(const exporter::FileState& read, const std::filesystem::path& file);

// Renames the database made in the own folder (under the file's name) over
// the file while it is the file read (`read`: exporter::renameOverRead), or
// to the name while it is free. An error text, or empty.
std::string putDatabaseInPlace(const TableExportFolder& own, const std::filesystem::path& file,
                               const exporter::FileState& read);

// Removes the exporter's result once it is read (`read`), while its name
// holds the file read, and only when that is the result of the script the
// export wrote (it names that file, of the identity `scriptIdentity`) or lies
// where no other user could have put a file (exporter::onlyYouPutFilesIn):
// anything else at the name may be any file of the user's another user
// renamed there, and is left as it is.
void removeExportersResult(const std::filesystem::path& file, const ExporterResult& read,
                           const std::string& scriptIdentity);

// Writes a stream into a file descriptor this program made; the descriptor
// is closed by close() (or at the end), which tells whether every byte was
// written.
class DescriptorOutput final : public std::streambuf {
 public:
  explicit DescriptorOutput(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
  ~DescriptorOutput() override { close(); }
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Writes what is left and closes the descriptor: 0, or the error number
  // of the first write or of the close that failed.
  int close();
  // Which file was written, as it was closed (fileIdentity); empty until
  // then, or when it was not written whole.
  const std::string& identity() const { return m_identity; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool flushBuffer();

  int m_fd;
  int m_error = 0;
  std::string m_identity;
  char m_buffer[1 << 16];
};

// The folder of a table export's own beside the database, in which the new
// database is made: ".<name>.exporting-<process id>", mode 0700: no other user may put anything into it or
// change what it holds. Whatever was at that name before (a leftover, a link planted there) is removed, never
// followed. It is removed with everything in it when the object ends.
class TableExportFolder {
 public:
  explicit TableExportFolder(const std::filesystem::path& besideFile);
  ~TableExportFolder();
  TableExportFolder(const TableExportFolder&) = delete;
  TableExportFolder& operator=(const TableExportFolder&) = delete;

  // Why the folder could not be made; empty when it is there.
  const std::string& error() const { return m_error; }
  const std::filesystem::path& path() const { return m_path; }
  int fd() const { return m_folder.fd(); }
  // Whether its name still names this folder: another user of the folder
  // around it may have renamed it and put something else there.
  bool atItsName() const;
  // Which file the name holds in the folder: "<device>:<inode>", or empty.
  std::string fileOf(const std::string& name) const;

 private:
  std::filesystem::path m_path;
  HeldEntry m_folder;
  std::string m_error;
};

// Removes what an export killed before its end left at a name of its own: a
// file, or its own folder with the files in it, when it is the folder such
// an export makes (this user's, 0700, holding only the database being made
// and its journals); any other folder is left as it is. Nothing is followed.
void removeLeftover(const std::filesystem::path& left);

// Copies `from` into a new file `name` of the own folder, made exclusively,
// with the permission bits given. An error text, or empty.
std::string copyIntoOwnFolder(const std::filesystem::path& from, const TableExportFolder& folder,
                              const std::string& name, unsigned mode);

// The lock file a look at the database was made under, opened again (a
// descriptor of its own, which locks nothing) and kept until the export
// holds its own lock: meanwhile a lock file into which another export tells
// that it put a new database in place of the one looked at stays at its
// name for this export to read (FileLock::keepForWaiting).
class LookedLock {
 public:
  LookedLock() = default;
  ~LookedLock() { reset(); }
  LookedLock(const LookedLock&) = delete;
  LookedLock& operator=(const LookedLock&) = delete;
  // Keeps the lock file open as `lockFd` (in place of one kept before).
  void keep(int lockFd);
  void reset();

 private:
  int m_fd = -1;
};

// Runs `read` (a look at the database `file`) while no export writes the
// file: under its lock, taken only should no other export hold it. False
// when another export held it (or it could not be taken), `read` then run
// all the same: what it read may be a state that export was still writing,
// or had written without yet letting its lock go.
// With `looked`, the lock file the look was made under is kept open there.
bool readWhileNoExportWrites(const std::filesystem::path& file, const std::function<void()>& read,
                             LookedLock* looked = nullptr);

// The lock of a table export's database: an exclusive lock on
// ".<name>.lock" beside it, as every export that writes the file takes it
// before it reads it, removed when let go. While another export holds it,
// `whileWaiting` is called every few hundredths of a second with what the
// export waits for; it answers false when the export is to wait no longer
// (cancelled), and the lock is then not taken.
class DatabaseLock {
 public:
  DatabaseLock(const std::filesystem::path& file,
               const std::function<bool(const std::string&)>& whileWaiting);

  bool held() const { return m_lock.held(); }
  bool cancelled() const { return m_lock.cancelled(); }
  // Why the lock could not be taken (empty when it is held or the wait was
  // cancelled).
  const std::string& error() const { return m_lock.error(); }
  const std::string& wayOn() const { return m_lock.wayOn(); }
  // The lock file as taken, or not: why not, for the box to word.
  const exporter::FileLock& lockFile() const { return m_lock; }
  // What the export waited for, should it have waited.
  const std::string& waited() const { return m_waited; }

  // Tells the exports that wait for the lock that this one replaced the
  // file "<device>:<inode>" `from` by the file `to` (Overwrite): each of
  // them reads it once it holds the lock, and goes on with the new file.
  // The lock file it is told in stays at its name, once let go, while
  // another export has a lock file of the name open.
  void tellReplaced(const std::string& from, const std::string& to);
  // The file ("<device>:<inode>") that the exports which held the lock
  // before this one put in the place of the file `asked`, one replacement
  // after another, as told only in lock files of the user `owner` (the
  // owner of `asked`) that no other user may write: a line another user
  // wrote is never followed. `asked` itself when none was told so.
  std::string replacedBy(const std::string& asked, unsigned owner) const;

 private:
  // The replacements told in the lock file open as `fd`, with who could
  // have written them.
  void readReplacements(int fd);

  struct Replacement {
    std::string from, to;
    unsigned lockOwner = 0;
    bool othersMayWrite = true;  // the lock file was writable by others
  };
  std::string m_waited;
  std::vector<Replacement> m_replaced;
  exporter::FileLock m_lock;  // last: it is taken once the members above are there
};

}  // namespace kx
