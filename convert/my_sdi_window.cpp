/*
 * A frameless, fixed-size dialog that holds the source and target database fields, the Browse,
 * Convert and Exit buttons, a status line and a context menu, all laid out in dialog units taken
 * from the dialog's font. The constructor runs buildControls and then PostInit, which reads the
 * settings files and builds the menu; menuAction, and every method that enables or disables
 * commands, needs that menu. m_services supplies path resolution, beeps, document opening and the
 * shipped help document, and each use checks that the callback is set. The fields check a typed
 * value when they lose the focus, and running commands are refused while a transfer runs. Exit,
 * and the destructor, close the target connection before the source connection.
 */
#include "convert/my_sdi_window.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <algorithm>
#include <filesystem>
#include <limits>

#include "common/better_controls.h"
#include "common/fitted_text.h"
#include "common/prompt.h"
#include "convert/source_hold.h"
#include "convert/target_files.h"
#include "kx/text.h"
#include "platform/win/document.h"

namespace kx {

namespace {

// dlu in buildControls turns these into pixels: a horizontal unit is a quarter of the font's
// average character width and a vertical unit an eighth of its height, so with an average width of
// 7 the dialog is qRound(334*7/4) = 585 pixels wide.
constexpr int kDialogWidth = 334;  // dialog units
constexpr int kDialogHeight = 163;
constexpr const char* kIdentification = "Kestrin, the KRV Database Conversion Utility, version 7.0.0.5";

QString q(const std::string& s) { return QString::fromStdString(s); }

// The context menu, one row per command; "-" rows are separators.
struct MenuRow {
  // Stored as each action's data, which is what menuAction searches for; separator rows never
  // become actions.
  int command;
  const char* text;
  // Becomes only the action's object name: buildMenu connects each command by its number, not
  // through this name.
  const char* method;
  // Shown as the status tip and kept in the "description" property, which the menu's hovered
  // handler puts on the status line.
  const char* description;
};

// Each command that buildMenu, ProtectMenuItems or ProtectDuringRun looks up needs a row here,
// because menuAction returns null for a command that has none and those callers use the result
// unchecked.
constexpr MenuRow kMenuRows[] = {
    {MySDIWindow::kSetSource, "Set source database...", "ChangeSourceDB",
     "Set (or reset) the source database"},
    {MySDIWindow::kSetTarget, "Set target database...", "ChangeTargetDB",
     "Set (or reset) the target database"},
    {MySDIWindow::kConstructSql, "Construct an SQL limitation...", "ConstructSQL",
     "Construct an SQL statement with which to limit the data scope "},
    {MySDIWindow::kClearAll, "Clear all fields", "ResetEverything", "Reset source and target fields"},
    {0, "-", "", ""},
    {MySDIWindow::kConvertFull, "Convert full database...", "ConvertBtn",
     "Start the conversion of the specified database"},
    {0, "-", "", ""},
    {MySDIWindow::kCopyDeleteTables, "Copy Delete Tables...", "OnlyUpdateDeletes",
     "Copy ntc_del and grp_del tables to new container"},
    {0, "-", "", ""},
    {MySDIWindow::kShowDetails, "Show conversion details", "ShowDetails", ""},
    {MySDIWindow::kDebugTrace, "Show debug trace...", "DebugToggle", ""},
    {0, "-", "", ""},
    {MySDIWindow::kCenterWindow, "Center window\tF8", "CenterForm",
     "Center the Kestrin window on the screen"},
    {MySDIWindow::kMoreInfo, "More Info on KRV Conversion...", "ShowInfo",
     "Show the WordPad file describing the KRV Conversion Utility"},
};

// The banner across the top of the dialog.
QPixmap bannerPixmap(QSize size) {
  QPixmap pixmap(size);
  QPainter painter(&pixmap);
  QLinearGradient gradient(0, 0, size.width(), 0);
  gradient.setColorAt(0, QColor(18, 44, 92));
  gradient.setColorAt(1, QColor(64, 120, 180));
  painter.fillRect(pixmap.rect(), gradient);
  QFont font = painter.font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.4);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(pixmap.rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, "KRV Conversion");
  font.setBold(false);
  // Dividing by the same factor brings the font back to its starting size, so the right-hand text
  // is drawn at the dialog's normal size and not bold.
  font.setPointSizeF(font.pointSizeF() / 1.4);
  painter.setFont(font);
  painter.drawText(pixmap.rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight, "Kestrin 7.0");
  return pixmap;
}

}  // namespace

