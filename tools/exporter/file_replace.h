#pragma once
// How the exporter puts a workbook in place: the new file is written in a
// hidden folder of the run's own beside it, whose name carries the writing
// process's id, made durable, and renamed over the workbook. A failure or a
// kill at any moment leaves the workbook whole under its own name, old or
// new; what a run that died left beside it is cleared by the next.

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/held_entry.h"

namespace kx::exporter {

struct FileState;

// What is at a name, never followed, and whose it is: "a folder of the
// user nobody", "a symbolic link of the user nobody to /x", "a file of
// yours (the user ann)", ...; empty when nothing is there.
std::string entryAt(const std::filesystem::path& path);
// The same of a status already taken (lstat, or of an open file) of what is
// at `path`: the words tell what was seen then, whatever is there now (only
// a link's target is read at the name).
std::string entryOf(const struct stat& info, const std::filesystem::path& path);
// The same, with how many names a plain file has when it has more than one
// ("..., with 2 names (a further name of a file elsewhere)").
std::string entryWithNames(const struct stat& info, const std::filesystem::path& path);

// Makes a file of this run's own at the name, anew: whatever is there (a
// leftover, a link planted at the name) is removed, never followed, and the
// file is created exclusively. Its descriptor, or -1 with the reason in
// `error`.
int createOwnFile(const std::filesystem::path& path, std::string& error);

// Copies the file `from` into `to`, made anew as createOwnFile makes it. An
// error text, or empty.
std::string copyIntoOwnFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the lock file of `file` (".<name>.lock") when no process holds
// it and only this user may put a file in its folder (onlyYouPutFilesIn);
// a lock that is held, one this user may not open, or one in a folder
// another user may write (where it may be any file moved there) is left.
void removeUnheldLock(const std::filesystem::path& file);

// Whether no other user may put a file at a name in the folder (its link
// followed), as othersMayPutFilesIn judges it: it is this user's, others
// may not write it, and its group may not, or holds no user but this one.
// In any other folder a file at a name a run uses may be anyone's file
// moved there.
bool onlyYouPutFilesIn(const std::filesystem::path& folder);
// Whether no other user may rename a folder of this user's in the folder:
// it is this user's, and either no other user may put a file in it (the
// same judgement) or it has the sticky bit. (Moving a folder into another needs the right to write the
// folder moved, so a folder of this user's 0700 found there was made there
// or renamed there from within.)
bool onlyYouRenameYourFoldersIn(const std::filesystem::path& folder);
// Why a file of this user's found at a name in the folder (its link
// followed) may be any file of theirs moved there, as a clause: "in a folder
// that lets every user rename what is in it (it may be any file moved
// there)", or "... another user ..." (its owner, its group, its access
// list: othersMayRenameInFolder); empty when no other user may rename or
// remove this user's files there.
std::string renamedInByOthers(const std::filesystem::path& folder);

// Makes the written temporary file the file: its bytes on disk, the mode
// given (that of the file it replaces) or its own, renamed over the file
// only while it is the file read (`read`: renameOverRead), the folder's
// new entry on disk. The temporary file is opened once, never
// through a link, and given its mode and synchronised through that
// descriptor; a link or another file at its name (one that is not the
// file opened) is refused, never renamed. Only in a folder no other user
// may write (a WorkbookWritingFolder) can none be put there between that check and
// the rename. An error text, or empty; the temporary file is removed on
// failure.
std::string putInPlace(const std::filesystem::path& temporary, const std::filesystem::path& file,
                       std::optional<std::filesystem::perms> mode, const FileState& read);

// A folder of the run's own, made beside a file
// (".<name>.writing-<this process's id>.XXXXXX", mode 0700), to write in
// what is put in place: no other user may change what is in it. The run
// reaches it only through the descriptor it was opened with: path() names
// the folder through that descriptor, so that nothing, this program or a
// library it hands a path in it, is written into a folder or through a
// link another user put at its name since. What is in it goes when the
// object does, and so does the folder while it bears its name.
class WorkbookWritingFolder {
 public:
  explicit WorkbookWritingFolder(const std::filesystem::path& beside);
  ~WorkbookWritingFolder();
  WorkbookWritingFolder(const WorkbookWritingFolder&) = delete;
  WorkbookWritingFolder& operator=(const WorkbookWritingFolder&) = delete;

  // Why the folder cannot be written in; empty when it can.
  const std::string& error() const { return m_error; }
  // The folder, through its descriptor ("/proc/self/fd/<descriptor>").
  std::filesystem::path path() const;
  // The text with the folder's name in place of path(): what the user is
  // told names the folder as it was made.
  std::string named(std::string text) const;

