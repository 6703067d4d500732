// Construction of the network download pair: batch parameters, query basis,
// source and target versions, the source kind, the target (given, or chosen
// and opened by the engine) and the converting state.

#include "common/krv_connection.h"
#include "netdownload/space_database_pair.h"
#include "pair_internal.h"
#include "platform/sql/odbc.h"

namespace kx {

namespace {

constexpr const char* kTargetDsn = "KRV-UPD-TO";
constexpr const char* kDebugTitle = "SpaceDatabasePair Debug";
constexpr const char* kInitTitle = "SpaceDatabasePair INIT";

}  // namespace

SpaceDatabasePair::SpaceDatabasePair(DownloadWindow* window, sql::Connection* source, sql::Connection* target,
                                     std::string sqlText, std::int16_t activity, std::string targetPath,
                                     IniFileSpec* settings)
    : KRVDatabasePair(Deferred{}, nullptr, 0, settings) {
  construct(window, source, target, sqlText, activity, targetPath);
}

SpaceDatabasePair::SpaceDatabasePair(DownloadWindow* window, KRVConnection* source, sql::Connection* target,
                                     std::string sqlText, std::int16_t activity, std::string targetPath,
                                     IniFileSpec* settings)
    : KRVDatabasePair(Deferred{}, nullptr, source ? source->DBMS() : 0, settings) {
  construct(window, source, target, sqlText, activity, targetPath);
}

SpaceDatabasePair::~SpaceDatabasePair() = default;

void SpaceDatabasePair::construct(DownloadWindow* window, sql::Connection* source, sql::Connection* target,
                                  const std::string& sqlText, std::int16_t activity,
                                  const std::string& targetPath) {
  // The name the shared steps' debug boxes carry and the container key.
  m_className = "SpaceDatabasePair";
  m_containerKey = "EmptyDB";
  m_window = window;
  if (window != nullptr) {
    m_bridge = std::make_unique<WindowBridge>(window);
    oXferWindow = m_bridge.get();
  } else {
    if (!startBatchMode(target, sqlText, targetPath)) return;
  }

  oSourceConn = source;
  nActivity = activity;
  sSourceDBFile = sourceDBFile();
  lRowByRow = false;
  sTargetPath = targetPath;
  m_sqlText = sqlText;
  debugBox(kDebugTitle, "Target path = " + sTargetPath + "\n" + " incoming SQL: " + sqlText);

  sSQLBasis = basisFor(sqlText, sSourceDBFile, false);

  nSourceVersion = static_cast<std::int16_t>(GetDBVersion(*oSourceConn));
  if (nSourceVersion < 2 && settingLogical("KXInternal", "VersionOverride", false)) nSourceVersion = 2;

  sSourceDSN = v7::upper(v7::trim(oSourceConn->dataSourceName()));
  debugBox(kDebugTitle, "source database DSN = " + sSourceDSN + "\nsource database DBMS = " + sourceDBFile());
  initSourceKind();

  if (target != nullptr) {
    oTargetConn = target;
    lOwnTargetConn = false;
    sTargetDBName = sTargetPath;
    nTargetVersion = static_cast<std::int16_t>(GetDBVersion(*oTargetConn));
    debugBox(kInitTitle, "Target database info:\nDSN =" + target->dataSourceName() + "\n" +
                             "Pointing to => " + target->databaseName());
    debugBox(kInitTitle, "Source version = " + std::to_string(nSourceVersion) + "\n" +
                             "Target version = " + std::to_string(nTargetVersion));
    // A given target is never refused: its version only decides converting.
    lConverting = (nSourceVersion < 3 || nTargetVersion < 3) && nSourceVersion != nTargetVersion;
    return;
  }
  openOwnTarget();
}

void SpaceDatabasePair::openOwnTarget() {
  lOwnTargetConn = true;
  if (!chooseOwnTarget()) return;
  // Automatic commit on, off in attach mode; the login is a setting whose
  // default is the one the data source is registered with.
  m_ownConnections.push_back(openOwnConnection(kTargetDsn, "Target"));
  oTargetConn = m_ownConnections.back().get();
  if (!oTargetConn->isConnected()) {
    infoBox("Telvaris Error",
            "Can't connect to ODBC source: KRV-UPD-TO...\n" + oTargetConn->status().message);
    lInitializationError = true;
    return;
  }

  if (ownTargetUsable(2, 2))
    lConverting = (nSourceVersion < 3 || nTargetVersion < 3) && nSourceVersion != nTargetVersion;
}

}  // namespace kx
