/*
 * Counts the rows of the tables listed in kStatsItems and shows each count beside its check box,
 * either for the whole database or for one notice ID. The constructor builds the form and passes
 * the database, as a connection or a file path, to PostInit. PostInit opens a path through its
 * working copy and an own data source, fills the version box and checks a default set of items.
 * AnalyzeButton runs the counts one by one through TableCount, pumping events between them so that
 * Stop can clear m_analyzing. Button hyper-label names, which dispatch routes clicks by, switch
 * the dialog between Analyze, Stop, Close and Print. Boxes and counters share the kStatsItems
 * order, which the name lookups rely on.
 */
#include "tools/krv_statistics.h"

#include <QApplication>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "common/better_controls.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "kx/text.h"
#include "own_data_source.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "tools/adhoc_sql_window.h"
#include "tools/popup_list.h"
#include "tools/qt_print_device.h"
#include "tools/stats_count.h"
#include "tools/stats_items.h"
#include "tools/table_formatting.h"

namespace kx {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Trims spaces and tabs only.
std::string trimmed(std::string_view s) { return kx::text::trim(s, kx::text::kSpacesAndTabs); }

// Empty text is not all digits, so noticeId reads it as 0.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string timeNow() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }

// Holds one caption per group. An item's group, cast to int, indexes both this array and the grid
// built from it.
const char* const kGroupCaptions[] = {" Network Level Tables ", " Group Level Tables ", " Additional Tables ",
                                      " Networks By Type  ", " Reference Tables "};

// The version notice the picture shows in the status line.
const char* const kVersionNotice = "KRV Database Statistics, a tool of the Dunmire library";

struct VersionFieldSpec {
  const char* label;
  const char* name;
  const char* help;
  const char* sample;  // the widest text the field shows
};

const VersionFieldSpec kVersionFields[] = {
    {"Version no:", "VERSIONNO", "The major version number of the KRV database structure of this database",
     "99"},
    {"Sub-version:", "VERSIONSUBNO",
     "The sub or minor version number of the KRV database structure of this database", "99"},
    {"Version date:", "VERSIONDATE", "The version date of the KRV database structure of this database",
     "00/00/0000"},
    {"Upated:", "MODDATE", "The date this database was last updated (by KX software)", "00/00/0000"},
    {"Comments / Upated by:", "COMMENTS",
     "Comments or the user name from the most recent update to this database (if available)",
     "user:operator"},
};

// A number shown through the picture "@Z 9": zero shows as blanks.
std::string zeroBlank(const sql::Value& v) {
  // For example, 0 shows as "" and 7 as "7".
  const auto n = v.asInteger();
  return n == 0 ? std::string() : std::to_string(n);
}

// A date value (ISO text) in the application's date format.
std::string appDate(const std::string& iso) {
  // Expects text starting YYYY-MM-DD. Anything shorter than ten characters is returned unchanged,
  // and atoi reads a non-numeric part as 0.
  if (iso.size() < 10) return iso;
  return processDate({std::atoi(iso.substr(0, 4).c_str()), std::atoi(iso.substr(5, 2).c_str()),
                      std::atoi(iso.substr(8, 2).c_str())});
}

// One entry of the notice list of a satellite name.
struct ReasonText {
  const char* code;
  const char* text;
};
// An unlisted reason code keeps "Coord ". Every reason text is six characters wide, so the kind
// that follows starts in the same column.
const ReasonText kReasons[] = {
    {"A", "AdvPub"}, {"U", "Res49 "}, {"B", "BSS   "}, {"F", "FSS   "}, {"N", "Notif "}};
const ReasonText kKinds[] = {{"N", "NonGeo"}, {"R", "RadioAst"}, {"S", "Specific"}, {"T", "Typical "}};

// Builds one pop-up line from a GetList row, whose fields are ntc_id, ntf_rsn, ntc_type, stn_name
// and long_nom. The id is right-aligned in nine characters, followed by the reason, the kind and,
// for types other than G and N, ":" with the trimmed station name. For example, id 123, reason F,
// type T and station ABC give "      123 FSS    Typical :ABC". FindNetworkBtn relies on the id
// filling the first ten characters.
std::string noticeEntry(const sql::Select& row) {
  auto id = std::to_string(row.field(1).asInteger());
  if (id.size() < 9) id.insert(0, 9 - id.size(), ' ');
  const auto rsn = row.field(2).asText();
  const auto type = row.field(3).asText();
  std::string reason = "Coord ";
  for (const auto& r : kReasons)
    if (rsn == r.code) reason = r.text;
  std::string kind = type;
  if (type == "G") {
    // For type G, the kind shows long_nom formatted by formatNumber with 7 and 2, trimmed,
    // followed by a degree sign.
    kind = "Geo (" + trimmed(sql::formatNumber(row.field(5).asReal(), 7, 2)) + "\u00b0)";
  } else {
    for (const auto& k : kKinds)
      if (type == k.code) kind = k.text;
  }
  std::string entry = id + " " + reason + " " + kind;
  if (type != "G" && type != "N") entry += ":" + trimmed(row.field(4).asText());
  return entry;
}

}  // namespace

