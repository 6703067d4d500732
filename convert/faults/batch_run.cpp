/*
 * Runs the built program as a child process with its own error and output files, and can disturb
 * it: a kill after a time or on log text, a one-time call into a hook, a file size limit, or small
 * private tmpfs disks over chosen folders. BatchScratch builds a temporary environment first (ini
 * files naming the reference data, a data folder holding the sample database, preload variables),
 * and run, convert and generated all rely on the paths its constructor sets. The free helpers read
 * result databases through sqlite (row counts, history flags, sorted table contents, hashes) or
 * damage them for fault cases.
 */
#include "batch_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "gtest/gtest.h"
#include "kx/safety_stop.h"
#include "layout/database.h"
#include "layout/fixture_builder.h"

// execve passes this process's environment, as it stands at the fork, to the program.
extern char** environ;

namespace kx::test {

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = KX_KESTRIN_PROGRAM;
const fs::path kRefData = KX_REFDATA_DIR;
// The wait loop in run sleeps this long between polls, so kills, hook calls and log checks all
// happen on roughly 5 ms steps.
constexpr auto kPoll = std::chrono::milliseconds(5);

// An empty or missing log path gives false rather than an error, so a trigger on log text waits
// until the log exists.
bool fileHolds(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return false;
  return TempEnv::readFile(path).find(text) != std::string::npos;
}

// The private disks of a run, made in the child between fork and exec:
// everything is worked out before the fork, so that the child only makes
// system calls.
class PrivateMounts {
 public:
  // `keep`: the folders the run reads and writes, put back in their places
  // should a disk cover them (a folder below another of them goes with it).
  PrivateMounts(const std::vector<Disturbance::PrivateDisk>& disks, const std::vector<fs::path>& keep) {
    // With no disks nothing is worked out, and make then returns true without touching the
    // namespace.
    if (disks.empty()) return;
    std::vector<fs::path> covered;
    for (const auto& disk : disks) {
      std::error_code ec;
      covered.push_back(fs::weakly_canonical(disk.folder, ec));
      // For example, a disk of 1048576 bytes gives the tmpfs option "size=1048576".
      m_disks.push_back({covered.back().string(), "size=" + std::to_string(disk.bytes)});
    }
    // Only those a disk covers; of those, the outermost.
    std::vector<fs::path> folders;
    // Only existing folders that lie below some disk are kept; a folder no disk covers needs
    // nothing put back.
    for (const auto& given : keep) {
      std::error_code ec;
      if (given.empty() || !fs::is_directory(given, ec)) continue;
      const auto folder = fs::weakly_canonical(given, ec);
      if (std::any_of(covered.begin(), covered.end(),
                      [&](const fs::path& disk) { return lies(folder, disk); }))
        folders.push_back(folder);
    }
    // A kept folder inside another kept folder is skipped, because the recursive bind of the outer
    // one brings it along.
    for (const auto& folder : folders) {
      if (std::any_of(folders.begin(), folders.end(),
                      [&](const fs::path& other) { return other != folder && lies(folder, other); }))
        continue;
      Kept kept{folder.string(), {}};
      for (const auto& disk : covered) {
        if (!lies(folder, disk)) continue;
        // Its folders are made on the disk and the folder bound over them.
        fs::path part = disk;
        for (const auto& name : folder.lexically_relative(disk))
          kept.folders.push_back((part /= name).string());
      }
      // The same folder can be reached through two disks; it is bound only once.
      if (std::none_of(m_kept.begin(), m_kept.end(), [&](const Kept& k) { return k.folder == kept.folder; }))
        m_kept.push_back(std::move(kept));
    }
    // One descriptor per kept folder, -1 until make opens it in the child.
    m_fds.assign(m_kept.size(), -1);
  }

