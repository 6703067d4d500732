/*
 * Checks a database for orphaned rows: rows whose ntc_id or grp_id has no parent row in the notice
 * or grp table. PostInit takes the connection from a Database variant, and QueryButton then hands
 * each table named in the row tables to ProcessTable in a fixed order. ProcessTable fills that
 * table's combo box with "key (count)" entries and its counter label, and writes a log in the
 * application folder. m_state moves from Idle to Running to Finished, or through StopRequested
 * when Cancel is pressed mid-run. After a run the query button prints the window image, and
 * GetOtherTableWnd lets the user add one extra table and key column.
 */
#include "tools/orphan_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "common/data_source_login.h"
#include "common/ini_file_spec.h"
#include "common/message_pump.h"
#include "common/prompt.h"
#include "common/sql_data_source.h"
#include "common/system_utilities.h"
#include "kx/text.h"
#include "own_data_source.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "tools/adhoc_sql_window.h"
#include "tools/qt_print_device.h"
#include "tools/table_formatting.h"

namespace kx {

// clang-format off
const OrphanRow kNoticeKeyRows[21] = {
    {"geo", "ntc_id", "geo :", "GEOLIST", "GEOCNT"},
    {"strap", "ntc_id", "strap :", "STRAPLIST", "STRAPCNT"},
    {"ngma", "ntc_id", "ngma :", "NGMALIST", "NGMACNT"},
    {"non_geo", "ntc_id", "non_geo :", "NONGEOLIST", "NONGEOCNT"},
    {"orbit", "ntc_id", "orbit :", "ORBITLIST", "ORBITCNT"},
    {"phase", "ntc_id", "phase :", "PHASELIST", "PHASECNT"},
    {"s_beam", "ntc_id", "s_beam :", "SBEAMLIST", "SBEAMCNT"},
    {"tr_provn", "ntc_id", "tr_provn :", "TRPROVNLIST", "TRPROVNCNT"},
    {"tr_aff_ntw", "ntc_id", "tr_af_ntw :", "TRAFNTWLIST", "TRAFNTWCNT"},
    {"ntc_lnk", "ntc_id", "ntc_lnk :", "NTCLINKLIST", "NTCLINKCNT"},
    {"c_pfd", "ntc_id", "c_pfd :", "CPFDLIST", "CPFDCNT"},
    {"e_stn", "ntc_id", "e_stn :", "ESTNLIST", "ESTNCNT"},
    {"e_ant", "ntc_id", "e_ant :", "EANTLIST", "EANTCNT"},
    {"hor_elev", "ntc_id", "hor_elev :", "HORELEVLIST", "HORELEVCNT"},
    {"e_ant_elev", "ntc_id", "e_ant_elev :", "EANTELEVLIST", "EANTELEVCNT"},
    {"pub_ssn", "ntc_id", "pub_ssn :", "PUBSSNLIST", "PUBSSNCNT"},
    {"history", "ntc_id", "history :", "HISTLIST", "HISTCNT"},
    {"attch", "ntc_id", "attch :", "ATTCHLIST", "ATTCHCNT"},
    {"ntc_memo", "ntc_id", "ntc_memo :", "NTCMEMOLIST", "NTCMEMOCNT"},
    {"cmr_syst", "ntc_id", "cmr_syst :", "CMRSYSTLIST", "CMRSYSTCNT"},
    {"cmr_grp_lnk", "ntc_id", "cmr_grp_lnk :", "CMRGRPLNKLIST", "CMRGRPLNKCNT"},
};
// grp is itself a child of notice through ntc_id; buildForm places it as the last row of the upper
// box.
const OrphanRow kGroupRow = {"grp", "ntc_id", "grp :", "GRPLIST", "GRPCNT"};
// pl_strap's key is grp_id_dn, and ProcessTable compares it against grp's grp_id.
const OrphanRow kGroupKeyRows[19] = {
    {"assgn", "grp_id", "assgn :", "ASSGNLIST", "ASSGNCNT"},
    {"emiss", "grp_id", "emiss :", "EMISSLIST", "EMISSCNT"},
    {"provn", "grp_id", "provn :", "PROVNLIST", "PROVNCNT"},
    {"fdg_ref", "grp_id", "fdg_ref :", "FDGREFLIST", "FDGREFCNT"},
    {"srv_cls", "grp_id", "srv_cls :", "SRVCLSLIST", "SRVCLSCNT"},
    {"srv_area", "grp_id", "srv_area :", "SRVAREALIST", "SRVAREACNT"},
    {"pwr_ctrl", "grp_id", "pwr_ctrl :", "PWRCTRLLIST", "PWRCTRLCNT"},
    {"link_epm", "grp_id", "link_epm :", "LINKEPMLIST", "LINKEPMCNT"},
    {"grp_lnk", "grp_id", "grp_lnk :", "GRPLINKLIST", "GRPLINKCNT"},
    {"beam_tr", "grp_id", "beam_tr::", "BEAMTRLIST", "BEAMTRCNT"},
    {"ovrl_epm", "grp_id", "ovrl_epm :", "OVRLEPMLIST", "OVRLEPMCNT"},
    {"gpub", "grp_id", "gpub :", "GPUBLIST", "GPUBCNT"},
    {"e_as_stn", "grp_id", "e_as_stn :", "EASSTNLIST", "EASSTNCNT"},
    {"e_srvcls", "grp_id", "e_srvcls :", "ESRVCLSLIST", "ESRVCLSCNT"},
    {"s_as_stn", "grp_id", "s_as_stn :", "SASSTNLIST", "SASSTNCNT"},
    {"pl_strap", "grp_id_dn", "pl_strap :", "PLSTRAPLIST", "PLSTRAPCNT"},
    {"freq", "grp_id", "freq :", "FREQLIST", "FREQCNT"},
    {"ex_op_grp", "grp_id", "ex_op_grp:", "EXOPGRPLIST", "EXOPGRPCNT"},
    {"mod_char", "grp_id", "mod_char :", "MODCHARLIST", "MODCHARCNT"},
};
// clang-format on

namespace {

// The empty table name marks the slot for a user-picked table: buildForm adds the "?" button on
// it, and QueryButton uses only its list and counter names.
constexpr OrphanRow kExtraRow = {"", "", "??? :", "OTHERLIST", "OTHERCNT"};

QString q(const std::string& s) { return QString::fromStdString(s); }

std::string timeNow() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }

// The current date as processDate formats it, used in the log's first line.
std::string todayText() {
  const auto today = QDate::currentDate();
  return processDate({today.year(), today.month(), today.day()});
}

// Padded with blanks or cut to 30 characters.
std::string column30(std::string text) {
  // Pads with blanks or truncates: "  Processing table: " is 20 characters, so "tr_aff_ntw" fills
  // exactly 30 and "cmr_grp_lnk" loses its final 'k'.
  text.resize(30, ' ');
  return text;
}

// A key in nine zero-filled digits (longer keys in full).
std::string key9(std::int64_t key) {
  // A negative key gets 8 digits after its sign so the width stays 9: 42 gives "000000042" and -42
  // gives "-00000042".
  auto digits = std::to_string(key < 0 ? -key : key);
  const std::size_t width = key < 0 ? 8 : 9;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return key < 0 ? "-" + digits : digits;
}

// Right-aligns in three columns: 7 gives "  7", and anything above 999 gives "***".
std::string count3(std::int64_t n) {
  if (n > 999) return "***";
  auto text = std::to_string(n);
  return std::string(3 - std::min<std::size_t>(3, text.size()), ' ') + text;
}

// A name of the database's catalogue: letters, digits and underscores.
bool isPlainName(const std::string& name) {
  // The name must be non-empty, must not start with a digit and may hold only letters, digits and
  // underscores; catalogueNames refuses any other text before searching the catalogue.
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
         std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// The table and the column as the database's catalogue spells them (found
// without regard to case); nothing when either is not the database's.
std::optional<std::pair<std::string, std::string>> catalogueNames(sql::Connection& connection,
                                                                  const std::string& table,
                                                                  const std::string& column) {
  // Both lookups compare lower-cased names, so when several catalogue entries match, the last one
  // listed wins; the returned strings come from the catalogue, not from the input.
  if (!isPlainName(table) || !isPlainName(column)) return std::nullopt;
  std::string tableName, columnName;
  for (const auto& t : connection.tables("%", ""))
    if (kx::text::lower(t.name) == kx::text::lower(table)) tableName = t.name;
  if (tableName.empty()) return std::nullopt;
  for (const auto& c : connection.columns(tableName))
    if (kx::text::lower(c.name) == kx::text::lower(column)) columnName = c.name;
  if (columnName.empty()) return std::nullopt;
  return std::pair{tableName, columnName};
}

// Scans linearly and stops at the first item greater than the text, ignoring case, so equal texts
// keep their arrival order.
void insertSorted(QComboBox* list, const QString& text) {
  int at = 0;
  while (at < list->count() && QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
  list->insertItem(at, text);
}

// Status markers such as "-- none --" go to index 0 and become the shown item.
void insertOnTop(QComboBox* list, const QString& text) {
  list->insertItem(0, text);
  list->setCurrentIndex(0);
}

}  // namespace

// ---------------------------------------------------------------- the picker

GetOtherTableWnd::GetOtherTableWnd(QWidget* owner, sql::Connection* connection)
    : QDialog(owner), m_connection(connection) {
  // Tables are loaded at construction, and columns only when a table is activated. Both boxes are
  // editable with NoInsert, so typed text is returned by currentText without being added to the
  // list.
  setObjectName("GetOtherTableWnd");
  setModal(true);
  setWindowTitle("Orphan Query Optional Field Capture");
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel("Please select a table from the follwing list:", this), 0, 0);
  layout->addWidget(new QLabel("... and a key from the following field list:", this), 0, 1);
  m_TABLEBOX = new QComboBox(this);
  m_TABLEBOX->setObjectName("TABLEBOX");
  m_TABLEBOX->setEditable(true);
  m_TABLEBOX->setInsertPolicy(QComboBox::NoInsert);
  m_TABLEBOX->setToolTip("Select another table from the database");
  m_FIELDBOX = new QComboBox(this);
  m_FIELDBOX->setObjectName("FIELDBOX");
  m_FIELDBOX->setEditable(true);
  m_FIELDBOX->setInsertPolicy(QComboBox::NoInsert);
  m_FIELDBOX->setToolTip("Select another table from the database");
  layout->addWidget(m_TABLEBOX, 1, 0);
  layout->addWidget(m_FIELDBOX, 1, 1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKBUTTON");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("CANCELBUTTON");
  layout->addWidget(ok, 2, 0);
  layout->addWidget(cancel, 2, 1);
  connect(ok, &QPushButton::clicked, this, [this] { OKButton(); });
  connect(cancel, &QPushButton::clicked, this, [this] { CancelButton(); });
  // Reloads the field list for the chosen table under a wait cursor.
  connect(m_TABLEBOX, &QComboBox::activated, this, [this] {
    setCursor(Qt::WaitCursor);
    GetColumns();
    setCursor(Qt::ArrowCursor);
  });
  GetTables();
}

// Returns false when there is no open connection. On a catalogue error it shows the status and
// disconnects the connection it was given, which is the window's own connection.
bool GetOtherTableWnd::GetTables() {
  m_TABLEBOX->clear();
  if (m_connection == nullptr || !m_connection->isConnected()) return false;
  const auto tables = m_connection->tables("%", "");
  if (!m_connection->status().ok()) {
    ShowError(&m_connection->status());
    m_connection->disconnect();
    return false;
  }
  QStringList names;
  for (const auto& table : tables) {
    const auto lowered = kx::text::lower(table.name);
    // Names are compared in lower case, so "MSys" and "SQLITE_" prefixes are dropped as well.
    if (lowered.rfind("msys", 0) == 0 || lowered.rfind("sqlite_", 0) == 0) continue;  // system tables
    names << q(table.name);
  }
  names.sort(Qt::CaseInsensitive);
  m_TABLEBOX->addItems(names);
  // Nothing is preselected and the edit text is blank, so a table must be picked or typed.
  m_TABLEBOX->setCurrentIndex(-1);
  m_TABLEBOX->setEditText({});
  return true;
}

bool GetOtherTableWnd::GetColumns() {
  m_FIELDBOX->clear();
  if (m_connection == nullptr || !m_connection->isConnected()) return false;
  // Uses the box's current text, which may have been typed rather than picked.
  const auto columns = m_connection->columns(m_TABLEBOX->currentText().toStdString());
  if (!m_connection->status().ok()) {
    ShowError(&m_connection->status());
    m_connection->disconnect();
    return false;
  }
  QStringList names;
  for (const auto& column : columns) names << q(column.name);
  names.sort(Qt::CaseInsensitive);
  m_FIELDBOX->addItems(names);
  if (m_FIELDBOX->count() > 0) m_FIELDBOX->setCurrentIndex(0);
  return true;
}

// Neither value is checked here; QueryButton validates both through catalogueNames before either
// reaches a statement.
std::string GetOtherTableWnd::ReturnTable() const { return m_TABLEBOX->currentText().toStdString(); }
std::string GetOtherTableWnd::ReturnField() const { return m_FIELDBOX->currentText().toStdString(); }

// ---------------------------------------------------------------- the window

OrphanWindow::OrphanWindow(QWidget* owner, Database xDatabase) : QDialog(owner), m_owner(owner) {
  setObjectName("OrphanWindow");
  setModal(true);
  setWindowTitle("KRV Database Orphan Query: ");
  // The log file is written beside the executable.
  m_workFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
  // buildForm must come first because PostInit uses m_OTHERTEXT, the counters and m_queryButton.
  buildForm();
  PostInit(std::move(xDatabase));
}

OrphanWindow::~OrphanWindow() {
  // Only a connection this window opened is disconnected here; a caller's connection is not owned.
  if (m_ownConnection) m_ownConnection->disconnect();
}

// Builds two group boxes, each a grid with a left and a right side of label, list and counter.
// Object names come from the row tables, so list() and counter() can find the widgets later by
// name.
void OrphanWindow::buildForm() {
  auto* layout = new QVBoxLayout(this);
  const auto addBox = [this, layout](const char* title, const char* heading, const OrphanRow* rows, int count,
                                     int leftRows) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    for (int side = 0; side < 2; ++side) {
      grid->addWidget(new QLabel("Table name  /", box), 0, side * 3);
      grid->addWidget(new QLabel(heading, box), 0, side * 3 + 1);
      grid->addWidget(new QLabel("   Row    / Count", box), 0, side * 3 + 2);
    }
    for (int i = 0; i < count; ++i) {
      const auto& row = rows[i];
      const int side = i < leftRows ? 0 : 1;
      const int line = 1 + (i < leftRows ? i : i - leftRows);
      auto* label = new QLabel(row.label, box);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      auto* list = new QComboBox(box);
      list->setObjectName(row.list);
      auto* counter = new QLabel("0", box);
      counter->setObjectName(row.counter);
      counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->addWidget(label, line, side * 3);
      grid->addWidget(list, line, side * 3 + 1);
      grid->addWidget(counter, line, side * 3 + 2);
      // Only kExtraRow has an empty table name, so m_OTHERTEXT and m_selectButton are set once,
      // and the later connect to m_selectButton depends on that.
      if (row.table[0] == '\0') {
        label->setObjectName("OTHERTEXT");
        m_OTHERTEXT = label;
        m_selectButton = new QPushButton("?", box);
        m_selectButton->setObjectName("SelectBtn");
        m_selectButton->setToolTip("select a table not listed.");
        grid->addWidget(m_selectButton, line, side * 3 + 3);
      }
    }
    layout->addWidget(box);
  };
  // The upper box shows the 21 notice-key rows followed by grp, split 11 and 11.
  OrphanRow upper[22];
  std::copy(std::begin(kNoticeKeyRows), std::end(kNoticeKeyRows), upper);
  upper[21] = kGroupRow;
  addBox(" Any following notice ID references will not have a corresponding parent in the notice table : ",
         "List of orphaned ntc_id references", upper, 22, 11);
  OrphanRow lower[20];
  std::copy(std::begin(kGroupKeyRows), std::end(kGroupKeyRows), lower);
  lower[19] = kExtraRow;
  addBox(" Any following group ID references will not have a corresponding parent in the group table : ",
         "List of orphaned grp_id references", lower, 20, 10);

  auto* bottom = new QHBoxLayout;
  m_STOPBOX = new QCheckBox("Ask before each table", this);
  m_STOPBOX->setObjectName("STOPBOX");
  m_STOPBOX->setToolTip("Ask whether each table is to be analysed");
  m_MESSAGEAREA = new QLineEdit(this);
  m_MESSAGEAREA->setObjectName("MESSAGEAREA");
  m_MESSAGEAREA->setReadOnly(true);
  auto* emblem = new QLabel(this);
  emblem->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(33, 25));
  m_queryButton = new QPushButton("Do &Query", this);
  m_queryButton->setObjectName("QueryButton");
  m_cancelButton = new QPushButton("&Cancel", this);
  m_cancelButton->setObjectName("CancelButton");
  bottom->addWidget(m_STOPBOX);
  bottom->addWidget(m_MESSAGEAREA, 1);
  bottom->addWidget(emblem);
  bottom->addWidget(m_queryButton);
  bottom->addWidget(m_cancelButton);
  layout->addLayout(bottom);