// A kind name without " (" is used unchanged, e.g. file "db.mdb" with kind "X" gives "db.mdb (X)".
std::string statisticsDatabaseLabel(const std::string& file, access::FileKind kind) {
  // "Access (Jet 4)" reads "Access, Jet 4" inside the parentheses.
  std::string what = access::kindName(kind);
  if (const auto open = what.find(" ("); open != std::string::npos) {
    what.replace(open, 2, ", ");
    if (what.back() == ')') what.pop_back();
  }
  return file + " (" + what + ")";
}

KRVStatistics::KRVStatistics(QWidget* owner, Database xDatabase) : QDialog(owner), m_owner(owner) {
  setObjectName("KRVStatistics");
  setModal(true);
  setWindowTitle("KRV Database Statistics");
  buildForm();
  // 499 x 330 dialog units, never less than the form needs.
  const QFontMetrics metrics(font());
  // The font-based size is a floor: a larger size hint wins, and a smaller one is raised to 499 x
  // 330 units.
  resize(sizeHint().expandedTo(QSize(499 * metrics.averageCharWidth() / 4, 330 * metrics.height() / 8)));
  // Runs after buildForm because it fills the widgets built there. It may set InitError.
  PostInit(std::move(xDatabase));
}

KRVStatistics::~KRVStatistics() {
  // A connection opened here is disconnected on destruction, while one handed in is left alone.
  if (m_ownConnection) m_ownConnection->disconnect();
}

