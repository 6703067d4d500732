#pragma once
// XferWindowV7: the progress window of one version-7 transfer. It creates its
// engine and keeps the transfer log beside the target; beside what every
// transfer window shows, its View button opens the log, and its context menu
// and Ctrl+Shift+P print the window's image.
//
// The whole transfer runs inside StartXfer on the user-interface thread; the
// window stays alive because the engine and the window let waiting events run
// between steps, so Cancel, the context menu and Ctrl+Shift+P work meanwhile.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "transfer_v7/transfer_log.h"
#include "transfer_v7/transfer_window.h"
#include "transfer_v7/xfer_window_v7_form.h"

namespace kx {

class Owner;
class IniFileSpec;
class KRVDatabasePair;
class ButtonFrame;
namespace sql {
class Connection;
}

class XferWindowV7 : public _XferWindowV7, public TransferWindow {
  Q_OBJECT

 public:
  // Creates the engine from the window's arguments. The default builds a
  // KRVDatabasePair; tests may build a derived engine.
  using EngineFactory = std::function<std::unique_ptr<KRVDatabasePair>(
      TransferWindow* window, sql::Connection* source, sql::Connection* target, const std::string& sqlText,
      std::int16_t mode, const std::string& targetPath, IniFileSpec* settings)>;

  // The nine arguments: owner, source connection, target connection (null:
  // the engine finds the target itself), limiting SQL, transfer mode (0 fresh
  // container, 1 update, 2 append, 3 purge), target path, sound flag, subject
  // word of the title line, settings object.
  XferWindowV7(Owner* owner, sql::Connection* source = nullptr, sql::Connection* target = nullptr,
               std::string sqlText = std::string(), std::int16_t mode = 0,
               std::string targetPath = std::string(), bool soundFlag = true, std::string subject = "ZEZ",
               IniFileSpec* settings = nullptr, EngineFactory factory = EngineFactory());
  ~XferWindowV7() override;

  // Runs the transfer: the engine's DownLoad with the extra argument, the
  // whole-tables flag and the linked flag. Returns when the run has ended.
  // pause FALSE is batch mode: the window closes itself at the end.
  void StartXfer(bool extra = false, bool pause = true, bool wholeTables = false, bool linked = false);

  // Messages of the engine.
  void WriteLine2Log(const std::string& text, bool blankAfter = false) override;
  void ResetMessage(const std::string& text, bool sound = false) override {
    TransferWindowBase::ResetMessage(text, sound);
  }
  void RecordTableCount(const std::string& table, std::int64_t count,
                        const std::string& note = std::string()) override;
  void ResetDbugMsg(const std::string& text) override { TransferWindowBase::ResetDbugMsg(text); }
  void NotifyUpdateInterrupt(const std::string& table) override;
  void WrapUp(const std::string& title, const std::string& message,
              const std::string& fullDatabaseName = "DBname.not.passed.to.WrapUp?") override;
  bool lCancelled() const override { return TransferWindowBase::lCancelled(); }
  bool debugTurnedOn() const override;
  bool lNormalPause() const override { return TransferWindowBase::lNormalPause(); }
  void OwnerSetPointer(std::optional<int> pointer) override;
  void OwnerTablesBegun() override;
  std::optional<bool> OwnerFinishesUnfinishedRun() const override;
  bool OwnerRunEnds(sql::Connection& target, bool converted, std::string& error) override;
  std::optional<std::string> OwnerMnemonic() const override;
  const void* boxOwner() const override { return static_cast<const QWidget*>(this); }

  // Host entry point.
  void SetupForInterruptProcessing(const std::string& table);

  // The View button.
  void ViewButton();

  // The outcome's title as the engine gave it.
  const std::string& outcomeTitle() const { return m_outcomeTitle; }
  const std::string& logPath() const { return m_logPath; }
  TransferLog::State logState() const { return m_log.state(); }
  KRVDatabasePair* engine() const { return m_engine.get(); }

 protected:
  // A window of another form (its design and the places of the shared
  // controls), in force before the window is first shown: a shown window
  // keeps its size.
  struct Form {
    Design design;
    SharedPlaces places;
  };
  XferWindowV7(const Form& form, Owner* owner, sql::Connection* source, sql::Connection* target,
               std::string sqlText, std::int16_t mode, std::string targetPath, bool soundFlag,
               std::string subject, IniFileSpec* settings, EngineFactory factory);

  void contextMenuEvent(QContextMenuEvent* event) override;
  KRVDatabasePair* pair() const override { return m_engine.get(); }
  std::string helpAfterRun(const std::string& activity) const override;
  std::string imageFile() const override;
  void closing() override;

 private:
  // Makes the engine, opens the log and shows the window.
  void start(sql::Connection* source, sql::Connection* target, std::int16_t mode,
             const std::string& targetPath, bool soundFlag, const std::string& subject, IniFileSpec* settings,
             EngineFactory factory);
  void openLog();
  void chooseWords(const std::string& subject);

  std::unique_ptr<KRVDatabasePair> m_engine;  // oDBPair
  TransferLog m_log;                          // hLogFile
  std::string m_logPath;
  std::string m_sqlText;
  ButtonFrame* m_closeFrame = nullptr;
  std::string m_outcomeTitle;
};

}  // namespace kx