  connect(m_queryButton, &QPushButton::clicked, this, [this] { QueryButton(); });
  connect(m_cancelButton, &QPushButton::clicked, this, [this] { CancelButton(); });
  connect(m_selectButton, &QPushButton::clicked, this, [this] { SelectBtn(); });
}

// Looks the widget up by object name; findChild gives nullptr when no child of that type has the
// name.
QComboBox* OrphanWindow::list(const std::string& name) const { return findChild<QComboBox*>(q(name)); }
QLabel* OrphanWindow::counter(const std::string& name) const { return findChild<QLabel*>(q(name)); }

// Chooses how to connect from whichever alternative the variant holds; INITOK becomes true only
// when a connection pointer results.
void OrphanWindow::PostInit(Database xDatabase) {
  INITOK = false;
  for (auto* label : findChildren<QLabel*>())
    if (label->objectName().endsWith("CNT")) label->clear();
  m_OTHERTEXT->setText("???:");

  // A caller's connection is used as given; QueryButton still disconnects it at the end of a run.
  if (auto* connection = std::get_if<sql::Connection*>(&xDatabase); connection && *connection) {
    m_connection = *connection;
  } else if (auto* source = std::get_if<SQLDataSource*>(&xDatabase); source && *source) {
    m_ownConnection = std::make_unique<sql::Connection>();
    const auto login = kxSoftLogin("CD32");
    m_ownConnection->connect((*source)->DSN(), login.userId, login.password);
    m_connection = m_ownConnection.get();
  } else if (auto* text = std::get_if<std::string>(&xDatabase);
             std::holds_alternative<std::monostate>(xDatabase) ||
             (text && std::filesystem::is_regular_file(win::resolvePath(*text)))) {
    // An empty variant or text naming an existing file goes to OpenConnection, which prompts for a
    // file when the text is empty.
    if (!OpenConnection(text ? *text : std::string())) m_queryButton->setEnabled(false);
  } else if (text) {
    // Any other text names a data source.
    m_ownConnection = std::make_unique<sql::Connection>();
    const auto login = kxSoftLogin("CD32");
    // On failure the owned connection is discarded, so m_connection stays null and the query
    // button stays disabled.
    if (m_ownConnection->connect(*text, login.userId, login.password)) {
      m_connection = m_ownConnection.get();
    } else {
      m_ownConnection.reset();
      infoBox("KRV Database Orphan Error!", "Initialization Error", m_owner);
      m_queryButton->setEnabled(false);
    }
  } else {
    m_queryButton->setEnabled(false);
  }

  // The window title gets the connection's database name with surrounding blanks trimmed.
  if (m_connection) {
    INITOK = true;
    m_databaseName = m_connection->databaseName();
    auto name = q(m_databaseName).trimmed();
    setWindowTitle(windowTitle() + name);
    m_queryButton->setFocus();
  }
}

