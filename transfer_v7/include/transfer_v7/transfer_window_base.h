#pragma once
// What every transfer window does alike on the controls of its form: the
// owner's busy pointer while it lives, the message and debug lines, the run
// started and its outcome shown, Cancel (a stop request during the run, help
// after it), the printed image of the window, and the end of the dialog that
// lets the engine go and wakes the owner. A window's form derives from it;
// the window adds its engine, its words and what its own controls do, through
// the hooks below.
//
// The whole run happens inside the window's StartXfer on the user-interface
// thread; every update lets waiting events run, so Cancel works meanwhile.

#include <functional>
#include <optional>
#include <string>

#include "transfer_v7/transfer_form.h"

class QMenu;
class QPoint;
class QProgressBar;

namespace kx {

class Owner;
class KRVDatabasePair;
class BusyBarPause;
class LateClickGuard;

// The words a window uses for its run, by what the engine does.
struct RunWords {
  const char* verb;    // "Updating"
  const char* gerund;  // "updating"
  const char* noun;    // "Update"
};
RunWords runWords(const KRVDatabasePair& engine);

class TransferWindowBase : public TransferForm {
  Q_OBJECT

 public:
  // Messages of the engine that every window takes alike.
  void ResetMessage(const std::string& text, bool sound = false);
  void ResetDbugMsg(const std::string& text);
  void DoGroupWarning(const std::string& limit);
  bool lCancelled() const { return m_cancelled; }
  bool lNormalPause() const { return m_normalPause; }

  // Lets all waiting window events run.
  void Force();
  // Puts a non-empty text on the message line and shows the window.
  void Show(const std::string& text = std::string());
  void ByeBye() { EndDialog(0); }

  // Buttons and commands.
  void OKButton() { EndDialog(m_cancelled ? 0 : 1); }
  void CancelButton();
  // An image of the window on the owner's printer, or in a PDF file when the
  // owner has none; a box says where it went.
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
  // box shows it): failed unless the run reached its wrap-up with a
  // completed outcome, no table left out and no cancel. Known when the owner
  // is woken.
  bool transferFailed() const { return m_failed; }
  // The dialog's result once it has ended (0 or 1), or nothing before.
  std::optional<int> endResult() const { return m_endResult; }

 protected:
  TransferWindowBase(Owner* owner, const Design& design, SharedPlaces places);
  ~TransferWindowBase() override;

  // The window's engine; null when it was not made.
  virtual KRVDatabasePair* pair() const = 0;
  // The help Cancel gives after the run, for the engine's activity word.
  virtual std::string helpAfterRun(const std::string& activity) const = 0;
  // Where the window's image goes without a printer (".pdf" is added).
  virtual std::string imageFile() const = 0;
  // The window's own steps when its dialog ends, once it is hidden.
  virtual void closing() {}

  void setSoundFlag(bool on) { m_soundFlag = on; }
  void setCancelled() { m_cancelled = true; }
  void setNewDbName(const std::string& name) { m_newDbName = name; }
  void setFailedTableList(const std::string& list) { m_failedTableList = list; }

  // Once the engine is made: Close and Cancel answer, the busy animation
  // takes its place, the window can be dragged and shows itself.
  void windowReady();
  // Runs the engine's download with the window alive throughout (also inside
  // long statements). Nothing happens when the engine failed or a run was
  // already made. startedJoin goes between "Process started at" and the time.
  void runXfer(bool pause, const std::string& startedJoin, const std::function<void()>& downLoad);
  // The outcome of the run on the window: Cancel becomes help (with that
  // picture), Close is enabled, the lines, title and end mark say how it
  // ended. failedToo adds a reason of the window's own to fail the run.
  void showOutcome(const std::string& title, const std::string& message, bool failedToo,
                   QStyle::StandardPixmap helpPicture);
  // Runs a menu of the window; the busy bar rests meanwhile.
  void runMenu(QMenu& menu, const QPoint& at);
  // Centres the window over its owner again (after its size changed).
  void centreOverOwner();

  // While the run is on, Escape or a close from the window system would end
  // the dialog behind the engine's back; after it they close the window as
  // the Close button does.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void showStopping();
  QWidget* ownerWidget() const;

  Owner* m_wakeUpWnd = nullptr;
  std::string m_newDbName;
  std::string m_failedTableList;
  bool m_cancelled = false;
  bool m_normalPause = true;
  bool m_soundFlag = true;
  int m_runState = 0;
  bool m_failed = true;
  bool m_ended = false;
  bool m_askingCancel = false;
  bool m_stopping = false;
  QProgressBar* m_animation = nullptr;  // oAnimation
  BusyBarPause* m_busyPause = nullptr;
  LateClickGuard* m_lateClicks = nullptr;
  std::optional<int> m_endResult;
};

}  // namespace kx