void KRVStatistics::buildForm() {
  auto* layout = new QVBoxLayout(this);

  auto* versionBox = new QGroupBox("KRV Database Structure Info", this);
  auto* versionRow = new QHBoxLayout(versionBox);
  for (const auto& spec : kVersionFields) {
    versionRow->addWidget(new QLabel(spec.label, versionBox));
    auto* edit = new BetterSingleLineEdit(versionBox, *this);
    edit->setObjectName(spec.name);
    edit->setReadOnly(true);
    edit->setHyperLabel({spec.name, "", spec.help});
    // Wide enough for its picture: a digit, a date, or a comment.
    const QString sample = q(std::string_view(spec.sample));
    const QFontMetrics metrics(edit->font());
    edit->setMinimumWidth(metrics.horizontalAdvance(sample) + 4 * metrics.averageCharWidth());
    versionRow->addWidget(edit, std::string_view(spec.name) == "COMMENTS" ? 4 : 1);
    m_versionFields[spec.name] = edit;
  }
  layout->addWidget(versionBox);

  QFont counterFont("Courier New", 8);
  counterFont.setStyleHint(QFont::Monospace);
  auto* columns = new QHBoxLayout;
  // Groups 0 to 2 each take a column. Group 3 starts a fourth column as a vertical layout, which
  // is item 3 of columns, and group 4 is stacked under it.
  QGridLayout* grids[5] = {};
  for (int g = 0; g < 5; ++g) {
    auto* box = new QGroupBox(kGroupCaptions[g], this);
    grids[g] = new QGridLayout(box);
    if (g < 3) {
      columns->addWidget(box);
    } else if (g == 3) {
      auto* last = new QVBoxLayout;
      last->addWidget(box);
      columns->addLayout(last);
    } else {
      static_cast<QVBoxLayout*>(columns->itemAt(3)->layout())->addWidget(box);
    }
  }
  // Column 0 is an empty indent two average characters wide. Column 1 takes the spare width, and
  // the counters sit in column 2.
  const int setInIndent = 2 * QFontMetrics(font()).averageCharWidth();
  for (QGridLayout* grid : grids) {
    grid->setColumnMinimumWidth(0, setInIndent);
    grid->setColumnStretch(1, 1);
  }
  for (std::size_t i = 0; i < kStatsItems.size(); ++i) {
    const auto& item = kStatsItems[i];
    auto* grid = grids[static_cast<int>(item.group)];
    const int row = grid->rowCount();
    auto* box = new BetterCheckBox(grid->parentWidget(), *this, q(item.caption));
    box->setObjectName(q(item.name));
    box->setHyperLabel({std::string(item.name), std::string(item.caption), std::string(item.help)});
    if (item.tip == TipOption::Off) box->setToolTip({});
    // The placeholder is cleared by ClearCounters in PostInit before any count.
    auto* counter = new QLabel("00000000", grid->parentWidget());
    counter->setObjectName(q(item.counterName));
    counter->setFont(counterFont);
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A box set in starts one indent to the right of the boxes it stands
    // under, whatever its caption's length.
    if (item.setIn)
      grid->addWidget(box, row, 1);
    else
      grid->addWidget(box, row, 0, 1, 2);
    grid->addWidget(counter, row, 2);
    // m_boxes and m_counters use the kStatsItems index, which AnalyzeButton, checkBox and counter
    // all depend on.
    m_boxes[i] = box;
    m_counters[i] = counter;
  }
  layout->addLayout(columns);

  auto* bottom = new QHBoxLayout;
  m_NTCIDTXT = new QLabel(" Notice ID:", this);
  m_NTCIDTXT->setObjectName("NTCIDTXT");
  m_NTCIDSLE = new BetterSingleLineEdit(this, *this);
  m_NTCIDSLE->setObjectName("NTCIDSLE");
  // Allows at most nine digits, so the stoll in noticeId cannot overflow.
  m_NTCIDSLE->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), m_NTCIDSLE));
  m_NTCIDSLE->setHyperLabel(
      {"NTCIDSLE", "", "Specifying a value here will produce statistics ONLY for the specified notice"});
  m_findButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView), "?", this);
  m_findButton->setObjectName("FindNetworkBtn");
  m_findButton->setToolTip("Click here to find a network ID by its satellite name");
  // The notice row stays hidden until the picture is clicked (see SetupNtcID).
  m_NTCIDTXT->hide();
  m_NTCIDSLE->hide();
  m_findButton->hide();
  connect(m_findButton, &QPushButton::clicked, this, [this] { FindNetworkBtn(); });

  m_selectAll = new BetterPushButton(this, *this);
  m_selectNone = new BetterPushButton(this, *this);
  m_analyzeButton = new BetterPushButton(this, *this);
  m_cancelButton = new BetterPushButton(this, *this);
  // Alt+A is Analyze's: Select All answers Alt+L.
  setButtonLabel(m_selectAll, "SelectAllButton", "Select A&ll", "Select all tables listed on the form");
  setButtonLabel(m_selectNone, "SelectNoneButton", "Select &None",
                 "Deselect (or uncheck) all tables listed on the form");
  setButtonLabel(m_analyzeButton, "AnalyzeButton", "&Analyze", "Begin the statistics analysis");
  setButtonLabel(m_cancelButton, "CancelButton", "&Cancel", "Quit this activity and return to application");
  m_analyzeButton->setDefault(true);
  for (auto* button : {m_selectAll, m_selectNone, m_analyzeButton, m_cancelButton})
    connect(button, &QPushButton::clicked, this, [this, button] { dispatch(button); });

  m_picture = new QLabel(this);
  m_picture->setObjectName("FIXEDBITMAP1");
  m_picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(33, 25));
  // Mouse events pass through the picture to the dialog, whose handlers test the position against
  // the picture's area.
  m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);

  bottom->addWidget(m_NTCIDTXT);
  bottom->addWidget(m_NTCIDSLE);
  bottom->addWidget(m_findButton);
  bottom->addStretch();
  bottom->addWidget(m_selectAll);
  bottom->addWidget(m_selectNone);
  bottom->addWidget(m_picture);
  bottom->addWidget(m_analyzeButton);
  bottom->addWidget(m_cancelButton);
  layout->addLayout(bottom);

  m_STATUSTXT = new QLabel("  Status info", this);
  m_STATUSTXT->setObjectName("STATUSTXT");
  m_STATUSTXT->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(m_STATUSTXT);
  // Tracking lets hovering over the picture update the status line without a mouse button held.
  setMouseTracking(true);
}

