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
#include "kx/sqlite_file.h"
#include "layout/fixture_builder.h"
#include "platform/sql/driver_setup.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "transfer_v7/xfer_window_v7.h"

namespace kx {
void registerXferWindowV7(TransferWindowRegistry& registry);
void registerNewXferWindow(TransferWindowRegistry& registry);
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

// Removes a notice with all its rows and groups, and one group of another
// notice with all its rows, from a database file.
void removeNoticeAndGroup(const fs::path& db, std::int64_t notice, std::int64_t group) {
  Ids groups{group};
  for (const auto& row : sqliteRows(db, "select grp_id from grp where ntc_id = " + std::to_string(notice)))
    groups.push_back(std::stoll(row));
  std::string sql;
  for (const auto& table : tableNames(db)) {
    for (const auto& column : columnNames(db, table)) {
      if (column == "ntc_id")
        sql += "delete from \"" + table + "\" where ntc_id = " + std::to_string(notice) + ";";
      else if (groupColumn(column))
        sql += "delete from \"" + table + "\" where \"" + column + "\" in (" + idList(groups) + ");";
    }
  }
  sqliteExec(db, sql);
}

// Every row of a table, each value with its type (quote() keeps 1, 1.0 and
// '1' apart), sorted; the columns named in skip are left out.
std::vector<std::string> tableContents(const fs::path& db, const std::string& table,
                                       const std::set<std::string>& skip) {
  std::string select;
  for (const auto& column : columnNames(db, table)) {
    if (skip.count(column)) continue;
    select += (select.empty() ? "" : " || '|' || ") + std::string("quote(\"") + column + "\")";
  }
  if (select.empty()) return {};
  auto rows = sqliteRows(db, "select " + select + " from \"" + table + "\"");
  std::sort(rows.begin(), rows.end());
  return rows;
}

// What the runs stamp for themselves: whole tables and columns of tables.
// And the tables keyed by a column of their own, which belong to no notice:
// a run with a limiting condition selects none of their rows.
const std::set<std::string> kLeftOutTables = {"upd_hist", "scraft_cmr_syst"};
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
    for (const auto& t : onlyA) out << "table only in the fresh conversion: " << t << "\n";
    for (const auto& t : onlyB) out << "table only in the updated target: " << t << "\n";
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

class UpdateRuns : public testing::TestWithParam<Case> {
 protected:
  TempEnv env;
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
    fs::create_directories(data);
  }

  // One press of Convert with values as from the command line; existing is
  // the answer to the existing-target question (3: Override), none for a new
  // target. The person closes the transfer window and the follow-up runs.
  void convert(const fs::path& source, const fs::path& target, const std::string& sql, bool lookForDeletes) {
    env.writeFile("telvaris.ini", std::string("[KXInternal]\nVersionOverride=Yes\nManualUpdate=No\n") +
                                      "LookForDeletes=" + (lookForDeletes ? "Yes" : "No") + "\n");
    KestrinServices services;
    services.resolvePath = [](const std::string& p) { return win::resolvePath(p); };
    services.databases = &databases;
    services.windows = &registry;
    services.beep = [](Beep) {};
    services.endProgram = [this](int code) { exitCodes.push_back(code); };
    services.report = [](const std::string&) {};
    if (GetParam().version == 7) prompter.answer(kAnswerYes);  // the version question
    if (fs::exists(target)) prompter.answer(3);                // Override
    MySDIWindow dlg(services, true);
    dlg.SetupParams(source.string(), target.string(), sql);
    dlg.ConvertBtn();
    auto* window = dlg.findChild<XferWindowV7*>();
    ASSERT_NE(window, nullptr) << boxTitles();
    window->OKButton();
    QElapsedTimer clock;
    clock.start();
    while (dlg.isWaitingForFollowUp() && clock.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(dlg.isWaitingForFollowUp());
    ASSERT_EQ(prompter.pending(), 0u) << boxTitles();
  }

  std::string boxTitles() const {
    std::string out;
    for (const auto& box : prompter.boxes()) out += "[" + box.title + "] " + box.text.substr(0, 300) + "\n";
    return out;
  }

  std::string container() const { return GetParam().version >= 6 ? "ap4_v7.mdb" : "ap4_v6.mdb"; }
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

  Ids all;
  for (const auto& row : sqliteRows(before, "select ntc_id from com_el order by ntc_id"))
    all.push_back(std::stoll(row));
  ASSERT_GE(all.size(), 8u);
  std::mt19937_64 random(c.seed);
  std::shuffle(all.begin(), all.end(), random);

  // The removed notice and the notice that loses a group are both in the
  // first run; the group is the notice's last one.
  const std::int64_t removed = all[0];
  const std::int64_t shrunk = all[1];
  const auto shrunkGroups = sqliteRows(
      before, "select grp_id from grp where ntc_id = " + std::to_string(shrunk) + " order by grp_id");
  ASSERT_FALSE(shrunkGroups.empty());
  const std::int64_t removedGroup = std::stoll(shrunkGroups.back());
  fs::copy_file(before, after);
  removeNoticeAndGroup(after, removed, removedGroup);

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

  const fs::path fresh = data / "fresh.mdb";
  const fs::path updated = data / "updated.mdb";
  convert(after, fresh, "", false);
  fs::copy_file(kRefData / container(), updated);
  convert(before, updated, condition(first), false);
  convert(after, updated, condition(second), true);
  convert(after, updated, c.lastWithoutCondition ? std::string() : condition(third), false);
  EXPECT_EQ(exitCodes, std::vector<int>(4, 0)) << boxTitles();

  EXPECT_EQ(sqliteScalar(updated, "select count(*) from com_el where ntc_id = " + std::to_string(removed)),
            0);
  EXPECT_EQ(sqliteScalar(fresh, "select count(*) from com_el"), static_cast<std::int64_t>(all.size() - 1));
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

}  // namespace
}  // namespace kx::test
