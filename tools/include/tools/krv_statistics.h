#pragma once
// The database statistics window: counts the rows of the tables of one notice
// database, for the whole database or for one notice and its groups, counts
// the notices of each kind and shows the layout version the database records.
// The host hands it an open connection (kept, never disconnected) or the
// path of a database file (opened read-only through the data source
// "KRV-STATS" and disconnected at closing); InitError tells whether
// construction obtained a connection.

#include <QDialog>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "access/source_file.h"
#include "access/source_kind.h"
#include "common/roles.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class BetterCheckBox;
class BetterPushButton;
class BetterSingleLineEdit;
namespace sql {
class Connection;
}

// The database as the caption names it: a file opened from its path as it
// is on disk and what kind of file it is ("/data/Notices.mdb (Access, Jet 4)",
// "/data/notices.mdb (SQLite)").
std::string statisticsDatabaseLabel(const std::string& file, access::FileKind kind);

class KRVStatistics final : public QDialog, public Owner, public UpdateStatusRole {
 public:
  // The database: an open connection, the path of a database file, or
  // anything else (nothing), which the window refuses.
  using Database = std::variant<std::monostate, sql::Connection*, std::string>;

  // owner: the host window; it must answer ShellPrinter for printing.
  KRVStatistics(QWidget* owner, Database xDatabase);
  ~KRVStatistics() override;

  bool InitError = false;

  void UpdateStatus(const StatusItem& help) override;
  void FreezeStatusMessage(const std::string& text);
  void UnfreezeStatusMessage();
  bool StatusMessageFrozen() const { return m_statusFrozen; }

  void SelectAllButton() { SetAllBoxes(true); }
  void SelectNoneButton() { SetAllBoxes(false); }
  void SetAllBoxes(bool value);
  void ClearCounters();
  // Mouse events at a position in the window's coordinates.
  void MouseMove(const QPoint& position);
  void MouseButtonDown(const QPoint& position);
  void SetupNtcID();
  void CancelButton();

  // The run.
  void AnalyzeButton();
  void StopButton();
  std::int64_t TableCount(const std::string& table, QLabel* counter, const std::string& condition = {});
  void PrintWindow();

  // The network finder.
  void FindNetworkBtn();
  std::vector<std::string> GetList(const std::string& column, const std::string& value = {});

  // The controls, by the names of the form.
  BetterCheckBox* checkBox(const std::string& name) const;
  QLabel* counter(const std::string& name) const;
  QLineEdit* versionField(const std::string& name) const;
  BetterSingleLineEdit* noticeEdit() const { return m_NTCIDSLE; }
  QPushButton* findButton() const { return m_findButton; }
  BetterPushButton* analyzeButton() const { return m_analyzeButton; }
  BetterPushButton* cancelButton() const { return m_cancelButton; }
  BetterPushButton* selectAllButton() const { return m_selectAll; }
  BetterPushButton* selectNoneButton() const { return m_selectNone; }
  QLabel* picture() const { return m_picture; }
  QLabel* statusLine() const { return m_STATUSTXT; }
  bool analyzing() const { return m_analyzing; }
  sql::Connection* connection() const { return m_connection; }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Escape and the close box: Stop while a run is counting (the window and
  // its connection stay), Cancel otherwise.
  void reject() override;

 private:
  void buildForm();
  void PostInit(Database xDatabase);
  bool openDatabase(const std::string& path);
  void readVersion();
  // Runs the handler that the button's label names.
  void dispatch(BetterPushButton* button);
  void setStatus(const std::string& text);
  bool noticeMode() const;
  std::int64_t noticeId() const;
  void setButtonLabel(BetterPushButton* button, const char* name, const char* caption, const char* help);
  void setSelectionEnabled(bool on);

  QWidget* m_owner;
  sql::Connection* m_connection = nullptr;
  std::unique_ptr<sql::Connection> m_ownConnection;
  access::SourceFile m_sourceFile;  // the database as connected to (an Access file's working copy)
  bool m_keepConnection = false;
  std::string m_databaseLabel;
  bool m_analyzing = false;
  bool m_statusFrozen = false;

  std::array<BetterCheckBox*, 68> m_boxes{};
  std::array<QLabel*, 68> m_counters{};
  std::map<std::string, QLineEdit*> m_versionFields;
  QLabel* m_NTCIDTXT = nullptr;
  BetterSingleLineEdit* m_NTCIDSLE = nullptr;
  QPushButton* m_findButton = nullptr;
  BetterPushButton* m_selectAll = nullptr;
  BetterPushButton* m_selectNone = nullptr;
  BetterPushButton* m_analyzeButton = nullptr;
  BetterPushButton* m_cancelButton = nullptr;
  QLabel* m_picture = nullptr;
  QLabel* m_STATUSTXT = nullptr;
};

}  // namespace kx
