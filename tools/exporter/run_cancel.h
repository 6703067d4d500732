#pragma once
// Ending a run on request: SIGTERM, which the list export's Cancel sends.
// Until the run begins to put its workbook in place, a request removes
// every file of the run's own (what it was writing beside the workbook, the
// mark it made, its result being written, the lock it holds) and ends the
// program with kExporterCancelled: the workbook stays as it was. From then
// on the request comes too late and the run finishes: the list export tells
// what was written either way.

#include <filesystem>
#include <functional>

namespace kx::exporter {

class CancelOnRequest {
 public:
  // Takes the requests from here on (call before any other thread starts).
  CancelOnRequest();
  CancelOnRequest(const CancelOnRequest&) = delete;
  CancelOnRequest& operator=(const CancelOnRequest&) = delete;

  // The files of the run's own: those beside the workbook named
  // ".<name>.writing-<this process's id>" (and any that begin so), and the
  // result being written.
  void ownFiles(const std::filesystem::path& book, const std::filesystem::path& resultWriting);
  // Takes the lock of the workbook: `take` makes or opens the lock file
  // and holds it, and tells whether it holds one of its own (FileLock::own).
  // No request is heeded meanwhile but where `take` calls the function it
  // is given (while it waits for another run, which holds the lock): the
  // run's own lock file is removed on a request, from the moment it is
  // held; any other is left.
  void takeLock(const std::filesystem::path& lockFile,
                const std::function<bool(const std::function<void()>& heedRequests)>& take);
  // Makes the mark of a workbook (`make` tells whether this run made it),
  // which is then the run's own until it is kept; no request is heeded
  // while it is made.
  void makeMark(const std::filesystem::path& mark, const std::function<bool()>& make);
  // The run puts the workbook in place: a request is no longer heeded, but
  // for one that came before and waits to be taken, which ends the program.
  void committing();
  // The run ends with `status` (call before a failure is told): a request
  // taken or waiting before the run commits ends the program instead, as
  // the run may have failed only because the request removed its files.
  // From then on a request is no longer heeded.
  int ending(int status);

 private:
  // The run holds the requests off for good (it commits or ends).
  bool m_heedsNoMore = false;
};

}  // namespace kx::exporter