// Returns the chosen file path, or an empty string unless the answer is OK. The owner is asked to
// reset its working directory whatever the answer, when it supports that role.
std::string OrphanWindow::GetDB() {
  BoxRequest request;
  request.kind = BoxKind::OpenFile;
  request.title = "Orphan Query Database Selection";
  request.text = "*.mdb";
  request.options = {"MS-ACCESS databases (*.MDB *.mdb)", "KRV databases (krv*.mdb)",
                     "Vivuv PUX databases (spux*.mdb)", "Vivuv QOLT databases (qolt*.mdb)"};
  request.startFolder = win::resolvePath("c:\\kx_soft\\data");
  request.owner = m_owner;
  const auto answer = prompts().ask(request);
  const std::string path = answer.result == kAnswerOk ? answer.text : std::string();
  if (auto* owner = answers<ResetWorkingDirectoryRole>(m_owner))
    owner->ResetWorkingDirectory("Get Orphan Query DB dialog");
  return path;
}

// Resolves the path, opens it through access::SourceFile and registers the resulting file under
// the data source name "KRV-ORPHAN". The folder passed is the text before the last slash or
// backslash, or empty when there is none. On success m_databaseName keeps the text as given, not
// the working-copy path, and that text drives the log name and the direct check.
bool OrphanWindow::OpenConnection(std::string database) {
  if (database.empty()) database = GetDB();
  if (database.empty()) return false;

  std::string file = win::resolvePath(database);
  try {
    m_sourceFile = access::SourceFile::open(file);  // an Access file through its working copy
    file = m_sourceFile.file().string();
  } catch (const std::exception& e) {
    // A ReadError gets the text access::describe gives it; any other exception uses what().
    const auto* read = dynamic_cast<const access::ReadError*>(&e);
    infoBox("Orphan/ODBC32 Problem", "Unable to connect to database: " + database + "...\n" +
                                         (read ? access::describe(*read) : e.what()));
    return false;
  }
  const auto separator = database.find_last_of("\\/");
  OwnSourceFailure failure = OwnSourceFailure::None;
  m_ownConnection =
      connectOwnDataSource({"KRV-ORPHAN", file, false, "Telvaris access to KRV databases for orphan check",
                            separator == std::string::npos ? std::string() : database.substr(0, separator)},
                           failure);
  if (m_ownConnection) {
    m_connection = m_ownConnection.get();
    m_databaseName = database;
    return true;
  }
  // A registry failure returns without clearing m_databaseName, unlike the general failure below.
  if (failure == OwnSourceFailure::Registration) {
    infoBox("Telvaris/ODBC32 Problem", "Unable to update registry for ODBC32 DSN: KRV-ORPHAN...");
    return false;
  }
  infoBox("Orphan/ODBC32 Problem", "Unable to connect to database: " + database + "...");
  m_databaseName.clear();
  m_ownConnection.reset();
  return false;
}

