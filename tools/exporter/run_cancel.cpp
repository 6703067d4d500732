#include "run_cancel.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "file_replace.h"
#include "tools/exporter_files.h"

namespace kx::exporter {

namespace {

namespace fs = std::filesystem;

// Shared with the thread that waits for a request; never freed, as the
// run holds its mutex to the end once it commits.
struct RunFiles {
  std::mutex mutex;
  // A request is waiting for the mutex.
  std::atomic<bool> requested{false};
  fs::path book;
  MadeFile lock;
  MadeFile mark;
  // What the run makes while it holds no mutex of these: the result being
  // written and the folder the workbook is written in.
  std::mutex madeMutex;
  MadeFile resultWriting;
  MadeFile writingFolder;
};

RunFiles& runFiles() {
  static auto* files = new RunFiles;
  return *files;
}

// Only what the run made goes, by its identity; of the names the run's
// files bear (".<name>.writing-<this process's id>..."), also what is found
// where no other user could have put it (a folder being made as the
// request came), as the next run clears leftovers.
void removeOwnFiles(RunFiles& files) {
  std::error_code ec;
  if (!files.book.empty()) {
    const fs::path folder = files.book.parent_path().empty() ? fs::path(".") : files.book.parent_path();
    const bool filesYours = onlyYouPutFilesIn(folder);
    const bool foldersYours = onlyYouRenameYourFoldersIn(folder);
    const std::string own = "." + files.book.filename().string() + ".writing-" + std::to_string(::getpid());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      struct stat info {};
      if ((name != own && name.rfind(own + ".", 0) != 0) || ::lstat(it->path().c_str(), &info) != 0) continue;
      std::error_code removed;
      if (!S_ISDIR(info.st_mode) && filesYours) fs::remove(it->path(), removed);
      if (S_ISDIR(info.st_mode) && foldersYours && info.st_uid == ::geteuid() &&
          (info.st_mode & 07777) == S_IRWXU)
        fs::remove_all(it->path(), removed);
    }
  }
  {
    const std::lock_guard<std::mutex> hold(files.madeMutex);
    files.writingFolder.remove();
    files.resultWriting.remove();
  }
  files.mark.remove();
  // The lock is let go as the program ends; its name goes first, while it
  // holds the lock.
  files.lock.remove();
}

// With the mutex held: a request waiting for it is let in, and ends the
// program; the run goes no further.
void heedWaitingRequest(const RunFiles& files, std::unique_lock<std::mutex>& hold) {
  if (!files.requested) return;
  hold.unlock();
  for (;;) ::pause();
}

}  // namespace

CancelOnRequest::CancelOnRequest() {
  sigset_t requests;
  sigemptyset(&requests);
  sigaddset(&requests, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &requests, nullptr);
  std::thread([requests] {
    int signal = 0;
    while (sigwait(&requests, &signal) != 0) {
    }
    RunFiles& files = runFiles();
    // Waits while the run changes what it owns; forever once it commits.
    files.requested = true;
    files.mutex.lock();
    removeOwnFiles(files);
    ::_exit(kExporterCancelled);
  }).detach();
}

void CancelOnRequest::ownFiles(const fs::path& book) {
  const std::lock_guard<std::mutex> hold(runFiles().mutex);
  runFiles().book = book;
}

void CancelOnRequest::writingResult(const MadeFile& writing) {
  const std::lock_guard<std::mutex> hold(runFiles().madeMutex);
  runFiles().resultWriting = writing;
}

void CancelOnRequest::writingIn(const MadeFile& folder) {
  const std::lock_guard<std::mutex> hold(runFiles().madeMutex);
  runFiles().writingFolder = folder;
}

void CancelOnRequest::takeLock(const std::function<MadeFile(const std::function<void()>&)>& take) {
  RunFiles& files = runFiles();
  std::unique_lock<std::mutex> hold(files.mutex);
  // A request made meanwhile is let in here, and ends the program.
  files.lock = take([&files, &hold] { heedWaitingRequest(files, hold); });
}

void CancelOnRequest::makeMark(const std::function<MadeFile()>& make) {
  const std::lock_guard<std::mutex> hold(runFiles().mutex);
  runFiles().mark = make();
}

void CancelOnRequest::committing() {
  RunFiles& files = runFiles();
  std::unique_lock<std::mutex> hold(files.mutex);
  // A request that came before is heeded, though the run got here first.
  heedWaitingRequest(files, hold);
  hold.release();
  m_heedsNoMore = true;
}

int CancelOnRequest::ending(int status) {
  if (m_heedsNoMore) return status;
  RunFiles& files = runFiles();
  // Waits while a request removes the run's own files, which ends the
  // program; held to the end otherwise, so that none is taken now.
  std::unique_lock<std::mutex> hold(files.mutex);
  heedWaitingRequest(files, hold);
  hold.release();
  m_heedsNoMore = true;
  return status;
}

}  // namespace kx::exporter
