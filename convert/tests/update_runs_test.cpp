// Update runs into an existing target against a fresh conversion, through the
// Convert button with the real data sources, transfer windows and engines.
//
// For a generated source of each layout version: A is one conversion of all
// notices into a new target; B is the same source brought into an existing
// target by three runs limited by conditions (Override), in a seeded random
// split:
//   1. part of the notices of the first state of the source;
//   2. the source as it is later, one notice and one group removed, its
//      deletion list naming the removed notice and the notices it replaces;
//      the run selects those replaced notices (already in B) and a few new
//      ones, with deletions looked for;
//   3. the rest of the notices with a few repeated, without deletions.
// Afterwards A and B must hold the same rows in every table, column by
// column, except the stamps each run writes (the version table's stamp, the
// run history).
//
// B also holds, before the first run, notices of another origin that no run
// selects: rows of the target's layout with other contents, for two notices
// the source holds too (with the same groups; only when every run has a
// condition) and two it does not, their provisions carrying an organisation
// that a version-4 adjustment would move. Every row of those notices must be
// the same after each run; A gets the same rows after its conversion.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "convert/odbc_databases.h"
#include "harness.h"
#include "kx/safety_stop.h"
#include "kx/sqlite_file.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "transfer_v7/xfer_window_v7.h"

namespace kx {
void registerXferWindowV7(TransferWindowRegistry& registry);
void registerNewXferWindow(TransferWindowRegistry& registry);
void registerXferWindow(TransferWindowRegistry& registry);
}  // namespace kx

