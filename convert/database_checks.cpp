// The main dialog's data sources and database checks: defining the two data
// sources, opening and judging a database, and the source and target entry.

#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "access/source_kind.h"
#include "common/data_source_login.h"
#include "common/prompt.h"
#include "convert/my_sdi_window.h"
#include "convert/target_files.h"
#include "convert/unfinished_target.h"
#include "kx/text.h"
#include "platform/files/held_entry.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"

namespace kx {

namespace {

constexpr const char* kSourceDsn = "KRV-UPD-FROM";
constexpr const char* kTargetDsn = "KRV-UPD-TO";
constexpr const char* kDescription = "Telvaris access to download databases";
constexpr const char* kSourceNotValid = "The source database is not a valid KRV database.";

// Why a database the engine may only read cannot be read although it is
// one: beside it lies a journal that holds a change not yet played back into
// it (see unplayedJournal), which only a user who may write the database and
// its folder can play. Empty when the engine's words (`reason`) tell
// another failure or no such journal lies there.
std::string unplayedJournalRefusal(const std::string& word, const std::string& shownPath,
                                   const std::string& file, const std::string& reason) {
  // The engine's words for a write it may not do: playing the journal back.
  if (reason.find("attempt to write a readonly database") == std::string::npos) return {};
  const auto journal = unplayedJournal(file);
  if (journal.empty()) return {};
  const std::string name = journal.filename().string();
  const bool log = name.size() > 4 && name.compare(name.size() - 4, 4, "-wal") == 0;
  struct stat info {};
  const std::string owner =
      ::stat(file.c_str(), &info) == 0 ? " (the user " + userName(info.st_uid) + ")" : std::string();
  return "The " + word + " database <" + shownPath + "> cannot be read: beside it lies " +
         sql::escapeControls(journal.string()) +
         (log ? ", its write-ahead log, which holds changes a writer of it committed and did not yet write "
                "into it"
              : ", its journal, which a writer of it left in the middle of a change") +
         ". It must be played back into the database by a user who may write the database and its folder "
         "before the database can be read, and you may not. Have the database's owner" +
         owner +
         " open it once, or copy both the database and its journal into a folder of your own and convert "
         "from there.";
}

// The login of the two data sources is kept in the query product's settings,
// as the transfer engine reads it.
DataSourceLogin loginOf(IniFileSpec& settings, bool source) {
  return dataSourceLogin(settings, "Update", source ? "Source" : "Target");
}

std::string lowerTrim(std::string_view s) {
  return kx::text::trim(kx::text::lower(s), kx::text::kSpacesAndTabs);
}
std::string trimmed(std::string_view s) { return kx::text::trim(s, kx::text::kSpacesAndTabs); }

bool endsWithMdb(const std::string& path) {
  return path.size() >= 4 && lowerTrim(path.substr(path.size() - 4)) == ".mdb";
}

bool holdsMdb(const std::string& path) { return lowerTrim(path).find(".mdb") != std::string::npos; }

// A source may also be an Access file of the later format, named ".accdb";
// its header decides how it is read, as for any source.
bool endsWithAccdb(const std::string& path) {
  const std::string name = lowerTrim(path);
  return name.size() >= 6 && name.compare(name.size() - 6, 6, ".accdb") == 0;
}
// The name this program gives a source it converts into itself (".v06" and
// the like): read again as a source, its header decides like any other's.
bool endsWithRenamedSource(const std::string& path) {
  const std::string name = lowerTrim(path);
  return name.size() >= 4 && name.compare(name.size() - 4, 3, ".v0") == 0 &&
         std::isdigit(static_cast<unsigned char>(name.back()));
}
bool sourceNameTaken(const std::string& path) {
  return holdsMdb(path) || endsWithAccdb(path) || endsWithRenamedSource(path);
}

// An error's text without the state it begins with ("HY000: "): the words
// of the engine's file layer, which say what lies beside the database and
// the way on, stand on their own.
std::string withoutState(const std::string& error) {
  const auto colon = error.find(": ");
  return colon == 5 ? error.substr(colon + 2) : error;
}

// A value quoted in a message: its control characters written out, so that
// a line break in a path cannot begin a line of its own.
std::string shown(const std::string& value) { return sql::escapeControls(value); }

}  // namespace

void MySDIWindow::ODBCSetup(const std::string& defaultFolder) {
  for (const bool source : {true, false}) {
    DataSourceSpec spec;
    spec.name = source ? kSourceDsn : kTargetDsn;
    spec.readOnly = source;
    spec.userId = loginOf(*m_oQueryIni, source).userId;
    spec.description = kDescription;
    spec.defaultDirectory = defaultFolder;
    spec.maxBufferSize = "1024";
    spec.threads = "20";
    // A data source that exists already keeps working: it is pointed at its
    // file before every connect.
    m_services.databases->addDataSource(spec);
  }
}

bool MySDIWindow::PathRefused(const std::string& path, const std::string& word) {
  // An apostrophe would end the file literal of a statement naming the file;
  // a control character (a line break above all) would add lines to the
  // data-source definition.
  const bool bad = std::any_of(path.begin(), path.end(),
                               [](unsigned char c) { return c == '\'' || c < 0x20 || c == 0x7f; });
  if (!bad) return false;
  m_lastError = "The " + word + " database path holds a character that a database path may not hold " +
                "(an apostrophe or a control character):\n" + shown(path);
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return true;
}

std::string MySDIWindow::SourceKindRefusal(const std::string& path) {
  const std::string file = local(path);
  // A named pipe would hold the reading of its header forever.
  if (const auto why = whyNotARegularFile(file); !why.empty())
    return "The source database <" + shown(path) + "> cannot be read: " + why + ".";
  const auto kind = access::fileKind(file);
  if (kind == access::FileKind::Missing || access::isDatabase(kind)) return {};
  return access::refusalReason(shown(path), kind);
}

bool MySDIWindow::PrepareSourceFile(const std::string& path, std::string& file) {
  m_sourceFile = {};  // the previous working copy goes
  file = local(path);
  // The user's file, as it is before it is read: an Access file's working
  // copy is read from what it holds now.
  m_sourceIdentity = SourceIdentity::of(file);
  std::string reason;
  try {
    const std::string target = m_cTargetDB.empty() ? std::string() : local(m_cTargetDB);
    m_sourceFile =
        m_services.openSource ? m_services.openSource(file, target) : access::SourceFile::open(file, target);
    file = m_sourceFile.file().string();
    return true;
  } catch (const access::ReadError& e) {
    reason = access::describe(e);
  } catch (const std::exception& e) {
    reason = "The Access file cannot be read: " + std::string(e.what()) + ".";
  }
  m_lastError = std::string(kSourceNotValid) + "\n" + reason;
  beep(Beep::Exclamation);
  infoBox("KRV Conversion Error", m_lastError);
  return false;
}

std::string MySDIWindow::withCause(const std::string& cause) {
  return cause.empty() ? "." : ": " + cause + ".";
}

std::unique_ptr<Database> MySDIWindow::ReconnectTarget(std::string& error) {
  const auto login = loginOf(*m_oQueryIni, false);
  return m_services.databases->connect(kTargetDsn, login.userId, login.password, error);
}

std::unique_ptr<Database> MySDIWindow::ConnectToFile(const std::string& path, const std::string& file,
                                                     bool source, std::string& why) {
  const std::string word = source ? "source" : "target";
  const std::string dsn = source ? kSourceDsn : kTargetDsn;
  const auto login = loginOf(*m_oQueryIni, source);
  DataSourceSpec spec;
  spec.name = dsn;
  spec.file = file;
  spec.readOnly = source;
  spec.exclusive = false;
  spec.userId = login.userId;
  spec.description = kDescription;
  // Each Convert defines what it needs: a data source the dialog could not
  // define when it opened (its file refused the write then) is defined now,
  // then pointed at the file as every time.
  auto& databases = *m_services.databases;
  const bool defined =
      (databases.hasDataSource(dsn) || databases.addDataSource(spec)) && databases.updateDataSource(spec);
  if (!defined) {
    // Never connect to whatever file the data source named before.
    why = "Can't point ODBC source [ " + dsn + " ] at the " + word + " database " + shown(path) +
          withCause(databases.whyNotDefined());
    return nullptr;
  }
  std::string error;
  auto opened = databases.connect(dsn, login.userId, login.password, error);
  if (!opened) why = "Can't connect to ODBC source: [ " + dsn + " ]...\n" + error;
  return opened;
}

bool MySDIWindow::OpenConnection(const std::string& path, bool source,
                                 std::unique_ptr<Database>& connection) {
  const std::string word = source ? "source" : "target";
  if (connection) {
    connection->disconnect();
    connection.reset();
  }
  if (PathRefused(path, word)) return false;
  std::string file = local(path);
  if (source && !PrepareSourceFile(path, file)) return false;

  std::string why;
  auto opened = ConnectToFile(path, file, source, why);
  if (!opened) {
    m_lastError = why;
    infoBox("KRV Update Error", m_lastError);
    return false;
  }

  std::string message;
  const auto version = opened->readVersion();
  if (!version) {
    // A database another program holds locked is not an invalid one: say so.
    // Told by the engine's own words, not by a word of a path in the text.
    const auto reason = opened->versionError();
    const bool locked = reason.find("database is locked") != std::string::npos ||
                        reason.find("database table is locked") != std::string::npos;
    const bool refused = sql::isRefusedEngineFile(reason);
    const std::string unplayed = unplayedJournalRefusal(word, shown(path), file, reason);
    message = !unplayed.empty() ? unplayed
              : refused         ? "The " + word + " database <" + shown(path) +
                              "> cannot be opened: " + withoutState(reason)
              : locked ? "The " + word + " database <" + shown(path) +
                             "> is locked by another program and cannot be read now; try again when that "
                             "program has let go of it."
                       : "The " + word + " database is not a valid KRV database.";
    if (!reason.empty() && !refused && unplayed.empty()) message += "\n" + reason;
  } else {
    const int number = version->version;
    const int sub = number < 6 ? 0 : version->subVersion;
    if (number < 3) {
      message = "The " + word + " database must be at least a version " + std::to_string(3) + " database." +
                "\n" + "(" + shown(path) + " is a version " + std::to_string(number) + " database.)";
    } else if (source && number == 7 && sub >= 0) {
      const auto answer = yesNoBox(
          "Possible Version Conflict",
          shown(path) + " is a version " + std::to_string(7) + "." + std::to_string(sub) + " database." +
              "\n" + "\n" +
              "Since backward conversion is no longer allowed, you will be attempting to convert this " +
              "database into another version " + std::to_string(7) + " database." + "\n" + "\n" +
              "Do you wish to continue?");
      if (answer == kAnswerYes) {
        m_nSourceVersion = 7;
        m_nSourceSubVersion = sub;
      } else {
        message = "Conversion request cancelled";
      }
    } else if (source && number == 3) {
      const auto answer = yesNoBox(
          "Possible Version Conflict",
          shown(path) + " is a version " + std::to_string(3) + " database." + "\n" + "\n" +
              "You must convert this database to version 4 prior to converting it to version 5, etc.\n\n" +
              "Do you wish to continue with a version-3 to version-4 conversion?");
      if (answer == kAnswerYes) {
        m_nSourceVersion = 3;
        m_nSourceSubVersion = 0;
      } else {
        message = "Conversion request cancelled";
      }
    } else if (source && number > 7) {
      message = std::string("Backward conversion is no longer allowed.\n") + "(" + shown(path) +
                " is a version " + std::to_string(number) + " database.)";
    } else if (source) {
      m_nSourceVersion = number;
      m_nSourceSubVersion = sub;
    } else {
      m_nTargetVersion = number;
      m_nTargetSubVersion = sub;
    }
  }

  // A source that a conversion did not finish is no database to go on from.
  if (message.empty() && source && opened->connection())
    message = whyUnfinished(*opened->connection(), shown(path), Mnemonic());

  if (!message.empty()) {
    m_lastError = message;
    beep(Beep::Exclamation);
    infoBox("KRV Conversion Error", message);
    opened->disconnect();
    return false;
  }
  connection = std::move(opened);
  return true;
}

void MySDIWindow::ChangeSourceDB(const std::string& path) {
  m_cSourceDB = path;
  // The spelling given stays while the name is the same (an error report
  // hands back the lower-cased name).
  if (lowerTrim(m_sourceAsTyped) != lowerTrim(path)) m_sourceAsTyped = path;
  setMessage("Please enter the name of the version 6/6.1 database to be converted and hit the 'Tab' key");
  EnterPath(true);
}

void MySDIWindow::ChangeTargetDB(const std::string& path) {
  m_cTargetDB = path;
  if (lowerTrim(m_targetAsTyped) != lowerTrim(path)) m_targetAsTyped = path;
  setMessage("Please enter a name for the new version 7.0 database and hit the 'Tab' key");
  m_cStatusMessage.clear();
  EnterPath(false);
}

void MySDIWindow::EnterPath(bool source) {
  m_ConvertBtn->setEnabled(false);
  ProtectMenuItems(true);
  // Whichever road led here (typed names, Browse, a refused Convert), the
  // path can be given again either way.
  m_BrowseBtn->setEnabled(true);
  QLineEdit* open = source ? m_SourceSLE : m_TargetSLE;
  openField(source ? m_TargetSLE : m_SourceSLE, false);
  openField(open, true);
  open->setFocus();
  m_lErrorReported = false;
}

void MySDIWindow::ReadyToConvert() {
  m_TgtErrTxt->hide();
  openField(m_TargetSLE, false);
  m_ConvertBtn->setEnabled(true);
  setMessage("To convert the database click on the <Convert> button");
  ProtectMenuItems(false, m_lIncludeDeleteTables);
  m_ConvertBtn->setFocus();
}

void MySDIWindow::EditFocusChange(QLineEdit* field) {
  if (m_lErrorReported || m_lSettingUp) return;
  m_cStatusMessage.clear();
  m_lErrorReported = false;

  if (field == m_SourceSLE) {
    m_cSourceDB = lowerTrim(m_SourceSLE->text().toStdString());
    m_sourceAsTyped = trimmed(m_SourceSLE->text().toStdString());
    if (m_cSourceDB.empty()) return;
    if (const auto why = whyNotARegularFile(local(sourceFile())); !why.empty()) {
      ReportErrorInDB(true, m_cSourceDB,
                      "The source database <" + shown(m_sourceAsTyped) + "> cannot be read: " + why + ".");
    } else if (!fileExists(sourceFile())) {
      ReportErrorInDB(true, m_cSourceDB, "The file specified as the source database does not exist.");
    } else if (!endsWithMdb(m_cSourceDB) && !endsWithAccdb(m_cSourceDB)) {
      ReportErrorInDB(
          true, m_cSourceDB,
          "The file specified as the source database MUST be a MS-Access database with an extension "
          "of '.mdb'");
    } else if (const auto refusal = SourceKindRefusal(sourceFile()); !refusal.empty()) {
      ReportErrorInDB(true, m_cSourceDB, refusal);
    } else {
      m_SrcErrTxt->hide();
      ChangeTargetDB();
    }
  } else if (field == m_TargetSLE) {
    const auto text = lowerTrim(m_TargetSLE->text().toStdString());
    if (text == m_cTargetDB) return;
    m_cTargetDB = text;
    m_targetAsTyped = trimmed(m_TargetSLE->text().toStdString());
    if (m_cTargetDB.empty()) return;
    if (holdsMdb(m_cTargetDB)) {
      ReadyToConvert();
    } else {
      m_lErrorReported = true;
      ReportErrorInDB(false, m_cTargetDB);
    }
  }
}

bool MySDIWindow::SourceRefusalShown() const {
  return !m_SrcErrTxt->isHidden() && !m_cSourceDB.empty() &&
         lowerTrim(m_SourceSLE->text().toStdString()) == m_cSourceDB;
}

void MySDIWindow::BrowseBtn() {
  // A source refused for what the file holds is still named, and its file
  // exists: while it is marked refused, the source is chosen again.
  const bool forSource = m_cSourceDB.empty() || !fileExists(m_cSourceDB) || !sourceNameTaken(m_cSourceDB) ||
                         !m_SrcErrTxt->isHidden();

  std::string folder = m_SourceSLE->text().toStdString();
  if (folder.find('.') != std::string::npos) {
    const auto slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  }
  if (folder.empty()) folder = m_oQueryIni->GetString("Paths", "ZEZ", "c:\\kx_soft\\data");

  BoxRequest request;
  request.kind = forSource ? BoxKind::OpenFile : BoxKind::SaveFile;
  request.title = std::string("Select ") + (forSource ? "Source" : "Target") + " KRV Database File";
  request.options = {"KRV databases (krv*.mdb KRV*.MDB)", "MS-Access databases (*.mdb *.MDB)"};
  if (forSource) request.options.push_back("MS-Access databases (*.accdb *.ACCDB)");
  request.startFolder = local(folder);
  request.owner = this;
  const auto answer = prompts().ask(request);
  if (answer.result != kAnswerOk || answer.text.empty()) return;

  const auto chosen = lowerTrim(answer.text);
  if (forSource) {
    if (const auto refusal = SourceKindRefusal(trimmed(answer.text)); !refusal.empty()) {
      m_SourceSLE->setText(QString::fromStdString(chosen));
      ReportErrorInDB(true, chosen, refusal);
      return;
    }
    m_cSourceDB = chosen;
    m_sourceAsTyped = trimmed(answer.text);
    m_SourceSLE->setText(QString::fromStdString(chosen));
    m_SrcErrTxt->hide();
    // Target entry as a typed source leads to it: a name left in the target
    // field is checked again when the field is left.
    ChangeTargetDB();
    setMessage("Please enter a name for the new 7.0 database and hit the 'Tab' key");
  } else {
    m_cTargetDB = chosen;
    m_targetAsTyped = trimmed(answer.text);
    m_TargetSLE->setText(QString::fromStdString(m_targetAsTyped));
    ReadyToConvert();
    m_BrowseBtn->setEnabled(false);
  }
}

void MySDIWindow::ReportErrorInDB(bool source, const std::string& value, const std::string& message) {
  m_lErrorReported = true;
  (source ? m_SrcErrTxt : m_TgtErrTxt)->show();
  const std::string word = source ? "Source" : "Target";
  const auto text = message.empty()
                        ? "The specified " + word + " file " + (source ? "either does not exist or " : "") +
                              "is not a database file."
                        : message;
  m_cStatusMessage = text;
  m_lastError = text;
  infoBox(word + " Database Selection Error", text, this);
  m_lErrorReported = true;
  if (source)
    ChangeSourceDB(value);
  else
    ChangeTargetDB(value);
}

void MySDIWindow::SetupParams(const std::string& source, const std::string& target, const std::string& sql) {
  m_lSettingUp = true;
  m_lCommandLineRun = !(source.empty() && target.empty() && sql.empty());
  m_cSQL = sql;
  m_cSourceDB = lowerTrim(source);
  m_cTargetDB = lowerTrim(target);
  m_sourceAsTyped = trimmed(source);
  m_targetAsTyped = trimmed(target);
  m_SourceSLE->setText(QString::fromStdString(m_cSourceDB));
  m_TargetSLE->setText(QString::fromStdString(m_cTargetDB));
  m_lSettingUp = false;

  if (m_cSourceDB.empty()) {
    ChangeSourceDB();
  } else if (!whyNotARegularFile(local(sourceFile())).empty() || !fileExists(sourceFile()) ||
             !sourceNameTaken(m_cSourceDB)) {
    ReportErrorInDB(true, m_cSourceDB);
  } else if (const auto refusal = SourceKindRefusal(sourceFile()); !refusal.empty()) {
    ReportErrorInDB(true, m_cSourceDB, refusal);
  } else if (m_cTargetDB.empty()) {
    ChangeTargetDB();
  } else if (!holdsMdb(m_cTargetDB)) {
    ReportErrorInDB(false, m_cTargetDB + " [not an mdb]");
  } else {
    m_ExitBtn->setText("Cancel");
    setMessage("To begin conversion click on the <Convert> button");
    openField(m_SourceSLE, false);
    openField(m_TargetSLE, false);
    m_ConvertBtn->setEnabled(true);
    m_ConvertBtn->setFocus();
  }
}

bool MySDIWindow::CheckConnections() {
  if (m_cSourceDB.empty()) {
    beep(Beep::Hand);
    ChangeSourceDB();
    return false;
  }
  if (m_cTargetDB.empty()) {
    beep(Beep::Hand);
    ChangeTargetDB();
    return false;
  }
  if (!m_oSourceConn && !OpenConnection(m_cSourceDB, true, m_oSourceConn)) return false;
  if (!m_oTargetConn) {
    // The target is about to be replaced or written into: never the source,
    // however its name is spelt.
    if (win::sameFile(local(m_cSourceDB), local(m_cTargetDB))) {
      m_lastError = "The target database <" + m_cTargetDB + "> is the source database itself.";
      beep(Beep::Exclamation);
      infoBox("KRV Conversion Error", m_lastError + "\nPlease choose another target database.");
      ChangeTargetDB();
      return false;
    }
    if (TargetInUse()) return false;
    m_lOverride = false;
    if (fileExists(m_cTargetDB)) {
      const auto choice = optionBox("Conversion Warning!!!",
                                    std::string("The target database already exists and will (normally) be "
                                                "replaced.") +
                                        "\n\nDo you wish to continue by replacing the target database?",
                                    {"Replace", "Cancel", "Override"});
      // Escape or the close box cancels, like the Cancel button.
      if (choice != 1 && choice != 3) return false;
      if (choice == 3) m_lOverride = true;
    }
    if (m_lOverride) {
      warningBox("Conversion Warning!!!", "You are now in manual update mode. Proceed with caution!");
      m_oQueryIni->WriteString("KXInternal", "ManualUpdate", "Yes");
    } else {
      const auto container =
          refDir() + "\\zor4_v" + std::to_string(std::min(m_nSourceVersion + 1, 7)) + ".mdb";
      // A copy that fails has shown why; the connection to the target then
      // decides, as for a target the user keeps.
      PrepareTargetFrom(container);
    }
    if (!OpenConnection(m_cTargetDB, false, m_oTargetConn)) return false;
  }
  return true;
}

void MySDIWindow::KeepTargetSpelling(const std::string& target) {
  if (lowerTrim(target) == m_cTargetDB) m_targetAsTyped = trimmed(target);
}

std::string MySDIWindow::sourceFile() const {
  // The name as typed wins; the lower-cased one stands only for a name the
  // dialog was given without its spelling.
  return lowerTrim(m_sourceAsTyped) == m_cSourceDB ? m_sourceAsTyped : m_cSourceDB;
}

std::string MySDIWindow::SourceProblem(const std::string& path) {
  const std::string file = local(path);
  if (const auto why = whyNotARegularFile(file); !why.empty())
    return "The source database <" + shown(path) + "> cannot be read: " + why + ".";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return "The source database <" + shown(path) + "> does not exist.";
  if (!sourceNameTaken(path))
    return "The source database <" + shown(path) +
           "> is not a database file by its name (it must end in \".mdb\" or \".accdb\").";
  if (const auto refusal = SourceKindRefusal(path); !refusal.empty())
    return std::string(kSourceNotValid) + "\n" + refusal;
  return {};
}

std::string MySDIWindow::newTargetFile() const {
  // Names compare without regard to case; the file made keeps the case typed.
  return local(lowerTrim(m_targetAsTyped) == m_cTargetDB ? m_targetAsTyped : m_cTargetDB);
}

}  // namespace kx
