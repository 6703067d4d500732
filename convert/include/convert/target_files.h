#pragma once
// The files a run handles around its target: the lock that makes one run the
// owner of a target (and of the data-source definitions while it points them
// at its files), the fresh container put in place of the target, what the
// target held kept while the run begins, and the check that a database path
// can be opened at all.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace kx {

// A lock (flock) on a lock file: exclusive, or shared with other shared
// holders (the runs reading a database as their source). The lock ends with
// the object, or with the process however it ends; the object removes the
// file while it holds it alone.
class FileLock final {
 public:
  // Takes the lock, at once or not at all (wait false) or after its holder
  // lets go (wait true). Nothing, with the reason in `error`, when another
  // holds it (std::errc::resource_unavailable_try_again) or the file cannot be
  // made.
  static std::unique_ptr<FileLock> take(const std::filesystem::path& path, bool wait, std::error_code& error,
                                        bool shared = false);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  const std::filesystem::path& path() const { return m_path; }

 private:
  FileLock(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
  int m_fd;
  std::filesystem::path m_path;
};

// The lock file of a target, and of a source (which its runs hold shared,
// so that no run replaces it under them): beside it, its name with ".lock" added. The
// folder is resolved (links, "..") so that every spelling of the folder
// finds the same lock file.
std::filesystem::path targetLockPath(const std::filesystem::path& target);

// Puts a copy of the container in place of the target: the copy is written
// as a new file in the target's folder and renamed onto the target's name,
// which replaces a link of that name, never the file the link points to.
// Journals beside the target's name go first (the next connection would
// play them back into the fresh container), but only the target's own that
// hold nothing to play back, or a file of this user's own where no database
// is replaced: a journal that is not the target's own (see foreignJournal),
// and the target's own while it holds changes not yet played back into the
// target (see unplayedJournal), stay as they are, and nothing is put in the
// target's place. A target that is replaced keeps its mode (read from
// `replaced` when given: where the target was moved aside for the run); a
// new one gets the mode the umask gives a new file, never the container's.
// `prepare`, when given, is done to the written copy before it takes the
// target's name (the mark that the run has not finished); it returns why it
// could not be done. When it could not, or a journal stays, the copy goes,
// the target stays as it was (or where `prepare` moved it), the error
// returned is std::errc::operation_canceled and the reason is in
// `notPlaced`.
struct NotPlaced {
  std::string unprepared;    // why `prepare` could not be done
  std::string journal;       // which journal stays, and why ("beside it lies ...")
  std::string journalWayOn;  // what the user may do about it, a sentence starting with a blank
};
using PrepareCopy = std::function<std::string(const std::filesystem::path& copy)>;
std::error_code placeContainer(const std::filesystem::path& container, const std::filesystem::path& target,
                               const std::filesystem::path& replaced = {}, const PrepareCopy& prepare = {},
                               NotPlaced* notPlaced = nullptr);

// A file beside a target that stays as it is, in words: what it is, as a
// clause of a sentence about the target, and what the user may do about it
// (a sentence starting with a blank; empty where nothing is known to help).
struct JournalWords {
  std::string cause;
  std::string wayOn;
};

// Why what lies beside the target at a name the database engine takes for
// a journal of the target ("-journal", "-wal", "-shm") is neither to be
// played into it nor removed: it is not the target's own journal, which is
// a plain file of the target's owner or of this user, with one name (a
// link, another user's file or a second name of a file elsewhere would be
// played into the target as its journal); or it lies in a folder another
// user may write (see othersMayWriteInFolderOf), where it may be any file
// moved to the name, and this process does not hold it. Says what lies
// there and whose ("beside it lies <path>, a file of the user nobody, which
// is not the target's own journal ...") and the way on of the database
// engine's file layer; where several such files are no plain files of
// theirs, every one of them ("beside it lie ..."), and a way on that
// removes them all. Empty when each is absent or the target's own.
JournalWords foreignJournal(const std::filesystem::path& target);

// The target's own journal that holds changes not yet played back into it:
// a rollback journal that begins with its header (left by a writer of the
// target that died in the middle of a transaction), or the write-ahead log
// of a database in that mode with frames in it (another program's that has
// the target open, or one left by a writer that died). Empty when there is
// none (or no plain file at the target's name).
std::filesystem::path unplayedJournal(const std::filesystem::path& target);

// An unplayed journal of a target (see unplayedJournal) in words: what it
// is, as a clause of a sentence about the target ("its journal <path>, left
// by a writer of it that died in the middle of a change, could not be
// played back into it"), and what the user may do about it (a sentence
// starting with a blank; empty where nothing is known to help). A
// write-ahead log is named as another program's that holds it open (every
// connection to a database in that mode holds a lock on its shared-memory
// file while it is open), or as one no program holds.
JournalWords unplayedJournalWords(const std::filesystem::path& journal);

// Whether `name` is one of the hidden names a run gives files beside the
// target named `targetName` (".<targetName>.<six letters or digits>"): the
// target it keeps while the run begins, the container it writes.
bool isHiddenNameOf(const std::string& name, const std::string& targetName);

// What an existing target held before a run put a fresh container in its
// place: a file kept under a hidden second name beside it (a hard link, so
// nothing is copied; in a folder that takes no hard link the file itself is
// moved to that name, reserved at once and moved by moveAside() once the
// container lists it), a symbolic link remembered as the text it holds;
// until the run has read its key lists and begins its tables. A run that
// ends before that puts it back; otherwise it goes with the object.
class KeptTarget final {
 public:
  // Keeps what is at the target's name. Nothing when there is no target or
  // it is neither a file nor a link, or with the reason in `error` when it
  // can be neither linked nor given a name to be moved to (the run then goes
  // on as without it).
  static std::unique_ptr<KeptTarget> keep(const std::filesystem::path& target, std::error_code& error);
  ~KeptTarget();
  KeptTarget(const KeptTarget&) = delete;
  KeptTarget& operator=(const KeptTarget&) = delete;

