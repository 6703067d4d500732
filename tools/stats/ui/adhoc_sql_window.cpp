/*
 * Provides the modal ad hoc SQL dialog. _AdHocSQLWindow lays out the statement editor, the
 * buttons, and the table and column lists; AdHocSQLWindow wires them up and runs the dialog on a
 * connection. That connection is either handed in and used as is, or opened here with a
 * kxSoftLogin login when none is given, or absent when no database is wanted. Double-clicking a
 * table or column pastes its name at the caret, and Save and Recall write and read the statement
 * as a text file. EndDialog closes an owned connection, records the result and marks the dialog
 * ended, which makes a later Show do nothing; a click on the icon switches to update mode.
 */
#include "tools/adhoc_sql_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/data_source_login.h"
#include "common/prompt.h"
#include "common/roles.h"
#include "kx/text.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "tools/adhoc_sql_text.h"
#include "tools/table_formatting.h"

namespace kx {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Makes a button with a standard icon, owned by parent. An empty tip leaves the tooltip unset.
QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const char* tip,
                        QStyle::StandardPixmap icon) {
  auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  b->setObjectName(name);
  if (*tip) b->setToolTip(tip);
  return b;
}

}  // namespace

// A null error shows nothing. Otherwise the box title carries the SQL state, the return code and
// the native error, each on its own line, and the body carries the driver's message.
void ShowError(const sql::ErrorInfo* error, int returnCode) {
  if (error == nullptr) return;
  win::soundOutput().beep(win::kBeepHand);
  infoBox(error->sqlState + "\n Return code: " + std::to_string(returnCode) +
              "\n Native error: " + std::to_string(error->nativeError),
          error->message);
}

_AdHocSQLWindow::_AdHocSQLWindow(QWidget* owner) : QDialog(owner) {
  setObjectName("_AdHocSQLWindow");
  setModal(true);
  setWindowTitle("Ad Hoc SQL Query Statement Processor");
  setToolTip("");
  setProperty("description", "Execute a (query) SQL Statement");

  m_STATEMENTTEXT = new QPlainTextEdit(this);
  m_STATEMENTTEXT->setObjectName("STATEMENTTEXT");
  m_STATEMENTTEXT->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_STATEMENTTEXT->setProperty("description", "Area in  which to enter the text of the SQL statement");

  m_EXECUTEBUTTON = makeButton(this, "EXECUTEBUTTON", "&Execute", "Execute the SQL Statement",
                               QStyle::SP_FileDialogContentsView);
  m_EXECUTEBUTTON->setDefault(true);
  m_CANCELBUTTON = makeButton(this, "CANCELBUTTON", "&Cancel", "Exit the Adhoc SQL Utility",
                              QStyle::SP_DialogCancelButton);
  m_SAVEBUTTON = makeButton(this, "SAVEBUTTON", "&Save", "Save this SQL Statement as a text file",
                            QStyle::SP_DialogSaveButton);
  m_RECALLBUTTON = makeButton(this, "RECALLBUTTON", "&Recall", "Recall an SQL statement saved in a text file",
                              QStyle::SP_DialogOpenButton);
  // The plain Update button is built but hidden. Update mode is reached through a click on the
  // icon instead (see mousePressEvent).
  m_UPDATEBUTTON = new QPushButton("Update", this);
  m_UPDATEBUTTON->setObjectName("UPDATEBUTTON");
  m_UPDATEBUTTON->hide();
  m_INFOBUTTON = makeButton(this, "INFOBUTTON", "&Info", "Display some information on using this utility",
                            QStyle::SP_MessageBoxInformation);
  // Alt+C is Cancel's: Clear answers Alt+L.
  m_CLEARBUTTON = makeButton(this, "CLEARBUTTON", "C&lear", "Clear all text from the SQL window",
                             QStyle::SP_DialogResetButton);

  auto* group = new QGroupBox(this);
  group->setObjectName("THEGROUPBOX1");
  m_THEFIXEDTEXT2 = new QLabel("Available tables:", group);
  m_THEFIXEDTEXT3 = new QLabel("Related fields:", group);
  m_TABLELIST = new QListWidget(group);
  m_TABLELIST->setObjectName("TABLELIST");
  m_TABLELIST->setSortingEnabled(true);
  m_TABLELIST->setToolTip("List of ODBC Tables.    Double-click on a table to insert");
  m_COLUMNLIST = new QListWidget(group);
  m_COLUMNLIST->setObjectName("COLUMNLIST");
  m_COLUMNLIST->setSortingEnabled(true);
  m_COLUMNLIST->setToolTip("ODBC Columns (Fields)          Double click on a field to insert");
  m_QUALIFIEDBOX = new QCheckBox("Qualified insertion", group);
  m_QUALIFIEDBOX->setObjectName("QUALIFIEDBOX");
  m_QUALIFIEDBOX->setToolTip("Insert field names which are qualified by their owner table");
  m_THEFIXEDICON1 = new QLabel(this);
  m_THEFIXEDICON1->setObjectName("THEFIXEDICON1");
  m_THEFIXEDICON1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));

  auto* lists = new QGridLayout(group);
  lists->addWidget(m_THEFIXEDTEXT2, 0, 0);
  lists->addWidget(m_THEFIXEDTEXT3, 0, 1);
  lists->addWidget(m_TABLELIST, 1, 0);
  lists->addWidget(m_COLUMNLIST, 1, 1);
  lists->addWidget(m_QUALIFIEDBOX, 2, 0);

  auto* buttons = new QHBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{m_SAVEBUTTON, m_RECALLBUTTON, m_CLEARBUTTON, m_THEFIXEDICON1,
                                       m_EXECUTEBUTTON, m_INFOBUTTON, m_CANCELBUTTON})
    buttons->addWidget(w);

  auto* layout = new QVBoxLayout(this);
  // The editor and the lists share the spare height in the ratio 3 to 4.
  layout->addWidget(m_STATEMENTTEXT, 3);
  layout->addWidget(group, 4);
  layout->addLayout(buttons);
  // 338 x 249 dialog units.
  const QFontMetrics metrics(font());
  // A dialog unit is a quarter of the average character width across and an eighth of the line
  // height down. With an average width of 7 and a height of 16 pixels, this gives 591 x 498
  // pixels.
  resize(338 * metrics.averageCharWidth() / 4, 249 * metrics.height() / 8);
}