void KRVStatistics::setButtonLabel(BetterPushButton* button, const char* name, const char* caption,
                                   const char* help) {
  // The hyper-label name is the key dispatch uses, so relabelling changes behaviour. For example,
  // Cancel relabelled as StopButton calls StopButton.
  button->setHyperLabel({name, caption, help});
  button->setText(caption);
}

void KRVStatistics::dispatch(BetterPushButton* button) {
  static const std::map<std::string, void (KRVStatistics::*)()> handlers = {
      {"SelectAllButton", &KRVStatistics::SelectAllButton},
      {"SelectNoneButton", &KRVStatistics::SelectNoneButton},
      {"AnalyzeButton", &KRVStatistics::AnalyzeButton},
      {"CancelButton", &KRVStatistics::CancelButton},
      {"StopButton", &KRVStatistics::StopButton},
  };
  // A button without a hyper label, or with a name missing from the table, does nothing.
  if (!button->hyperLabel()) return;
  const auto handler = handlers.find(button->hyperLabel()->name);
  if (handler != handlers.end()) (this->*handler->second)();
}

void KRVStatistics::PostInit(Database xDatabase) {
  m_picture->setToolTip("Click here to run statistics for a single network ID");

  // A non-null connection is used and left open at the end. A null pointer falls through to the
  // error branch.
  if (auto* connection = std::get_if<sql::Connection*>(&xDatabase); connection && *connection) {
    m_connection = *connection;
    m_keepConnection = true;
  } else if (auto* path = std::get_if<std::string>(&xDatabase)) {
    m_keepConnection = false;
    InitError = !openDatabase(*path);
  } else {
    warningBox("KRVStatistics Utility Error",
               "Calling program must pass either a fully qualified database name or an SQL connection object "
               "pointing to the desired database.");
    InitError = true;
  }
  // On failure nothing is read or checked; InitError carries the outcome.
  if (InitError) return;

  // A file opened here is named as it is on disk (not its working copy);
  // a connection handed in by the database it names.
  if (m_databaseLabel.empty()) {
    const auto dbms = m_connection->dbmsName();
    m_databaseLabel = m_connection->databaseName();
    // The DBMS name is appended unless it is access in any letter case.
    if (kx::text::lower(dbms) != "access") m_databaseLabel += " (" + dbms + ")";
  }

  readVersion();
  m_STATUSTXT->clear();
  for (std::size_t i = 0; i < kStatsItems.size(); ++i) {
    // These seven items start checked, and every other item starts unchecked.
    static const std::string_view checked[] = {"CB_COM_EL", "CB_GEO",   "CB_NON_GEO", "CB_E_STN",
                                               "CB_GRP",    "CB_ASSGN", "CB_EMISS"};
    m_boxes[i]->setChecked(std::find(std::begin(checked), std::end(checked), kStatsItems[i].name) !=
                           std::end(checked));
  }
  ClearCounters();
  setWindowTitle(windowTitle() + ":  " + q(m_databaseLabel));
  m_boxes[0]->setFocus();
}