  // In the child: the namespace and its disks; false where one cannot be
  // made. The working folder is left as it was.
  bool make(const char* workingFolder) {
    if (m_disks.empty()) return true;
    // The root is made recursively private so that the tmpfs mounts below stay inside the child's
    // namespace and never show in the parent's.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return false;
    // Opened in the new namespace, so that they can be bound there once a
    // disk covers them.
    for (std::size_t i = 0; i < m_kept.size(); ++i)
      if ((m_fds[i] = open(m_kept[i].folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) return false;
    for (const auto& disk : m_disks)
      if (mount("tmpfs", disk.folder.c_str(), "tmpfs", 0, disk.options.c_str()) != 0) return false;
    for (std::size_t i = 0; i < m_kept.size(); ++i) {
      for (const auto& folder : m_kept[i].folders)
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
      // fchdir moves into the hidden original folder, so binding "." onto its own path, now on the
      // tmpfs, puts the original back in place.
      if (fchdir(m_fds[i]) != 0 ||
          mount(".", m_kept[i].folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return false;
    }
    // The fchdir calls above moved the working folder, so it is reset to the run's root, now
    // resolved in the new mounts.
    return chdir(workingFolder) == 0;
  }

 private:
  struct Disk {
    std::string folder;
    std::string options;
  };
  struct Kept {
    std::string folder;
    std::vector<std::string> folders;  // from below a disk's folder down to the kept one
  };
  // Whether `folder` lies below `outer` (both without links or dots).
  static bool lies(const fs::path& folder, const fs::path& outer) {
    const auto below = folder.lexically_relative(outer);
    return !below.empty() && below != "." && *below.begin() != "..";
  }

  std::vector<Disk> m_disks;
  std::vector<Kept> m_kept;
  std::vector<int> m_fds;
};

}  // namespace

// LD_LIBRARY_PATH is saved at construction so that preload with an empty list can restore it, or
// unset it if it was not set.
BatchScratch::BatchScratch()
    : m_libraryPath(std::getenv("LD_LIBRARY_PATH")
                        ? std::optional<std::string>(std::getenv("LD_LIBRARY_PATH"))
                        : std::nullopt),
      m_data(m_env.root() / "data"),
      m_sample(m_data / "v6.mdb") {
  const fs::path runtime = m_env.root() / "runtime";
  fs::create_directories(runtime);
  // The runtime folder is owner-only (0700), the mode expected of XDG_RUNTIME_DIR.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  m_env.setEnv("QT_QPA_PLATFORM", "offscreen");
  m_env.setEnv("XDG_RUNTIME_DIR", runtime.string());
  // Runs start on the shared reference folder; ownReference switches a scratch to a private copy.
  useReference(kRefData, kRefData / "Brellowick.mdb");
  // Writes the settings file with only the version override line.
  internalSettings("");
  fs::create_directories(m_data);
  // A folder no other user may write, whatever the umask: the database
  // engine plays a journal of the user's own only in such a folder.
  fs::permissions(m_data,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  // Each scratch gets its own copy of the sample, so cases may change or damage it freely.
  fs::copy_file(kRefData / "sample_v6.mdb", m_sample);
}

void BatchScratch::internalSettings(const std::string& lines) {
  // The whole file is rewritten on each call, so lines given in an earlier call are lost.
  m_env.writeFile("telvaris.ini", "[KXInternal]\nVersionOverride=Yes\n" + lines);
}

void BatchScratch::useReference(const fs::path& folder, const fs::path& brellowick) {
  m_reference = folder;
  // The settings file name given here is telvaris.ini under the scratch root, the file
  // internalSettings writes.
  m_env.writeFile("windows/kx_soft.ini",
                  "[Global]\nRefDir=" + folder.string() + "\nBrellowick=" + brellowick.string() +
                      "\n[TELVARIS70]\nININame=" + (m_env.root() / "telvaris.ini").string() + "\n");
}

// Only regular files are copied, so subfolders of the reference data are not carried over; the
// copy lets a case change reference files without touching the shared ones.
fs::path BatchScratch::ownReference() {
  const fs::path folder = m_env.root() / "refdata";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(kRefData))
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
  useReference(folder, folder / "Brellowick.mdb");
  return folder;
}

fs::path BatchScratch::builtProgram() { return kProgram; }

void BatchScratch::preload(const std::vector<fs::path>& modules) {
  m_preloads = modules;
  const fs::path marks = m_env.root() / "preloaded";
  if (modules.empty()) {
    m_env.unsetEnv("LD_PRELOAD");
    m_env.unsetEnv("KX_PRELOAD_MARKS");
    if (m_libraryPath)
      m_env.setEnv("LD_LIBRARY_PATH", *m_libraryPath);
    else
      m_env.unsetEnv("LD_LIBRARY_PATH");
    return;
  }
  std::string names;
  std::string folders;
  for (const auto& module : modules) {
    const std::string folder = module.parent_path().string();
    if (folder.find_first_of(":;") != std::string::npos)
      ADD_FAILURE() << "the loader cannot look for " << module.filename() << " in " << folder
                    << ": a colon or semicolon splits the folders of LD_LIBRARY_PATH";
    names += (names.empty() ? "" : ":") + module.filename().string();
    folders += (folders.empty() ? "" : ":") + folder;
  }
  if (m_libraryPath && !m_libraryPath->empty()) folders += ":" + *m_libraryPath;
  m_env.setEnv("LD_LIBRARY_PATH", folders);
  m_env.setEnv("LD_PRELOAD", names);
  // The marks file is where loaded modules record their names, one per line, for expectPreloaded
  // to read.
  m_env.setEnv("KX_PRELOAD_MARKS", marks.string());
}

// Each preloaded module's file name must appear as a whole line of the marks file, or the case
// fails with the program's error output.
void BatchScratch::expectPreloaded(const fs::path& marks, const BatchResult& result) const {
  std::set<std::string> loaded;
  std::istringstream lines(TempEnv::readFile(marks));
  for (std::string line; std::getline(lines, line);) loaded.insert(line);
  for (const auto& module : m_preloads)
    if (!loaded.count(module.filename().string()))
      ADD_FAILURE() << "the loader did not take " << module << " into the run (LD_PRELOAD="
                    << (std::getenv("LD_PRELOAD") ? std::getenv("LD_PRELOAD") : "")
                    << "), which then went on undisturbed; it said:\n"
                    << result.errors;
}

// These folders are passed to PrivateMounts as the ones to keep, so a private disk over one of
// them does not hide the scratch root, the program or the reference data.
std::vector<fs::path> BatchScratch::neededFolders() const {
  std::vector<fs::path> folders{m_env.root(), processOdbcSysDir(), fs::path(KX_BINARY_DIR),
                                m_program.parent_path(), m_reference};
  for (const auto& module : m_preloads) folders.push_back(module.parent_path());
  return folders;
}

fs::path BatchScratch::nextErrorFile() const {
  // Uses m_runs + 1 because run increments m_runs when it names the output file, so a caller can
  // learn the error file of the coming run in advance.
  return m_env.root() / ("run" + std::to_string(m_runs + 1) + ".err");
}

BatchResult BatchScratch::run(const std::vector<std::string>& arguments, const Disturbance& disturbance) {
  const fs::path errorFile = nextErrorFile();
  const fs::path outputFile = m_env.root() / ("run" + std::to_string(++m_runs) + ".out");

  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> words{m_program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string rootDir = m_env.root().string();
  rlimit limit{};
  // The limit is filled in before the fork and only applied in the child when a limit is given.
  if (disturbance.fileSizeLimit) limit.rlim_cur = limit.rlim_max = *disturbance.fileSizeLimit;
  PrivateMounts mounts(disturbance.privateDisks, neededFolders());
  const std::string notStarted = "the program " + m_program.string() + " could not be started in the run\n";
  const fs::path marks = m_env.root() / "preloaded";
  // A marks file left by an earlier run would otherwise satisfy expectPreloaded.
  if (!m_preloads.empty()) fs::remove(marks);

  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Any failure to redirect the streams or enter the root exits with 127, the same status as a
    // failed exec.
    if (err < 0 || out < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0 || chdir(rootDir.c_str()) != 0) _exit(127);
    if (!mounts.make(rootDir.c_str())) {
      static constexpr char kWhy[] = "no mount namespace of its own with a tmpfs could be made for the run\n";
      [[maybe_unused]] const ssize_t said = write(2, kWhy, sizeof kWhy - 1);
      // A distinct status lets the caller tell a missing namespace from a program failure; run
      // then skips the preload check.
      _exit(kNoPrivateDisk);
    }
    if (disturbance.fileSizeLimit) {
      // A write past the limit then fails with an error, as on a full disk,
      // instead of ending the program with a signal.
      signal(SIGXFSZ, SIG_IGN);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    execve(argv[0], argv.data(), environ);
    [[maybe_unused]] const ssize_t said = write(2, notStarted.data(), notStarted.size());
    _exit(127);
  }

  BatchResult result;
  int raw = 0;
  bool killed = false;
  bool called = false;
  // Polls without blocking: the hook is called at most once, right away when no log text is given;
  // the kill is sent at most once, when due or past kSafetyStop.
  for (;;) {
    const pid_t done = waitpid(child, &raw, WNOHANG);
    if (done == child) break;
    if (disturbance.call && !called &&
        (disturbance.callOnLogText.empty() || fileHolds(disturbance.log, disturbance.callOnLogText))) {
      called = true;
      disturbance.call(child);
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    const bool due =
        (disturbance.killAfter && elapsed >= *disturbance.killAfter) ||
        (!disturbance.killOnLogText.empty() && fileHolds(disturbance.log, disturbance.killOnLogText));
    if ((due || elapsed > kSafetyStop) && !killed) {
      if (elapsed > kSafetyStop) ADD_FAILURE() << safetyStopped("the program did not end");
      kill(child, SIGKILL);
      killed = true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  // A normal exit gives its code, a signal gives its negative number (SIGKILL gives -9), anything
  // else -1.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1;
  result.errors = TempEnv::readFile(errorFile);
  result.output = TempEnv::readFile(outputFile);
  if (!m_preloads.empty() && result.status != kNoPrivateDisk) expectPreloaded(marks, result);
  return result;
}

// The fixture is built at data(name) from the version, notice count and seed.
std::filesystem::path BatchScratch::generated(const std::string& name, const std::string& version,
                                              int notices, std::uint64_t seed) const {
  const auto path = data(name);
  layout::FixtureOptions options;
  options.version = version;
  options.notices = notices;
  options.seed = seed;
  layout::FixtureBuilder(options).build(path);
  return path;
}

BatchResult BatchScratch::convert(const fs::path& source, const fs::path& target, const std::string& sql,
                                  const Disturbance& disturbance) {
  // The same argument shape as batch tests build by hand: values ending in commas, PAUSE=no last.
  std::vector<std::string> arguments{"DBIN=" + source.string() + ",", "DBOUT=" + target.string() + ","};
  if (!sql.empty()) arguments.push_back("SQL=" + sql + ",");
  arguments.push_back("PAUSE=no");
  return run(arguments, disturbance);
}

// The rows an undisturbed conversion of the source gives.
std::map<std::string, std::int64_t> referenceCounts(BatchScratch& scratch, const fs::path& source) {
  // The reference run writes reference.mdb under data/ and expects status 0.
  const auto reference = scratch.data("reference.mdb");
  const auto result = scratch.convert(source, reference);
  EXPECT_EQ(result.status, 0) << result.errors;
  return dataCounts(reference);
}

// Converts again into the same target and compares it with the reference.
void expectRerunReconciles(BatchScratch& scratch, const fs::path& source, const fs::path& target,
                           const std::map<std::string, std::int64_t>& reference) {
  const auto rerun = scratch.convert(source, target);
  EXPECT_EQ(rerun.status, 0) << rerun.errors;
  EXPECT_EQ(historyFlags(target), "Y");
  EXPECT_EQ(dataCounts(target), reference);
}

// A missing log gives an empty map, so no table is checked.
std::map<std::string, std::int64_t> loggedCounts(const fs::path& log) {
  std::map<std::string, std::int64_t> counts;
  std::error_code ec;
  if (!fs::exists(log, ec)) return counts;
  std::istringstream lines(TempEnv::readFile(log));
  for (std::string line; std::getline(lines, line);) {
    // "  - com_el      :     40    completed @hh:mm:ss"
    if (line.rfind("  - ", 0) != 0 || line.find("completed @") == std::string::npos) continue;
    const auto colon = line.find(':');
    // For "  - com_el      :     40    completed @hh:mm:ss" the name is the text after the dash up
    // to the colon, trimmed to "com_el", and stoll skips the leading blanks and stops at the first
    // non-digit, giving 40.
    std::string name = line.substr(4, colon - 4);
    name.erase(name.find_last_not_of(' ') + 1);
    counts[name] = std::stoll(line.substr(colon + 1));
  }
  return counts;
}

void expectLoggedTablesHoldTheirRows(const fs::path& log, const fs::path& target) {
  const auto inTarget = dataCounts(target);
  for (const auto& [name, logged] : loggedCounts(log)) {
    auto found = inTarget.find(name);
    // For a cut name, lower_bound gives the first table name not sorting before it, the full name
    // when only the end was cut.
    if (found == inTarget.end()) found = inTarget.lower_bound(name);  // a name the log cut
    ASSERT_NE(found, inTarget.end()) << name;
    EXPECT_EQ(found->second, logged) << "the log reports " << logged << " rows of " << name;
  }
}

std::string fileHash(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  // An unreadable file gives an empty hash, so two missing files compare equal.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex().toStdString();
}

std::map<std::string, std::int64_t> dataCounts(const fs::path& database) {
  auto counts = layout::countRows(database);
  // upd_hist is left out because each run adds its own history rows.
  counts.erase("upd_hist");
  return counts;
}

// Concatenates f_success in d_update order, "~" for a null; rows P then Y give "PY", and a missing
// or unreadable file gives an empty string.
std::string historyFlags(const fs::path& database) {
  // Read as the next user of the file would: an unfinished transaction of a
  // run that died is rolled back first. That happens on a copy, so the files
  // stay exactly as the run left them.
  std::error_code ec;
  if (!fs::exists(database, ec)) return {};
  const fs::path copy = database.string() + ".inspect";
  fs::copy_file(database, copy, fs::copy_options::overwrite_existing);
  const fs::path journal = database.string() + "-journal";
  // The journal is copied under the copy's name so sqlite treats it as the copy's hot journal and
  // rolls it back on opening read-write.
  if (fs::exists(journal, ec))
    fs::copy_file(journal, copy.string() + "-journal", fs::copy_options::overwrite_existing);

  sqlite3* db = nullptr;
  std::string flags;
  if (sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select f_success from upd_hist order by d_update", -1, &st, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        flags += text ? reinterpret_cast<const char*>(text) : "~";
      }
    }
    sqlite3_finalize(st);
  }
  // Closing happens whether or not the open succeeded, since a failed open can still hand back a
  // handle.
  sqlite3_close(db);
  fs::remove(copy, ec);
  fs::remove(copy.string() + "-journal", ec);
  return flags;
}

// Each row becomes name=type:text| for every column, and rows are sorted, so two databases compare
// equal whatever their stored row order; a table that cannot be read maps to an empty list.
std::map<std::string, std::vector<std::string>> tableContents(const fs::path& database) {
  std::map<std::string, std::vector<std::string>> contents;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return contents;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' and name <> 'upd_hist'", -1,
                         &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const auto& table : tables) {
    auto& rows = contents[table];
    if (sqlite3_prepare_v2(db, ("select * from \"" + table + "\"").c_str(), -1, &st, nullptr) != SQLITE_OK)
      continue;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        row += std::string(sqlite3_column_name(st, i)) + "=" + std::to_string(sqlite3_column_type(st, i)) +
               ":" + (text ? text : "~") + "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    std::sort(rows.begin(), rows.end());
  }
  sqlite3_close(db);
  return contents;
}

// A missing folder gives an empty list, because the error code stops the iteration.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Links are recorded by their target and not followed, other non-regular files get a marker, and
// folders themselves add no entry.
std::map<std::string, std::string> folderHashes(const fs::path& folder) {
  std::map<std::string, std::string> hashes;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const auto name = it->path().lexically_relative(folder).string();  // a link keeps its own name
    if (it->is_symlink(ec))
      hashes[name] = "-> " + fs::read_symlink(it->path(), ec).string();
    else if (it->is_regular_file(ec))
      hashes[name] = fileHash(it->path());
    else if (!it->is_directory(ec))
      hashes[name] = "(not a regular file)";
  }
  return hashes;
}

// The child opens the database, starts a transaction and exits without committing or closing,
// leaving a hot journal; the writes passed in must not commit themselves.
void dieWhileWriting(const fs::path& database, const char* writes) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) _exit(1);
    // A one-page cache makes sqlite spill changed pages into the file while the transaction is
    // open, so the journal holds real rollback data.
    const std::string script = std::string("pragma cache_size=1; begin; ") + writes;
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(fs::exists(database.string() + "-journal"));
}

namespace {

std::vector<std::string> columnsOf(const fs::path& db, const std::string& table) {
  return sqliteRows(db, "select name from pragma_table_info('" + table + "')");
}

// The columns that name a group: its own key and the keys of the
// multi-group tables.
bool namesAGroup(const std::string& column) {
  // Matches grp_id, any column starting with grp_id_, and multi_grp_id.
  return column == "grp_id" || column.rfind("grp_id_", 0) == 0 || column == "multi_grp_id";
}

}  // namespace

// Builds one delete per table with group columns; a table with grp_id and grp_id_2 and group 5
// gives delete from "t" where "grp_id" = 5 or "grp_id_2" = 5, all run in one exec.
void removeGroup(const fs::path& db, std::int64_t group) {
  std::string sql;
  for (const auto& table : sqliteRows(db, "select name from sqlite_master where type = 'table'")) {
    std::string where;
    for (const auto& column : columnsOf(db, table))
      if (namesAGroup(column))
        where += (where.empty() ? "" : " or ") + ("\"" + column + "\" = ") + std::to_string(group);
    if (!where.empty()) sql += "delete from \"" + table + "\" where " + where + ";";
  }
  sqliteExec(db, sql);
}

void removeNotice(const fs::path& db, std::int64_t notice) {
  // Groups go first because grp rows carry ntc_id and would be deleted below, losing the group ids
  // needed here.
  for (const auto& group : sqliteRows(db, "select grp_id from grp where ntc_id = " + std::to_string(notice)))
    removeGroup(db, std::stoll(group));
  std::string sql;
  for (const auto& table : sqliteRows(db, "select name from sqlite_master where type = 'table'")) {
    const auto columns = columnsOf(db, table);
    if (std::find(columns.begin(), columns.end(), "ntc_id") != columns.end())
      sql += "delete from \"" + table + "\" where ntc_id = " + std::to_string(notice) + ";";
  }
  sqliteExec(db, sql);
}

bool hasTable(const fs::path& database, const std::string& table) {
  sqlite3* db = nullptr;
  bool found = false;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select 1 from sqlite_master where type = 'table' and name = ?", -1, &st,
                           nullptr) == SQLITE_OK) {
      // The table name is bound as a parameter instead of pasted into the text.
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return found;
}

// Mounts in this process's own namespace; nullptr when the mount fails. The returned holder
// detaches the mount lazily when its last copy is released.
std::shared_ptr<void> smallDisk(const fs::path& folder, std::uint64_t bytes) {
  fs::create_directories(folder);
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
  return std::shared_ptr<void>(new fs::path(folder), [](void* held) {
    auto* path = static_cast<fs::path*>(held);
    ::umount2(path->c_str(), MNT_DETACH);
    delete path;
  });
}

}  // namespace kx::test