MySDIWindow::MySDIWindow(KestrinServices services, bool pause, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_services(std::move(services)),
      m_lPause(pause) {
  setObjectName("MySDIWindow");
  // The dialog is modal only when the run pauses; a batch run shows it through ShowWithState while
  // main's own event loop runs.
  setModal(m_lPause);
  setWindowTitle("KRV Conversion");
  buildControls();
  PostInit();
}

MySDIWindow::~MySDIWindow() {
  // The wake-up timer is stopped and the transfer window released before either connection is
  // closed.
  if (m_oWakeUpTimer) m_oWakeUpTimer->Stop();
  m_transferWindow.reset();
  // The target's first, as ExitBtn does.
  if (m_oTargetConn) m_oTargetConn->disconnect();
  if (m_oSourceConn) m_oSourceConn->disconnect();
}

// Example with an average character width of 7 and a font height of 16: dlu(91, 94, 207, 12) gives
// x = qRound(159.25) = 159, y = 188, w = qRound(362.25) = 362 and h = 24.
void MySDIWindow::buildControls() {
  const QFontMetrics metrics(font());
  const double baseX =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
  const double baseY = metrics.height();
  const auto dlu = [&](int x, int y, int w, int h) {
    return QRect(qRound(x * baseX / 4), qRound(y * baseY / 8), qRound(w * baseX / 4), qRound(h * baseY / 8));
  };
  // A fixed size: the layout is absolute, so no control moves when the font changes after this
  // point.
  setFixedSize(dlu(0, 0, kDialogWidth, kDialogHeight).size());

  const auto label = [&](const char* name, const QRect& rect, const char* text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(rect);
    return l;
  };
  const auto button = [&](const char* name, const QRect& rect, const char* text, const char* description,
                          const char* tip) {
    auto* b = new BetterPushButton(this, *this, text);
    b->setObjectName(name);
    b->setGeometry(rect);
    b->setMouseTracking(true);
    b->setHyperLabel(HyperLabel{name, text, description});
    // An empty tip leaves the tool tip unset, as for Exit.
    if (*tip) b->setToolTip(tip);
    return b;
  };
  const auto edit = [&](const char* name, const QRect& rect, const char* tip) {
    auto* e = new BetterSingleLineEdit(this, *this);
    e->setObjectName(name);
    e->setGeometry(rect);
    e->setHyperLabel(HyperLabel{name, "", ""});
    e->setToolTip(tip);
    e->installEventFilter(this);  // leaving the field checks it
    return e;
  };

  m_FixedText1 = label("FixedText1", dlu(31, 96, 59, 11), "Source database:");
  m_SourceSLE = edit("SourceSLE", dlu(91, 94, 207, 12), "Version 6/6.1 database name");
  m_BrowseBtn = button("BrowseBtn", dlu(146, 131, 49, 12), "&Browse",
                       "Search for the database using Windows Explorer", "Locate database");
  m_ConvertBtn = button("ConvertBtn", dlu(91, 131, 53, 12), "&Convert",
                        "Start the conversion of the specified database", "Begin conversion");
  m_ConvertBtn->setEnabled(false);
  m_ExitBtn =
      button("ExitBtn", dlu(249, 131, 49, 12), "E&xit", "Exit the KRV Database Conversion Utility", "");
  m_TargetSLE = edit("TargetSLE", dlu(91, 107, 207, 13), "Version 7 database name");
  // The target field starts closed: read-only, disabled while empty, and reached by clicking only.
  // The source field stays open.
  openField(m_TargetSLE, false);
  m_FixedText2 = label("FixedText2", dlu(31, 110, 59, 10), "Target database:");
  // The banner is drawn to the label's own size, so a change to its dialog units changes the
  // picture with it.
  m_FixedBitmap1 = label("FixedBitmap1", dlu(0, 0, kDialogWidth, 27), "");
  m_FixedBitmap1->setPixmap(bannerPixmap(m_FixedBitmap1->size()));
  m_SQLText = label("SQLText", dlu(4, 49, 327, 42), "SQL goes here...");
  m_SQLText->setAlignment(Qt::AlignCenter);
  m_SQLText->setWordWrap(true);
  m_TitleText = label("TitleText", dlu(31, 35, 275, 12), "");
  m_TitleText->setAlignment(Qt::AlignCenter);
  QFont titleFont = font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setBold(true);
  m_TitleText->setFont(titleFont);
  m_ProgressBar1 = new QProgressBar(this);
  m_ProgressBar1->setObjectName("ProgressBar1");
  m_ProgressBar1->setGeometry(dlu(91, 70, 157, 12));
  m_ProgressBar1->hide();
  m_StatusText = label("StatusText", dlu(4, 152, 322, 10), "Fixed Text");
  m_StatusText->setFrameShape(QFrame::StyledPanel);
  m_StatusText->setFrameShadow(QFrame::Sunken);
  m_ApplicationIcon = new BetterFixedIcon(this, *this);
  m_ApplicationIcon->setObjectName("ApplicationIcon");
  m_ApplicationIcon->setGeometry(dlu(212, 128, 22, 20));
  m_ApplicationIcon->setPixmap(
      style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(m_ApplicationIcon->size()));
  m_ApplicationIcon->setAlignment(Qt::AlignCenter);
  // The crosses mark a refused source or target value; PostInit hides them until a refusal shows
  // them.
  m_SrcErrTxt = label("SrcErrTxt", dlu(298, 88, 20, 21), "\u2718");
  m_TgtErrTxt = label("TgtErrTxt", dlu(298, 104, 20, 22), "\u2718");
  for (auto* cross : {m_SrcErrTxt, m_TgtErrTxt}) {
    QFont crossFont = font();
    crossFont.setPointSizeF(crossFont.pointSizeF() * 1.6);
    crossFont.setBold(true);
    cross->setFont(crossFont);
    cross->setStyleSheet("color: #c00000;");
    cross->setAlignment(Qt::AlignCenter);
  }
  for (auto [field, cross] : {std::pair{m_SourceSLE, m_SrcErrTxt}, std::pair{m_TargetSLE, m_TgtErrTxt}}) {
    // textChanged also fires for text set from code, so filling a closed field this way enables it
    // to show its path.
    connect(field, &QLineEdit::textChanged, this, [field = field] { closedFieldShowsItsPath(field); });
    // Emptying a refused field takes its refusal back.
    connect(field, &QLineEdit::textEdited, this, [cross = cross](const QString& text) {
      // textEdited fires only for the user's own edits, so text emptied from code leaves the cross
      // as it was.
      if (text.trimmed().isEmpty()) cross->hide();
    });
  }
  // The tab order follows the work: source, target, Convert, Browse, Exit.
  setTabOrder(m_SourceSLE, m_TargetSLE);
  setTabOrder(m_TargetSLE, m_ConvertBtn);
  setTabOrder(m_ConvertBtn, m_BrowseBtn);
  setTabOrder(m_BrowseBtn, m_ExitBtn);

  connect(m_BrowseBtn, &QPushButton::clicked, this, [this] { BrowseBtn(); });
  connect(m_ConvertBtn, &QPushButton::clicked, this, [this] { ConvertBtn(); });
  connect(m_ExitBtn, &QPushButton::clicked, this, [this] { ExitBtn(); });
  setMouseTracking(true);
  // The labels, the banner and the crosses among them, let the mouse through, so presses and moves
  // over them reach this dialog's handlers for dragging and for the status line.
  for (auto* child : findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MySDIWindow::buildMenu() {
  m_menu = new QMenu(this);
  m_menu->setObjectName("ConvertMenu");
  for (const auto& row : kMenuRows) {
    if (std::string_view(row.text) == "-") {
      m_menu->addSeparator();
      continue;
    }
    auto* action = m_menu->addAction(row.text);
    action->setObjectName(row.method);
    action->setData(row.command);
    action->setStatusTip(row.description);
    action->setProperty("description", row.description);
  }
  // Checkable so that DebugToggle's check mark shows whether the trace is on.
  menuAction(kDebugTrace)->setCheckable(true);
  connect(menuAction(kSetSource), &QAction::triggered, this, [this] { ChangeSourceDB(); });
  connect(menuAction(kSetTarget), &QAction::triggered, this, [this] { ChangeTargetDB(); });
  connect(menuAction(kConstructSql), &QAction::triggered, this, [this] { ConstructSQL(); });
  connect(menuAction(kClearAll), &QAction::triggered, this, [this] { ResetEverything(); });
  connect(menuAction(kConvertFull), &QAction::triggered, this, [this] { ConvertBtn(); });
  connect(menuAction(kCopyDeleteTables), &QAction::triggered, this, [this] { OnlyUpdateDeletes(); });
  connect(menuAction(kShowDetails), &QAction::triggered, this, [this] { ShowDetails(); });
  connect(menuAction(kDebugTrace), &QAction::triggered, this, [this] { DebugToggle(); });
  connect(menuAction(kCenterWindow), &QAction::triggered, this, [this] { CenterForm(); });
  connect(menuAction(kMoreInfo), &QAction::triggered, this, [this] { ShowInfo(); });
  connect(m_menu, &QMenu::hovered, this, [this](QAction* action) {
    UpdateStatus(action->property("description").toString().toStdString());
  });

  // The menu opens from the keyboard too.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    // Both the Menu key and Shift+F10 open the menu from wherever the focus is in the dialog.
    auto* opener = new QShortcut(key, this);
    connect(opener, &QShortcut::activated, this, [this] { openMenuFromKeyboard(); });
  }

  // The menu's accelerator is the dialog's: F8 centres, F1 asks for help.
  auto* center = new QShortcut(QKeySequence(Qt::Key_F8), this);
  // The "\tF8" in the menu text only shows the key; this shortcut is what makes F8 work.
  connect(center, &QShortcut::activated, this, [this] { CenterForm(); });
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { ShowInfo(); });
}

void MySDIWindow::openMenuFromKeyboard() {
  // The menu opens over the middle of the focused control, or over the dialog when the focus is
  // nowhere visible.
  const QWidget* at = focusWidget() && focusWidget()->isVisible() ? focusWidget() : this;
  m_menu->popup(at->mapToGlobal(at->rect().center()));
  // Selecting the first item lets Enter run it at once; an empty menu is left with nothing
  // selected.
  if (!m_menu->actions().isEmpty()) m_menu->setActiveAction(m_menu->actions().first());
}

// Example: closing an empty target field makes it read-only, disabled and click-focus; closing it
// while it holds a path keeps it enabled and scrolls back to the path's start.
void MySDIWindow::openField(QLineEdit* field, bool open) {
  field->setReadOnly(!open);
  // A closed field is disabled; one that holds an accepted path stays
  // readable and selectable (see closedFieldShowsItsPath).
  field->setEnabled(open || !field->text().isEmpty());
  // Click focus keeps a closed field out of the Tab chain.
  field->setFocusPolicy(open ? Qt::StrongFocus : Qt::ClickFocus);
  // An accepted path shows from its start; the rest scrolls into view.
  if (!open) field->setCursorPosition(0);
}

void MySDIWindow::closedFieldShowsItsPath(QLineEdit* field) {
  // Only closed fields follow their text; an open field keeps whatever enabled state it has.
  if (field->isReadOnly()) field->setEnabled(!field->text().isEmpty());
}

QAction* MySDIWindow::menuAction(Command command) const {
  // A linear search for the first action whose data equals the command; null when none does.
  for (auto* action : m_menu->actions())
    if (action->data().toInt() == command) return action;
  return nullptr;
}

void MySDIWindow::PostInit() {
  setWindowTitle("KRV Conversion Utility");
  m_oSettingsIni = std::make_unique<IniFileSpec>(WinDir() + "\\kx_soft.ini");
  // A negative value reads as a number above the integer range: 2 then.
  const auto showHow = m_oSettingsIni->GetInt("Kestrin627", "NonModalShowHow");
  // 2 is the minimized state in ShowWithState; a value within range is kept, so 3 centres the
  // dialog.
  m_nNonModalShowHow = showHow > std::numeric_limits<std::int32_t>::max() ? 2 : static_cast<int>(showHow);

  auto queryIni = m_oSettingsIni->GetString("TELVARIS70", "ININame");
  // Only an empty TELVARIS70 entry falls back to the TELVARIS60 entry, and then to the default
  // path given here.
  if (queryIni.empty())
    queryIni = m_oSettingsIni->GetString("TELVARIS60", "ININame", "c:\\kx_soft\\telvaris\\telvaris.ini");
  m_oQueryIni = std::make_unique<IniFileSpec>(queryIni);
  m_lIncludeDeleteTables = m_oSettingsIni->getLogical("Kestrin627", "IncludeDeleteTables", false);

  m_SrcErrTxt->hide();
  m_TgtErrTxt->hide();
  // The menu exists from here on; CleanSetup and ODBCSetup run after it.
  buildMenu();
  m_ApplicationIcon->setHyperLabel(HyperLabel{"ApplicationIcon", "", kIdentification});
  m_ApplicationIcon->setToolTip(kIdentification);
  m_TitleText->setText("KRV (v6 -> v7) Database Conversion Utility");
  CleanSetup();
  ODBCSetup();
}

void MySDIWindow::ShowWithState(int showState) {
  // 0 hides the dialog, 2 minimizes it, 3 centres and shows it, and any other value, 1 or 5 for
  // example, shows it normally.
  switch (showState) {
    case 0:
      hide();
      break;
    case 2:
      showMinimized();
      break;
    case 3:
      CenterForm();
      break;
    default:
      showNormal();
  }
}

void MySDIWindow::ProtectMenuItems(bool protect, bool deleteTables) {
  menuAction(kConvertFull)->setEnabled(!protect);
  // Example: (false, false) enables Convert and leaves Copy Delete Tables disabled; protect = true
  // disables both.
  menuAction(kCopyDeleteTables)->setEnabled(!protect && deleteTables);
}

void MySDIWindow::ProtectDuringRun(bool running) {
  // During a run all six commands are disabled; the details, debug trace, centre and info commands
  // stay usable throughout.
  for (const Command command :
       {kSetSource, kSetTarget, kConstructSql, kClearAll, kConvertFull, kCopyDeleteTables})
    menuAction(command)->setEnabled(!running);
  // After the run the conversion commands wait for the next source and target.
  if (!running) ProtectMenuItems(true);
}

bool MySDIWindow::RefusedDuringRun() {
  // Callers return at once when this is true; the user hears a beep and reads why on the status
  // line.
  if (!TransferRunning()) return false;
  beep(Beep::Hand);
  setStatus("A conversion is running: this command has to wait until it has ended.");
  return true;
}

void MySDIWindow::UpdateStatus(const StatusItem& item) {
  // An empty item leaves the status line as it is.
  if (std::holds_alternative<std::monostate>(item)) return;
  setStatus(statusText(item));
}

void MySDIWindow::SetPointer(std::optional<int>) {}

std::string MySDIWindow::message() const { return m_message; }
std::string MySDIWindow::statusLine() const { return m_StatusText->text().toStdString(); }
void MySDIWindow::setMessage(const std::string& text) {
  // A long condition or path is cut to the message area; its tool tip holds it whole.
  m_message = text;
  showFitted(*m_SQLText, q(text));
}
void MySDIWindow::setStatus(const std::string& text) { m_StatusText->setText(q(text)); }

bool MySDIWindow::eventFilter(QObject* watched, QEvent* event) {
  // The Menu key in a field opens the program's menu, as it does everywhere
  // else in the dialog (the mouse's right button keeps the field's own).
  if (event->type() == QEvent::ContextMenu &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    openMenuFromKeyboard();
    // Returning true consumes the event, so the field's own context menu does not open from the
    // keyboard.
    return true;
  }
  if (event->type() == QEvent::FocusOut) {
    // A field showing an accepted value has nothing to check, and Exit always
    // exits: a half-typed path is not checked on the way out. A menu opening
    // over the field takes the focus only while it is open: the user has not
    // left the field.
    // Browse from a source field still holding the name refused there
    // chooses the source again: the refusal is not told once more.
    auto* field = qobject_cast<QLineEdit*>(watched);
    const bool toAMenu = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
    const bool refusedToBrowse =
        field == m_SourceSLE && QApplication::focusWidget() == m_BrowseBtn && SourceRefusalShown();
    if (field && !field->isReadOnly() && !m_exiting && !toAMenu && !refusedToBrowse &&
        QApplication::focusWidget() != m_ExitBtn)
      EditFocusChange(field);
  }
  // Focus-outs and all other events still go on to the base class, so the field itself handles
  // losing the focus.
  return QDialog::eventFilter(watched, event);
}

void MySDIWindow::contextMenuEvent(QContextMenuEvent* event) {
  // Asked for from the keyboard (the Menu key on a button), the menu opens as
  // the keys open it everywhere else: with its first item selected, so that
  // the same keys run the same command wherever the focus is.
  if (event->reason() == QContextMenuEvent::Keyboard) {
    openMenuFromKeyboard();
    return;
  }
  // Opened with the mouse, the menu appears at the pointer with no item selected.
  m_menu->popup(event->globalPos());
}

void MySDIWindow::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  // Each press records where it was, so a drag moves the window by the distance from that point.
  m_oGrabPoint = event->globalPosition().toPoint();
  if (m_ApplicationIcon->geometry().contains(event->position().toPoint()))
    UpdateStatus(std::string(kIdentification));
}

