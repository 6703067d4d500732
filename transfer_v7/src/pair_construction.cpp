// Construction of the pair: settings, source kind, target, versions,
// converting state and query basis; the re-opening of the connections and
// the clean-up.

#include <ctime>
#include <filesystem>

#include "common/krv_connection.h"
#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/sql/driver_setup.h"
#include "platform/sql/odbc.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace fs = std::filesystem;

namespace {

// Data source names of the engine. The target name is registered by defineTargetDataSource and
// opened by Reconnect2TargetDB. The source name is opened by Reconnect2SourceDB.
constexpr const char* kTargetDsn = "KRV-UPD-TO";
constexpr const char* kSourceDsn = "KRV-UPD-FROM";

// Renders a flag as "T" or "F" for the debug boxes.
std::string tf(bool b) { return b ? "T" : "F"; }

// An empty path counts as absent without touching the file system. The error_code overload makes a
// path that cannot be checked count as absent instead of throwing.
bool fileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::exists(win::resolvePath(path), ec);
}

}  // namespace

// A plain connection has no DBMS to ask, so the source kind is 0.
KRVDatabasePair::KRVDatabasePair(TransferWindow* window, sql::Connection* source, sql::Connection* target,
                                 std::string sqlText, std::int16_t mode, std::string targetPath,
                                 IniFileSpec* settings)
    : KRVDatabasePair(Flavour{"KRVDatabasePair", "EmptyDBV7"}, SourceKind{0}, window, source, target,
                      std::move(sqlText), mode, std::move(targetPath), settings) {}

// The source kind comes from the connection's DBMS(), or is 0 when no connection is given.
KRVDatabasePair::KRVDatabasePair(TransferWindow* window, KRVConnection* source, sql::Connection* target,
                                 std::string sqlText, std::int16_t mode, std::string targetPath,
                                 IniFileSpec* settings)
    : KRVDatabasePair(Flavour{"KRVDatabasePair", "EmptyDBV7"}, SourceKind{source ? source->DBMS() : 0},
                      window, source, target, std::move(sqlText), mode, std::move(targetPath), settings) {}

// Sets only the window, the settings and the source DBMS. It opens no connection and reads no
// version, so every other member keeps its default.
KRVDatabasePair::KRVDatabasePair(Deferred, TransferWindow* window, int sourceDbms, IniFileSpec* settings)
    : oXferWindow(window), oSettings(settings), m_sourceDbms(sourceDbms) {}

// The order of steps matters. The batch check comes first. The source version and DSN are read
// before initSourceKind, which tests both. initTarget sets lConverting, and initQueryBasis then
// depends on it together with sSourceDBFile.
KRVDatabasePair::KRVDatabasePair(Flavour flavour, SourceKind kind, TransferWindow* window,
                                 sql::Connection* source, sql::Connection* target, std::string sqlText,
                                 std::int16_t mode, std::string targetPath, IniFileSpec* settings)
    : oXferWindow(window),
      oSettings(settings),
      m_sourceDbms(kind.dbms),
      m_className(flavour.className),
      m_containerKey(flavour.containerKey),
      m_sqlText(sqlText) {
  // With no window the pair runs in batch mode. Unusable batch parameters end construction here,
  // with lInitializationError already set.
  if (oXferWindow == nullptr) {
    if (!startBatchMode(target, sqlText, targetPath)) return;
  }

  nCriticalDBSize = sizeLimitOf(settingText("Update", "CriticalDBSize", ""));

  oSourceConn = source;
  nActivity = mode;
  // This runs only after oSourceConn is set, because sourceDBFile reads that connection.
  sSourceDBFile = sourceDBFile();
  lRowByRow = false;
  sTargetPath = targetPath;
  debugBox(m_className + " Debug", "Target path = " + sTargetPath + "\n" + " incoming SQL: " + sqlText);

  // A source whose krv_ooak cannot be read gets version 0.
  nSourceVersion = static_cast<std::int16_t>(GetDBVersion(*oSourceConn));
  sSourceDSN = v7::upper(v7::trim(oSourceConn->dataSourceName()));
  debugBox(m_className + " Debug",
           "source database DSN = " + sSourceDSN + "\nsource database DBMS = " + sourceDBFile());

  initSourceKind();
  initTarget(target);
  initQueryBasis(sqlText);
}

