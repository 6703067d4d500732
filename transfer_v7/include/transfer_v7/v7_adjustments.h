#pragma once
// The adjustments of a database converted from layout version 6 into a
// version-7 container: after the plain table copies the driver calls
// AdditionalStuff once per adjustment with the table name that picks it.
// Each adjustment is a fixed sequence of Jet statements run on the target
// connection; where it reads the version-6 data it reaches the source file
// through Jet's IN clause. A failed statement shows a box (through the prompt
// service), writes two log lines and ends the adjustment with false; the
// statements that succeeded before it stay committed.
//
// A fresh container that one run fills with every network of the source is
// adjusted table by table. Any other run (a limiting condition, or a target
// that already holds networks of earlier runs) adjusts only the networks of
// this run, those of the key list ntc_upd, and their groups: rows that came
// in earlier were adjusted then and stay as they are, and the diagram rows of
// a group the run brings again are rebuilt instead of added a second time.

#include <string>

#include "transfer_v7/transfer_window.h"

namespace kx {
namespace sql {
class Connection;
}
namespace adjust {
class AdjustedCopies;
}

class V7Adjustments {
 public:
  // The rows the adjustments work on.
  enum class Rows {
    WholeTables,  // every row: a fresh container filled by this run alone
    ThisRun,      // the networks listed in ntc_upd and the target's groups of them
  };
  // The rows for a run of the given transfer mode, with (wholeTables false) or
  // without a limiting condition: whole tables only for a new target (mode 0)
  // filled without a condition.
  static Rows rowsFor(int activity, bool wholeTables);

  // target: the engine's current target connection (committed explicitly
  //   here, whatever its automatic-commit setting).
  // sourceDbFile: the engine's stored source file name (the path in the IN
  //   clauses).
  // referenceDbPath: the reference database holding rf_qoltdates (key
  //   "Brellowick" of section "GLOBAL" in "KX_SOFT.INI").
  // window: the engine's window; null for an engine without one (then no
  //   window message and no log line is sent).
  // debug: the owner's debug switch as the engine read it.
  // rows: the rows to adjust (rowsFor gives them for a run).
  // copies: the run's copies that did some adjustment's work (null: none
  //   did); the adjustments then take the rows as they are.
  V7Adjustments(sql::Connection& target, std::string sourceDbFile, std::string referenceDbPath,
                TransferWindow* window, bool debug = false, Rows rows = Rows::WholeTables,
                adjust::AdjustedCopies* copies = nullptr);

  // Runs the adjustment named by the table ("notice", "gpub", "s_beam",
  // "diag_grp", "fdg_ref"; same case) with the caption shown while it runs.
  // False when the adjustment failed or the table name is unknown.
  bool AdditionalStuff(const std::string& table = std::string(), const std::string& caption = std::string());

  // The adjustments themselves; each true when all its statements succeeded.
  bool AdjustNotice(const std::string& caption);
  bool AdjustPubs4GPub(const std::string& caption);
  bool AdjustAntennas4SBeam(const std::string& caption);
  bool Propagate2DiagGrp(const std::string& caption);
  bool AdjustGrpAndFdgRef(const std::string& caption);
  bool Propagate2DiagEAsStn(const std::string& caption);

  // What the database said when a statement of the last adjustment failed;
  // empty when none failed or the failure was no statement's.
  const std::string& failure() const { return m_failure; }

 private:
  sql::Connection& m_target;
  std::string m_sourceDbFile;
  std::string m_referenceDbPath;
  TransferWindow* m_window;
  bool m_debug;
  Rows m_rows;
  adjust::AdjustedCopies* m_copies;
  std::string m_failure;
};

}  // namespace kx