void MySDIWindow::mouseMoveEvent(QMouseEvent* event) {
  QDialog::mouseMoveEvent(event);
  if (event->buttons() & Qt::LeftButton) {
    MouseDrag(event->globalPosition().toPoint());
    return;
  }
  const auto at = event->position().toPoint();
  // Hovering over neither the icon nor the banner puts m_cStatusMessage back on the status line.
  if (m_ApplicationIcon->geometry().contains(at))
    setStatus(kIdentification);
  else if (m_FixedBitmap1->geometry().contains(at))
    setStatus("To move the KRV Conversion Utility window, just click anywhere on the window and drag...");
  else
    setStatus(m_cStatusMessage);
}

void MySDIWindow::MouseDrag(const QPoint& position) {
  // A move with no recorded press uses the current point, so the first step moves the window by
  // nothing.
  if (!m_oGrabPoint) m_oGrabPoint = position;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // Without any screen the clamp works within an assumed 800 by 600 area.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 800, 600);
  const int maxX = area.width() - width();
  const int maxY = area.height() - height();
  // Example: at pos (1300, 100), grab (1400, 150) and pointer (1500, 140), origin is (1400, 90);
  // on a 1920-wide screen with a 585-wide dialog, maxX is 1335, so x clamps to 1335.
  QPoint origin = pos() - (*m_oGrabPoint - position);
  // std::max(0, ...) keeps the clamp's upper bound at or above its lower bound when the dialog is
  // larger than the screen.
  origin.setX(std::clamp(origin.x(), 0, std::max(0, maxX)));
  origin.setY(std::clamp(origin.y(), 0, std::max(0, maxY)));
  move(origin);
  m_oGrabPoint = position;
}