// Forward slashes become backslashes so GetFileNameToken sees one kind of separator.
std::string OrphanWindow::logFileName() const {
  std::string name = m_databaseName;
  std::replace(name.begin(), name.end(), '/', '\\');
  return GetFileNameToken(name) + "_orphans.log";
}

// Writes nothing when the log is not open, ends lines with CRLF, and flushes after each write so
// the log holds everything written before an interruption.
void OrphanWindow::Write2Log(const std::string& text, bool newLine) {
  if (!m_log.is_open()) return;
  m_log << text;
  if (newLine) m_log << "\r\n";
  m_log.flush();
}

// After a finished run this button prints the window; a run starts only from Idle with a
// connection.
void OrphanWindow::QueryButton() {
  if (m_state == Finished) {
    printWindow();
    return;
  }
  if (m_state != Idle || m_connection == nullptr) return;

  setCursor(Qt::WaitCursor);
  std::string token = m_databaseName;
  std::replace(token.begin(), token.end(), '/', '\\');
  token = kx::text::lower(GetFileNameToken(token));
  // Only a database whose file token is qrtdb or qrtixdb, in any case, checks grp with a plain
  // subquery; all others go through the temporary database.
  const bool direct = token == "qrtdb" || token == "qrtixdb";
  m_queryButton->setEnabled(false);

  const auto logPath = m_workFolder + logFileName();
  // Binary mode keeps the CRLF pairs as written, and trunc replaces any log from an earlier run.
  m_log.open(logPath, std::ios::binary | std::ios::trunc);
  Write2Log("Orphan Query begun at " + timeNow() + " on " + todayText());
  Write2Log(" ");
  Write2Log("Database being examined: " + m_databaseName);
  Write2Log(" ");
  m_state = Running;

  // Read from the first row of krv_ooak; it stays 0 when the query fails or returns nothing.
  int version = 0;
  {
    sql::Select select(*m_connection, "select version_no from krv_ooak");
    if (select.execute() && select.fetch()) version = static_cast<int>(select.field(1).asInteger());
    select.close();
  }

  // ProcessTable returns at once unless m_state is Running. A Cancel caught during its event
  // processing therefore skips every remaining table, and the run still completes below.
  for (const auto& row : kNoticeKeyRows)
    ProcessTable(row.table, row.key, list(row.list), counter(row.counter));
  if (direct)
    ProcessTable(kGroupRow.table, kGroupRow.key, list(kGroupRow.list), counter(kGroupRow.counter));
  else
    runGroupTableThroughTempDatabase();
  for (const auto& row : kGroupKeyRows) {
    // A version of 4 or below, including the 0 left when none was read, checks gpub_ssn instead.
    const std::string table = std::string(row.table) == "gpub" && version <= 4 ? "gpub_ssn" : row.table;
    ProcessTable(table, row.key, list(row.list), counter(row.counter));
  }
  if (!m_extraTable.empty()) {
    // The picked names must be a table of this database and one of its
    // columns, as the catalogue spells them; a typed text never reaches a
    // statement otherwise.
    if (const auto names = catalogueNames(*m_connection, m_extraTable, m_extraKey)) {
      ProcessTable(names->first, names->second, list(kExtraRow.list), counter(kExtraRow.counter));
    } else if (m_state == Running) {
      infoBox("Orphan Error (1): " + m_extraTable,
              "Not a table and column name of this database: " + m_extraTable + " / " + m_extraKey);
      insertOnTop(list(kExtraRow.list), "-- absent --");
    }
  }

  const std::string completion = "  Process completed at " + timeNow();
  m_MESSAGEAREA->setText(q(completion));
  Write2Log("\r\n" + completion);
  // The log's state is read before close so the completion box can report whether it was written.
  const bool logged = m_log.is_open() && m_log.good();
  m_log.close();
  // The connection is disconnected after every run, so the button turns into Print instead of
  // allowing a second query.
  m_state = Finished;
  m_connection->disconnect();
  m_connection = nullptr;

  m_queryButton->setText("&Print");
  m_queryButton->setEnabled(true);
  m_cancelButton->setText("&Close");
  infoBox("Orphan Query Completion",
          completion + "\n\n" +
              (logged ? "For complete details, see log file: " + logPath
                      : "The log file could not be written: " + logPath),
          this);
  m_cancelButton->setFocus();
  setCursor(Qt::ArrowCursor);
}