AdHocSQLWindow::AdHocSQLWindow(QWidget* ownerWidget, Owner* owner, sql::Connection* connection,
                               const std::string& text, bool keepText, bool extra, bool noDatabase)
    : _AdHocSQLWindow(ownerWidget), m_ownerWidget(ownerWidget), m_owner(owner), m_noDatabase(noDatabase) {
  (void)extra;  // handed to the form by the original; it has no effect
  // The owner shows the wait cursor until restoreOwnerPointer runs, either at the end of
  // construction or on a failed connect.
  if (m_ownerWidget) m_ownerWidget->setCursor(Qt::WaitCursor);
  setWindowTitle("  Ad Hoc SQL Query Statement Processor");
  setCursor(Qt::WaitCursor);

  connect(m_EXECUTEBUTTON, &QPushButton::clicked, this, [this] { ExecuteButton(); });
  connect(m_CANCELBUTTON, &QPushButton::clicked, this, [this] { CancelButton(); });
  connect(m_SAVEBUTTON, &QPushButton::clicked, this, [this] { SaveButton(); });
  connect(m_RECALLBUTTON, &QPushButton::clicked, this, [this] { RecallButton(); });
  connect(m_INFOBUTTON, &QPushButton::clicked, this, [this] { InfoButton(); });
  connect(m_CLEARBUTTON, &QPushButton::clicked, this, [this] { ClearButton(); });
  // Choosing another table reloads the column list, and the wait cursor covers the catalog query.
  connect(m_TABLELIST, &QListWidget::currentRowChanged, this, [this] {
    setCursor(Qt::WaitCursor);
    GetColumns();
    setCursor(Qt::ArrowCursor);
  });
  connect(m_TABLELIST, &QListWidget::itemDoubleClicked, this, [this] { ListBoxClick(m_TABLELIST); });
  connect(m_COLUMNLIST, &QListWidget::itemDoubleClicked, this, [this] { ListBoxClick(m_COLUMNLIST); });

  // The statement is prepared before the connection is chosen. It never reaches the editor if the
  // owned connect fails.
  const auto statement = normaliseStatementText(text, keepText);

  // m_editStatus records how the dialog came up: 0 with no database or a connection handed in, 1
  // with a connection opened here, and 2 when that connect failed.
  if (noDatabase) {
    m_editStatus = 0;
  } else if (connection == nullptr) {
    infoBox("AdHocSQL Request", "No database is currently open; using last-accessed KRV database...");
    m_ownConnection = std::make_unique<sql::Connection>();
    const auto login = kxSoftLogin("CD32");
    // On failure the dialog is ended during construction. EndDialog sets m_ended, so Show returns
    // without running the dialog, and the recorded result is 0.
    if (!m_ownConnection->connect("KRV-CD32", login.userId, login.password)) {
      // No driver prompt on this platform: the data source has to exist.
      win::soundOutput().beep(win::kBeepHand);
      infoBox("ODBC Connect Error!",
              "Cannot connect to ODBC source [ KRV-CD32 (MDB) ].  Please check your ODBC setup!");
      m_editStatus = 2;
      restoreOwnerPointer();
      EndDialog(0);
      return;
    }
    // Owned here, so both EndDialog and the destructor disconnect it. A connection handed in stays
    // open unless disconnect at end was asked for.
    m_connection = m_ownConnection.get();
    m_editStatus = 1;
    m_EXECUTEBUTTON->setText("OK");
    m_EXECUTEBUTTON->setToolTip("Save changes to the SQL Statement");
  } else {
    m_connection = connection;
    m_editStatus = 0;
  }

  m_STATEMENTTEXT->setPlainText(q(statement));
  // The catalog lists are filled only on a live connection; with no database they stay empty.
  if (m_connection && m_connection->isConnected()) GetTables();

  // The caret at the end of the first line.
  m_STATEMENTTEXT->setFocus();
  QTextCursor cursor(m_STATEMENTTEXT->document()->firstBlock());
  cursor.movePosition(QTextCursor::EndOfBlock);
  m_STATEMENTTEXT->setTextCursor(cursor);
  setCursor(Qt::ArrowCursor);
  restoreOwnerPointer();
}

