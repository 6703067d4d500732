#pragma once
// The ad-hoc SQL window: a modal dialog in which the user composes one SQL
// statement, with the tables of the database and the columns of the selected
// table to insert from. Execute hands the statement back, folded onto one
// line; the window never runs it.

#include <QDialog>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace kx {

class Owner;
namespace sql {
class Connection;
struct ErrorInfo;
}  // namespace sql

// The error box of the ad-hoc SQL windows: nothing for no error; otherwise the
// error beep and a box titled with the SQLSTATE, return code and native code.
void ShowError(const sql::ErrorInfo* error, int returnCode = -1);

// The form: the controls under their names.
class _AdHocSQLWindow : public QDialog {
 public:
  explicit _AdHocSQLWindow(QWidget* owner);

 protected:
  QPlainTextEdit* m_STATEMENTTEXT = nullptr;
  QPushButton* m_EXECUTEBUTTON = nullptr;
  QPushButton* m_CANCELBUTTON = nullptr;
  QPushButton* m_SAVEBUTTON = nullptr;
  QPushButton* m_RECALLBUTTON = nullptr;
  QPushButton* m_UPDATEBUTTON = nullptr;
  QPushButton* m_INFOBUTTON = nullptr;
  QPushButton* m_CLEARBUTTON = nullptr;
  QLabel* m_THEFIXEDTEXT2 = nullptr;
  QLabel* m_THEFIXEDTEXT3 = nullptr;
  QListWidget* m_TABLELIST = nullptr;
  QListWidget* m_COLUMNLIST = nullptr;
  QCheckBox* m_QUALIFIEDBOX = nullptr;
  QLabel* m_THEFIXEDICON1 = nullptr;
};

class AdHocSQLWindow : public _AdHocSQLWindow {
 public:
  // ownerWidget: the window whose pointer shows the work (required); owner:
  // its roles (SetPointer). Without a connection (and without noDatabase) the
  // window opens its own to the data source "KRV-CD32".
  AdHocSQLWindow(QWidget* ownerWidget, Owner* owner, sql::Connection* connection = nullptr,
                 const std::string& text = {}, bool keepText = false, bool extra = true,
                 bool noDatabase = false);
  ~AdHocSQLWindow() override;

  void Show();
  int Result() const { return m_result; }
  const std::string& sSQLstatement() const { return m_statement; }
  int EditStatus() const { return m_editStatus; }

  virtual void ExecuteButton();
  virtual void CancelButton() { EndDialog(0); }
  void EndDialog(int result);
  bool GetTables();
  bool GetColumns();
  void ListBoxClick(QListWidget* list);
  std::string SaveButton();
  std::string RecallButton();
  void ClearButton();
  void InfoButton();
  // Only the shell's subclass enables update statements; here it does nothing.
  virtual void UpdateButton() {}

  std::string statementText() const;
  QListWidget* tableList() const { return m_TABLELIST; }
  QListWidget* columnList() const { return m_COLUMNLIST; }
  QPlainTextEdit* statementArea() const { return m_STATEMENTTEXT; }
  void setQualified(bool on);

 protected:
  // Escape and the close box are Cancel (the shell's Cancel also disconnects).
  void reject() override { CancelButton(); }
  void mousePressEvent(QMouseEvent* event) override;

  sql::Connection* connection() const { return m_connection; }
  QWidget* ownerWidget() const { return m_ownerWidget; }
  // Makes EndDialog disconnect the connection even when the caller supplied it.
  void setDisconnectAtEnd() { m_disconnectAtEnd = true; }
  bool updateEnabled() const { return m_updateEnabled; }
  void setUpdateEnabled() { m_updateEnabled = true; }

 private:
  void restoreOwnerPointer();

  QWidget* m_ownerWidget;
  Owner* m_owner;
  sql::Connection* m_connection = nullptr;
  std::unique_ptr<sql::Connection> m_ownConnection;
  std::string m_statement;
  int m_editStatus = 0;
  bool m_noDatabase = false;
  bool m_ended = false;
  bool m_disconnectAtEnd = false;
  bool m_updateEnabled = false;
  int m_result = 0;
};

}  // namespace kx