namespace kx::test {
namespace {

namespace fs = std::filesystem;

const fs::path kRefData = fs::path(KX_BINARY_DIR) / "refdata";

struct Case {
  int version;
  std::uint64_t seed;
  int notices;
  // The third run brings the whole later source, without a condition.
  bool lastWithoutCondition = false;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
  return out << "version " << c.version << ", seed " << c.seed << ", " << c.notices << " notices"
             << (c.lastWithoutCondition ? ", last run without condition" : "");
}

using Ids = std::vector<std::int64_t>;

std::string idList(const Ids& ids) {
  std::string out;
  for (const auto id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
  return out;
}

std::string condition(const Ids& ids) { return "select * from com_el where ntc_id in (" + idList(ids) + ")"; }

std::vector<std::string> tableNames(const fs::path& db) {
  return sqliteRows(db, "select name from sqlite_master where type='table' order by name");
}

std::vector<std::string> columnNames(const fs::path& db, const std::string& table) {
  std::vector<std::string> names;
  for (const auto& row : sqliteRows(db, "select name from pragma_table_info('" + table + "')"))
    names.push_back(row);
  return names;
}

// The columns that refer to a group: its own key and the keys of the
// multi-group tables.
bool groupColumn(const std::string& column) {
  return column == "grp_id" || column.rfind("grp_id_", 0) == 0 || column == "multi_grp_id";
}

// The rows of some notices: their notice rows, the rows of their groups and
// their Resolution 49 rows.
struct NoticeKeys {
  Ids notices;
  Ids groups;
  Ids rs49;
};

NoticeKeys keysOf(const fs::path& db, const Ids& notices) {
  NoticeKeys keys{notices, {}, {}};
  for (const auto& row : sqliteRows(db, "select grp_id from grp where ntc_id in (" + idList(notices) + ")"))
    keys.groups.push_back(std::stoll(row));
  for (const auto& row : sqliteRows(db,
                                    "select rs49ntc_id from com_el where rs49ntc_id is not null and "
                                    "ntc_id in (" +
                                        idList(notices) + ")"))
    keys.rs49.push_back(std::stoll(row));
  return keys;
}

// Which rows of a table belong to some notices: those with any key of theirs
// (a row that ties a group of theirs to another group included), or those
// whose every key is theirs.
enum class Belonging { AnyKey, EveryKey };

// The condition that selects those rows from a table; empty when the table
// has none of their key columns. Resolution 49 keys are text in some
// layouts: both spellings are listed.
std::string rowsOfKeys(const fs::path& db, const std::string& table, const NoticeKeys& keys,
                       Belonging belonging) {
  std::string rs49;
  for (const auto id : keys.rs49)
    rs49 += (rs49.empty() ? "" : ",") + std::to_string(id) + ",'" + std::to_string(id) + "'";
  std::string where;
  auto add = [&where, belonging](const std::string& column, const std::string& list) {
    where += (where.empty()                    ? ""
              : belonging == Belonging::AnyKey ? " or "
                                               : " and ") +
             std::string("\"") + column + "\" in (" + (list.empty() ? "null" : list) + ")";
  };
  for (const auto& column : columnNames(db, table)) {
    if (column == "ntc_id")
      add(column, idList(keys.notices));
    else if (groupColumn(column))
      add(column, idList(keys.groups));
    else if (column == "rs49ntc_id" && table != "com_el")
      add(column, rs49);
  }
  return where;
}

// The key-list tables of a run, which belong to no notice.
const std::set<std::string> kKeyLists = {"ntc_upd", "grp_upd", "ntc_del", "grp_del"};

// Removes the rows of notices (their groups and Resolution 49 rows, and
// further groups, with them) from a database file.
void removeNotices(const fs::path& db, Belonging belonging, const Ids& notices, const Ids& groups = {}) {
  NoticeKeys keys = keysOf(db, notices);
  keys.groups.insert(keys.groups.end(), groups.begin(), groups.end());
  std::string sql;
  for (const auto& table : tableNames(db)) {
    const std::string where = rowsOfKeys(db, table, keys, belonging);
    if (!where.empty()) sql += "delete from \"" + table + "\" where " + where + ";";
  }
  sqliteExec(db, sql);
}

// Every row of a table (or those a condition gives), each value with its
// type (quote() keeps 1, 1.0 and '1' apart), sorted; the columns named in
// skip are left out.
std::vector<std::string> tableContents(const fs::path& db, const std::string& table,
                                       const std::set<std::string>& skip, const std::string& where = "") {
  std::string select;
  for (const auto& column : columnNames(db, table)) {
    if (skip.count(column)) continue;
    select += (select.empty() ? "" : " || '|' || ") + std::string("quote(\"") + column + "\")";
  }
  if (select.empty()) return {};
  auto rows = sqliteRows(
      db, "select " + select + " from \"" + table + "\"" + (where.empty() ? "" : " where " + where));
  std::sort(rows.begin(), rows.end());
  return rows;
}

// What the runs stamp for themselves: whole tables and columns of tables.
// And the tables keyed by a column of their own, which belong to no notice:
// a run with a limiting condition selects none of their rows. And the work
// tables in which a run leaves the antennas it could not convert, for the
// user to see: each run lists its own.
const std::set<std::string> kLeftOutTables = {"upd_hist", "scraft_cmr_syst", "convert_e_ant",
                                              "convert_s_beam", "convert_e_as_stn"};
const std::map<std::string, std::set<std::string>> kStampColumns = {{"krv_ooak", {"d_update", "comment"}}};

// The differences between the two databases, table by table, as text (empty
// when they hold the same rows).
std::string differences(const fs::path& a, const fs::path& b) {
  std::ostringstream out;
  const auto tablesA = tableNames(a);
  const auto tablesB = tableNames(b);
  if (tablesA != tablesB) {
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(tablesA.begin(), tablesA.end(), tablesB.begin(), tablesB.end(),
                        std::back_inserter(onlyA));
    std::set_difference(tablesB.begin(), tablesB.end(), tablesA.begin(), tablesA.end(),
                        std::back_inserter(onlyB));
    for (const auto& t : onlyA)
      if (!kLeftOutTables.count(t)) out << "table only in the fresh conversion: " << t << "\n";
    for (const auto& t : onlyB)
      if (!kLeftOutTables.count(t)) out << "table only in the updated target: " << t << "\n";
  }
  for (const auto& table : tablesA) {
    if (kLeftOutTables.count(table) || !std::binary_search(tablesB.begin(), tablesB.end(), table)) continue;
    if (columnNames(a, table) != columnNames(b, table)) {
      out << table << ": the columns differ\n";
      continue;
    }
    const auto stamps = kStampColumns.count(table) ? kStampColumns.at(table) : std::set<std::string>{};
    const auto rowsA = tableContents(a, table, stamps);
    const auto rowsB = tableContents(b, table, stamps);
    if (rowsA == rowsB) continue;
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(rowsA.begin(), rowsA.end(), rowsB.begin(), rowsB.end(), std::back_inserter(onlyA));
    std::set_difference(rowsB.begin(), rowsB.end(), rowsA.begin(), rowsA.end(), std::back_inserter(onlyB));
    out << table << ": " << rowsA.size() << " rows fresh, " << rowsB.size() << " rows updated\n";
    for (std::size_t i = 0; i < onlyA.size() && i < 3; ++i) out << "  fresh only:   " << onlyA[i] << "\n";
    for (std::size_t i = 0; i < onlyB.size() && i < 3; ++i) out << "  updated only: " << onlyB[i] << "\n";
  }
  return out.str();
}

// Every row of the given notices, table by table, as tableContents gives them.
std::map<std::string, std::vector<std::string>> rowsOfNotices(const fs::path& db, const NoticeKeys& keys) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& table : tableNames(db)) {
    if (kKeyLists.count(table) || kLeftOutTables.count(table)) continue;
    const std::string where = rowsOfKeys(db, table, keys, Belonging::EveryKey);
    if (where.empty()) continue;
    std::string select;
    for (const auto& column : columnNames(db, table))
      select += (select.empty() ? "" : " || '|' || ") + std::string("quote(\"") + column + "\")";
    auto rows = sqliteRows(db, "select " + select + " from \"" + table + "\" where " + where);
    std::sort(rows.begin(), rows.end());
    if (!rows.empty()) out[table] = std::move(rows);
  }
  return out;
}

// The tables whose rows of those notices changed, with a few rows each.
std::string changedRows(const std::map<std::string, std::vector<std::string>>& before,
                        const std::map<std::string, std::vector<std::string>>& after) {
  std::ostringstream out;
  std::set<std::string> tables;
  for (const auto& [table, rows] : before) tables.insert(table);
  for (const auto& [table, rows] : after) tables.insert(table);
  const std::vector<std::string> none;
  for (const auto& table : tables) {
    const auto& a = before.count(table) ? before.at(table) : none;
    const auto& b = after.count(table) ? after.at(table) : none;
    if (a == b) continue;
    std::vector<std::string> gone, came;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(came));
    out << table << ": " << gone.size() << " rows changed or gone, " << came.size() << " rows new\n";
    for (std::size_t i = 0; i < gone.size() && i < 2; ++i) out << "  was: " << gone[i].substr(0, 200) << "\n";
    for (std::size_t i = 0; i < came.size() && i < 2; ++i) out << "  now: " << came[i].substr(0, 200) << "\n";
  }
  return out.str();
}