// EndDialog already disconnects and frees an owned connection. This only reaches one still held
// because the dialog closed some other way.
AdHocSQLWindow::~AdHocSQLWindow() {
  if (m_ownConnection) m_ownConnection->disconnect();
}

void AdHocSQLWindow::restoreOwnerPointer() {
  // An owner that answers the pointer role resets its pointer itself. Otherwise the owner widget
  // gets the arrow cursor back.
  if (auto* pointer = answers<SetPointerRole>(m_owner))
    pointer->SetPointer(std::nullopt);
  else if (m_ownerWidget)
    m_ownerWidget->setCursor(Qt::ArrowCursor);
}

void AdHocSQLWindow::Show() {
  // Needed because done alone does not stop a later exec from showing the dialog.
  if (m_ended) return;  // ended during construction
  // Centres the dialog on the parent's screen unless no database is in use. A parent without a
  // screen gives an invalid rect and leaves the position unchanged.
  if (!m_noDatabase && parentWidget()) {
    const QRect area = parentWidget()->screen() ? parentWidget()->screen()->geometry() : QRect();
    if (area.isValid()) move(area.center() - rect().center());
  }
  exec();
}

std::string AdHocSQLWindow::statementText() const { return m_STATEMENTTEXT->toPlainText().toStdString(); }

void AdHocSQLWindow::ExecuteButton() {
  // The folded editor text stays in m_statement for the caller, and the dialog ends with 1.
  m_statement = foldStatement(statementText());
  EndDialog(1);
}

void AdHocSQLWindow::EndDialog(int result) {
  // With disconnect at end asked for, even a connection handed in is closed. An owned connection
  // is always closed and freed, and m_connection is cleared so nothing points into the freed
  // object.
  if (m_disconnectAtEnd && m_connection) m_connection->disconnect();
  if (m_ownConnection) {
    m_ownConnection->disconnect();
    m_ownConnection.reset();
    m_connection = nullptr;
  }
  m_ended = true;
  m_result = result;
  done(result);
}

bool AdHocSQLWindow::GetTables() {
  m_TABLELIST->clear();
  // "%" matches every table name in the catalog call.
  const auto tables = m_connection->tables("%", "");
  // On a catalog error the connection is closed after the error is shown, so GetColumns and any
  // later call see it as not connected.
  if (!m_connection->status().ok()) {
    ShowError(&m_connection->status());
    m_connection->disconnect();
    return false;
  }
  for (const auto& table : tables) {
    const auto name = kx::text::lower(table.name);
    // The database's own system tables are not offered.
    if (name.rfind("msys", 0) == 0 || name.rfind("sqlite_", 0) == 0) continue;
    m_TABLELIST->addItem(q(table.name));
  }
  // The list is sorted, so row 0 holds the first name in order. With no table left, GetColumns
  // clears the column list and returns false.
  if (m_TABLELIST->count() > 0) m_TABLELIST->setCurrentRow(0);
  return GetColumns();
}

bool AdHocSQLWindow::GetColumns() {
  m_COLUMNLIST->clear();
  auto* current = m_TABLELIST->currentItem();
  // Returns false with no table selected or no live connection, leaving the column list empty.
  if (current == nullptr || m_connection == nullptr || !m_connection->isConnected()) return false;
  const auto columns = m_connection->columns(current->text().toStdString());
  if (!m_connection->status().ok()) {
    ShowError(&m_connection->status());
    m_connection->disconnect();
    return false;
  }
  for (const auto& column : columns) m_COLUMNLIST->addItem(q(column.name));
  if (m_COLUMNLIST->count() > 0) m_COLUMNLIST->setCurrentRow(0);
  return true;
}