void MySDIWindow::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // Without a title bar the dialog draws its own frame.
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  // The -1 insets keep the right and bottom edges of the frame inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void MySDIWindow::CenterForm() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->geometry();
    // Example: on a 1920 by 1080 screen at (0, 0), a 585 by 326 dialog moves to (667, 377).
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
  // Centring also shows the dialog: paused runs and show state 3 show it through here.
  show();
  update();
}

void MySDIWindow::ShowInfo() {
  const auto base = m_oSettingsIni->GetString("Global", "RootDir", "C:\\KX_SOFT") + "\\Kestrin.";
  std::string document = base + "wri";
  // The first of Kestrin.pdf and Kestrin.doc in RootDir that exists wins; if neither exists,
  // Kestrin.wri is used.
  for (const char* extension : {"pdf", "doc"}) {
    if (fileExists(base + extension)) {
      document = base + extension;
      break;
    }
  }
  std::string path = local(document);
  // Without a document of the installation's, the one shipped with the program.
  std::error_code ec;
  if (!fileExists(document) && !m_services.helpDocument.empty() &&
      std::filesystem::is_regular_file(m_services.helpDocument, ec))
    path = m_services.helpDocument;
  // The QPointer lets a failure reported after the dialog has gone show nothing.
  const auto unopened = [window = QPointer<MySDIWindow>(this), path](const std::string& why) {
    if (!window) return;
    std::error_code error;
    const bool there = std::filesystem::is_regular_file(path, error);
    // The reason given: the file is not there; else no reason was returned, which is reported as a
    // missing association; else the reason the opener gave.
    infoBox("More Info on KRV Conversion",
            "The help document could not be opened:\n" + path + "\n\n" +
                (!there        ? win::whyNotOpened(win::kDocumentNotFound)
                 : why.empty() ? win::whyNotOpened(win::kNoAssociation)
                               : why),
            window.data());
  };
  std::string why;
  // A false return reports the failure now; a later failure comes through the same unopened
  // callback.
  if (m_services.openDocument && m_services.openDocument(path, why, unopened)) return;
  unopened(why);
}

