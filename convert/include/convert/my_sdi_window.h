#pragma once
// The conversion utility's main dialog: source and target fields, the Browse,
// Convert and Exit buttons, the message area, the status line and the context
// menu. It carries the utility's state between conversions and is the owner
// the transfer windows call back.

#include <QDialog>
#include <QPoint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "access/source_file.h"
#include "common/ini_file_spec.h"
#include "common/krv_timer.h"
#include "common/roles.h"
#include "convert/services.h"
#include "convert/transfer_window.h"
#include "convert/unfinished_run.h"
#include "convert/unfinished_target.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace kx {

class BetterFixedIcon;
class FileLock;
class KeptTarget;
struct JournalWords;
class SourceHold;

class MySDIWindow final : public QDialog,
                          public Owner,
                          public SetPointerRole,
                          public WakeUpRole,
                          public UpdateStatusRole,
                          public MnemonicRole,
                          public DebugOnRole,
                          public DebugTurnedOnRole,
                          public TablesBegunRole,
                          public UnfinishedRunRole,
                          public RunEndRole,
                          public ShellPrinterRole {
 public:
  // Menu commands of the context menu.
  enum Command {
    kSetSource = 27833,
    kSetTarget = 27834,
    kConstructSql = 27835,
    kClearAll = 27836,
    kConvertFull = 27838,
    kCopyDeleteTables = 27840,
    kShowDetails = 27842,
    kDebugTrace = 27843,
    kCenterWindow = 27845,
    kMoreInfo = 27846,
  };

  MySDIWindow(KestrinServices services, bool pause = true, QWidget* parent = nullptr);
  ~MySDIWindow() override;
  MySDIWindow(const MySDIWindow&) = delete;
  MySDIWindow& operator=(const MySDIWindow&) = delete;

  // Start-up.
  void SetupParams(const std::string& source, const std::string& target, const std::string& sql);
  // The target's name with the case it was given (the command line's values
  // arrive lower-cased): a new target file bears this name.
  void KeepTargetSpelling(const std::string& target);
  // Shows the dialog with a show state: 0 hidden, 2 minimised, 3 centred, other values normal.
  void ShowWithState(int showState);
  int nNonModalShowHow() const { return m_nNonModalShowHow; }

  // User commands.
  void ExitBtn();
  void BrowseBtn();
  void ConvertBtn();
  void CenterForm();
  void ShowInfo();
  void ShowDetails();
  void DebugToggle();
  void ChangeSourceDB(const std::string& path = {});
  void ChangeTargetDB(const std::string& path = {});
  void ResetEverything();
  void ConstructSQL();
  void OnlyUpdateDeletes();
  void ProtectMenuItems(bool protect, bool deleteTables = false);
  // Whether a transfer runs (from its start to the follow-up after it).
  bool TransferRunning() const { return m_transferWindow != nullptr; }

  // A field lost the focus (sent by the fields themselves).
  void EditFocusChange(QLineEdit* field);

  // Owner protocol.
  void SetPointer(std::optional<int> pointer) override;
  void WakeUp(bool flag) override;
  void UpdateStatus(const StatusItem& item) override;
  std::string Mnemonic() const override { return "Kestrin"; }
  bool DebugOn() const override { return m_lDebugTrace; }
  bool DebugTurnedOn() const override { return m_lDebugTrace; }
  QPrinter* ShellPrinter() override { return nullptr; }
  void TablesBegun() override;
  std::optional<bool> FinishesUnfinishedRun() const override;
  // The run ran to its end: its record and the list of kept copies go, and
  // the mark of an unfinished target when it converted, in the engine's
  // transaction that writes that end.
  bool RunEnds(sql::Connection& target, bool converted, std::string& error) override;
  bool NormalPauseRequested() const { return m_lPause; }
  bool NoPauseRequested() const { return !m_lPause; }
  bool XferredTo() const { return m_lCommandLineRun; }
  bool DoingDeleteTables() const { return m_lIncludeDeleteTables; }

  // Routines of the dialog that the conversion road itself does not call.
  // A number as SQL text: "NULL" when missing, else formatted with the length
  // and decimals given, leading blanks removed.
  static std::string DBNumber2String(std::optional<double> number, int length, int decimals);
  // A text as an SQL literal: "NULL" when missing, else trimmed and quoted
  // (a quote inside is doubled).
  static std::string Field2String(const std::optional<std::string>& text);
  // The table's column names on the connection, lower case, joined with ",";
  // when they cannot be read: the error shown, the connection disconnected, "".
  std::string GetFieldList(const std::string& table, Database& connection);
  // Fills com_el.ctry from e_stn in the target.
  bool SupplimentComEl();
  // Fills freq's pux_no and d_prot_eff from grp, then ntc_type from notice.
  bool SupplimentFreq();
  // Marks which version step the source takes.
  void ResetWhichConvert();
  bool l3To4() const { return m_l3To4; }
  bool l4To5() const { return m_l4To5; }
  bool l5To6() const { return m_l5To6; }
  bool l6To61() const { return m_l6To61; }

  // State, for the program and for tests.
  const std::string& cSourceDB() const { return m_cSourceDB; }
  const std::string& cTargetDB() const { return m_cTargetDB; }
  const std::string& cSQL() const { return m_cSQL; }
  int nSourceVersion() const { return m_nSourceVersion; }
  int nSourceSubVersion() const { return m_nSourceSubVersion; }
  bool lOverride() const { return m_lOverride; }
  bool isWaitingForFollowUp() const { return m_oWakeUpTimer != nullptr; }
  std::string message() const;
  std::string statusLine() const;
  QAction* menuAction(Command command) const;
  QMenu* contextMenu() const { return m_menu; }
  Database* sourceConnection() const { return m_oSourceConn.get(); }
  Database* targetConnection() const { return m_oTargetConn.get(); }
  const TransferWindowHandle* transferWindow() const { return m_transferWindow.get(); }

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void reject() override;

 private:
  void buildControls();
  void buildMenu();
  void PostInit();
  void ODBCSetup(const std::string& defaultFolder = "c:\\kx_soft\\data");
  bool OpenConnection(const std::string& path, bool source, std::unique_ptr<Database>& connection);
  // Points the data source of the source or the target at the file (the
  // path as it is to be shown) and connects to it; nothing, with what to
  // tell in `why`, when that fails.
  std::unique_ptr<Database> ConnectToFile(const std::string& path, const std::string& file, bool source,
                                          std::string& why);
  bool CheckConnections();
  void ReportErrorInDB(bool source, const std::string& value, const std::string& message = {});
  // Source entry or target entry, whatever road led there: that field open
  // for typing and focused, the other one closed, Browse and Exit usable,
  // the Convert commands off until both paths are accepted.
  void EnterPath(bool source);
  // Both paths accepted: the target field closed, Convert on and focused.
  void ReadyToConvert();
  bool CleanSetup(const std::string& message = {});
  void ConvertPart2();
  void IncludeDeletes();
  void ConvertFailed(bool source);
  bool RenameSourceToFree(int version);
  // keepComment: the container's comment is kept beside the unfinished mark.
  bool PrepareTargetFrom(const std::string& container, bool keepComment = false);
  // Before anything is moved: refuses a target beside which lies a file at
  // a journal's name that is not its own journal, and lets the database
  // engine play back into the target the journal its own writer that died
  // left. False after telling why the target may not be replaced.
  bool PlayTargetJournal();
  // The refusal of a target beside which a journal stays: what lies there,
  // that nothing was moved, and the way on.
  std::string journalRefusal(const JournalWords& words) const;
  bool ReconnectSource();
  // Makes the source path ready to connect to (an Access file through its
  // working copy); false after telling why not.
  bool PrepareSourceFile(const std::string& path, std::string& file);
  // Defines the data source of the SQL limitation window; false after
  // telling why when its definition cannot be written (the window would
  // find no data source, or the one of another database).
  bool DefineSqlWindowSource();
  // The end of a sentence telling a failure: its cause after a colon, or a
  // full stop when none is known.
  static std::string withCause(const std::string& cause);
  // Why a source file that exists is not a database file (empty when it is).
  std::string SourceKindRefusal(const std::string& path);
  // While a transfer runs, the commands that would start another conversion
  // or let go of the connections the transfer uses are off (and refused when
  // called all the same).
  void ProtectDuringRun(bool running);
  bool RefusedDuringRun();
  bool TargetCannotBeOpened();
  bool TargetInUse();
  // Marks the target of a step without history as unfinished; false after
  // telling why it could not.
  bool MarkTargetUnfinished();
  // At the end of the run: a converted target loses its mark, a failed one
  // keeps it, unless the run wrote none of its tables into an existing
  // target (Override). False, with why, when the mark could not go.
  bool UnmarkFinishedTarget(bool converted, std::string& why);
  // What this run is asked to do, as the target keeps it.
  UnfinishedRun ThisRun() const;
  // The notices this run selects from its source, read with the statement
  // its engine runs for them, ascending; nothing when they cannot be read.
  std::optional<std::vector<std::int64_t>> SelectedNotices();
  // The notices this run deletes from the target beside those it selects:
  // those its source lists in ntc_del, when the settings have the step's
  // engine look for deletions; ascending, none when it deletes none,
  // nothing when they cannot be read.
  std::optional<std::vector<std::int64_t>> DeletedNotices();
  // An Override into a target that a run which did not end left with what
  // it was asked to do: true, after the refusal naming that run, when this
  // run is not that run; whether this run finishes it is kept.
  bool OtherRunUnfinished();
  // The run the target keeps as unfinished, nothing when none; false after
  // the refusal of the operation (its name opens a sentence) when the
  // record cannot be read.
  bool ReadKeptRun(std::optional<UnfinishedRun>& kept, const std::string& operation);
  // An operation other than a run that writes into the existing target,
  // while the target keeps a run that did not end: true after the refusal
  // naming that run, with what the operation would do to it.
  bool UnfinishedRunRefuses(const std::string& operation, const std::string& what);
  // Keeps what this run is asked to do in the target; false after telling
  // why it could not.
  bool RecordRun();
  // At the end of the run: what it was asked to do goes from the target
  // when it ran to its end, or when it wrote no table into a target that
  // kept no other run. A run that wrote tables and told what failed keeps
  // it, noted as ended by itself, and says in finishing (given) which run
  // and source finish it. False, with why, when it could not go.
  // rowsMayBeDeleted false: the run broke off before any of its deletions
  // was committed, so its record keeps none of the notices its source lists
  // for deletion (unless it took the place of another run's record).
  bool ForgetRun(bool ranToItsEnd, bool toldWhatFailed, std::string& why, std::string* finishing = nullptr,
                 bool rowsMayBeDeleted = true);
  // A new connection to the target through the data source the run pointed
  // at it; nothing, with the reason in error, when it cannot be made.
  std::unique_ptr<Database> ReconnectTarget(std::string& error);
  std::unique_ptr<FileLock> LockTarget();
  // Puts back what the target held before the run's container took its
  // place (the run wrote none of its tables), and says so (when put back,
  // only with tellWhenPutBack; a failure always).
  void PutTargetBack(bool tellWhenPutBack = true);
  // Says lines about the target for whoever started the run (standard error
  // or a box) and in the step's log.
  void TellAboutTarget(const std::vector<std::string>& lines);
  // Says that what the target holds will not be within reach while the run
  // begins, and why.
  void TargetNotKept(const std::error_code& why);
  // Removes what runs killed before their first table left beside the
  // target holding none of its data, and names the copy that holds it.
  void TidyLeftCopies();
  // Drops the list of kept copies from a target the run wrote its tables
  // into; says so when it cannot.
  void DropKeptCopies();
  // Shares the source's lock with the other runs reading it; false after
  // telling why when a run is writing into it.
  bool LockSource(std::unique_ptr<FileLock>& lock);
  // Keeps other programs from changing the source while the run reads it;
  // false after telling why when it cannot be kept still (`renamed`: the
  // source was given its new name for a run into its own name).
  bool HoldSource(std::unique_ptr<SourceHold>& hold, bool renamed);
  // A path as the run stores and shows it: trimmed, resolved on disk, absolute.
  std::string onDisk(const std::string& path) const;
  bool PathRefused(const std::string& path, const std::string& word);
  void BatchStop(const std::string& reason);
  void MouseDrag(const QPoint& globalPosition);

  // An entry field open for typing, or showing an accepted value read-only
  // (readable, selectable, left out of the Tab order).
  static void openField(QLineEdit* field, bool open);
  // A closed field with an accepted path shows it; an empty one is disabled.
  static void closedFieldShowsItsPath(QLineEdit* field);
  // Opens the context menu from the keyboard (Menu key, Shift+F10).
  void openMenuFromKeyboard();
  // The local file a fresh target is written to: the name as the user typed
  // it, or the file of that name in another case when there is one.
  std::string newTargetFile() const;
  // The local source file: the name as the user gave it (its case kept).
  std::string sourceFile() const;
  // The source field still holds the name refused there, marked so.
  bool SourceRefusalShown() const;
  // Why the source cannot be converted, read from the file itself: missing,
  // not a regular file, not a database by its name or its header. Empty when
  // nothing speaks against it.
  std::string SourceProblem(const std::string& path);
  // The checks a path the user gave passes before the run reads or writes
  // anything; false after telling why not.
  bool NameIsAmbiguous(const std::string& typed, const std::string& word);
  bool SourceRefused();
  bool TargetRefused();
  // The limiting condition, as the query basis the engine of the window
  // class runs for it, cannot be run on the source.
  bool ConditionRefused(const std::string& windowClass, bool converting);
  // A failure to start, with its reason told in the box and for a batch run.
  void Refuse(const std::string& reason);
  // Tells a batch run's caller that a name was taken in another case.
  void ReportOtherCase(const std::string& word, const std::string& typed, const std::string& used);
  void setMessage(const std::string& text);
  void setStatus(const std::string& text);
  std::string refDir() const;
  std::string local(const std::string& path) const;
  bool fileExists(const std::string& path) const;
  void beep(Beep kind) const;

  KestrinServices m_services;

  // Controls, by their label names.
  QLabel* m_FixedText1 = nullptr;
  QLineEdit* m_SourceSLE = nullptr;
  QPushButton* m_BrowseBtn = nullptr;
  QPushButton* m_ConvertBtn = nullptr;
  QPushButton* m_ExitBtn = nullptr;
  QLineEdit* m_TargetSLE = nullptr;
  QLabel* m_FixedText2 = nullptr;
  QLabel* m_FixedBitmap1 = nullptr;
  QLabel* m_SQLText = nullptr;
  std::string m_message;  // the whole message; the area shows what fits
  QLabel* m_TitleText = nullptr;
  QProgressBar* m_ProgressBar1 = nullptr;
  QLabel* m_StatusText = nullptr;
  BetterFixedIcon* m_ApplicationIcon = nullptr;
  QLabel* m_SrcErrTxt = nullptr;
  QLabel* m_TgtErrTxt = nullptr;
  QMenu* m_menu = nullptr;

  std::unique_ptr<IniFileSpec> m_oQueryIni;
  std::unique_ptr<IniFileSpec> m_oSettingsIni;
  std::unique_ptr<KRVTimer> m_oWakeUpTimer;
  std::string m_cSourceDB, m_cTargetDB, m_cSQL;
  std::string m_targetAsTyped;  // the target's name with the case the user gave it
  std::string m_sourceAsTyped;  // the source's name with the case the user gave it
  // The run's paths as found on disk: used as they are from then on, never
  // looked up again without regard to case (a file renamed away would make
  // the lookup take another one of the name in another case).
  std::set<std::string> m_onDisk;
  std::unique_ptr<Database> m_oSourceConn, m_oTargetConn;
  access::SourceFile m_sourceFile;  // the source as connected to (the working copy of an Access file)
  int m_nSourceVersion = 0, m_nSourceSubVersion = 0;
  int m_nTargetVersion = 0, m_nTargetSubVersion = 0;
  bool m_lCommandLineRun = false;
  bool m_lPause = true;
  bool m_lDebugTrace = false;
  bool m_lIncludeDeleteTables = false;
  bool m_l3To4 = false, m_l4To5 = false, m_l5To6 = false, m_l6To61 = false;
  bool m_lOverride = false;
  bool m_lSettingUp = false;
  bool m_lErrorReported = false;
  bool m_exiting = false;
  std::string m_cStatusMessage;
  std::optional<QPoint> m_oGrabPoint;
  int m_nNonModalShowHow = 0;
  std::string m_lastError;  // the last reason a run stopped, for unattended callers

  std::unique_ptr<TransferWindowHandle> m_transferWindow;
  // The mark of a version-4 target that the run has not finished yet.
  std::optional<UnfinishedMark> m_unfinishedMark;
  bool m_tablesBegun = false;            // the run has begun writing the target's tables
  bool m_runFoundBefore = false;         // the target kept a run that did not end
  bool m_finishesUnfinishedRun = false;  // this run is that run again
  // The notices an Override selects (see SelectedNotices); none for a run
  // into a fresh container or when they cannot be read.
  std::optional<std::vector<std::int64_t>> m_selectedNotices;
  // The notices an Override deletes beside them (see DeletedNotices).
  std::optional<std::vector<std::int64_t>> m_deletedNotices = std::vector<std::int64_t>{};
  // The file the run reads as its source (the user's file, not the working
  // copy of an Access file), as it was when read; none when not known.
  std::optional<SourceIdentity> m_sourceIdentity;
  std::unique_ptr<FileLock> m_targetLock;  // held from the fresh container to the history row
  std::unique_ptr<FileLock> m_sourceLock;  // shared with the other runs reading the source
  // Keeps other programs from writing the source until the run ends.
  std::unique_ptr<SourceHold> m_sourceHold;
  // What the target held before the container took its place, until the run
  // begins its tables.
  std::unique_ptr<KeptTarget> m_keptTarget;
};

}  // namespace kx
