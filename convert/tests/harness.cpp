/*
 * Provides the test doubles and helpers that the dialog tests build on. makeKrvDatabase writes
 * SQLite files that stand in for KRV databases, and storedVersion and FakeDatabase::readVersion
 * read their version table back. FakeDatabases records every data-source definition and login, and
 * connects only to sources added before; each FakeDatabase it returns adds itself to
 * openConnections and removes itself on disconnect or destruction. FakeTransferWindow logs its
 * calls into a FakeWindowLog shared with the Harness. The Harness constructor creates the
 * application and writes the settings files and a version-7.0 reference database into the scratch
 * root; dialog() then wires recording services into a new main dialog.
 */
#include "harness.h"

#include <sqlite3.h>

#include <stdexcept>

#include "common/system_utilities.h"
#include "platform/win/document.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"

namespace kx::test {

namespace fs = std::filesystem;

// Creates the application on the first call and returns the same object on every later call. argc
// and argv are static because QApplication keeps using them for as long as it lives, and the
// object is never deleted, so it lasts until the process ends.
QApplication& application() {
  static int argc = 1;
  static char name[] = "kestrin_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Replaces any file at path with a database that has a com_el table and, when a version is given,
// a krv_ooak table with one row. For example, version 7 with subVersion 1 stores (7, 1, ...);
// nullopt stores no krv_ooak table at all, which is the shape of a file that is not a KRV
// database.
void makeKrvDatabase(const fs::path& path, std::optional<int> version, int subVersion) {
  fs::create_directories(path.parent_path());
  // The old file is removed first; reopening it would make the create statements fail with tables
  // that already exist.
  fs::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
    throw std::runtime_error("cannot create " + path.string());
  std::string sql = "create table com_el (ntc_id integer, adm text);";
  if (version) {
    sql +=
        "create table krv_ooak (version_no integer, version_no_sub integer, d_version timestamp, "
        "d_update timestamp, comment text);";
    // Any negative version, not only -1, is written as NULL.
    sql += "insert into krv_ooak values (" + (*version < 0 ? std::string("NULL") : std::to_string(*version)) +
           ", " + std::to_string(subVersion) + ", '2020-01-01 00:00:00', NULL, NULL);";
  }
  char* error = nullptr;
  // sqlite3_exec runs the whole semicolon-separated script in one call and stops at the first
  // statement that fails.
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  sqlite3_free(error);
  // The handle is closed before the error is thrown, so a failed fill leaves no open connection
  // behind.
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("cannot fill " + path.string());
}

// Returns -1 when the file cannot be opened read-only, has no krv_ooak table, or the table has no
// row. A NULL version_no is read by sqlite3_column_int as 0, not -1. The read-only open never
// creates a missing file.
int storedVersion(const fs::path& path) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select version_no from krv_ooak", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  // Called even when the open failed, because sqlite3_open_v2 can hand back a handle on failure;
  // closing a null handle does nothing.
  sqlite3_close(db);
  return version;
}

namespace {

// A Database over one sqlite3 handle that it owns. m_open refers to the counter of the
// FakeDatabases that created it, which the constructor increments and disconnect decrements.
class FakeDatabase final : public Database {
 public:
  FakeDatabase(sqlite3* db, int& open) : m_db(db), m_open(open) { ++m_open; }
  // Going through disconnect means a connection that is only destroyed still lowers the open
  // count, and exactly once.
  ~FakeDatabase() override { disconnect(); }

  // Returns nullopt only when the select cannot be prepared, as happens when krv_ooak is missing.
  // An existing but empty table gives a default Version, and NULL columns read as 0. Columns 0 and
  // 1 are version_no and version_no_sub in the order makeKrvDatabase creates them.
  std::optional<Version> readVersion() override {
    sqlite3_stmt* stmt = nullptr;
    std::optional<Version> result;
    if (sqlite3_prepare_v2(m_db, "select * from krv_ooak", -1, &stmt, nullptr) == SQLITE_OK) {
      result = Version{};
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        result->version = sqlite3_column_int(stmt, 0);
        result->subVersion = sqlite3_column_int(stmt, 1);
      }
    }
    sqlite3_finalize(stmt);
    return result;
  }
  // Runs the statements in SQLite's autocommit mode, with no transaction of its own. error is
  // written only on failure, with "failed" when SQLite gives no message.
  bool executeAndCommit(const std::string& sql, std::string& error) override {
    char* message = nullptr;
    const bool ok = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) error = message ? message : "failed";
    sqlite3_free(message);
    return ok;
  }
  // Can be called more than once: clearing m_db makes every later call, including the
  // destructor's, do nothing.
  void disconnect() override {
    if (m_db) {
      sqlite3_close(m_db);
      m_db = nullptr;
      --m_open;
    }
  }
  std::vector<std::string> columnNames(const std::string& table) override {
    if (!m_db) throw std::runtime_error("Connection not open");
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, ("pragma table_info(\"" + table + "\")").c_str(), -1, &stmt, nullptr) !=
        SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(m_db));
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    // The message is taken before sqlite3_finalize, since the connection's error message describes
    // its latest call.
    const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(m_db);
    sqlite3_finalize(stmt);
    if (!error.empty()) throw std::runtime_error(error);
    return names;
  }
  // No sql::Connection stands behind this double, so callers always get null.
  sql::Connection* connection() override { return nullptr; }

 private:
  sqlite3* m_db;
  int& m_open;
};

}  // namespace