void AdHocSQLWindow::ListBoxClick(QListWidget* list) {
  const auto cursor = m_STATEMENTTEXT->textCursor();
  const auto line = cursor.block().text().toStdString();
  // insertionSeparator picks the text that goes before the name from the caret's line and its
  // column within that line.
  const auto separator = insertionSeparator(line, cursor.positionInBlock());
  auto* table = m_TABLELIST->currentItem();
  auto* column = m_COLUMNLIST->currentItem();
  std::string name;
  if (list == m_TABLELIST && table) {
    name = table->text().toStdString();
  } else if (list == m_COLUMNLIST && column) {
    // With qualified insertion on and a table selected, a column goes in as table.column, e.g. grp
    // and ntc_id give "grp.ntc_id".
    name = (m_QUALIFIEDBOX->isChecked() && table ? table->text().toStdString() + "." : std::string()) +
           column->text().toStdString();
  } else {
    return;
  }
  // The name goes in through the clipboard, at the caret.
  QGuiApplication::clipboard()->setText(q(separator + name));
  // paste replaces any selected text, and the name stays on the clipboard afterwards.
  m_STATEMENTTEXT->paste();
}

void AdHocSQLWindow::setQualified(bool on) { m_QUALIFIEDBOX->setChecked(on); }

std::string AdHocSQLWindow::SaveButton() {
  // The saved text is the squeezeBlanks form of the editor text, not the folded form that
  // ExecuteButton keeps.
  m_statement = squeezeBlanks(statementText());
  BoxRequest request;
  request.kind = BoxKind::SaveFile;
  request.title = "Save SQL As File";
  request.options = {"SQL text files (sql) (*.SQL *.TXT *.sql *.txt)", "All files (*)"};
  request.startFolder = win::resolvePath("c:\\kx_soft\\telvaris");
  request.owner = this;
  const auto answer = prompts().ask(request);
  // A cancelled box or an empty name returns an empty string and writes nothing.
  if (answer.result != kAnswerOk || answer.text.empty()) return {};

  auto name = answer.text;
  // A name without a dot gets ".SQL": "query" becomes "query.SQL", while "query.txt" stays as it
  // is.
  if (kx::text::lower(name).find('.') == std::string::npos) name += ".SQL";
  // Binary mode writes the bytes unchanged, and trunc replaces an existing file.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) {
    infoBox("File Create Error",
            std::string("Unable to save SQL to the requested file:  ") + std::strerror(errno), this);
    // The name is returned even when the file could not be created, so a non-empty result alone
    // does not show that the text was written.
    return name;
  }
  out << m_statement;
  out.close();
  infoBox("SaveButton Method trace", "SQL statement saved to the file: \n\n" + name, this);
  return name;
}

std::string AdHocSQLWindow::RecallButton() {
  BoxRequest request;
  request.kind = BoxKind::OpenFile;
  request.title = "Saved SQL Text Selection";
  request.options = {"SQL files (*.sql) (*.sql *.SQL)", "Text files (*.txt) (*.txt *.TXT)",
                     "All files (*.*) (*)"};
  request.startFolder = win::resolvePath("c:\\kx_soft\\Telvaris");
  // Here the file box belongs to the owner widget, while Save uses the dialog.
  request.owner = m_ownerWidget;
  const auto answer = prompts().ask(request);
  if (answer.result != kAnswerOk || answer.text.empty()) return {};

  std::ifstream in(answer.text, std::ios::binary);
  if (!in) {
    // The statement being written is kept.
    infoBox("File Open Error", "Unable to read the SQL file:  " + answer.text, this);
    return {};
  }
  std::stringstream content;
  // Reads the whole file at once through its buffer.
  content << in.rdbuf();
  // A statement saved by an earlier program may be in the Windows code page.
  const std::string text = textFromFileBytes(content.str());
  // A successful read replaces the editor text, and the same text is returned.
  m_STATEMENTTEXT->setPlainText(q(text));
  return text;
}

// Leaves the editor holding one blank, not empty.
void AdHocSQLWindow::ClearButton() { m_STATEMENTTEXT->setPlainText(" "); }

void AdHocSQLWindow::InfoButton() {
  // The info text depends on whether update mode is on.
  infoBox("Generic Adhoc Query Information", adHocInfoText(m_updateEnabled), this);
}

void AdHocSQLWindow::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  // The icon is a direct child of the dialog, so its geometry and the event position are in the
  // same coordinates.
  if (m_THEFIXEDICON1->geometry().contains(event->position().toPoint())) UpdateButton();
}

}  // namespace kx