// Finds the Temp folder named in the Telvaris ini file, or the RootDir folder when it is not set
// or missing. It replaces any old orphanQry.mdb with a copy of the EmptyDBV6 template, checks grp
// through it and then deletes it. File errors go into an error_code that is not read.
void OrphanWindow::runGroupTableThroughTempDatabase() {
  const auto ini =
      GetQuickProfileString("kx_soft.ini", "Telvaris6.0", "ININame", "c:\\kx_soft\\telvaris\\Telvaris.ini");
  auto folder = GetQuickProfileString(ini, "Paths", "Temp");
  if (!folder.empty() && !std::filesystem::is_directory(win::resolvePath(folder))) {
    infoBox(
        "Orphan Query Processing",
        "FYI: the following folder (which has been specified as the 'Temp' folder in your Paths preferences) "
        "does not exist: " +
            folder,
        this);
    folder.clear();
  }
  if (folder.empty()) folder = GetQuickProfileString("kx_soft.ini", "GLOBAL", "RootDir", "c:\\kx_soft");
  const std::string tempDatabase = folder + "\\orphanQry.mdb";
  const auto local = win::resolvePath(tempDatabase);
  std::error_code ignored;
  std::filesystem::remove(local, ignored);
  const auto emptyDb = GetQuickProfileString("kx_soft.ini", "GLOBAL", "EmptyDBV6");
  if (!emptyDb.empty()) std::filesystem::copy_file(win::resolvePath(emptyDb), local, ignored);
  const auto statement = GetSpecialSQL4GrpTable(tempDatabase);
  ProcessTable(kGroupRow.table, statement, list(kGroupRow.list), counter(kGroupRow.counter));
  std::filesystem::remove(local, ignored);
}

