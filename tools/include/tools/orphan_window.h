#pragma once
// The orphan-record query window: lists, table by table, the rows whose
// notice key has no row in notice and the rows whose group key has no row in
// grp, with a log file of every table and orphaned key. One run per window;
// afterwards Do Query prints the window. The extra table picker adds one
// table of the user's choice to the run.

#include <QDialog>
#include <fstream>
#include <memory>
#include <string>
#include <variant>

#include "access/source_file.h"
#include "common/roles.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class SQLDataSource;
namespace sql {
class Connection;
}

// One row of the window: the table examined, its key column, its label and
// the names of its list and counter.
struct OrphanRow {
  const char* table;
  const char* key;
  const char* label;
  const char* list;
  const char* counter;
};

// The tables in the order of a run, without grp and the extra table: first
// the notice-key tables, then the group-key tables (gpub stands for gpub_ssn
// on databases of layout 4 and below).
extern const OrphanRow kNoticeKeyRows[21];
extern const OrphanRow kGroupRow;
extern const OrphanRow kGroupKeyRows[19];

// The picker of the extra table: the tables of the database and, once one
// is chosen, its columns.
class GetOtherTableWnd final : public QDialog {
 public:
  GetOtherTableWnd(QWidget* owner, sql::Connection* connection);

  bool GetTables();
  bool GetColumns();
  void OKButton() { done(1); }
  void CancelButton() { done(0); }
  std::string ReturnTable() const;
  std::string ReturnField() const;

  QComboBox* tableBox() const { return m_TABLEBOX; }
  QComboBox* fieldBox() const { return m_FIELDBOX; }

 protected:
  void reject() override { CancelButton(); }

 private:
  sql::Connection* m_connection;
  QComboBox* m_TABLEBOX = nullptr;
  QComboBox* m_FIELDBOX = nullptr;
};

class OrphanWindow final : public QDialog, public Owner {
 public:
  // The database: nothing (the file dialog is shown), an open connection, a
  // data source definition, or a text: the path of an existing database
  // file, else the name of a data source.
  using Database = std::variant<std::monostate, sql::Connection*, SQLDataSource*, std::string>;
  enum State : short { Idle = 0, Running = 1, StopRequested = 2, Finished = 3 };

  OrphanWindow(QWidget* owner, Database xDatabase);
  ~OrphanWindow() override;

  bool INITOK = false;

  std::string GetDB();
  bool OpenConnection(std::string database = {});
  void QueryButton();
  void CancelButton();
  void SelectBtn();
  void ProcessTable(const std::string& table, const std::string& key, QComboBox* list, QLabel* counter);
  std::string GetSpecialSQL4GrpTable(const std::string& tempDatabase);
  void Write2Log(const std::string& text, bool newLine = true);

  // The folder of the log file: the program's folder unless set.
  void setWorkFolder(std::string folder) { m_workFolder = std::move(folder); }
  std::string logFileName() const;
  State state() const { return m_state; }
  const std::string& databaseName() const { return m_databaseName; }
  sql::Connection* connection() const { return m_connection; }
  QComboBox* list(const std::string& name) const;
  QLabel* counter(const std::string& name) const;
  QLabel* otherText() const { return m_OTHERTEXT; }
  QCheckBox* stopBox() const { return m_STOPBOX; }
  QLineEdit* messageArea() const { return m_MESSAGEAREA; }
  QPushButton* queryButton() const { return m_queryButton; }
  QPushButton* cancelButton() const { return m_cancelButton; }
  const std::string& extraTable() const { return m_extraTable; }
  const std::string& extraKey() const { return m_extraKey; }

 protected:
  void reject() override { CancelButton(); }

 private:
  void buildForm();
  void PostInit(Database xDatabase);
  void endDialog();
  void runGroupTableThroughTempDatabase();
  void printWindow();

  QWidget* m_owner;
  sql::Connection* m_connection = nullptr;
  std::unique_ptr<sql::Connection> m_ownConnection;
  access::SourceFile m_sourceFile;  // the database as connected to (an Access file's working copy)
  std::string m_databaseName;
  std::string m_extraTable, m_extraKey;
  State m_state = Idle;
  std::ofstream m_log;
  std::string m_workFolder;

  QLabel* m_OTHERTEXT = nullptr;
  QCheckBox* m_STOPBOX = nullptr;
  QLineEdit* m_MESSAGEAREA = nullptr;
  QPushButton* m_queryButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QPushButton* m_selectButton = nullptr;
};

}  // namespace kx