// Puts the rows of the given notices of another database (same layout) into
// a target, then gives their provisions an organisation that is neither a
// satellite system nor a fixed code, beside a country.
void addRowsOfNotices(const fs::path& target, const fs::path& origin, const NoticeKeys& keys) {
  std::string sql = "attach '" + origin.string() + "' as origin;";
  const auto originTables = tableNames(origin);
  for (const auto& table : tableNames(target)) {
    if (kKeyLists.count(table) || table == "krv_ooak" || table == "upd_hist" ||
        !std::binary_search(originTables.begin(), originTables.end(), table))
      continue;
    const std::string where = rowsOfKeys(target, table, keys, Belonging::EveryKey);
    if (where.empty()) continue;
    const auto theirs = columnNames(origin, table);
    std::string columns;
    for (const auto& column : columnNames(target, table)) {
      if (std::find(theirs.begin(), theirs.end(), column) != theirs.end())
        columns += (columns.empty() ? "" : ",") + std::string("\"") + column + "\"";
    }
    sql += "insert into main.\"" + table + "\" (" + columns + ") select " + columns + " from origin.\"" +
           table + "\" where " + where + ";";
  }
  sql += "update provn set ntwk_org = 'INT', ctry = 'CAN' where grp_id in (" + idList(keys.groups) + ");";
  sql += "update tr_provn set ntwk_org = 'INT', ctry = 'CAN' where ntc_id in (" + idList(keys.notices) + ");";
  sqliteExec(target, sql);
}

// Makes a notice name a Resolution 49 system of its own, with one row in
// each table of the systems; the system it named before goes.
void giveSystem(const fs::path& db, std::int64_t notice, std::int64_t system) {
  const std::string id = std::to_string(system);
  const std::string before = "(select rs49ntc_id from com_el where ntc_id = " + std::to_string(notice) + ")";
  std::string sql;
  for (const char* table : {"ntwk_syst", "provider", "manufact"})
    sql += std::string("delete from ") + table + " where rs49ntc_id in " + before + ";";
  sql += "update com_el set rs49ntc_id = '" + id + "' where ntc_id = " + std::to_string(notice) + ";";
  sql += "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (" + id + ", 'NET-" + id + "');";
  sql += "insert into provider (rs49ntc_id, seq_no, lsp_name) values (" + id + ", 1, 'LSP-" + id + "'), (" +
         id + ", 2, 'LSP-" + id + "-2');";
  sql += "insert into manufact (rs49ntc_id, seq_no, mfct_name) values (" + id + ", 1, 'MFCT-" + id + "');";
  sqliteExec(db, sql);
}

