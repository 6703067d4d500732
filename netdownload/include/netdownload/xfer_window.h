#pragma once
// XferWindow: the progress window of one network download. It creates its
// engine (SpaceDatabasePair), shows the run on its message and debug lines
// and in eleven counters of the main tables, shows the outcome when the
// engine wraps up and wakes its owner when it closes. It keeps no log.
//
// The whole run happens inside StartXfer on the user-interface thread; every
// update lets waiting events run, so Cancel works while the engine is busy.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "netdownload/download_window.h"
#include "netdownload/xfer_window_form.h"

class QProgressBar;
class QLabel;

namespace kx {

class Owner;
class IniFileSpec;
class SpaceDatabasePair;
class BusyBarPause;
class LateClickGuard;
namespace sql {
class Connection;
}

class XferWindow : public _XferWindow, public DownloadWindow {
  Q_OBJECT

 public:
  // The nine arguments: owner, source connection, target connection (null:
  // the engine finds the target itself), limiting SQL, activity (0 fresh
  // container, 1 update, 2 append, 3 purge), target path, sound flag,
  // subject word of the title line, settings object.
  XferWindow(Owner* owner, sql::Connection* source = nullptr, sql::Connection* target = nullptr,
             const std::string& sqlText = std::string(), std::int16_t activity = 0,
             const std::string& targetPath = std::string(), bool soundFlag = true,
             const std::string& subject = "ZEZ", IniFileSpec* settings = nullptr);
  ~XferWindow() override;

  // Runs the download: the engine's DownLoad with the extra argument and the
  // whole-tables flag. pause false closes the window at the end of the run.
  void StartXfer(bool extra = false, bool pause = true, bool wholeTables = false);

  // Messages of the engine.
  void ResetMessage(const std::string& text, bool sound = false) override;
  void ResetDbugMsg(const std::string& text) override;
  void nbrNotices(std::int64_t count) override;
  void UpdateTableCount(const std::string& table, std::int64_t rows,
                        const std::string& text = std::string()) override;
  void WrapUp(const std::string& title, const std::string& message) override;
  void EndCancelled() override;
  bool lCancelled() const override { return m_cancelled; }
  bool debugTurnedOn() const override;
  void OwnerSetPointer(std::optional<int> pointer) override;
  const void* boxOwner() const override { return static_cast<const QWidget*>(this); }

  // Lets all waiting window events run.
  void Force();
  // Puts a non-empty text on the message line and shows the window.
  void Show(const std::string& text = std::string());
  void DoGroupWarning(std::int64_t limit);
  void ByeBye() { EndDialog(0); }

  // Buttons.
  void OKButton() { EndDialog(1); }
  void CancelButton();
  void PrintButton();
  void EndDialog(int result);

  // Exported state.
  Owner* oWakeUpWnd() const { return m_wakeUpWnd; }
  const std::string& NewDBName() const { return m_newDbName; }
  bool lNormalPause() const { return m_normalPause; }
  const std::string& sFailedTableList() const { return m_failedTableList; }
  int runState() const { return m_runState; }
  // A cancel was confirmed: the run is stopping.
  bool isStopping() const { return m_stopping; }
  // The outcome, for a caller that runs the window in batch mode (where no
  // box shows it): failed unless the run reached WrapUp with a completed
  // outcome, no table left out and no cancel. Known when the owner is woken.
  bool transferFailed() const { return m_failed; }
  // The dialog's result once it has ended (0 or 1), or nothing before.
  std::optional<int> endResult() const { return m_endResult; }
  // The text of a counter by its control name ("nbrGrps").
  std::string counterText(const std::string& name) const;
  SpaceDatabasePair* engine() const { return m_engine.get(); }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void chooseWords(const std::string& subject);
  void showStopping();
  void playWaitSound();
  QWidget* ownerWidget() const;
  QLabel* counterFor(const std::string& table) const;

  std::unique_ptr<SpaceDatabasePair> m_engine;  // oDBPair
  Owner* m_wakeUpWnd = nullptr;
  std::string m_newDbName;
  bool m_cancelled = false;
  bool m_normalPause = true;
  bool m_soundFlag = true;
  int m_runState = 0;
  QProgressBar* m_animation = nullptr;  // oAnimation
  std::string m_failedTableList;
  bool m_failed = true;
  bool m_ended = false;
  bool m_askingCancel = false;
  bool m_stopping = false;
  BusyBarPause* m_busyPause = nullptr;
  LateClickGuard* m_lateClicks = nullptr;
  std::optional<int> m_endResult;
};

}  // namespace kx