  // Puts what the target held back in its place (the journals of the file
  // that took its place go first; a file at a journal's name that is not
  // the target's own, see foreignJournal, stays, and nothing is put back);
  // when nothing took its place, only the second name goes or the moved
  // file comes back. When that fails the kept file stays where path() says
  // (a link is to be made again from linkText()), and the reason is
  // returned in words; empty when it is back.
  std::string restore();
  // Moves the target to the reserved hidden name, in a folder that takes no
  // hard link; nothing to do otherwise. Until then the target stays where it
  // is and the reserved name is an empty file of the run's own.
  std::error_code moveAside();
  // The hidden file holding what the target held; empty for a link.
  const std::filesystem::path& path() const { return m_path; }
  // The file holding what the target held now: the hidden file, or the
  // target itself while it is still to be moved aside; empty for a link.
  std::filesystem::path holder() const { return m_kind == Kind::MovedAside && !m_moved ? m_target : m_path; }
  // What a link at the target's name pointed at; empty for a file.
  const std::string& linkText() const { return m_linkText; }

 private:
  enum class Kind { SecondName, MovedAside, Link };
  KeptTarget(Kind kind, std::filesystem::path target, std::filesystem::path path, std::string linkText = {})
      : m_kind(kind), m_target(std::move(target)), m_path(std::move(path)), m_linkText(std::move(linkText)) {}
  Kind m_kind;
  std::filesystem::path m_target;
  std::filesystem::path m_path;
  std::string m_linkText;
  bool m_done = false;   // restored, or to stay for the user
  bool m_moved = false;  // a target moved aside is at path()
};

// Why an existing database must not be replaced now: another connection
// (of any program) holds it for writing. Nothing when no one writes into it
// or there is no such file. Only looks at the locks; the file stays as it is.
std::string whyDatabaseIsInUse(const std::filesystem::path& path);

// Why a path cannot be a source or a target: something is there that is
// not a regular file (a named pipe, a folder, a device), which would hang or
// fail the run. Nothing when a regular file or nothing is there (a link is
// judged by what it points at; a link to nothing is no obstacle).
std::string whyNotARegularFile(const std::filesystem::path& path);

// Why an existing file is not a KRV database: it cannot be read as a
// database, or its version table cannot be read. Nothing when it is one.
// Reads the file as it lies, without locks; when that fails and a journal
// lies beside it, a copy of both as the journal leaves it (in the scratch
// folder; when that copy cannot be made, the reason says it could not be
// checked and what the copy needs). Never changes it.
std::string whyNotAKrvDatabase(const std::filesystem::path& path);

// Why the database driver could not open a database at this path (a path
// longer than it takes), or nothing when nothing speaks against it.
std::string whyPathCannotBeOpened(const std::filesystem::path& path);

}  // namespace kx
