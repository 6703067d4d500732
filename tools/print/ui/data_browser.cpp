/*
 * Shows the records of an ArrayServer as a Qt table, one column per DataColumn, with a context
 * menu to view the form, copy a cell or row, or delete a column, plus SpaceDataLister, a plainer
 * variant. The inner Model reads rows and columns straight from the browser, which registers
 * itself as a client of the server it is given. The current record is kept in step both ways:
 * moving the view's current cell moves the server with GoTo, and the server's Notify calls move
 * the view. A column must be added through AddColumn so that it points back to its browser, and
 * Use attaches or detaches the server.
 */
#include "tools/data_browser.h"

#include <QAbstractTableModel>
#include <QBitmap>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "text_helpers.h"
#include "tools/list_window.h"

namespace kx {

// ---- model ----------------------------------------------------------------

class SpaceDataBrowser::Model final : public QAbstractTableModel {
 public:
  // Holds only a reference to the browser and reads its m_server and m_columns at every call, so
  // the browser must outlive it.
  explicit Model(SpaceDataBrowser& browser) : m_browser(browser) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat table: child indexes have no rows, and without a server the table is empty.
    return parent.isValid() || !m_browser.m_server ? 0 : m_browser.m_server->RecCount();
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_browser.ColumnCount();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || !m_browser.m_server) return {};
    const DataColumn& column = *m_browser.m_columns[static_cast<std::size_t>(index.column())];
    if (role == Qt::DisplayRole)
      return QString::fromStdString(
          m_browser.m_server->FieldGetFormattedAt(index.row() + 1, column.hyperLabel().name));
    if (role == Qt::TextAlignmentRole) return static_cast<int>(column.Alignment());
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Sections past the column list get no header, and neither do vertical headers.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_browser.ColumnCount())
      return {};
    const HyperLabel& label = m_browser.m_columns[static_cast<std::size_t>(section)]->hyperLabel();
    // A label with an empty caption is headed by its name.
    return QString::fromStdString(label.caption.empty() ? label.name : label.caption);
  }
  // Nothing changes between begin and end: the pair makes attached views read row count, column
  // count and data again after columns or the server change.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  SpaceDataBrowser& m_browser;
};

// ---- columns ----------------------------------------------------------------

DataColumn::DataColumn(HyperLabel label, int width) : m_label(std::move(label)), m_width(width) {}

// Gives the 1-based position as shown after the user moves header sections, found from the
// column's logical index; for example the third column dragged to the front gives 1. Gives 0 when
// unattached or not found.
int DataColumn::VisualPos() const {
  if (!m_browser) return 0;
  for (int i = 0; i < m_browser->ColumnCount(); ++i)
    if (m_browser->m_columns[static_cast<std::size_t>(i)].get() == this)
      return m_browser->horizontalHeader()->visualIndex(i) + 1;
  return 0;
}

// Reads the server's current record, not the view's current row; the currentChanged handler and
// Notify keep the two equal.
FieldValue DataColumn::Value() const {
  if (!m_browser || !m_browser->m_server) return {};
  return m_browser->m_server->FieldGetAt(m_browser->currentRecord(), m_label.name);
}

std::string DataColumn::TextValue() const {
  if (!m_browser || !m_browser->m_server) return {};
  return m_browser->m_server->FieldGetFormattedAt(m_browser->currentRecord(), m_label.name);
}

CenterDataColumn::CenterDataColumn(HyperLabel label, int width) : DataColumn(std::move(label), width) {
  setAlignment(Qt::AlignCenter);
}

// Draws a 32 by 32 magnifier, a 14-pixel ring and a 4-pixel handle to the lower right. The bitmap
// is its own mask, so drawn pixels show and the rest is transparent; the hot spot is the top-left
// corner.
QCursor CURSOR_MGLASS2() {
  QBitmap shape(32, 32);
  shape.fill(Qt::color0);
  QPainter p(&shape);
  p.setPen(QPen(Qt::color1, 2));
  p.drawEllipse(QRect(2, 2, 14, 14));
  p.setPen(QPen(Qt::color1, 4));
  p.drawLine(15, 15, 29, 29);
  p.end();
  return QCursor(shape, shape, 0, 0);
}

// ---- context menu -------------------------------------------------------------