// Always succeeds; every call is appended to added in order, repeats included, and the stored spec
// is replaced.
bool FakeDatabases::addDataSource(const DataSourceSpec& spec) {
  added.push_back(spec.name);
  sources[spec.name] = spec;
  return true;
}

// Fails without storing the spec when failUpdates is set or the name was never added.
bool FakeDatabases::updateDataSource(const DataSourceSpec& spec) {
  if (failUpdates || !sources.count(spec.name)) return false;
  sources[spec.name] = spec;
  return true;
}

// The login is recorded before anything is checked, so failed attempts also appear in logins. User
// and password are not checked; the file must already exist, because the open is read-write
// without the create flag.
std::unique_ptr<Database> FakeDatabases::connect(const std::string& dsn, const std::string& user,
                                                 const std::string& password, std::string& error) {
  logins.push_back({dsn, user, password});
  const auto it = sources.find(dsn);
  sqlite3* db = nullptr;
  if (it == sources.end() ||
      sqlite3_open_v2(it->second.file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // Releases a handle that a failed open may have allocated; it is still null when the data
    // source was unknown.
    sqlite3_close(db);
    error = "[HY000] connect failed";
    return nullptr;
  }
  // The handle now belongs to the FakeDatabase, which counts itself as open.
  return std::make_unique<FakeDatabase>(db, openConnections);
}

// Logs the start and its flags. When the window was made with wakeOnStart, the owner's
// WakeUp(false) runs inside this call, so the transfer has ended by the time StartXfer returns.
void FakeTransferWindow::StartXfer(bool pause, bool noCondition) {
  ++m_log.starts;
  m_log.lastPause = pause;
  m_log.lastNoCondition = noCondition;
  if (m_wake) m_owner->WakeUp(false);
}

// application() runs first because the dialog's widgets need a QApplication. extraSettings is
// appended after the [TELVARIS70] section of kx_soft.ini, so it can add sections of its own such
// as [Kestrin627]. RefDir and RootDir point into the scratch root, and ININame points at the
// telvaris.ini that queryIni names.
Harness::Harness(const std::string& extraSettings) {
  application();
  queryIni = env.root() / "telvaris.ini";
  env.writeFile("windows/kx_soft.ini", "[Global]\nRefDir=" + (env.root() / "refdata").string() +
                                           "\nRootDir=" + (env.root() / "kx").string() +
                                           "\n[TELVARIS70]\nININame=" + queryIni.string() + "\n" +
                                           extraSettings);
  // Tests that need other query settings write this file again after construction.
  env.writeFile("telvaris.ini", "[KXInternal]\nVersionOverride=Yes\nManualUpdate=Yes\n");
  // The reference database at version 7.0; a test may replace it with another sub-version before
  // opening the dialog.
  makeKrvDatabase(env.root() / "refdata" / "ap4_v7.mdb", 7, 0);
}

// Each call builds fresh services that capture this, so the Harness must outlive every dialog it
// returns.
std::unique_ptr<MySDIWindow> Harness::dialog(bool pause) {
  KestrinServices services;
  services.resolvePath = [](const std::string& p) { return win::resolvePath(p); };
  services.databases = &databases;
  services.windows = &registry;
  services.beep = [this](Beep b) { beeps.push_back(b); };
  // Every document is recorded first. With programsOpener the document goes to LaunchDocForWindow
  // and succeeds only for kOpenedDocument; otherwise the result is just !openFails, and why is
  // left untouched.
  services.openDocument = [this](const std::string& d, std::string& why,
                                 std::function<void(const std::string&)> failedLater) {
    documents.push_back(d);
    if (programsOpener)
      return LaunchDocForWindow(d, std::move(failedLater), nullptr, &why) == win::kOpenedDocument;
    return !openFails;
  };
  // Copied when the dialog is built, so helpDocument must be set before dialog() is called.
  services.helpDocument = helpDocument;
  services.endProgram = [this](int code) { exitCodes.push_back(code); };
  services.report = [this](const std::string& line) { reports.push_back(line); };
  return std::make_unique<MySDIWindow>(services, pause);
}

// Each window the dialog creates under XferWindowV7 first logs its class name and arguments, then
// shares the windows log with the new FakeTransferWindow. The three flags are captured by value
// when registerV7 is called.
void Harness::registerV7(bool cancelled, TransferOutcome outcome, bool wakeOnStart) {
  registry.registerClass("XferWindowV7", [=, this](const TransferWindowArgs& args) {
    windows.created.push_back("XferWindowV7");
    windows.args.push_back(args);
    return std::make_unique<FakeTransferWindow>(windows, cancelled, outcome, wakeOnStart, args.owner);
  });
}

// Reads through the platform profile reader; "<missing>" comes back when the key is absent.
std::string Harness::ini(const std::string& file, const std::string& section, const std::string& key) const {
  return win::getProfileString(section, key, "<missing>", file);
}

std::vector<std::string> Harness::titles() const {
  std::vector<std::string> out;
  for (const auto& b : prompter.boxes()) out.push_back(b.title);
  return out;
}

// Returns the first box with that title, or null. The pointer points into the prompter's list and
// is valid only until that list changes.
const BoxRequest* Harness::box(const std::string& title) const {
  for (const auto& b : prompter.boxes())
    if (b.title == title) return &b;
  return nullptr;
}

// Built on the first call and returned by reference for the rest of the process, so tests can keep
// the reference.
const std::vector<Reshaped>& reshapedByVersionSeven() {
  static const std::vector<Reshaped> tables = {
      {"notice", "", {"prov"}},  // the provision adjustment
      {"orbit", "", {"op_ht"}},  // rounded to two decimals
      // The diagram columns land in the attachment columns.
      {"e_as_stn", "", {"diag_e", "diag_e_x"}, "", "", {{"attch_e", "diag_e"}, {"attch_e_x", "diag_e_x"}}},
      {"e_stn", "", {}, "", "", {{"attch_hor", "diag_hor"}}},
      {"e_ant",
       "",
       {},
       "",
       "",
       {{"attch_e", "diag_e"}, {"attch_e_x", "diag_e_x"}, {"attch_crdn", "diag_crdn"}}},
      {"s_beam",
       "",
       {},
       "",
       "",
       {{"attch_e", "diag_e"},
        {"attch_e_x", "diag_e_x"},
        {"attch_elev", "diag_elev"},
        {"attch_gain", "diag_gain"},
        {"attch_gain_x", "diag_gainx"},
        {"attch_orb_e", "diag_orb_e"}}},
      // QOLT publications folded into pux_no by the adjustment
      {"gpub", "", {}, "pub_ref not like 'QOLT%'", "pub_ref not like 'QOLT%'"},
      // Q-, G- and J-dates moved into grp, the rest renumbered
      {"fdg_ref", "", {"seq_no"}, "d_type not in ('G', 'Q', 'J')", "d_type not in ('G', 'Q', 'J')"},
  };
  return tables;
}

const std::vector<Reshaped>& reshapedByVersionSix() {
  // Tables changed by the version 4 to 6 step; built once, like the version-seven list.
  static const std::vector<Reshaped> tables = {
      {"orbit", "", {"inclin_ang"}},  // from the orbit parameters of non_geo
      {"provn", "", {"ntwk_org", "ctry"}},
      {"tr_provn", "", {"ntwk_org", "ctry"}},
      {"grp", "", {"pux_part", "pux_no", "d_pux", "elev_min"}},  // part 1A and elevation adjustments
      {"c_pfd", "c_aggr_pfd"},
      // the publications the propagation builds from grp come beside them
      {"gpub", "gpub_ssn", {}, "", "pub_ref not like 'QOLT%'"},
      {"mod_char", "gen_char"},
  };
  return tables;
}

const std::set<std::string>& leftByNetworkDownload() {
  // The version table is the target's own; overlaps come only when asked
  // for (XferOverlap); characteristics only between databases of one layout.
  static const std::set<std::string> tables = {"krv_ooak", "upd_hist", "overlap", "gen_char"};
  return tables;
}

}  // namespace kx::test