class UpdateRuns : public testing::TestWithParam<Case> {
 protected:
  // The driver manager keeps the first ODBC folders of a process: one
  // scratch environment serves every case of this program, each with a data
  // folder of its own.
  TempEnv& env = processTempEnv();
  ScriptedPrompter prompter;
  OdbcDatabases databases;
  TransferWindowRegistry registry;
  std::vector<int> exitCodes;
  fs::path data = env.root() / "data";
  fs::path queryIni = env.root() / "telvaris.ini";

  void SetUp() override {
    application();
    sql::ensureDriverRegistered();
    registerXferWindowV7(registry);
    registerNewXferWindow(registry);
    env.writeFile("windows/kx_soft.ini", "[Global]\nRefDir=" + kRefData.string() +
                                             "\nBrellowick=" + (kRefData / "Brellowick.mdb").string() +
                                             "\n[TELVARIS70]\nININame=" + queryIni.string() + "\n");
    fs::remove_all(data);
    fs::create_directories(data);
  }

  // One press of Convert with values as from the command line; existing is
  // the answer to the existing-target question (3: Override), none for a new
  // target. The person closes the transfer window and the follow-up runs.
  // answers: those of the questions the run asks after the existing-target
  // question, in order.
  void convert(const fs::path& source, const fs::path& target, const std::string& sql, bool lookForDeletes,
               bool manualUpdate = false, const std::vector<int>& answers = {}) {
    env.writeFile("telvaris.ini", std::string("[KXInternal]\nVersionOverride=Yes\nManualUpdate=") +
                                      (manualUpdate ? "Yes" : "No") +
                                      "\nLookForDeletes=" + (lookForDeletes ? "Yes" : "No") + "\n");
    KestrinServices services;
    services.resolvePath = [](const std::string& p) { return win::resolvePath(p); };
    services.databases = &databases;
    services.windows = &registry;
    services.beep = [](Beep) {};
    services.endProgram = [this](int code) { exitCodes.push_back(code); };
    services.report = [](const std::string&) {};
    const int version = GetParam().version;
    if (version == 7 || version == 3) prompter.answer(kAnswerYes);  // the version question
    if (fs::exists(target)) prompter.answer(3);                     // Override
    for (const int answer : answers) prompter.answer(answer);
    MySDIWindow dlg(services, true);
    dlg.SetupParams(source.string(), target.string(), sql);
    dlg.ConvertBtn();
    auto* window = dlg.findChild<TransferWindowBase*>();
    ASSERT_NE(window, nullptr) << boxTitles();
    window->OKButton();
    QElapsedTimer clock;
    clock.start();
    while (dlg.isWaitingForFollowUp() && clock.elapsed() < test::kSafetyStopMs)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(dlg.isWaitingForFollowUp()) << test::safetyStopped("the follow-up did not happen");
    ASSERT_EQ(prompter.pending(), 0u) << boxTitles();
  }

  std::string boxTitles() const {
    std::string out;
    for (const auto& box : prompter.boxes()) out += "[" + box.title + "] " + box.text.substr(0, 300) + "\n";
    return out;
  }

  std::string container() const { return GetParam().version >= 6 ? "ap4_v7.mdb" : "ap4_v6.mdb"; }
  std::string targetLayout() const { return GetParam().version >= 6 ? "7" : "6"; }
};