// Commits and disconnects only the connections the pair opened itself and that are still open.
// Connections handed in by the caller are left alone.
KRVDatabasePair::~KRVDatabasePair() {
  for (auto& conn : m_ownConnections) {
    if (conn && conn->isConnected()) {
      conn->commit();
      conn->disconnect();
    }
  }
}

bool KRVDatabasePair::startBatchMode(sql::Connection* target, const std::string& sqlText,
                                     const std::string& targetPath) {
  oSettings = nullptr;
  m_batchSettings = true;
  sTargetPath = targetPath;
  if (batchParametersUsable(target, sqlText)) return true;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char date[32];
  std::strftime(date, sizeof date, "%x", &tm);
  win::writeProfileString("JOVUtility", "BatchAbort", std::string(date) + "Parameter Problem @" + timeOfDay(),
                          "kx_soft.ini");
  lInitializationError = true;
  return false;
}

// All three must hold: a target connection, an existing target path, and "select" anywhere in the
// text, in any case. "SELECT * from com_el" passes; an empty text fails.
bool KRVDatabasePair::batchParametersUsable(sql::Connection* target, const std::string& sqlText) const {
  if (target == nullptr) return false;
  if (!fileExists(sTargetPath)) return false;
  return v7::lower(sqlText).find("select") != std::string::npos;
}

// An Access source, or one of the three listed DSNs, is local. A local source returns here and
// leaves lAttachedSource, lIngres and lRowByRow as they were. Any other source is attached, and
// its attach string comes from the section named by ODBCSource/OpenDBMSLit.
void KRVDatabasePair::initSourceKind() {
  static constexpr const char* kLocalSources[] = {"KRV-CD32", "KRV-PUX32", "KRV-ZEZ32"};
  const int kind = sourceDbmsKind();
  bool local = kind == static_cast<int>(SourceDbms::Access);
  for (const char* dsn : kLocalSources) local = local || sSourceDSN == dsn;
  if (local) return;

  lAttachedSource = true;
  lIngres = kind == static_cast<int>(SourceDbms::Ingres);
  const std::string section = v7::trim(settingText("ODBCSource", "OpenDBMSLit", "unknown"));
  // Version 2 sources use OpenAttachV2; every other version uses OpenAttachV3.
  sAttachString = settingText(section, nSourceVersion == 2 ? "OpenAttachV2" : "OpenAttachV3", "");
  const std::string user = v7::trim(settingText(section, "UserID", ""));
  // The login string is built only when a user ID is set. An unset password still yields "PWD=;".
  if (!user.empty()) {
    sUserPassword = "UID=" + user + ";" + "PWD=" + v7::trim(settingText(section, "Password", "")) + ";";
  }
  // Row-by-row transfer applies only to Ingres with no attach string. It defaults to true when the
  // setting is absent.
  if (lIngres) lRowByRow = sAttachString.empty() && settingLogical("INGRES", "InsertRowByRow", true);
  debugBox(m_className + " Debug",
           sql::maskPasswords("Open Attach MDB for ODBC database access :[" + sAttachString + "]" +
                              "\nUserID/Password string for ODBC database access :[" + sUserPassword + "]") +
               "\nTransfer RowxRow = " + tf(lRowByRow) + "    Ingres =" + tf(lIngres));
}

