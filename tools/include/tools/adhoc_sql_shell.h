#pragma once
// The ad-hoc SQL window as the host shell uses it: it runs the statement
// itself. SELECT statements only, until update SQL is enabled (by the host
// through EnableUpdateMenu, or by the user through the window's icon); then
// any statement runs and a right-click offers statement templates.

#include <QMenu>
#include <string>

#include "tools/adhoc_sql_window.h"

namespace kx {

class AdHocSQL4Shell;

// The statement templates of the update menu, by number 1 to 9: the lines
// joined by CR LF.
std::string sqlTemplate(int number);

// True for a plain SELECT: the trimmed statement begins with "select" (any
// case) and holds "into" nowhere.
bool isPlainSelect(const std::string& statement);

// The context menu of statement templates; each item calls the window's
// handler of the same name.
class SQLUpdateMenu final : public QMenu {
 public:
  explicit SQLUpdateMenu(AdHocSQL4Shell* owner);
  // The item of a text ("Drop Template"), or null.
  QAction* item(const QString& text) const;
};

class AdHocSQL4Shell final : public AdHocSQLWindow {
 public:
  using AdHocSQLWindow::AdHocSQLWindow;

  void ExecuteButton() override;
  // Ends with 0 and disconnects the connection, even the host's.
  void CancelButton() override;
  void UpdateButton() override;

  const std::string& ResultSQLString() const { return m_resultStatement; }
  void EnableUpdateMenu();
  SQLUpdateMenu* updateMenu() const { return m_menu; }
  void SetStatementText(const std::string& text);

  void SelectTemplate1() { SetStatementText(sqlTemplate(1)); }
  void SelectTemplate2() { SetStatementText(sqlTemplate(2)); }
  void SelectIntoTemplate() { SetStatementText(sqlTemplate(3)); }
  void InsertTemplate() { SetStatementText(sqlTemplate(4)); }
  void DeleteTemplate() { SetStatementText(sqlTemplate(5)); }
  void UpdateTemplate() { SetStatementText(sqlTemplate(6)); }
  void CreateTableTemplate() { SetStatementText(sqlTemplate(7)); }
  void CreateIndexTemplate() { SetStatementText(sqlTemplate(8)); }
  void DropTemplate() { SetStatementText(sqlTemplate(9)); }

 private:
  void setOwnerPointer(Qt::CursorShape shape);

  std::string m_resultStatement;
  SQLUpdateMenu* m_menu = nullptr;
};

}  // namespace kx
