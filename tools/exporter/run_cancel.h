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

#include "made_file.h"

namespace kx::exporter {

class CancelOnRequest {
 public:
  // Takes the requests from here on (call before any other thread starts).
  CancelOnRequest();
  CancelOnRequest(const CancelOnRequest&) = delete;
  CancelOnRequest& operator=(const CancelOnRequest&) = delete;

  // The workbook whose files beside it the run makes: those named
  // ".<name>.writing-<this process's id>" (and any that begin so), which a
  // request removes where no other user could have put them (as leftovers
  // are cleared), and anywhere when the run told it made them (writingIn).
  void ownFiles(const std::filesystem::path& book);
  // The result being written, which the run made (none: it was put in
  // place, or removed): a request removes it while its name holds it.
  void writingResult(const MadeFile& writing);
  // The folder the run made to write the workbook in: a request removes it
  // while its name holds it.
  void writingIn(const MadeFile& folder);
  // Takes the lock of the workbook: `take` makes or opens the lock file
  // and holds it, and tells the lock file it holds when it is one of its
  // own (FileLock::own), or none. No request is heeded meanwhile but where
  // `take` calls the function it is given (while it waits for another run,
  // which holds the lock): the run's own lock file is removed on a request,
  // from the moment it is held, while its name holds it; any other is left.
  void takeLock(const std::function<MadeFile(const std::function<void()>& heedRequests)>& take);
  // Makes the mark of a workbook (`make` tells the mark this run made, or
  // none), which is then the run's own until it is kept: a request removes
  // it while its name holds it. No request is heeded while it is made.
  void makeMark(const std::function<MadeFile()>& make);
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