// Uses the Access "in 'path'" clause to write every distinct grp.ntc_id into the temporary pub_ssn
// with seq_no 0, then sets seq_no to 1 for each id found in notice. The rows left at 0 are the
// orphans, and the returned text contains "select", so ProcessTable runs it as given. Quotes in
// the path are doubled so the literal stays closed.
std::string OrphanWindow::GetSpecialSQL4GrpTable(const std::string& tempDatabase) {
  const auto path = sql::doubledQuotes(tempDatabase);
  const std::string fill = "insert into pub_ssn(ntc_id,seq_no) in '" + path +
                           "' select distinct ntc_id, 0 as seq_no from grp order by ntc_id";
  {
    sql::Statement statement(*m_connection, fill);
    if (!statement.execute()) {
      infoBox("GetSpecialSQL4GrpTable Error", "Cannot execute: " + fill);
      return {};
    }
    statement.commit();
    statement.drop();
  }
  {
    sql::Statement mark(*m_connection, "update pub_ssn in '" + path +
                                           "' set seq_no = 1 where ntc_id in (select ntc_id from notice)");
    // The result of the marking step is not checked.
    mark.execute();
    mark.commit();
    mark.drop();
  }
  return "select ntc_id from pub_ssn in '" + path + "' where seq_no = 0 order by ntc_id";
}

