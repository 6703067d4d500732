#pragma once
// Owner roles. A window calls back into its owner by message name; a call into
// an owner that may be of another kind is guarded by a test that the owner
// answers it. Here each such message is a small interface, and the test is
// answers<Role>(owner) (a checked cross-cast). Messages sent without a test
// take the role as a typed parameter instead.
//
// Windows and test fakes derive from Owner plus the roles they answer.
// No Qt here: the engines use these roles too.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/hyper_label.h"

class QPrinter;

namespace kx {

namespace sql {
class Connection;
}

// Every window, or fake window, that can own another.
class Owner {
 public:
  virtual ~Owner() = default;
};

// The test "the owner answers X": the role, or null.
template <class Role, class From>
Role* answers(From* owner) {
  return owner == nullptr ? nullptr : dynamic_cast<Role*>(owner);
}

// The hourglass pointer, as SetPointer receives it at the start of long work.
inline constexpr int kPointerHourglass = 5;

// SetPointer(5) at the start of long work, SetPointer() without argument at its end.
class SetPointerRole {
 public:
  virtual ~SetPointerRole() = default;
  virtual void SetPointer(std::optional<int> pointer) = 0;
};

// WakeUp(flag): sent by a closing transfer window to the window that created it.
class WakeUpRole {
 public:
  virtual ~WakeUpRole() = default;
  virtual void WakeUp(bool flag) = 0;
};

// What UpdateStatus receives: nothing (NIL), a text, or a control's hyper label.
using StatusItem = std::variant<std::monostate, std::string, HyperLabel>;

// The text a status line shows for an item: empty for nothing, the text
// itself, or the label's description.
std::string statusText(const StatusItem& item);

// UpdateStatus(item): the status-line help of the control the user is on.
class UpdateStatusRole {
 public:
  virtual ~UpdateStatusRole() = default;
  virtual void UpdateStatus(const StatusItem& item) = 0;
};

// Mnemonic: the program's short name (written into history rows).
class MnemonicRole {
 public:
  virtual ~MnemonicRole() = default;
  virtual std::string Mnemonic() const = 0;
};

// DebugOn: the owner's debug switch (TRUE shows SQL before it runs).
class DebugOnRole {
 public:
  virtual ~DebugOnRole() = default;
  virtual bool DebugOn() const = 0;
};

// DebugTurnedOn: the debug switch as transfer windows and list printers read it.
class DebugTurnedOnRole {
 public:
  virtual ~DebugTurnedOnRole() = default;
  virtual bool DebugTurnedOn() const = 0;
};

// GetAppLanguage: "f" French, "s" Spanish, anything else English.
class GetAppLanguageRole {
 public:
  virtual ~GetAppLanguageRole() = default;
  virtual std::string GetAppLanguage() const = 0;
};

// ResetWorkingDirectory(folder): sent after an open-file dialog.
class ResetWorkingDirectoryRole {
 public:
  virtual ~ResetWorkingDirectoryRole() = default;
  virtual void ResetWorkingDirectory(const std::string& folder) = 0;
};

// ClearPopUp: the owner drops its reference to a pick list.
class ClearPopUpRole {
 public:
  virtual ~ClearPopUpRole() = default;
  virtual void ClearPopUp() = 0;
};

// SetUpdateInterrupt(table, flag): a transfer was interrupted after a table.
class SetUpdateInterruptRole {
 public:
  virtual ~SetUpdateInterruptRole() = default;
  virtual void SetUpdateInterrupt(const std::string& table, bool interrupted) = 0;
};

// TablesBegun: a transfer has read its key lists and begins writing the
// target's tables; what the target held before the run is past keeping.
class TablesBegunRole {
 public:
  virtual ~TablesBegunRole() = default;
  virtual void TablesBegun() = 0;
};

// FinishesUnfinishedRun: whether the run into the target is the same run as
// one of this program's that wrote into it and did not end (it was killed),
// so that the run finishes what that one began; nothing when the target
// keeps no record of a run to tell it by (the target's own history then
// tells whether a run of this program did not end).
class UnfinishedRunRole {
 public:
  virtual ~UnfinishedRunRole() = default;
  virtual std::optional<bool> FinishesUnfinishedRun() const = 0;
};

// RunEnds(target, converted, error): the transfer ran to its end (it
// converted every table, or it completed with problems) and is writing that
// end into the target: the completed history row, or the last table of a
// step that keeps no history. The owner adds to that transaction, on that
// connection and without committing, the end of what it keeps in the target
// while a run into it is unfinished; the engine commits the lot, so that no
// moment the program ends at leaves one end without the other. False, with
// the database's message in error, when that could not be written.
class RunEndRole {
 public:
  virtual ~RunEndRole() = default;
  virtual bool RunEnds(sql::Connection& target, bool converted, std::string& error) = 0;
};

// ShellPrinter: the printer on which windows print their image (may be null).
class ShellPrinterRole {
 public:
  virtual ~ShellPrinterRole() = default;
  virtual QPrinter* ShellPrinter() = 0;
};

// SoundOn and NextWaitSound: read by wait and transfer windows when asked for
// sound. NextWaitSound gives the name of a wave file.
class WaitSoundRole {
 public:
  virtual ~WaitSoundRole() = default;
  virtual bool SoundOn() const = 0;
  virtual std::string NextWaitSound() = 0;
};

// MenuDllRef: the module whose string table gives window captions; answers
// the string of a number, or nothing when the module has no such string.
class MenuDllRefRole {
 public:
  virtual ~MenuDllRefRole() = default;
  virtual std::optional<std::string> MenuDllRef(int stringId) const = 0;
};

}  // namespace kx