void MySDIWindow::ShowDetails() {
  // An empty condition shows as "none specified".
  infoBox("KRV Conversion Utility v7.0",
          "Source database : " + m_cSourceDB + "\n" + "Target database : " + m_cTargetDB + "\n" + "\n" +
              "SQL : " + (m_cSQL.empty() ? std::string("none specified") : m_cSQL));
}

void MySDIWindow::DebugToggle() {
  m_lDebugTrace = !m_lDebugTrace;
  // The action has already toggled its own check mark; setting it from the flag keeps the two
  // equal.
  menuAction(kDebugTrace)->setChecked(m_lDebugTrace);
}

void MySDIWindow::ExitBtn() {
  // The transfer still uses both connections.
  if (RefusedDuringRun()) return;
  // The dialog going away takes the focus from a field: nothing to check then.
  const QScopedValueRollback exiting(m_exiting, true);
  // The target's connection first: it may have read the source through an
  // attachment that may only read, which cannot take the source's
  // write-ahead log away; the source's own connection, ending last, does.
  if (m_oTargetConn) {
    m_oTargetConn->disconnect();
    m_oTargetConn.reset();
  }
  if (m_oSourceConn) {
    m_oSourceConn->disconnect();
    m_oSourceConn.reset();
  }
  // Accepted ends exec() in a paused run.
  done(QDialog::Accepted);
}