// Runs one table's orphan query, logs each orphaned key with its row count and fills list and
// counter. It does nothing unless the run is still Running.
void OrphanWindow::ProcessTable(const std::string& table, const std::string& key, QComboBox* list,
                                QLabel* counter) {
  if (m_state != Running) return;
  const std::string heading = column30("  Processing table: " + table);
  // With "Ask before each table" checked, any answer but Yes logs the table as bypassed and marks
  // its list skipped.
  if (m_STOPBOX->isChecked() &&
      yesNoBox("Manual Table Check", "Do you wish to do an Orphan Check on the table: " + table + "?",
               this) != kAnswerYes) {
    Write2Log(heading + "bypassed");
    insertOnTop(list, "-- skipped --");
    return;
  }
  const std::string status = heading + "@" + timeNow();
  m_MESSAGEAREA->setText(q(status));
  Write2Log(status);
  list->clear();
  // Repainting and pumping events shows the status text and lets a Cancel click set StopRequested
  // during the run.
  repaint();
  DoEvents();

  std::string statement;
  // A key containing "select" anywhere, in any case, is taken as the whole statement.
  if (kx::text::lower(key).find("select") != std::string::npos) {
    statement = key;
  } else {
    // The parent is chosen by the key's first letter: for pl_strap this gives "select grp_id_dn
    // from pl_strap where grp_id_dn  not IN (select grp_id from grp) order by grp_id_dn".
    const bool notice = !key.empty() && key[0] == 'n';
    // The parent's own key column: grp has no grp_id_dn, and a subquery on a
    // column the parent lacks would name the outer row's column instead.
    const std::string parentKey = notice ? "ntc_id" : "grp_id";
    statement = "select " + key + " from " + table + " where " + key + "  not IN (select " +
                (key == "ntc_id" || key == "grp_id" ? key : parentKey) + " from " +
                (notice ? "notice" : "grp") + ") order by " + key;
  }

  sql::Select select(*m_connection, statement);
  if (!select.execute()) {
    infoBox("Orphan Error (1): " + table, "Unable to execute SQL:\n" + statement);
    insertOnTop(list, "-- absent --");
    return;
  }
  // Beeps once the statement has executed, whether or not it finds rows.
  win::soundOutput().beep(win::kBeepExclamation);
  if (!select.fetch()) {
    Write2Log(std::string(16, ' ') + "(total rows found:   0)");
    insertOnTop(list, "-- none --");
    counter->setText("0");
    select.close();
    return;
  }

  // Logs one key with its count and adds "key (count)" to the list in sorted position.
  const auto writeGroup = [this, list](std::int64_t key, std::int64_t count) {
    Write2Log("  - " + key9(key) + "   (total rows found: " + count3(count) + ")");
    insertSorted(list, q(key9(key) + " (" + std::to_string(count) + ")"));
  };
  // Rows arrive ordered by key, so equal keys are adjacent: group counts the current key's rows
  // and rows counts all of them. For keys 5, 5, 7, key 5 is written with 2 when 7 arrives, and 7
  // with 1 when fetch ends; rows is 3.
  std::int64_t limit = 10000, previous = 0, group = 0, rows = 0;
  bool havePrevious = false;
  while (true) {
    ++group;
    const auto before = rows++;
    // The first prompt comes when rows reaches 10002, and each Yes raises the limit by 10000. No
    // stops the loop without writing the key in progress.
    if (before > limit) {
      if (yesNoBox("Orphan Test: " + table, "Loop count has reached " + std::to_string(rows) +
                                                "; Probably looping...  Do you wish to continue?") !=
          kAnswerYes)
        break;
      limit += 10000;
    }
    const auto current = select.field(1).asInteger();
    if (!havePrevious || current != previous) {
      if (havePrevious) writeGroup(previous, group - 1);
      group = 1;
      previous = current;
      havePrevious = true;
    }
    if (!select.fetch()) {
      writeGroup(previous, group);
      break;
    }
  }
  // The counter shows the total orphaned rows, and the first list entry is shown.
  counter->setText(QString::number(rows));
  list->setCurrentIndex(0);
  select.close();
}