bool KRVStatistics::openDatabase(const std::string& path) {
  // resolvePath runs first. absolute reports failure through ec, in which case the resolved path
  // is used as it is for the label.
  std::string file = win::resolvePath(path);
  {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    const std::string onDisk = ec ? file : absolute.lexically_normal().string();
    m_databaseLabel = statisticsDatabaseLabel(onDisk, access::fileKind(onDisk));
  }
  try {
    m_sourceFile = access::SourceFile::open(file);  // an Access file through its working copy
    file = m_sourceFile.file().string();
  } catch (const std::exception& e) {
    // A read error gets the text from access::describe, and any other exception gets its what().
    const auto* read = dynamic_cast<const access::ReadError*>(&e);
    warningBox("KRVStatistics Utility Error",
               "The database " + path + " cannot be opened.\n" + (read ? access::describe(*read) : e.what()));
    return false;
  }
  OwnSourceFailure failure = OwnSourceFailure::None;
  // connectOwnDataSource reports what went wrong through failure. Only a registration failure gets
  // its own warning here.
  m_ownConnection =
      connectOwnDataSource({"KRV-STATS", file, true, "KRV database statistics access", {}}, failure);
  // No message for a failed connect: it shows in InitError.
  if (failure == OwnSourceFailure::Registration)
    warningBox("KRVStatistics Utility/ODBC32 Problem",
               "Unable to update registry for ODBC32 DSN: KRV-STATS...");
  if (!m_ownConnection) return false;
  // m_connection points into m_ownConnection, so it is valid only while that owner holds it.
  m_connection = m_ownConnection.get();
  return true;
}

void KRVStatistics::readVersion() {
  // Only the first row is read. If this query fails, the second is not tried and the version box
  // stays blank.
  sql::Select first(*m_connection, "select version_no, d_version, comment from krv_ooak");
  if (!first.execute()) return;
  if (first.fetch()) {
    m_versionFields["VERSIONNO"]->setText(q(zeroBlank(first.field(1))));
    // Both dates in the one date picture of the version box.
    m_versionFields["VERSIONDATE"]->setText(q(appDate(first.field(2).asText().substr(0, 10))));
    m_versionFields["COMMENTS"]->setText(q(kx::text::lower(trimmed(first.field(3).asText()))));
  }
  first.close();
  sql::Select second(*m_connection, "select version_no_sub,d_update from krv_ooak");
  if (second.execute() && second.fetch()) {
    m_versionFields["VERSIONSUBNO"]->setText(q(zeroBlank(second.field(1))));
    // appDate reads only the first ten characters, so any time part is ignored.
    m_versionFields["MODDATE"]->setText(q(appDate(second.field(2).asText())));
  }
  second.close();
}

void KRVStatistics::setStatus(const std::string& text) { m_STATUSTXT->setText(q(text)); }

void KRVStatistics::UpdateStatus(const StatusItem& help) {
  // While the status line is frozen, hover updates are dropped, so the print header stays in it.
  if (m_statusFrozen) return;
  setStatus("  " + statusText(help));
}

void KRVStatistics::FreezeStatusMessage(const std::string& text) {
  m_statusFrozen = true;
  // An empty text freezes the line with whatever it already shows.
  if (!text.empty()) setStatus("  " + text);
}

void KRVStatistics::UnfreezeStatusMessage() { m_statusFrozen = false; }

void KRVStatistics::SetAllBoxes(bool value) {
  for (auto* box : m_boxes) box->setChecked(value);
}

void KRVStatistics::ClearCounters() {
  for (auto* counter : m_counters) counter->clear();
}

void KRVStatistics::MouseMove(const QPoint& position) {
  // Hovering over the picture shows the version notice unless the status line is frozen.
  if (PointInControlArea(position, *m_picture))
    UpdateStatus(HyperLabel{"FIXEDBITMAP1", "#666", kVersionNotice});
}

void KRVStatistics::MouseButtonDown(const QPoint& position) {
  if (PointInControlArea(position, *m_picture)) SetupNtcID();
}

void KRVStatistics::mouseMoveEvent(QMouseEvent* event) {
  MouseMove(event->position().toPoint());
  QDialog::mouseMoveEvent(event);
}

void KRVStatistics::mousePressEvent(QMouseEvent* event) {
  QDialog::mousePressEvent(event);
  // Base handling runs first, then the picture test.
  MouseButtonDown(event->position().toPoint());
}

