#pragma once
// Runs the conversion program as a batch job does, in a scratch environment,
// and reads what it leaves behind: exit status, messages, target tables,
// history flags and the bytes of the source.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kx/sqlite_file.h"
#include "kx/temp_env.h"

namespace kx::test {

// How a run is disturbed.
struct Disturbance {
  // SIGKILL once this much time has passed since the start.
  std::optional<std::chrono::milliseconds> killAfter;
  // SIGKILL as soon as the transfer log holds this text.
  std::string killOnLogText;
  std::filesystem::path log;
  // Largest file the program may write (bytes); writing past it fails the
  // way a full disk does.
  std::optional<std::uint64_t> fileSizeLimit;
  // Called once with the program's process id while it runs: as soon as the
  // transfer log holds callOnLogText, or at once when that is empty.
  std::function<void(pid_t)> call;
  std::string callOnLogText;
  // Disks of the run alone: each a tmpfs of `bytes` mounted over `folder`
  // in a mount namespace of the run's own (other processes keep seeing the
  // folder as it is). What the run needs that lies below one is put back in
  // its place: the scratch environment, the ODBC folder, the build (the
  // program, its libraries, the reference folder), the reference folder in
  // use and the folders of the modules it preloads; a build or a scratch in
  // /tmp is the usual case. Where that cannot be made the run ends with
  // status kNoPrivateDisk before the program starts. The run's view of a
  // folder is /proc/<process id>/root/<folder>.
  struct PrivateDisk {
    std::filesystem::path folder;
    std::uint64_t bytes = 0;
  };
  std::vector<PrivateDisk> privateDisks;
};

// The status of a run whose private disk could not be mounted.
inline constexpr int kNoPrivateDisk = 125;

struct BatchResult {
  int status = -1;     // exit status; the negated signal number when a signal ended it
  std::string errors;  // standard error: the boxes and the program's own lines
  std::string output;  // standard output
};

class BatchScratch {
 public:
  // A scratch environment with kx_soft.ini pointing at the build's reference
  // folder, the query product's INI file, and data/v6.mdb, a copy of the
  // sample version-6 database.
  BatchScratch();

  BatchResult run(const std::vector<std::string>& arguments, const Disturbance& disturbance = {});
  // The usual named values of a batch conversion (SQL only when given).
  BatchResult convert(const std::filesystem::path& source, const std::filesystem::path& target,
                      const std::string& sql = {}, const Disturbance& disturbance = {});

  // The query product's settings the next runs read: these lines of its
  // [KXInternal] section ("LookForDeletes=Yes\n") beside VersionOverride=Yes.
  void internalSettings(const std::string& lines);
  // The reference folder and reference database the next runs use (the
  // build's folder and its Brellowick.mdb at first).
  void useReference(const std::filesystem::path& folder, const std::filesystem::path& brellowick);
  // A copy of the build's reference folder in the scratch, used from now on,
  // to change its containers; its path.
  std::filesystem::path ownReference();

  std::filesystem::path data(const std::string& name) const { return m_data / name; }
  // A generated source database of a layout version in the data folder; its
  // path.
  std::filesystem::path generated(const std::string& name, const std::string& version, int notices,
                                  std::uint64_t seed = 1) const;
  // The program the next runs start (by default the build's kestrin).
  void useProgram(const std::filesystem::path& program) { m_program = program; }
  static std::filesystem::path builtProgram();
  // Where the next run's standard error goes, to watch while it runs.
  std::filesystem::path nextErrorFile() const;
  const std::filesystem::path& root() const { return m_env.root(); }
  // Sets a variable of the environment the next runs get (restored with the scratch).
  void setEnv(const std::string& name, const std::string& value) { m_env.setEnv(name, value); }
  void unsetEnv(const std::string& name) { m_env.unsetEnv(name); }
  // Loads these modules into the program of the next runs (LD_PRELOAD);
  // none from then on when empty. The loader splits LD_PRELOAD at spaces
  // and colons, so each module is named by its file's name alone and found
  // in its folder through LD_LIBRARY_PATH, which a space does not split.
  // Every run checks that the loader took each module (each notes its name
  // as it is loaded, see preload_mark.h): a run without one fails the test,
  // as it would go on undisturbed and prove nothing.
  void preload(const std::vector<std::filesystem::path>& modules);
  const std::filesystem::path& sampleV6() const { return m_sample; }

