#pragma once
// What the network download engine (SpaceDatabasePair) sends to its progress
// window. The Qt window XferWindow implements it; engine tests use a
// recording fake. The engine keeps no log: it reports through the message
// and debug lines, the notice count, the table counters and the wrap-up.

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

namespace sql {
class Connection;
}

class DownloadWindow {
 public:
  virtual ~DownloadWindow() = default;

  // The message line (with sound: the owner's next wait sound).
  virtual void ResetMessage(const std::string& text, bool sound = false) = 0;
  // The debug line.
  virtual void ResetDbugMsg(const std::string& text) = 0;
  // The number of notices of the run, set once after the basis was read.
  virtual void nbrNotices(std::int64_t count) = 0;
  // Adds rows to the counter of the table; a non-empty text replaces the
  // counter's value ("ok" after a purge).
  virtual void UpdateTableCount(const std::string& table, std::int64_t rows,
                                const std::string& text = std::string()) = 0;
  // Ends the run: title and closing message.
  virtual void WrapUp(const std::string& title, const std::string& message) = 0;

  // Sets lCancelled and ends the dialog with 0: the caller's production is
  // cancelled (the group-key repair's answer to a key it cannot strip).
  virtual void EndCancelled() = 0;

  // Exported state read by the engine.
  virtual bool lCancelled() const = 0;
  // The owner's debug switch (DebugOn).
  virtual bool debugTurnedOn() const = 0;
  // SetPointer to the window's owner: 5 (busy) or no argument.
  virtual void OwnerSetPointer(std::optional<int> pointer) = 0;
  // TablesBegun to the owner (when it answers it): the key lists are read
  // and the first table is about to be written.
  virtual void OwnerTablesBegun() {}
  // Whether the owner says that the run finishes a run of its own that did
  // not end; empty optional when the owner does not say.
  virtual std::optional<bool> OwnerFinishesUnfinishedRun() const { return std::nullopt; }
  // RunEnds to the owner (when it answers it): the run converted every
  // table, and the owner writes its own end of the run into the target's
  // transaction under way (see RunEndRole); true when it does not answer it.
  virtual bool OwnerRunEnds(sql::Connection& /*target*/, bool /*converted*/, std::string& /*error*/) {
    return true;
  }
  // The handle the engine's boxes are placed over.
  virtual const void* boxOwner() const { return this; }
};

}  // namespace kx