void KRVStatistics::SetupNtcID() {
  // Toggles the notice row. Hiding it turns notice mode off, since noticeMode needs the field
  // visible.
  if (!m_NTCIDSLE->isHidden()) {
    m_NTCIDSLE->hide();
    m_NTCIDTXT->hide();
    m_findButton->hide();
  } else {
    m_NTCIDSLE->show();
    m_NTCIDTXT->show();
    m_findButton->show();
    infoBox(
        "Statistics for a single network",
        "Enter a network/notice ID value only if you wish to produce statistics for that particular notice."
        "\n\nPlease note that no validation is done for the specified value.",
        this);
    m_NTCIDSLE->setFocus();
  }
  m_NTCIDSLE->clear();  // the value 0, which the picture shows as blanks
}

// Notice mode needs the field visible and a value above 0, so "0", an empty field or a hidden row
// all mean the whole database.
bool KRVStatistics::noticeMode() const { return !m_NTCIDSLE->isHidden() && noticeId() > 0; }

std::int64_t KRVStatistics::noticeId() const {
  const auto text = m_NTCIDSLE->text().toStdString();
  return allDigits(text) ? std::stoll(text) : 0;
}

void KRVStatistics::setSelectionEnabled(bool on) {
  m_selectAll->setEnabled(on);
  m_selectNone->setEnabled(on);
}

void KRVStatistics::CancelButton() {
  // After a finished notice run, when Analyze reads &Print, Cancel resets the dialog for another
  // notice. In any other state it closes the dialog.
  if (noticeMode() && m_analyzeButton->text() == "&Print") {
    // A run for one notice has completed: ready for another notice.
    ClearCounters();
    m_STATUSTXT->clear();
    m_analyzing = false;
    setSelectionEnabled(true);
    setButtonLabel(m_analyzeButton, "AnalyzeButton", "&Analyze", "Begin the statistics analysis");
    setButtonLabel(m_cancelButton, "CancelButton", "&Cancel", "Quit this activity and return to application");
    m_NTCIDSLE->setFocus();
    return;
  }
  hide();
  // A connection handed in stays open for the caller, while one opened here is disconnected.
  if (!m_keepConnection && m_connection) m_connection->disconnect();
  done(0);
}

void KRVStatistics::reject() {
  // Escape or the close box during a run stops the run instead of closing.
  if (m_analyzing)
    StopButton();
  else
    CancelButton();
}

std::int64_t KRVStatistics::TableCount(const std::string& table, QLabel* counter,
                                       const std::string& condition) {
  const TableCountResult result = countTableRows(*m_connection, table, condition);
  // A failed count shows its error box, puts "?" in the counter and returns 0, the same value as
  // an empty table.
  const std::int64_t n = result.count.value_or(0);
  if (result.count) {
    counter->setText(QString::number(n));
  } else {
    infoBox(result.title, result.message);
    counter->setText("?");
  }
  // DoEvents lets the counter repaint and lets a Stop click run between counts, which is where
  // m_analyzing can change under AnalyzeButton.
  DoEvents();
  return n;
}