namespace {
// captionId and descriptionId are looked up in the string module; caption is the fallback text,
// and the description falls back to "?".
struct MenuEntry {
  int command;
  const char* name;
  int captionId;
  const char* caption;
  int descriptionId;
};
const MenuEntry kMenu[] = {
    {BrowserContextMenu::kViewForm, "ViewForm", 280, "show", 281},
    {BrowserContextMenu::kCellCopy, "CellCopy", 282, "ccell", 283},
    {BrowserContextMenu::kRowCopy, "RowCopy", 284, "crow", 285},
    {BrowserContextMenu::kDeleteColumn, "DeleteColumn", 286, "del", 287},
};
}  // namespace

BrowserContextMenu::BrowserContextMenu(QWidget* parent, const StringModule& strings) : QMenu(parent) {
  setTitle("dummy");
  // An empty string module, or an id it does not know, gives the fallback text.
  auto text = [&strings](int id, const char* def) {
    const auto s = strings ? strings(id) : std::nullopt;
    return s ? *s : std::string(def);
  };
  for (const MenuEntry& e : kMenu) {
    // Separators split the menu into three groups: the form, the two copies, and column deletion.
    if (e.command == kCellCopy || e.command == kDeleteColumn) addSeparator();
    QAction* action = addAction(QString::fromStdString(text(e.captionId, e.caption)));
    action->setObjectName(e.name);
    action->setStatusTip(QString::fromStdString(text(e.descriptionId, "?")));
    action->setData(e.command);
    m_items.emplace_back(e.command, action);
  }
  // Starts disabled; the browser enables it through SetDeleteColumn when asked to.
  item(kDeleteColumn)->setEnabled(false);
}

// Linear search; a command not in kMenu gives nullptr.
QAction* BrowserContextMenu::item(int command) const {
  for (const auto& [c, a] : m_items)
    if (c == command) return a;
  return nullptr;
}

// Built from the action's object name, shown text and status tip; eventFilter sends it as a status
// message.
HyperLabel BrowserContextMenu::hyperLabel(int command) const {
  const QAction* a = item(command);
  if (!a) return {};
  return {a->objectName().toStdString(), a->text().toStdString(), a->statusTip().toStdString()};
}

BrowserContextMenu& BrowserContextMenu::SetShowDetails(bool show) {
  item(kViewForm)->setEnabled(show);
  return *this;
}

BrowserContextMenu& BrowserContextMenu::SetDeleteColumn(bool enable) {
  item(kDeleteColumn)->setEnabled(enable);
  return *this;
}

// ---- browser ----------------------------------------------------------------

SpaceDataBrowser::SpaceDataBrowser(QWidget* ownerWindow, BrowserOwnerRole& owner, StringModule strings,
                                   bool showDetails, bool deleteColumn)
    : QTableView(ownerWindow),
      m_ownerWindow(ownerWindow),
      m_owner(owner),
      m_menu(new BrowserContextMenu(this, strings)),
      m_cellPointer(CURSOR_MGLASS2()),
      m_model(new Model(*this)) {
  // Must come before the selectionModel() connection below: the selection model exists only once a
  // model is set.
  setModel(m_model);
  // Movable sections are why VisualPos maps logical indexes to visual ones.
  horizontalHeader()->setSectionsMovable(true);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  viewport()->setCursor(m_cellPointer);
  m_menu->SetShowDetails(showDetails);
  m_menu->SetDeleteColumn(deleteColumn);
  // Lets eventFilter see the mouse moving over the menu.
  m_menu->installEventFilter(this);
  // The command id comes from the action data the menu constructor stored.
  connect(m_menu, &QMenu::triggered, this, [this](QAction* action) { runCommand(action->data().toInt()); });
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            // GoTo only when the record differs: after Notify moves the current cell the server is
            // already there and is not moved again.
            if (m_server && current.isValid() && current.row() + 1 != m_server->RecNo())
              m_server->GoTo(current.row() + 1);
            // Focus changes are reported only when the column changes, leaving before entering; on
            // the first selection the previous index is invalid.
            if (current.column() != previous.column()) {
              if (previous.isValid())
                ColumnFocusChange(m_columns[static_cast<std::size_t>(previous.column())].get(), false);
              if (current.isValid())
                ColumnFocusChange(m_columns[static_cast<std::size_t>(current.column())].get(), true);
            }
          });
}

SpaceDataBrowser::~SpaceDataBrowser() {
  if (m_server) m_server->UnregisterClient(this);
}