TEST_P(UpdateRuns, EqualsAFreshConversion) {
  const Case c = GetParam();
  const fs::path before = data / "before.mdb";
  const fs::path after = data / "after.mdb";
  layout::FixtureOptions options;
  options.version = std::to_string(c.version);
  options.notices = c.notices;
  options.seed = c.seed;
  layout::FixtureBuilder(options).build(before);

  // The other origin: the target's layout, the same notices and groups with
  // other contents, and two notices more.
  const fs::path origin = data / "origin.mdb";
  layout::FixtureOptions originOptions = options;
  originOptions.version = targetLayout();
  originOptions.notices = c.notices + 2;
  originOptions.valueSeed = c.seed + 1000;
  layout::FixtureBuilder(originOptions).build(origin);

  Ids all;
  for (const auto& row : sqliteRows(before, "select ntc_id from com_el order by ntc_id"))
    all.push_back(std::stoll(row));
  std::mt19937_64 random(c.seed);
  std::shuffle(all.begin(), all.end(), random);

  // Notices of the target alone: two the source does not hold and, when
  // every run has a condition, two it holds that no run selects.
  Ids others{layout::FixtureBuilder::noticeId(c.notices), layout::FixtureBuilder::noticeId(c.notices + 1)};
  Ids unselected;
  if (!c.lastWithoutCondition) {
    unselected.assign(all.end() - 2, all.end());
    all.erase(all.end() - 2, all.end());
    others.insert(others.end(), unselected.begin(), unselected.end());
  }
  const NoticeKeys othersKeys = keysOf(origin, others);
  ASSERT_GE(all.size(), 8u);

  // The removed notice and the notice that loses a group are both in the
  // first run; the group is the notice's last one.
  const std::int64_t removed = all[0];
  const std::int64_t shrunk = all[1];
  const auto shrunkGroups = sqliteRows(
      before, "select grp_id from grp where ntc_id = " + std::to_string(shrunk) + " order by grp_id");
  ASSERT_FALSE(shrunkGroups.empty());
  const std::int64_t removedGroup = std::stoll(shrunkGroups.back());
  // Version 7 carries the notices' Resolution 49 systems: the removed notice
  // and the shrunk one name systems of their own, and the shrunk one names
  // another later, so that runs replace and remove systems with notices.
  if (c.version == 7) {
    giveSystem(before, removed, 7999991);
    giveSystem(before, shrunk, 7999992);
  }
  fs::copy_file(before, after);
  removeNotices(after, Belonging::AnyKey, {removed}, {removedGroup});
  if (c.version == 7) giveSystem(after, shrunk, 7999993);

  const std::size_t firstSize = all.size() / 2;
  const Ids first(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(firstSize));
  const Ids rest(all.begin() + static_cast<std::ptrdiff_t>(firstSize), all.end());
  // The second run replaces the shrunk notice and two more of the first run
  // and adds two new ones; its deletion list also names the removed notice.
  Ids second{shrunk, first[2], first[3], rest[0], rest[1]};
  Ids deletions = second;
  deletions.push_back(removed);
  sqliteExec(after, "create table if not exists ntc_del (ntc_id integer not null); delete from ntc_del;");
  for (const auto id : deletions)
    sqliteExec(after, "insert into ntc_del values (" + std::to_string(id) + ")");
  // The third brings the rest and repeats a notice of each earlier run.
  Ids third(rest.begin() + 2, rest.end());
  third.push_back(first[4]);
  third.push_back(rest[0]);

  // The fresh conversion reads the later source without the notices no run
  // selects (a row that ties one of their groups to a group of a selected
  // notice comes with that notice).
  const fs::path freshSource = data / "fresh-source.mdb";
  fs::copy_file(after, freshSource);
  if (!unselected.empty()) removeNotices(freshSource, Belonging::EveryKey, unselected);

  const fs::path fresh = data / "fresh.mdb";
  const fs::path updated = data / "updated.mdb";
  convert(freshSource, fresh, "", false);
  addRowsOfNotices(fresh, origin, othersKeys);
  fs::copy_file(kRefData / container(), updated);
  addRowsOfNotices(updated, origin, othersKeys);
  const auto othersRows = rowsOfNotices(updated, othersKeys);
  ASSERT_TRUE(othersRows.count("provn")) << "the other notices have no provisions";
  ASSERT_TRUE(othersRows.count("grp"));

  const std::vector<std::pair<fs::path, std::string>> runs = {
      {before, condition(first)},
      {after, condition(second)},
      {after, c.lastWithoutCondition ? std::string() : condition(third)}};
  for (std::size_t run = 0; run < runs.size(); ++run) {
    convert(runs[run].first, updated, runs[run].second, run == 1);
    EXPECT_EQ(changedRows(othersRows, rowsOfNotices(updated, othersKeys)), "")
        << "run " << run + 1 << ": rows of notices no run selects changed";
  }
  EXPECT_EQ(exitCodes, std::vector<int>(4, 0)) << boxTitles();

  EXPECT_EQ(sqliteScalar(updated, "select count(*) from com_el where ntc_id = " + std::to_string(removed)),
            0);
  EXPECT_EQ(sqliteScalar(fresh, "select count(*) from com_el"),
            static_cast<std::int64_t>(all.size() - 1 + others.size()));
  EXPECT_EQ(differences(fresh, updated), "") << boxTitles();
}

