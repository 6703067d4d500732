/*
 * Runs a statement typed in the ad hoc SQL dialog and supplies statement templates for it. The
 * execute handler puts the text on one line and lets only a plain SELECT through until update mode
 * is on. It executes the statement on the dialog's connection, commits a change made without
 * autocommit, and ends the dialog with 1 (view results), 2 (another query) or 0. The update
 * handler retitles the dialog and installs a context menu whose actions call shell members through
 * member pointers. sqlTemplate holds nine templates with CR LF between lines, and SetStatementText
 * turns CR LF into the editor's own line breaks.
 */
#include "tools/adhoc_sql_shell.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>
#include <array>
#include <exception>
#include <memory>

#include "common/prompt.h"
#include "kx/text.h"
#include "platform/sql/odbc.h"
#include "platform/win/sound.h"
#include "tools/adhoc_sql_text.h"

namespace kx {

namespace {

using kx::text::lower;

// Puts CR LF before every line but the first, so {"DELETE ", "FROM ", "WHERE "} gives "DELETE
// \r\nFROM \r\nWHERE ". The pointer comparison with the first element means an empty first line,
// which leaves out empty, still gets no break before itself.
std::string joinLines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) {
    if (!out.empty() || line != *lines.begin()) out += "\r\n";
    out += line;
  }
  return out;
}

// Pairs a menu caption with the shell member its action calls. kMenuItems holds nine actions and
// two separators.
struct MenuItem {
  const char* text;
  void (AdHocSQL4Shell::*handler)();
};

// In menu order; a null text is a separator.
const std::array<MenuItem, 11> kMenuItems{{
    {"Select Template (simple)", &AdHocSQL4Shell::SelectTemplate1},
    {"Select Template (complex)", &AdHocSQL4Shell::SelectTemplate2},
    {nullptr, nullptr},
    {"Select Into Template", &AdHocSQL4Shell::SelectIntoTemplate},
    {"Insert Template", &AdHocSQL4Shell::InsertTemplate},
    {"Delete Template", &AdHocSQL4Shell::DeleteTemplate},
    {"Update Template", &AdHocSQL4Shell::UpdateTemplate},
    {nullptr, nullptr},
    {"Create Table Template", &AdHocSQL4Shell::CreateTableTemplate},
    {"Create Index Template", &AdHocSQL4Shell::CreateIndexTemplate},
    {"Drop Template", &AdHocSQL4Shell::DropTemplate},
}};

}  // namespace

// Numbers outside 1 to 9 give an empty string.
std::string sqlTemplate(int number) {
  switch (number) {
    case 1:
      return joinLines({"SELECT ", "FROM ", "WHERE ", "ORDER BY "});
    case 2:
      return joinLines({"SELECT ", "FROM ", "WHERE ", "GROUP BY ", "HAVING ", "ORDER BY "});
    case 3:
      return joinLines({"SELECT ", "INTO ", "FROM ", "WHERE ", "ORDER BY "});
    case 4:
      return joinLines({"INSERT INTO ", "(SELECT ", "FROM ", "WHERE ", "ORDER BY   )"});
    case 5:
      return joinLines({"DELETE ", "FROM ", "WHERE "});
    case 6:
      return joinLines({"UPDATE ", "SET ", "WHERE "});
    case 7:
      return joinLines({"CREATE TABLE ", "field1 VARCHAR(nn), ", "field2 SHORTINT, ", "", "fieldn FLOAT "});
    case 8:
      return joinLines({"CREATE UNIQUE INDEX ", "ON tableName ", "(fld1, fld2 DESC)"});
    case 9:
      return "DROP TABLE/INDEX  name";
    default:
      return {};
  }
}

// Skips leading blanks, tabs and line breaks, then lowercases. The text is a plain SELECT only
// when it starts with "select" and contains "into" nowhere. For example, "SELECT a FROM b" passes,
// while " Select a INTO t from b" does not. A blank-only statement gives false.
bool isPlainSelect(const std::string& statement) {
  const auto first = statement.find_first_not_of(" \t\r\n");
  const auto lowered = lower(first == std::string::npos ? std::string() : statement.substr(first));
  return lowered.rfind("select", 0) == 0 && lowered.find("into") == std::string::npos;
}

// Adds one action per kMenuItems entry, in table order. Each action's functor calls its member
// pointer on the owner, and because the owner is the context object, the connection ends when the
// owner is destroyed.
SQLUpdateMenu::SQLUpdateMenu(AdHocSQL4Shell* owner) : QMenu("dummy", owner) {
  setObjectName("SQLUpdateMenu");
  for (const auto& entry : kMenuItems) {
    if (entry.text == nullptr) {
      addSeparator();
      continue;
    }
    auto handler = entry.handler;
    addAction(entry.text, owner, [owner, handler] { (owner->*handler)(); });
  }
}