// The back-pointer must be set before Value, TextValue or VisualPos can work. The model is reset
// before the width is set, since the view has no section for the new column until then; a width of
// 10 with a 7-pixel average character becomes 70 pixels.
void SpaceDataBrowser::AddColumn(std::unique_ptr<DataColumn> column) {
  column->m_browser = this;
  const int width = column->Width();
  m_columns.push_back(std::move(column));
  m_model->reset();
  setColumnWidth(ColumnCount() - 1, width * fontMetrics().averageCharWidth());
  fitDateColumn(ColumnCount() - 1);
}

// Passing nullptr detaches the browser and leaves an empty table.
void SpaceDataBrowser::Use(ArrayServer* server) {
  if (m_server) m_server->UnregisterClient(this);
  m_server = server;
  if (m_server) m_server->RegisterClient(this);
  m_model->reset();
  // Date columns are fitted again, since the field specs come from the new server.
  for (int i = 0; i < ColumnCount(); ++i) fitDateColumn(i);
}

void SpaceDataBrowser::fitDateColumn(int column) {
  const std::string& name = m_columns[static_cast<std::size_t>(column)]->hyperLabel().name;
  // Skips columns the server has no field for (FieldPos 0) and hidden columns of width 0.
  if (!m_server || m_server->FieldPos(name) == 0 || columnWidth(column) == 0) return;
  const FieldSpec& spec = m_server->dataField(name).fieldSpec();
  if (spec.valType() != 'D') return;
  // The widest date of the process's date format, and the cell's margins.
  const QString text = QString::fromStdString(spec.transform(FieldValue::date({2888, 12, 28})));
  // The focus frame margin plus one on each side, and one pixel more for the grid line; the column
  // is only ever widened.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int needed = fontMetrics().horizontalAdvance(text) + 2 * margin + (showGrid() ? 1 : 0);
  if (columnWidth(column) < needed) setColumnWidth(column, needed);
}

int SpaceDataBrowser::currentRecord() const { return m_server ? m_server->RecNo() : 0; }

// Positions count from 1; 0 or one past the count gives nullptr.
BrowserColumn* SpaceDataBrowser::GetColumn(int position) const {
  return position >= 1 && position <= ColumnCount() ? m_columns[static_cast<std::size_t>(position - 1)].get()
                                                    : nullptr;
}

BrowserColumn* SpaceDataBrowser::GetColumn(std::string_view name) const {
  // Matches by symbol form; with duplicate names the first column wins.
  const std::string symbol = symbolOf(name);
  for (const auto& c : m_columns)
    if (c->NameSym() == symbol) return c.get();
  return nullptr;
}

// No current cell gives column -1 and so nullptr.
DataColumn* SpaceDataBrowser::CurrentColumn() const {
  const int column = currentIndex().column();
  return column >= 0 && column < ColumnCount() ? m_columns[static_cast<std::size_t>(column)].get() : nullptr;
}

void SpaceDataBrowser::SetColumnFocus(const DataColumn* column) {
  for (int i = 0; i < ColumnCount(); ++i) {
    if (m_columns[static_cast<std::size_t>(i)].get() != column) continue;
    // The row follows the server's record, and is row 0 when there is no server or no record.
    const int row = m_server && m_server->RecNo() >= 1 ? m_server->RecNo() - 1 : 0;
    setCurrentIndex(m_model->index(row, i));
  }
}

void SpaceDataBrowser::CellCopy() {
  const DataColumn* column = CurrentColumn();
  // With no current column the clipboard is left holding empty text.
  QGuiApplication::clipboard()->clear();
  QGuiApplication::clipboard()->setText(
      QString::fromStdString(column ? trim(column->AsString()) : std::string()));
}

