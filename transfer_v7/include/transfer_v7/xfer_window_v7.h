#pragma once
// XferWindowV7: the progress window of one version-7 transfer. It creates its
// engine, keeps the transfer log beside the target, shows what the engine
// reports and, at the end, the outcome; then it wakes its owner.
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

class QMenu;
class QPoint;
class QProgressBar;

namespace kx {

class Owner;
class IniFileSpec;
class KRVDatabasePair;
class BusyBarPause;
class ButtonFrame;
class LateClickGuard;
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
  void ResetMessage(const std::string& text, bool sound = false) override;
  void ResetDbugMsg(const std::string& text) override;
  void RecordTableCount(const std::string& table, std::int64_t count,
                        const std::string& note = std::string()) override;
  void NotifyUpdateInterrupt(const std::string& table) override;
  void WrapUp(const std::string& title, const std::string& message,
              const std::string& fullDatabaseName = "DBname.not.passed.to.WrapUp?") override;
  void DoGroupWarning(const std::string& limit);
  bool lCancelled() const override { return m_cancelled; }
  bool lNormalPause() const override { return m_normalPause; }
  bool debugTurnedOn() const override;
  void OwnerSetPointer(std::optional<int> pointer) override;
  std::optional<std::string> OwnerMnemonic() const override;
  const void* boxOwner() const override { return static_cast<const QWidget*>(this); }

  // Lets all waiting window events run.
  void Force();
  // Puts a non-empty text into the message line and shows the window.
  void Show(const std::string& text);

  // Host entry points.
  void SetupForInterruptProcessing(const std::string& table);
  void ByeBye() { EndDialog(0); }

  // Button and menu handlers.
  void CancelButton();
  void OKButton();
  void ViewButton();
  void SnapWindow();
  void EndDialog(int result);

  // Exported state.
  Owner* oWakeUpWnd() const { return m_wakeUpWnd; }
  const std::string& NewDBName() const { return m_newDbName; }
  const std::string& sFailedTableList() const { return m_failedTableList; }
  int runState() const { return m_runState; }
  bool isRunning() const { return m_runState == 1; }
  // A cancel was confirmed: the run is stopping.
  bool isStopping() const { return m_stopping; }
  // The outcome, for a caller that runs the window in batch mode (where no
  // box shows it): failed unless the run reached WrapUp with a completed
  // outcome, no table left out, no cancel and no pause for size. Known when
  // the owner is woken.
  bool transferFailed() const { return m_failed; }
  const std::string& outcomeTitle() const { return m_outcomeTitle; }
  // The dialog's result once it has ended (0 or 1), or nothing before.
  std::optional<int> endResult() const { return m_endResult; }

  const std::string& logPath() const { return m_logPath; }
  TransferLog::State logState() const { return m_log.state(); }
  KRVDatabasePair* engine() const { return m_engine.get(); }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Centres the window over its owner again (after its size changed).
  void centreOverOwner();
  // Runs a menu of the window; the busy bar rests meanwhile.
  void runMenu(QMenu& menu, const QPoint& at);

 private:
  void showStopping();
  void openLog();
  void chooseWords(const std::string& subject);
  void playWaitSound();
  QWidget* ownerWidget() const;

  std::unique_ptr<KRVDatabasePair> m_engine;  // oDBPair
  TransferLog m_log;                          // hLogFile
  std::string m_logPath;
  Owner* m_wakeUpWnd = nullptr;
  std::string m_newDbName;
  bool m_cancelled = false;
  bool m_normalPause = true;
  bool m_soundFlag = true;
  int m_runState = 0;
  QProgressBar* m_animation = nullptr;  // oAnimation
  std::string m_failedTableList;
  std::string m_sqlText;
  bool m_failed = true;
  bool m_ended = false;
  bool m_askingCancel = false;
  ButtonFrame* m_closeFrame = nullptr;
  bool m_stopping = false;
  BusyBarPause* m_busyPause = nullptr;
  LateClickGuard* m_lateClicks = nullptr;
  std::string m_outcomeTitle;
  std::optional<int> m_endResult;
};

}  // namespace kx