void MySDIWindow::reject() {
  // Escape ends the dialog as the Exit button does, but not while a run is on.
  if (m_ExitBtn->isEnabled() && !TransferRunning()) ExitBtn();
}

std::string MySDIWindow::local(const std::string& path) const {
  // Paths recorded in m_onDisk are returned unchanged; others go through the resolver, or are kept
  // as given when no resolver is set.
  if (m_onDisk.count(path)) return path;
  return m_services.resolvePath ? m_services.resolvePath(path) : path;
}

std::string MySDIWindow::onDisk(const std::string& path) const {
  const std::string trimmed = kx::text::trim(path, kx::text::kSpacesAndTabs);
  if (trimmed.empty()) return {};
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(local(trimmed), ec);
  // Example: "  data.db " is trimmed, resolved, then made absolute against the current folder; if
  // that fails, the resolved path is returned as it is.
  return ec ? local(trimmed) : absolute.string();
}

bool MySDIWindow::fileExists(const std::string& path) const {
  std::error_code ec;
  // Only regular files count: a folder or a failing check gives false.
  return std::filesystem::is_regular_file(local(path), ec);
}

void MySDIWindow::beep(Beep kind) const {
  // Without a beep service the call does nothing.
  if (m_services.beep) m_services.beep(kind);
}

std::string MySDIWindow::refDir() const {
  // Each call reads the settings file anew, with a default used when RefDir is absent.
  return m_oSettingsIni->GetString("Global", "RefDir", "c:\\kx_soft\\refdata");
}

}  // namespace kx
