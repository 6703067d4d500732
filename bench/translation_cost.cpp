/*
 * Measures two costs in microseconds: translating a Jet statement, and one committed insert into a
 * SQLite file in the given folder. It also prints both with their ratio against the goal. The
 * translation side writes nothing to disk, and the statement side deletes its file on success and
 * on failure, so the folder ends as it began.
 */
#include "bench/translation_cost.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "jet/lexer.h"
#include "jet/translator.h"

namespace kx::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The longest statement the conversion composes, and a user's query with
// functions, TOP and computed text.
const char* const kStatements[] = {
    "insert into orbit (ntc_id,orb_id,op_ht,op_ht_x,nbr_sat_pl,d_rcv,adm)  select "
    "ntc_id,orb_id,((op_ht*100)\\1)/100 as op_ht2,op_ht_x,nbr_sat_pl,d_rcv,adm from orbit in "
    "'c:\\krv\\src_v6.mdb'  where ((ntc_id in (select ntc_id from ntc_upd)) or (ntc_id in (select ntc_id "
    "from ntc_del))) and adm like 'F*'",
    "select top 10 Trim(n.adm) as a, Format(n.d_rcv, 'yyyy-mm-dd') as d, IIf(IsNull(n.prov), 'none', "
    "UCase(n.prov)) as p, count(*) as c from notice n inner join grp g on Trim(n.adm) = Trim(g.adm) where "
    "DateDiff('d', n.d_rcv, Now()) < 30 and InStr(n.sat_name, 'SAT') > 0 and n.d_rcv > #1/2/2026 5:05:09 PM# "
    "group by Trim(n.adm), Format(n.d_rcv, 'yyyy-mm-dd'), IIf(IsNull(n.prov), 'none', UCase(n.prov)) order "
    "by count(*) desc, 1",
};

// Rounds per statement for translation, and single-row inserts for the file.
constexpr int kTranslations = 2000;
constexpr int kStatementsOnFile = 200;

// Gives the mean per round, e.g. 10 ms over 2000 rounds is 10000 / 2000 = 5.0 us.
double micros(Clock::duration d, int rounds) {
  return std::chrono::duration<double, std::micro>(d).count() / rounds;
}

jet::Context context(const fs::path& folder) {
  jet::Context ctx;
  // A path such as "c:\krv\src_v6.mdb" becomes <folder>/src_v6.mdb. With no separator, npos + 1
  // wraps to 0 and the whole name is kept.
  ctx.resolvePath = [folder](const std::string& path) {
    return (folder / jet::lower(path.substr(path.find_last_of("\\/") + 1))).string();
  };
  return ctx;
}

double translationMicros(const fs::path& folder) {
  double dearest = 0;
  for (const char* statement : kStatements) {
    jet::Context ctx = context(folder);
    jet::translate(statement, ctx);  // the attachment recorded, as on a connection's later statements
    std::size_t written = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kTranslations; ++i) written += jet::translate(statement, ctx).statements.at(0).size();
    // Summing the output sizes makes each result used, and an empty translation fails the run.
    if (written == 0) throw std::runtime_error("a statement translated into nothing");
    // Reports the slowest statement's mean, not the average over statements.
    dearest = std::max(dearest, micros(Clock::now() - start, kTranslations));
  }
  return dearest;
}

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string why = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(std::string("translation cost: ") + sql + ": " + why);
  }
}

// One row inserted and committed at a time into a file, with the database
// engine's default settings.
double statementMicros(const fs::path& folder) {
  const fs::path file = folder / "translation_cost.db";
  // Removes a file left by an earlier run, which would make "create table" fail.
  fs::remove(file);
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // The handle may exist even when the open fails, so it is closed anyway.
    sqlite3_close(db);
    throw std::runtime_error("translation cost: cannot open " + file.string());
  }
  double result = 0;
  try {
    exec(db, "create table t (n integer, s text)");
    const auto start = Clock::now();
    for (int i = 0; i < kStatementsOnFile; ++i) exec(db, "insert into t values (1, 'a row of text')");
    result = micros(Clock::now() - start, kStatementsOnFile);
  } catch (...) {
    sqlite3_close(db);
    fs::remove(file);
    throw;
  }
  sqlite3_close(db);
  fs::remove(file);
  return result;
}

}  // namespace

TranslationCost measureTranslationCost(const fs::path& folder) {
  TranslationCost cost;
  cost.translationMicros = translationMicros(folder);
  cost.statementMicros = statementMicros(folder);
  return cost;
}

// The ratio is compared with the goal. For example, 5 us against 1000 us gives 0.005, within 0.1,
// so the goal is "met", while 300 against 1000 gives 0.300, which is "not met".
void printTranslationCost(std::ostream& out, const TranslationCost& cost) {
  char line[256];
  std::snprintf(
      line, sizeof line,
      "Jet translation: %.1f us per statement, a statement on a file %.1f us: ratio %.3f (goal %.1f: "
      "%s)\n",
      cost.translationMicros, cost.statementMicros, cost.ratio(), kTranslationRatioGoal,
      cost.ratio() <= kTranslationRatioGoal ? "met" : "not met");
  out << line;
}

}  // namespace kx::bench