 private:
  // The folders a run needs, put back should a private disk cover them.
  std::vector<std::filesystem::path> neededFolders() const;
  // Fails the test unless the loader took every preloaded module into the
  // run that left these marks.
  void expectPreloaded(const std::filesystem::path& marks, const BatchResult& result) const;

  TempEnv m_env;
  std::optional<std::string> m_libraryPath;  // LD_LIBRARY_PATH as it was before the scratch
  std::vector<std::filesystem::path> m_preloads;
  std::filesystem::path m_reference;
  std::filesystem::path m_data;
  std::filesystem::path m_sample;
  std::filesystem::path m_program = builtProgram();
  int m_runs = 0;
};

// Converts the source undisturbed into data/reference.mdb and returns its
// rows per table (dataCounts).
std::map<std::string, std::int64_t> referenceCounts(BatchScratch& scratch,
                                                    const std::filesystem::path& source);

// Converts again into the same target: the run succeeds, its history row is
// the only one, and the rows equal the reference.
void expectRerunReconciles(BatchScratch& scratch, const std::filesystem::path& source,
                           const std::filesystem::path& target,
                           const std::map<std::string, std::int64_t>& reference);

// The tables the transfer log reports as completed, with the rows it names
// (names as the log cuts them, to 12 characters).
std::map<std::string, std::int64_t> loggedCounts(const std::filesystem::path& log);

// Every table the log reports as completed holds the rows it names in the
// target (a run into a fresh container).
void expectLoggedTablesHoldTheirRows(const std::filesystem::path& log, const std::filesystem::path& target);

// SHA-256 of a file's bytes, as hex; empty when it cannot be read.
std::string fileHash(const std::filesystem::path& path);

// Rows per table, without the history table (a rerun differs there by design).
std::map<std::string, std::int64_t> dataCounts(const std::filesystem::path& database);

// The f_success flags of upd_hist in row order ("" without rows or table), as
// the next user of the file sees them.
std::string historyFlags(const std::filesystem::path& database);

// Every table's rows (without the history table), each field as its type and
// quoted value, the rows sorted: two conversions of one source compare equal
// column by column, value by value and type by type.
std::map<std::string, std::vector<std::string>> tableContents(const std::filesystem::path& database);

// The names in a folder (not recursive), sorted.
std::vector<std::string> filesIn(const std::filesystem::path& folder);

// Every file below a folder (relative name, links not followed) with the
// SHA-256 of its bytes; a link as "-> " and what it points at.
std::map<std::string, std::string> folderHashes(const std::filesystem::path& folder);

// A tmpfs of `bytes` at `folder` (made when missing), unmounted when the
// returned object goes; nothing where this process may not mount one.
std::shared_ptr<void> smallDisk(const std::filesystem::path& folder, std::uint64_t bytes);

// Leaves the journal of an unfinished transaction beside a database, as a
// process that dies in the middle of writing does: a child process runs the
// writes with a tiny page cache (so the journal is synced and pages are
// written into the file) and ends without committing.
void dieWhileWriting(const std::filesystem::path& database,
                     const char* writes = "delete from com_el; delete from notice; delete from fdg_ref");

// Removes a group and every row that names it from a database file.
void removeGroup(const std::filesystem::path& db, std::int64_t group);
// Removes a notice and every row that names it or one of its groups.
void removeNotice(const std::filesystem::path& db, std::int64_t notice);

// Whether a database file holds a table of that name.
bool hasTable(const std::filesystem::path& database, const std::string& table);

}  // namespace kx::test