// The per-table question of a manual update answered with Yes; every other
// box goes to the script.
class ManualTables final : public PromptService {
 public:
  ManualTables() : m_script(setPrompts(this)) {}
  ~ManualTables() override { setPrompts(m_script); }
  ManualTables(const ManualTables&) = delete;
  ManualTables& operator=(const ManualTables&) = delete;
  BoxAnswer ask(const BoxRequest& request) override {
    if (request.title == "Manual Update Active!") return {kAnswerYes, {}};
    return m_script->ask(request);
  }

 private:
  PromptService* m_script;
};

// An update run that breaks off in a network table, its lists kept for a
// manual update, and the manual run that resumes from them: the target ends
// as a fresh conversion of the notices of both runs.
TEST_P(UpdateRuns, KeptListsResumedEqualsAFreshConversion) {
  const Case c = GetParam();
  const fs::path source = data / "source.mdb";
  layout::FixtureOptions options;
  options.version = std::to_string(c.version);
  options.notices = c.notices;
  options.seed = c.seed;
  layout::FixtureBuilder(options).build(source);

  Ids all;
  for (const auto& row : sqliteRows(source, "select ntc_id from com_el order by ntc_id"))
    all.push_back(std::stoll(row));
  std::mt19937_64 random(c.seed);
  std::shuffle(all.begin(), all.end(), random);
  // The first run brings four notices; the broken run three of them again
  // and three new ones; two notices no run brings.
  ASSERT_GE(all.size(), 9u);
  const Ids first(all.begin(), all.begin() + 4);
  const Ids resumed{all[1], all[2], all[3], all[4], all[5], all[6]};
  // Version 7 carries the notices' Resolution 49 systems: a notice of both
  // runs and one of the broken run alone name systems.
  if (c.version == 7) {
    giveSystem(source, all[1], 7999991);
    giveSystem(source, all[4], 7999992);
  }
  const Ids unselected(all.begin() + 7, all.end());

  const fs::path updated = data / "updated.mdb";
  fs::copy_file(kRefData / container(), updated);
  convert(source, updated, condition(first), false);
  const auto groupsBefore = sqliteScalar(updated, "select count(*) from grp");
  ASSERT_GT(groupsBefore, 0);

  // A network table refuses its rows: the user ends the run and keeps the
  // update lists.
  sqliteExec(updated,
             "create trigger refused before insert on history begin select raise(abort, 'refused'); end;");
  // Terminate the processing, keep the update lists.
  convert(source, updated, condition(resumed), false, false, {kAnswerYes, kAnswerYes});
  ASSERT_GE(sqliteScalar(updated, "select count(*) from ntc_upd"), 1) << boxTitles();
  sqliteExec(updated, "drop trigger refused;");

  // The manual run on the kept lists, every table answered with Yes.
  {
    ManualTables tables;
    // Continue in manual mode, do not regenerate the update lists.
    convert(source, updated, condition(resumed), false, true, {kAnswerYes, kAnswerNo});
  }
  EXPECT_EQ(exitCodes, (std::vector<int>{0, 1, 0})) << boxTitles();

  const fs::path freshSource = data / "fresh-source.mdb";
  fs::copy_file(source, freshSource);
  removeNotices(freshSource, Belonging::EveryKey, unselected);
  const fs::path fresh = data / "fresh.mdb";
  convert(freshSource, fresh, "", false);
  EXPECT_EQ(differences(fresh, updated), "") << boxTitles();
}

INSTANTIATE_TEST_SUITE_P(Version, UpdateRuns,
                         testing::Values(Case{4, 11, 12}, Case{5, 12, 12}, Case{6, 13, 12}, Case{7, 14, 12},
                                         Case{4, 21, 12, true}, Case{6, 23, 12, true}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return "V" + std::to_string(info.param.version) + "Seed" +
                                  std::to_string(info.param.seed) +
                                  (info.param.lastWithoutCondition ? "LastWithoutCondition" : "");
                         });

// Between two version-7 databases every table that holds rows is carried.
// Without a condition each comes whole, with a Resolution 49 system that no
// notice names; with one, each table holds exactly the source's rows of the
// selected notices, their groups and the systems they name. No table is
// logged as not carried.
class SevenToSeven : public UpdateRuns {};