void KRVStatistics::AnalyzeButton() {
  // The button stays enabled during a run; a click that arrives between two
  // counts must not start a second run inside the first.
  if (m_analyzing || m_connection == nullptr) return;
  // Once a run completes, the button reads &Print and prints instead of counting.
  if (m_analyzeButton->text() == "&Print") {
    PrintWindow();
    return;
  }
  std::string noticeCondition, groupCondition;
  if (noticeMode()) {
    noticeCondition = "ntc_id = " + m_NTCIDSLE->text().toStdString();
    // The notice's com_el rows go into the first counter. A count of 0, failed or real, stops the
    // run here.
    if (TableCount("com_el", m_counters[0], noticeCondition) == 0) {
      infoBox("Statistics Error!", "The specified network/Notice ID does not exist in this database!", this);
      setSelectionEnabled(true);
      m_NTCIDSLE->setFocus();
      win::soundOutput().beep(win::kBeepExclamation);
      return;
    }
    std::string list;
    // The notice text comes from the digit-only field, so the condition compares ntc_id with a
    // number.
    sql::Select groups(*m_connection, "select grp_id from grp where " + noticeCondition + " order by grp_id");
    if (groups.execute() && groups.fetch()) {
      list = std::to_string(groups.field(1).asInteger());
      int i = 0;
      while (groups.fetch()) {
        list += "," + std::to_string(groups.field(1).asInteger());
        // i counts rows after the first, so the list holds at most 1502 ids: the first one plus
        // 1501 more before the break.
        if (++i > 1500) {
          infoBox("Grouplist Error", "Runaway loop (+1500)", this);
          break;
        }
      }
    }
    // With groups 11 and 12, the condition below becomes "grp_id in (11,12)".
    groups.close();
    // A notice without groups: "grp_id in ()" is no statement; the notice's
    // (absent) groups are named by a subquery instead, which counts 0.
    groupCondition = list.empty() ? "grp_id in (select grp_id from grp where " + noticeCondition + ")"
                                  : "grp_id in (" + list + ")";
  }

  // From here on, Stop or Escape clears m_analyzing. The cancel button is renamed StopButton, so
  // dispatch sends its click to StopButton.
  m_analyzing = true;
  ClearCounters();
  setSelectionEnabled(false);
  setButtonLabel(m_cancelButton, "StopButton", "&Stop", "Terminate the analysis activity");
  setStatus("  Statistics analysis begun at " + timeNow() + ".  One moment please...");

  for (std::size_t i = 0; i < kStatsItems.size(); ++i) {
    // Checked before each count, because a Stop handled inside the previous TableCount's DoEvents
    // clears the flag. StopButton has already reset the labels.
    if (!m_analyzing) return;  // stopped
    if (!m_boxes[i]->isChecked()) continue;
    const auto& item = kStatsItems[i];
    // itemCondition gives each item the notice condition, the group condition or none. Outside
    // notice mode both are empty, so CB_COM_EL, for one, is counted whole.
    const std::string condition = itemCondition(item, noticeCondition, groupCondition);
    TableCount(std::string(countedTable(item)), m_counters[i], condition);
  }
  // A stopped run leaves Analyze unchanged, so the next click starts a new run.
  if (!m_analyzing) return;
  m_analyzing = false;
  setButtonLabel(m_cancelButton, "CancelButton", "&Close", "Quit this activity and return to application");
  // Analyze now prints. The cancel button, still named CancelButton, closes the dialog, or in
  // notice mode resets it for another notice.
  setButtonLabel(m_analyzeButton, "AnalyzeButton", "&Print", "Print the results of the statistics analysis");
  setStatus("  Statistics analysis completed at " + timeNow() + ".");
  win::soundOutput().beep(win::kBeepExclamation);
}

void KRVStatistics::StopButton() {
  // AnalyzeButton's loop sees the cleared flag at its next check and returns. The counts done so
  // far stay shown.
  m_analyzing = false;
  infoBox("KRV Database Statistics", "Analysis activity terminated.");
  setButtonLabel(m_cancelButton, "CancelButton", "&Cancel", "Quit this activity and return to application");
  setSelectionEnabled(true);
}

void KRVStatistics::PrintWindow() {
  const auto today = QDate::currentDate();
  FreezeStatusMessage("Results of the statistics analysis performed on " +
                      processDate({today.year(), today.month(), today.day()}) + " at " + timeNow());
  // Repaints the status line before the window image is taken.
  DoEvents();
  setCursor(Qt::WaitCursor);
  // The printer comes from the owner when it answers ShellPrinterRole; otherwise there is none.
  auto* role = dynamic_cast<ShellPrinterRole*>(m_owner);
  QPrinter* printer = role ? role->ShellPrinter() : nullptr;
  if (printer == nullptr) {
    errorBox("KRV Database Statistics", "There is no printer to print the results on.", this);
  } else {
    // A job that never began printed nothing, and the user is told so.
    setStatus(printWindowImage(*this, *printer, "KRV Database Statistics", "KRV Database Statistics")
                  ? "  Print completed."
                  : "  Print failed.");
  }
  // Lets hover messages into the status line again. The print result shows until the next one
  // arrives.
  UnfreezeStatusMessage();
  setCursor(Qt::ArrowCursor);
}