// Returns the first action whose text equals text exactly, or nullptr when none does.
QAction* SQLUpdateMenu::item(const QString& text) const {
  for (auto* action : actions())
    if (action->text() == text) return action;
  return nullptr;
}

void AdHocSQL4Shell::setOwnerPointer(Qt::CursorShape shape) {
  if (ownerWidget()) ownerWidget()->setCursor(shape);
}

void AdHocSQL4Shell::ExecuteButton() {
  // The statement on one line: leading blanks off, line breaks to blanks.
  auto text = statementText();
  // find_first_not_of gives npos for a blank-only text. min clamps that to the size, so the whole
  // text is erased instead of erase throwing. For example, "   SELECT 1" loses its three blanks.
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  m_resultStatement = foldStatement(text);
  const bool plainSelect = isPlainSelect(m_resultStatement);

  // Anything but a plain SELECT is refused until update mode is on. Update mode shows either as
  // updateEnabled or as the context menu that EnableUpdateMenu creates.
  if (!plainSelect && !updateEnabled() && m_menu == nullptr) {
    warningBox("Adhoc Query Error",
               "Sorry, you can only process SELECT statements with the Telvaris Adhoc Query facility.", this);
    return;
  }

  // Every path after this point reaches the arrow cursor at the end, the catch included.
  setOwnerPointer(Qt::WaitCursor);
  std::unique_ptr<sql::Statement> statement;
  try {
    if (connection() == nullptr || !connection()->isConnected())
      throw std::runtime_error("No open connection to run the statement on");
    // Any std::exception thrown while building or executing the statement, including the
    // missing-connection one above, lands in the catch. The catch ends the dialog with 2.
    statement = std::make_unique<sql::Statement>(*connection(), m_resultStatement);
    if (statement->execute()) {
      // A change made on a connection without autocommit would be rolled back
      // when the connection ends, after being reported as done.
      if (!plainSelect && !connection()->autoCommit()) statement->commit();
      // The dialog hides before the question is asked. The statement is dropped and released
      // before the dialog ends with 1, 2 or 0.
      hide();
      statement->drop();
      statement.reset();
      if (plainSelect) {
        const int answer =
            yesNoBox("Ad Hoc SQL", "Statement successfully executed.\nWould you like to view the results?",
                     ownerWidget());
        EndDialog(answer == kAnswerYes ? 1 : 0);
      } else {
        const int answer = yesNoBox(
            "Ad Hoc SQL", "Statement was successfully executed.\nWould you like to do another query?",
            ownerWidget());
        EndDialog(answer == kAnswerYes ? 2 : 0);
      }
    } else {
      // A failed execute leaves the dialog open with the editor text untouched. It shows the
      // driver's error, then the folded text that was sent.
      ShowError(&statement->status());
      infoBox("Problem With the following SQL...", m_resultStatement, this);
    }
  } catch (const std::exception& error) {
    win::soundOutput().beep(win::kBeepHand);
    infoBox(error.what(), "Subsys: Dunmire MethodSelf: AdHocSQL4Shell FuncSym: ExecuteButton CallFuncSym: ");
    // The statement is released before the dialog ends.
    statement.reset();
    EndDialog(2);
  }
  setOwnerPointer(Qt::ArrowCursor);
}

void AdHocSQL4Shell::CancelButton() {
  // Marks the connection to be closed when the dialog ends, then ends with result 0.
  setDisconnectAtEnd();
  EndDialog(0);
}

void AdHocSQL4Shell::UpdateButton() {
  setWindowTitle("Ad Hoc SQL Query Statement Processor (Update SQL enabled)");
  setUpdateEnabled();
  EnableUpdateMenu();
}

void AdHocSQL4Shell::EnableUpdateMenu() {
  // Replacing the menu instead of adding another keeps a single menu. Deleting null on the first
  // call does nothing.
  delete m_menu;
  m_menu = new SQLUpdateMenu(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Drops earlier handlers of the request signal, so a second call does not pop the menu up twice.
  disconnect(this, &QWidget::customContextMenuRequested, nullptr, nullptr);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { m_menu->popup(mapToGlobal(at)); });
}

void AdHocSQL4Shell::SetStatementText(const std::string& text) {
  // The area keeps its lines apart with its own line breaks.
  statementArea()->setPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
  statementArea()->setFocus();
  // Puts the caret at the end of the first line, e.g. right after "SELECT " in template 1.
  QTextCursor cursor(statementArea()->document()->firstBlock());
  cursor.movePosition(QTextCursor::EndOfBlock);
  statementArea()->setTextCursor(cursor);
}

}  // namespace kx