TEST_P(SevenToSeven, EveryTableThatHoldsRowsIsCarried) {
  const Case c = GetParam();
  const fs::path source = data / "source.mdb";
  layout::FixtureOptions options;
  options.version = "7";
  options.notices = c.notices;
  options.seed = c.seed;
  layout::FixtureBuilder(options).build(source);
  sqliteExec(source,
             "insert into ntwk_syst (rs49ntc_id, ntwk_name) values (7999999, 'NET-ALONE');"
             "insert into provider (rs49ntc_id, seq_no, lsp_name) values (7999999, 1, 'LSP-ALONE');"
             "insert into manufact (rs49ntc_id, seq_no, mfct_name) values (7999999, 1, 'MFCT-ALONE');");

  Ids selected;
  for (const auto& row : sqliteRows(source, "select ntc_id from com_el order by ntc_id"))
    if (selected.size() < static_cast<std::size_t>(c.notices / 2)) selected.push_back(std::stoll(row));
  const NoticeKeys keys = keysOf(source, selected);
  ASSERT_FALSE(keys.rs49.empty());
  ASSERT_GT(sqliteScalar(source, "select count(*) from ntwk_syst"),
            static_cast<std::int64_t>(keys.rs49.size()) + 1);

  // What a run keeps for itself, and the reference lists a target takes from
  // its container.
  const std::set<std::string> notCarried = {"krv_ooak", "upd_hist", "ntc_upd", "grp_upd",      "ntc_del",
                                            "grp_del",  "ant_type", "satsys",  "sat_sys_provn"};
  struct Run {
    const char* name;
    bool withCondition;
  };
  for (const Run run : {Run{"whole", false}, Run{"selected", true}}) {
    SCOPED_TRACE(run.name);
    const fs::path target = data / (std::string(run.name) + ".mdb");
    convert(source, target, run.withCondition ? condition(selected) : std::string(), false);
    std::string wrong;
    int carried = 0;
    for (const auto& table : tableNames(source)) {
      if (notCarried.count(table) || sqliteScalar(source, "select count(*) from \"" + table + "\"") == 0)
        continue;
      // A table keyed by a column of its own comes only whole (see above).
      if (run.withCondition && kLeftOutTables.count(table)) continue;
      // With a condition: the rows with any key of the selection (a row that
      // ties one of their groups to another group included).
      const std::string where = run.withCondition ? rowsOfKeys(source, table, keys, Belonging::AnyKey) : "";
      ASSERT_FALSE(run.withCondition && where.empty()) << table;
      const std::vector<std::string> expected = tableContents(source, table, {}, where);
      if (tableContents(target, table, {}) != expected) wrong += table + " ";
      carried += !expected.empty();
    }
    EXPECT_EQ(wrong, "") << boxTitles();
    EXPECT_GT(carried, 40);
    // Nothing is left out, but the spacecraft rows of the selected notices
    // that the list's own selection does not bring: the log names them.
    std::set<std::string> expectedLines;
    if (run.withCondition) {
      const auto left = sqliteScalar(
          source, "select count(*) from scraft_cmr_syst where ntc_id in (" + idList(selected) + ")");
      if (left > 0)
        expectedLines.insert("scraft_cmr_syst: " + std::to_string(left) + (left == 1 ? " row" : " rows") +
                             " of the selected notices not carried by this conversion");
    }
    std::set<std::string> loggedLines;
    std::istringstream log(TempEnv::readFile(fs::path(target).replace_extension(".log")));
    for (std::string line; std::getline(log, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find("not carried") != std::string::npos) loggedLines.insert(line);
    }
    EXPECT_EQ(loggedLines, expectedLines);
  }
  EXPECT_EQ(exitCodes, std::vector<int>(2, 0)) << boxTitles();
}

INSTANTIATE_TEST_SUITE_P(Version7, SevenToSeven, testing::Values(Case{7, 31, 40}),
                         [](const testing::TestParamInfo<Case>&) { return std::string("V7Seed31"); });

// A run into an existing target broken off by a row the target refuses (the
// user ends the processing), then the same run again from the mended source:
// the target ends as one good run from the untouched target leaves it. The
// source lost a group of a selected notice before the broken run, which took
// that group out of grp: none of its rows stays behind in the group tables.
// The comment the user gave the target's version table, which the 3-to-4
// step's unfinished mark replaces while it runs, is the target's again.
class BrokenRun : public UpdateRuns {};