// Each value is prefixed by the delimiter and the first delimiter is then cut: with ";" and values
// a and b, ";a;b" becomes "a;b". The cut is limited to the text's length, so no columns give empty
// text.
void SpaceDataBrowser::RowCopy(bool skipFirst) {
  const std::string delimiter = GetDelimeterCharacter();
  std::string text;
  for (int i = skipFirst ? 2 : 1; i <= ColumnCount(); ++i)
    text += delimiter + trim(m_columns[static_cast<std::size_t>(i - 1)]->AsString());
  text.erase(0, std::min(delimiter.size(), text.size()));
  QGuiApplication::clipboard()->clear();
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void SpaceDataBrowser::CellDoubleClick() { m_owner.ViewForm(); }

// Only gaining focus counts. A shell role is sought on the owner window's owner, then one owner
// further up; if neither answers, no status text is set.
void SpaceDataBrowser::ColumnFocusChange(DataColumn* column, bool hasFocus) {
  if (!hasFocus || !column) return;
  auto* owned = dynamic_cast<OwnedRole*>(m_ownerWindow);
  Owner* ownersOwner = owned ? owned->owner() : nullptr;
  SpaceShellRole* shell = answers<SpaceShellRole>(ownersOwner);
  if (!shell) {
    auto* next = answers<OwnedRole>(ownersOwner);
    shell = next ? answers<SpaceShellRole>(next->owner()) : nullptr;
  }
  if (shell) shell->setStatusBarText(column->Description());
}

void SpaceDataBrowser::ResetPointer() { viewport()->setCursor(m_cellPointer); }

void SpaceDataBrowser::Notify(int code, const FieldValue&) {
  if (!m_server) return;
  switch (code) {
    case ArrayServer::kRecordChange:
    case ArrayServer::kGoBottom:
    case ArrayServer::kGoTop: {
      // Keeps the current column, or the first one when there is none.
      const int column = std::max(currentIndex().column(), 0);
      // Rows may have been replaced: the view reads them again before it moves.
      if (code == ArrayServer::kGoTop) m_model->reset();
      const int row = m_server->RecNo() - 1;
      // The cell moves only to a row below the record count that differs from the current one.
      if (row < m_server->RecCount() && row != currentIndex().row())
        selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::ClearAndSelect);
      break;
    }
    // Values changed but the row count did not, so a repaint is enough.
    case ArrayServer::kFieldChange:
      viewport()->update();
      break;
    // Rows may have been added or removed, so counts and data are read again.
    case ArrayServer::kDelete:
    case ArrayServer::kFileChange:
      m_model->reset();
      break;
    default:
      break;
  }
}

void SpaceDataBrowser::contextMenuEvent(QContextMenuEvent* event) { m_menu->popup(event->globalPos()); }

void SpaceDataBrowser::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  // The form opens only for a double click on a cell, not on empty space.
  if (indexAt(event->position().toPoint()).isValid()) CellDoubleClick();
}

bool SpaceDataBrowser::eventFilter(QObject* watched, QEvent* event) {
  // Help for a menu item that the mouse highlights; keyboard moves give none.
  if (watched == m_menu && event->type() == QEvent::MouseMove) {
    QAction* action = m_menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (action && action != m_hovered && !action->isSeparator())
      m_owner.StatusMessage(m_menu->hyperLabel(action->data().toInt()), 3);
    // Remembering what is under the mouse stops each move over the same item from sending the
    // message again.
    m_hovered = action;
  }
  // Events are passed on, never consumed here.
  return QTableView::eventFilter(watched, event);
}

void SpaceDataBrowser::runCommand(int command) {
  switch (command) {
    case BrowserContextMenu::kViewForm:
      m_owner.ViewForm();
      break;
    case BrowserContextMenu::kCellCopy:
      CellCopy();
      break;
    case BrowserContextMenu::kRowCopy:
      RowCopy();
      break;
    case BrowserContextMenu::kDeleteColumn:
      m_owner.DeleteColumn();
      break;
    default:
      break;
  }
}

// ---- lister -----------------------------------------------------------------

SpaceDataLister::SpaceDataLister(QWidget* ownerWindow, BrowserOwnerRole& owner, bool verticalScroll,
                                 bool horizontalScroll)
    : SpaceDataBrowser(ownerWindow, owner, {}, false) {
  // Hidden scroll bars are switched off for good, not shown as needed.
  setHorizontalScrollBarPolicy(horizontalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(verticalScroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  // The lister shows the arrow in place of the magnifier.
  m_cellPointer = QCursor(Qt::ArrowCursor);
  viewport()->setCursor(m_cellPointer);
  QPalette p = palette();
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::Text, Qt::black);
  setPalette(p);
  // A zero-width first column that the lister focuses each time it is shown, so the current cell
  // starts on no visible column.
  auto dummy = std::make_unique<DataColumn>(HyperLabel{"DUMMY", "", ""}, 0);
  ODBDUMMY = dummy.get();
  AddColumn(std::move(dummy));
  setColumnWidth(0, 0);
}

// The menu opens on the right button's press; contextMenuEvent is then swallowed so it does not
// open twice.
void SpaceDataLister::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    m_menu->popup(event->globalPosition().toPoint());
    return;
  }
  SpaceDataBrowser::mousePressEvent(event);
}

void SpaceDataLister::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void SpaceDataLister::showEvent(QShowEvent* event) {
  SpaceDataBrowser::showEvent(event);
  // Focus moves to the hidden column on each show, on the row of the server's current record.
  SetColumnFocus(ODBDUMMY);
}

}  // namespace kx