 private:
  std::filesystem::path m_name;
  HeldEntry m_folder;
  std::string m_error;
};

// The text with `name` in place of each `through` ("/proc/self/fd/<n>",
// the path of a file or folder through its descriptor): what the user is
// told names the file as it is known.
std::string namedThrough(std::string text, const std::filesystem::path& through,
                         const std::filesystem::path& name);

// Clears what runs that died left beside the file: the hidden temporary
// files (and folders) of a process that no longer lives, and the hidden files
// ".<name>.writing" and ".<name>.sheets.writing" that carry no process id
// (no run writes them: a file of that name is always a leftover). A file an
// export set aside while it ran (".<name>.replaced-<id>", its process gone)
// goes back under its name when that name is free, and is removed when a
// newer file holds the name. Only what no other user could have put at such
// a name goes: a file only where onlyYouPutFilesIn, a folder only when it is
// this user's, mode 0700, where onlyYouRenameYourFoldersIn; anything else is
// left as it is.
void clearLeftovers(const std::filesystem::path& file, const std::filesystem::path& sheetsFile);

// Holds a file for one run: an exclusive lock on ".<name>.lock" beside it,
// which every run that writes the file takes before it reads it. A run
// that finds the lock held tells `waiting` what it waits for (once) and
// waits until the other run lets it go (or dies). A run that must answer
// meanwhile (a window's) gives `whileWaiting`, which is called every few
// hundredths of a second of the wait and answers false when the run is to
// wait no longer: the lock is then not taken (cancelled()). `onLocked`, when
// given, is called with the descriptor of each lock file once it is locked,
// before it is known to be the one still at the name (a run that let it go
// removed the name first, so what that run wrote into it is read there).
// The run's own lock file is removed when the run lets it go, unless the
// run keeps it for the runs that wait (keepForWaiting). Only a plain file with
// one name at the lock's name is taken as the lock (and written into): a
// link, a folder, a named pipe or a further name of a file elsewhere is
// told, with whose it is, and neither used nor removed. A run that makes the
// lock file writes its mark first ("lock <its identity>"). The lock file is
// the run's own when the run made it, found it in a folder where no other
// user could have put it (onlyYouPutFilesIn: a lock a killed run left), or
// found it marked, a file of this user's no other user may write into (a
// lock an export of this user's made, kept for the run that waited on it,
// or left by a killed one); one found anywhere else unmarked (any file of
// this user's another user may have renamed there) is used as it is and
// left. Only the run's own is removed,
// and only while its name still holds it.
//
// The lock never shuts out a user who may write the file: a lock file made
// takes the file's mode and group (for a new file, the mode the umask gives
// new files), one this user may only read is locked through a read-only
// descriptor, and one this user may not open at all that no process holds
// (left by a run that was killed) is removed and made anew.
class FileLock {
 public:
  FileLock(const std::filesystem::path& file, const std::function<void(const std::string&)>& waiting,
           const std::function<bool()>& whileWaiting = {}, const std::function<void(int)>& onLocked = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Why the lock could not be taken; empty when it is held or the wait was
  // cancelled.
  const std::string& error() const { return m_error; }
  // What the user may do about that cause so that a later run takes the
  // lock, as a sentence; empty when the error gives none.
  const std::string& wayOn() const { return m_wayOn; }
  // The cause of a lock not taken, for a caller that words it itself in
  // place of error() (whose system words are in the user's language).
  enum class Cause {
    None,            // held, or the wait cancelled
    InTheWay,        // what lies at the lock's name (found()) is no lock file
    NoRoom,          // no file can be made on the disk (systemError(): ENOSPC, EDQUOT)
    FolderShut,      // the folder takes no new file of this user's (EACCES, EPERM, EROFS)
    LeftBehind,      // another user's lock (found()) no export holds, which may not be removed
    HoldersUnknown,  // another user's lock (found()), and whether an export holds it cannot be told
    Other,           // any other refusal of the system (systemError())
  };
  Cause cause() const { return m_cause; }
  // The system's error number of that cause; 0 when it has none.
  int systemError() const { return m_systemError; }
  // What lies at the lock's name, in words, where the cause names it.
  const std::string& found() const { return m_found; }
  // The lock file's name.
  const std::filesystem::path& path() const { return m_path; }
  // The system's error (ENOSPC, EDQUOT) when the lock's disk had no room
  // for it; 0 otherwise.
  int noRoom() const { return m_cause == Cause::NoRoom ? m_systemError : 0; }
  bool held() const { return m_fd >= 0; }
  bool cancelled() const { return m_cancelled; }
  // The held lock file's descriptor (-1 when not held).
  int fd() const { return m_fd; }
  // Whether the lock file held is the run's own (made by it, or found where
  // no other user could have put it), which it may write into and removes.
  bool own() const { return m_own; }
  // The lock file stays at its name when the run lets it go while another
  // run has a lock file of the name open: what this run wrote into it
  // reaches a run that waited on an earlier lock file of the name (one let
  // go and removed) and opens the name only afterwards.
  void keepForWaiting() { m_keepForWaiting = true; }

 private:
  std::filesystem::path m_path;
  int m_fd = -1;
  bool m_own = false;
  bool m_cancelled = false;
  bool m_keepForWaiting = false;
  Cause m_cause = Cause::None;
  int m_systemError = 0;
  std::string m_found;
  std::string m_error;
  std::string m_wayOn;
};

// What a file was when it was read: whether it was there, which file it
// was, its size and its last change.
struct FileState {
  bool exists = false;
  unsigned long long device = 0, inode = 0;
  long long size = 0, modifiedSeconds = 0, modifiedNanoseconds = 0;
};

// The file's state now (a link is followed).
FileState fileState(const std::filesystem::path& file);
// The same of a status already taken (of an open file, say).
FileState fileStateOf(const struct stat& info);

// Renames `name` (relative to the folder `folder` holds, or AT_FDCWD) over
// `file` only while `file` is the file `read` tells: the two names are
// exchanged at once, and a file taken from `file` that is not that one
// (another program put it there since it was last looked at) is exchanged
// back and left as it is. Where `read` tells no file, the name is taken
// only while it is free. On a file system that exchanges no names, renamed
// after a last look. Why it was not renamed (changedSince's words for
// `written`), or empty.
std::string renameOverRead(int folder, const std::string& name, const std::filesystem::path& file,
                           const FileState& read, const std::string& written);

// Why the file may not be replaced now, when it is no longer what it was
// when it was read (changed, replaced, removed or made since), told as
// what happened while `written` (what the run writes: "the workbook", "the
// table") was written; empty when it is the same.
std::string changedSince(const FileState& read, const std::filesystem::path& file,
                         const std::string& written = "the workbook");

}  // namespace kx::exporter