std::vector<std::string> KRVStatistics::GetList(const std::string& column, const std::string& value) {
  setCursor(Qt::WaitCursor);
  std::vector<std::string> result;
  // "sat_name" lists the distinct satellite names. Any other column lists the notices of the
  // satellite named by value.
  const bool satellites = column == "sat_name";
  // The name comes from the database: its quotes are doubled so that it stays a literal.
  const std::string statement =
      satellites
          ? "select distinct sat_name from com_el order by sat_name"
          : "Select distinct ntc_id, ntf_rsn, ntc_type, stn_name, long_nom from com_el where sat_name = '" +
                sql::doubledQuotes(value) + "' " + " order by ntc_id";
  sql::Select select(*m_connection, statement);
  if (!select.execute()) {
    ShowError(&select.status());
  } else {
    while (select.fetch()) {
      // Skips rows whose first field is empty.
      if (select.field(1).asText().empty()) continue;
      result.push_back(satellites ? select.field(1).asText() : noticeEntry(select));
    }
  }
  select.close();
  setCursor(Qt::ArrowCursor);
  return result;
}

BetterCheckBox* KRVStatistics::checkBox(const std::string& name) const {
  // Searches linearly by item name and returns nullptr when none matches.
  for (std::size_t i = 0; i < kStatsItems.size(); ++i)
    if (kStatsItems[i].name == name) return m_boxes[i];
  return nullptr;
}

QLabel* KRVStatistics::counter(const std::string& name) const {
  // Searches by counterName, not by item name.
  for (std::size_t i = 0; i < kStatsItems.size(); ++i)
    if (kStatsItems[i].counterName == name) return m_counters[i];
  return nullptr;
}

QLineEdit* KRVStatistics::versionField(const std::string& name) const {
  const auto found = m_versionFields.find(name);
  return found == m_versionFields.end() ? nullptr : found->second;
}

void KRVStatistics::FindNetworkBtn() {
  const auto satellites = GetList("sat_name");
  if (satellites.empty()) {
    infoBox("Selection Criteria", "There are no values for this sat_name in the current database");
    return;
  }
  // The list is given the field, and the field's text is read back as the choice, so it is cleared
  // first.
  m_NTCIDSLE->clear();
  {
    PopUpList list(this, {satellites.begin(), satellites.end()}, "Satellites", m_findButton, m_NTCIDSLE,
                   false, false, true);
    // The block ends the list's life before the field is read.
    list.Show();
  }
  m_findButton->setText("?");
  const auto name = m_NTCIDSLE->text().toStdString();
  // An empty field means no satellite was chosen.
  if (name.empty()) return;
  m_NTCIDSLE->clear();
  const auto notices = GetList("ntc_id", name);
  m_NTCIDSLE->setFocus();
  if (notices.empty()) {
    infoBox("Selection Criteria: " + name,
            "There are no notices relating to this satellite in the current database");
    return;
  }
  std::string id;
  if (notices.size() == 1) {
    // A single notice is taken directly. Its first ten characters are the padded id and a blank,
    // e.g. "      123 " gives "123".
    id = trimmed(notices.front().substr(0, 10));
  } else {
    {
      PopUpList list(this, {notices.begin(), notices.end()},
                     "Notice IDs for a Satellite Name|Satellite Name: " + trimmed(name) +
                         "\n\n Notice ID    Reason    Sat/Stn Info        ",
                     m_findButton, m_NTCIDSLE, false, false, true);
      list.Show();
    }
    m_findButton->setText("?");
    const auto chosen = trimmed(m_NTCIDSLE->text().toStdString());
    const auto digits = chosen.find_first_not_of("0123456789");
    // Trims the chosen line and keeps its leading digits, so "123 FSS    Typical :ABC" gives
    // "123". A line that does not start with a digit gives "".
    id = chosen.substr(0, digits == std::string::npos ? chosen.size() : digits);
  }
  // Leaves the id in the field, ready for Analyze.
  m_NTCIDSLE->setText(q(id));
}

}  // namespace kx