TEST_P(BrokenRun, RunAgainFromTheMendedSourceEqualsOneGoodRun) {
  const Case c = GetParam();
  registerXferWindow(registry);
  layout::FixtureOptions options;
  options.version = std::to_string(c.version);
  options.notices = c.notices;
  options.seed = c.seed;
  const fs::path first = data / "first.mdb";
  layout::FixtureBuilder(options).build(first);
  const fs::path target = data / "target.mdb";
  convert(first, target, "", false);
  // The user's own note in the version table.
  const std::string note = "select ifnull(comment, '(none)') from krv_ooak";
  sqliteExec(target, "update krv_ooak set comment = 'Reg. copy 2026-11 (do not edit)'");
  const fs::path untouched = data / "untouched.mdb";
  fs::copy_file(target, untouched);

  const std::string last = std::to_string(layout::FixtureBuilder::noticeId(9));
  const std::string condition = "select * from com_el where ntc_id <= " + last;
  // The mended source: the last group of the first selected notice with
  // several groups is gone, with every row of it.
  const fs::path mended = data / "mended.mdb";
  fs::copy_file(first, mended);
  const auto owner = sqliteRows(mended, "select ntc_id from grp where ntc_id <= " + last +
                                            " group by ntc_id having count(*) > 1 order by ntc_id limit 1");
  ASSERT_EQ(owner.size(), 1u);
  const std::int64_t removedGroup =
      sqliteScalar(mended, "select max(grp_id) from grp where ntc_id = " + owner[0]);
  ASSERT_GT(sqliteScalar(mended, "select count(*) from assgn where grp_id = " + std::to_string(removedGroup)),
            0);
  removeNotices(mended, Belonging::AnyKey, {}, {removedGroup});
  // The broken source holds one assignment more than the target's column
  // takes, of a selected group after the removed one in the copy's order.
  const fs::path broken = data / "broken.mdb";
  fs::copy_file(mended, broken);
  sqliteExec(broken,
             "PRAGMA ignore_check_constraints=1; update assgn set freq_sym = 'XYZ' where rowid = (select "
             "max(rowid) from assgn where grp_id in (select grp_id from grp where ntc_id <= " +
                 last + "))");

  // "Do you wish to terminate the processing?" Yes; the update lists are not kept.
  convert(broken, target, condition, false, false, {kAnswerYes, kAnswerNo});
  ASSERT_EQ(exitCodes.size(), 2u);
  EXPECT_EQ(exitCodes[1], 1) << boxTitles();
  if (c.version >= 4) {
    EXPECT_EQ(sqliteRows(target, "select f_success from upd_hist").back(), "X");
  }

  convert(mended, target, condition, false);
  convert(mended, untouched, condition, false);
  EXPECT_EQ(exitCodes, (std::vector<int>{0, 1, 0, 0})) << boxTitles();
  if (c.version >= 4) {
    EXPECT_EQ(sqliteRows(target, "select f_success from upd_hist").back(), "Y");
  }
  EXPECT_EQ(differences(untouched, target), "");
  // The steps that keep a history stamp the comment with the user's login;
  // the version-4 step leaves the user's own.
  EXPECT_EQ(sqliteRows(target, note), sqliteRows(untouched, note));
  if (c.version == 3) {
    EXPECT_EQ(sqliteRows(target, note), std::vector<std::string>{"Reg. copy 2026-11 (do not edit)"});
  }
  std::string orphans;
  for (const auto& table : tableNames(target)) {
    const auto columns = columnNames(target, table);
    if (table == "grp" || kKeyLists.count(table) ||
        std::find(columns.begin(), columns.end(), "grp_id") == columns.end())
      continue;
    if (const auto rows = sqliteCount(
            target, "select count(*) from \"" + table + "\" where grp_id not in (select grp_id from grp)"))
      orphans += table + " " + std::to_string(rows) + " ";
  }
  EXPECT_EQ(orphans, "");
}

INSTANTIATE_TEST_SUITE_P(
    Version, BrokenRun, testing::Values(Case{7, 41, 20}, Case{6, 44, 20}, Case{4, 42, 20}, Case{3, 43, 20}),
    [](const testing::TestParamInfo<Case>& info) {
      const int version = info.param.version;
      return "V" + std::to_string(version) + "To" + (version == 3 ? "4" : version == 4 ? "6" : "7");
    });

}  // namespace
}  // namespace kx::test