// A supplied target is not owned, and the run converts whenever the two versions differ. Without
// one, the pair picks a file, registers it as KRV-UPD-TO and opens its own connection.
void KRVDatabasePair::initTarget(sql::Connection* target) {
  oTargetConn = target;
  if (target != nullptr) {
    lOwnTargetConn = false;
    sTargetDBName = sTargetPath;
    nTargetVersion = static_cast<std::int16_t>(GetDBVersion(*oTargetConn));
    debugBox(m_className + " Debug", "Target database info:\nDSN =" + target->dataSourceName() + "\n" +
                                         "Pointing to => " + target->databaseName());
    debugBox(m_className + " INIT", "Source version = " + std::to_string(nSourceVersion) + "\n" +
                                        "Target version = " + std::to_string(nTargetVersion));
    lConverting = nSourceVersion != nTargetVersion;
    return;
  }

  lOwnTargetConn = true;
  debugBox(m_className + " Debug", "Target database connection not supplied!");
  debugBox(m_className + " Debug",
           "Before getting tartget DB: transfer RowxRow = " + tf(lRowByRow) + "    Ingres =" + tf(lIngres));
  // chooseOwnTarget has already set lInitializationError and shown its box on each failure path.
  if (!chooseOwnTarget()) return;
  if (!Reconnect2TargetDB()) {
    lInitializationError = true;
    return;
  }

  // An owned target needs a source of at least version 4 and a target of at least 6. Conversion
  // then depends on the source alone: source 5 with target 7 converts, but source 6 with target 7
  // does not. A supplied target would convert in both cases.
  if (ownTargetUsable(4, 6)) lConverting = nSourceVersion < 6;
}

// If krv_ooak cannot be selected, the target is not a KRV database. An empty krv_ooak gives
// version 0, which fails the lowest-target test. The wording depends on nActivity: 0, set by
// GetTargetDB after copying the empty container, blames the container.
bool KRVDatabasePair::ownTargetUsable(int lowestSource, int lowestTarget) {
  std::string problem;
  {
    sql::Select sel(*oTargetConn, "select * from krv_ooak");
    if (!sel.execute()) {
      problem = "The target database is not a valid KRV database.";
    } else {
      nTargetVersion = sel.fetch() ? static_cast<std::int16_t>(sel.field("version_no").asInteger()) : 0;
      debugBox(m_className + " INIT", "Source version = " + std::to_string(nSourceVersion) + "\n" +
                                          "Target version = " + std::to_string(nTargetVersion));
      debugBox(m_className + " INIT",
               oTargetConn->databaseName() + " is version = " + std::to_string(nTargetVersion));
      debugBox(m_className + " Debug", "After getting tartget DB: transfer RowxRow = " + tf(lRowByRow) +
                                           "    Ingres =" + tf(lIngres));
      if (nSourceVersion < lowestSource || nTargetVersion < lowestTarget) {
        problem =
            nActivity == 0
                ? "The empty database container specified in the file KX_SOFT.INI is not compliant with "
                  "this version of the Telvaris software!  Please update this information manually or "
                  "re-install the Telvaris package."
                : "The target database is not compliant with this version of the Telvaris software.  "
                  "Please open this database and allow Telvaris to modify the structure before "
                  "attempting to Export to it.";
      }
    }
    // The select is closed before any box is shown.
    sel.close();
  }
  if (problem.empty()) return true;
  lInitializationError = true;
  warningBeep();
  infoBox("Network Export Error", problem);
  return false;
}

// The whole basis is used only for an empty condition on a source that is not a qolt one.
void KRVDatabasePair::initQueryBasis(const std::string& sqlText) {
  const bool qoltSource = isQoltSource(lConverting, sSourceDBFile);
  m_wholeBasis = v7::trim(sqlText).empty() && !qoltSource;
  sSQLBasis = queryBasisOf(sqlText, qoltSource);
}

// "select * from com_el where x=1 order by y" is cut at "order" and then gains " order by
// com_el.ntc_id". An empty condition gives "select * from notice order by ntc_id" for a qolt
// source, or "select  * from com_el order by com_el.ntc_id" otherwise. For a qolt source the order
// clause of a given condition is dropped and none is added.
std::string KRVDatabasePair::queryBasisOf(const std::string& condition, bool qoltSource) {
  std::string basis;
  if (v7::trim(condition).empty()) {
    basis = qoltSource ? "select * from notice order by ntc_id" : "select  * from com_el";
  } else {
    // The condition's own order clause gives way to the basis order; only a
    // real "order" keyword counts, not one inside a value or a longer word.
    const std::size_t order = v7::findKeyword(condition, "order", true);
    basis = order == std::string::npos ? condition : condition.substr(0, order);
  }
  if (!qoltSource) basis += " order by com_el.ntc_id";
  return basis;
}

