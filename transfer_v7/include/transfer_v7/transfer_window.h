#pragma once
// The interface through which the version-7 engine (KRVDatabasePair) speaks to
// the progress window that created it. The Qt window XferWindowV7 implements
// it; engine tests use a recording fake. The engine calls these without any
// test that the window answers them; the owner messages (SetPointer,
// Mnemonic) are passed on to the window's owner.

#include <cstdint>
#include <optional>
#include <string>

namespace kx {

namespace sql {
class Connection;
}

class TransferWindow {
 public:
  virtual ~TransferWindow() = default;

  // Writes a line to the transfer log; with blankAfter, then a line holding
  // one blank. Writes nothing when the log is closed.
  virtual void WriteLine2Log(const std::string& text, bool blankAfter = false) = 0;
  // Puts the text into the message line (and lets pending window messages
  // run, so the Cancel button works while the engine is busy).
  virtual void ResetMessage(const std::string& text, bool sound = false) = 0;
  // Puts the text into the debug line (and lets pending window messages run).
  virtual void ResetDbugMsg(const std::string& text) = 0;
  // Writes the per-table log line: the row count, or the note in its place
  // when the note is not empty ("ok" after a purge).
  virtual void RecordTableCount(const std::string& table, std::int64_t count,
                                const std::string& note = std::string()) = 0;
  // Passes a size-guard pause on to the owner (SetUpdateInterrupt(table, TRUE)
  // when the owner answers it).
  virtual void NotifyUpdateInterrupt(const std::string& table) = 0;
  // Ends the run: shows the outcome and the tables not updated.
  virtual void WrapUp(const std::string& title, const std::string& message,
                      const std::string& fullDatabaseName = "DBname.not.passed.to.WrapUp?") = 0;

  // Exported variables read by the engine.
  virtual bool lCancelled() const = 0;
  virtual bool lNormalPause() const = 0;
  // The owner's debug switch (DebugTurnedOn).
  virtual bool debugTurnedOn() const = 0;

  // Owner messages sent by the engine through its window.
  // SetPointer(5) (busy) when pointer holds 5; SetPointer() without argument
  // when it is empty.
  virtual void OwnerSetPointer(std::optional<int> pointer) = 0;
  // TablesBegun to the owner (when it answers it): the key lists are read
  // and the first table is about to be written.
  virtual void OwnerTablesBegun() {}
  // Whether the owner says that the run finishes a run of its own that did
  // not end; empty optional when the owner does not say.
  virtual std::optional<bool> OwnerFinishesUnfinishedRun() const { return std::nullopt; }
  // RunEnds to the owner (when it answers it): the run ran to its end, and
  // the owner writes its own end of the run into the target's transaction
  // under way (see RunEndRole); true when the owner does not answer it.
  virtual bool OwnerRunEnds(sql::Connection& /*target*/, bool /*converted*/, std::string& /*error*/) {
    return true;
  }
  // The owner's Mnemonic property; empty optional when the owner has none.
  virtual std::optional<std::string> OwnerMnemonic() const = 0;
  // The handle boxes and dialogs of the engine are placed over (prompt owner).
  virtual const void* boxOwner() const { return this; }
};

}  // namespace kx