// During a run Cancel only requests a stop, which ProcessTable notices before the next table;
// otherwise it closes the window.
void OrphanWindow::CancelButton() {
  if (m_state == Running) {
    m_state = StopRequested;
    return;
  }
  // A second Cancel while the stop is pending is ignored: the run is still
  // unwinding and uses the connection and the controls.
  if (m_state == StopRequested) return;
  endDialog();
}

void OrphanWindow::endDialog() {
  // done(0) closes the dialog with result 0.
  m_connection = nullptr;  // let go of it; one the window opened ends with the window
  done(0);
}

// A positive picker result stores the table and key for the next run and shows "table:" on the
// extra row; any other result clears them.
void OrphanWindow::SelectBtn() {
  GetOtherTableWnd picker(this, m_connection);
  picker.exec();
  if (picker.result() > 0) {
    m_extraTable = picker.ReturnTable();
    m_extraKey = picker.ReturnField();
    m_OTHERTEXT->setText(q(m_extraTable + ":"));
  } else {
    m_extraTable.clear();
    m_extraKey.clear();
    m_OTHERTEXT->setText("???");
  }
}

// The printer comes from the owner, which must supply it through the ShellPrinterRole interface;
// the message area reports whether the window image printed.
void OrphanWindow::printWindow() {
  auto* role = dynamic_cast<ShellPrinterRole*>(m_owner);
  QPrinter* printer = role ? role->ShellPrinter() : nullptr;
  if (printer == nullptr) {
    errorBox("KRV Database Orphan Query", "There is no printer to print the window on.", this);
    return;
  }
  const bool printed =
      printWindowImage(*this, *printer, "KRV Database Orphan Query", "KRV Database Orphan Query");
  m_MESSAGEAREA->setText(printed ? "  Window image print completed." : "  Window image print failed.");
  m_cancelButton->setFocus();
}

}  // namespace kx