// True only while converting from a file whose name token starts with "qolt" in any case, as
// "QOLT2001.mdb" does.
bool KRVDatabasePair::isQoltSource(bool converting, const std::string& sourceFile) {
  return converting && v7::lower(v7::fileNameToken(sourceFile)).substr(0, 4) == "qolt";
}

std::string KRVDatabasePair::sourceDBFile() const {
  if (oSourceConn == nullptr) return {};
  // The file the source connection reads, named as it is on disk. Only a
  // name without an extension gains ".mdb": a source renamed to ".v06" is
  // read under that name.
  std::string name = oSourceConn->databaseName();
  // Strips the first and last character of a bracketed name: "[C:\\data\\krv]" becomes
  // "C:\\data\\krv".
  if (name.size() >= 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
  const auto separator = name.find_last_of("\\/");
  const auto dot = name.find_last_of('.');
  // A dot counts as an extension only after the last separator. So "C:\\v1.2\\krv" has none and,
  // for kind 0, becomes "C:\\v1.2\\krv.mdb".
  const bool extension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  if (sourceDbmsKind() == 0 && !extension) name += ".mdb";
  return name;
}

std::string KRVDatabasePair::databaseName() const {
  // Paths of this platform separate folders with "/", Windows paths with "\".
  const auto pos = sTargetDBName.find_last_of("\\/");
  // "C:\\x\\net.mdb" gives "net.mdb"; a name with no separator is returned whole.
  return pos == std::string::npos ? sTargetDBName : sTargetDBName.substr(pos + 1);
}

// Conversion wins over nActivity. Activities 0 and 2 both read as "export".
std::string KRVDatabasePair::ActivityLiteral() const {
  if (lConverting) return "conversion";
  if (nActivity == 1) return "update";
  if (nActivity == 3) return "purge";
  return "export";
}

// Uses the first row's version_no. A failed select, an empty table or a null value each give 0.
int KRVDatabasePair::GetDBVersion(sql::Connection& conn) {
  int version = 0;
  sql::Select sel(conn, "select * from krv_ooak");
  if (sel.execute() && sel.fetch()) {
    const sql::Value v = sel.field("version_no");
    version = v.isNull() ? 0 : static_cast<int>(v.asInteger());
  }
  sel.close();
  debugBox(m_className + " GetDBVersion", conn.databaseName() + " version = " + std::to_string(version));
  return version;
}

// Same as GetDBVersion but reads version_no_sub. A failed select is shown only when debugging is
// on.
int KRVDatabasePair::subVersion(sql::Connection& conn) {
  int sub = 0;
  sql::Select sel(conn, "select * from krv_ooak");
  if (sel.execute()) {
    if (sel.fetch()) {
      const sql::Value value = sel.field("version_no_sub");
      sub = value.isNull() ? 0 : static_cast<int>(value.asInteger());
    }
  } else if (debugTurnedOn()) {
    showErrorMsg(sel.status(), "select * from krv_ooak");
  }
  sel.close();
  return sub;
}

// Empty when KX_SOFT.INI has no GLOBAL entry under the key emptyContainerKey gives.
std::string KRVDatabasePair::emptyContainerPath() const {
  return win::getProfileString("GLOBAL", emptyContainerKey(), "", "KX_SOFT.INI");
}

// Points KRV-UPD-TO at the resolved path. Only a SetupError becomes false; any other exception
// propagates.
bool KRVDatabasePair::defineTargetDataSource(const std::string& path) {
  try {
    sql::registerSqliteDataSource(kTargetDsn, win::resolvePath(path), false);
    return true;
  } catch (const sql::SetupError&) {
    return false;
  }
}

// Each pass takes the offered path or asks for a file, and a cancel returns empty. The source
// itself and a read-only file send the loop back to ask again. A missing file is made from the
// empty container, with nActivity set to 0. An existing file sets nActivity to 2.
std::string KRVDatabasePair::GetTargetDB(const std::string& offered) {
  std::string path = offered;
  const void* owner = oXferWindow ? oXferWindow->boxOwner() : nullptr;
  for (;;) {
    std::string name = path;
    if (name.empty()) {
      BoxRequest request;
      request.kind = BoxKind::OpenFile;
      request.title = "Select Target Network/Station List";
      request.options = {"MS-ACCESS (*.MDB)"};
      request.startFolder = sTargetPath;
      request.owner = owner;
      const BoxAnswer answer = prompts().ask(request);
      yieldMessages();
      name = answer.result == kAnswerOk ? answer.text : std::string();
    }
    if (name.empty()) return {};
    // Any dot counts here, even one in a folder name: "C:\\a.b\\net" gains no ".MDB".
    if (name.find('.') == std::string::npos) name += ".MDB";
    // The same file under another spelling (a link, "..", another case) is
    // the source all the same.
    if (v7::lower(name) == v7::lower(sSourceDBFile) || win::sameFile(win::resolvePath(name), sSourceDBFile)) {
      warningBeep();
      infoBox("KRV Export Error!", "You cannot export both from and into the same database!");
      // Clearing the path makes the next pass ask the user.
      path.clear();
      continue;
    }
    if (!fileExists(name)) {
      nActivity = 0;
      const std::string container = emptyContainerPath();
      if (container.empty()) {
        infoBox("Target ZEZ Create",
                std::string("Export cancelled:  unable to locate the empty ZOR4 database container!\n") +
                    "Please check your KX_SOFT.INI file for the following entry: \n\n" + "[ GLOBAL ]\n" +
                    emptyContainerKey() + "= name and path of the empty database container");
        return {};
      }
      std::error_code ec;
      // Overwrites any file of that name. A failed copy is reported in a box instead of thrown.
      fs::copy_file(win::resolvePath(container), win::resolvePath(name), fs::copy_options::overwrite_existing,
                    ec);
      if (ec) {
        infoBox("Target ZEZ Create",
                "Unable to copy empty container: " + container + "\n\n" + " to file: " + name);
        return {};
      }
      debugBox("Target ZEZ Create", "Copied empty container: " + container + "\n\n" + " to file: " + name);
      return name;
    }
    nActivity = 2;
    // Only the owner's write bit decides whether the target counts as read-only.
    const fs::perms perms = fs::status(win::resolvePath(name)).permissions();
    if ((perms & fs::perms::owner_write) == fs::perms::none) {
      infoBox(
          "KRV Export Error!",
          "The target database you have chosen is read-only.  Please change it's attribute or select another "
          "database before continuing...");
      path.clear();
      continue;
    }
    return name;
  }
}

namespace {

// Closes a connection; false (with the boxes) when it stays open.
bool closeConnection(sql::Connection& conn, const std::string& caption, const std::string& text) {
  // Commits before disconnecting so pending work is kept. It returns true only once the disconnect
  // has taken effect.
  conn.commit();
  conn.disconnect();
  if (!conn.isConnected()) return true;
  kx::infoBox(caption, text);
  kx::infoBox(caption, conn.status().describe());
  return false;
}

}  // namespace

// Auto-commit is off for attached sources, so their work lands only through the explicit commits
// on close. The connection is returned even when the connect failed, so callers must check
// isConnected. The engine's error box is suppressed during the connect and then restored.
std::unique_ptr<sql::Connection> KRVDatabasePair::openOwnConnection(const std::string& dsn,
                                                                    const std::string& role) {
  auto conn = std::make_unique<KRVConnection>();
  conn->setAutoCommit(!lAttachedSource);
  // The engine reports a failed connect in its own box.
  const bool box = ConnectErrorBox();
  SetConnectErrorBox(false);
  // The login of the engine's data sources is a setting; the default is the
  // one the data sources are registered with.
  conn->Connect(dsn, settingText("Update", role + "UserID", "Admin"),
                settingText("Update", role + "Password", ""));
  SetConnectErrorBox(box);
  return conn;
}

// Keeps only the first storage failure the target reported, before its connection is closed. If
// the close fails, oTargetConn still points at the old connection. Each reconnect appends a new
// owned connection; earlier ones stay in the list, disconnected. Deferred flushes are reapplied
// because the new connection starts without them.
bool KRVDatabasePair::Reconnect2TargetDB() {
  if (oTargetConn != nullptr) {
    if (const auto& failure = oTargetConn->storageFailure(); failure && !m_targetStorageFailure)
      m_targetStorageFailure = failure->message;
    yieldMessages();
    if (!closeConnection(*oTargetConn, "Reconnect2TargetDB debug", "can't disconnect target?")) return false;
    yieldMessages();
  }
  m_ownConnections.push_back(openOwnConnection(kTargetDsn, "Target"));
  oTargetConn = m_ownConnections.back().get();
  if (oTargetConn->isConnected()) {
    debugBox("Telvaris Debug", "Connected to ODBC source: KRV-UPD-TO...\n");
    if (m_flushesDeferred) deferFlushes();
    return true;
  }
  infoBox("Telvaris Error", "Can't connect to ODBC source: KRV-UPD-TO...\n" + oTargetConn->status().message);
  return false;
}

// Works like Reconnect2TargetDB, with no storage failure kept and no flushes deferred.
bool KRVDatabasePair::Reconnect2SourceDB() {
  if (oSourceConn != nullptr) {
    yieldMessages();
    if (!closeConnection(*oSourceConn, "Reconnect2SourceDB debug", "can't disconnect source?")) return false;
    yieldMessages();
  }
  m_ownConnections.push_back(openOwnConnection(kSourceDsn, "Source"));
  oSourceConn = m_ownConnections.back().get();
  if (oSourceConn->isConnected()) return true;
  infoBox("Telvaris Error",
          "Can't connect to ODBC source: KRV-UPD-FROM...\n" + oSourceConn->status().message);
  return false;
}

// Closes the owned connections but keeps them in the list, so the destructor finds them
// disconnected. oTargetConn is cleared only when the pair owned it.
KRVDatabasePair& KRVDatabasePair::Destroy() {
  sSQLBasis.clear();
  // Every connection the engine opened is closed by the engine.
  for (auto& conn : m_ownConnections) {
    if (conn && conn->isConnected()) {
      conn->commit();
      conn->disconnect();
      if (conn->isConnected()) {
        // The password is never shown.
        infoBox("Disconnect Error",
                "Cannot disconnect target connection??"
                "?! [" +
                    conn->dataSourceName() + "}{" + settingText("Update", "TargetUserID", "Admin") + "}{" +
                    "****" + "]" + "\n" + "ODBC error following...");
        infoBox("Disconnect Error", conn->status().describe());
      }
    }
  }
  if (lOwnTargetConn) oTargetConn = nullptr;
  oXferWindow = nullptr;
  return *this;
}

// Only a target path ending in ".MDB", in any case, is offered. Any other path sends the user to
// the file box.
bool KRVDatabasePair::chooseOwnTarget() {
  const std::string offered = v7::upper(sTargetPath).ends_with(".MDB") ? sTargetPath : std::string();
  sTargetDBName = GetTargetDB(offered);
  if (sTargetDBName.empty()) {
    lInitializationError = true;
    infoBox("Export Query", "Export Cancelled");
    return false;
  }
  if (!defineTargetDataSource(sTargetDBName)) {
    infoBox("Telvaris Error", "Unable to update registry for ODBC DSN: KRV-UPD-TO...");
    lInitializationError = true;
    return false;
  }
  return true;
}

}  // namespace kx
