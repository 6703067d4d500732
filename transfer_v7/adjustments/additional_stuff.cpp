// The dispatcher: picks the adjustment by table name and logs its completion.

#include <array>
#include <utility>

#include "adjustment_steps.h"
#include "common/prompt.h"
#include "transfer_v7/time_of_day.h"
#include "transfer_v7/v7_adjustments.h"

namespace kx {

// The target is held by reference. The window may be null, and every use of it is checked.
V7Adjustments::V7Adjustments(sql::Connection& target, std::string sourceDbFile, std::string referenceDbPath,
                             TransferWindow* window, bool debug, Rows rows, adjust::AdjustedCopies* copies)
    : m_target(target),
      m_sourceDbFile(std::move(sourceDbFile)),
      m_referenceDbPath(std::move(referenceDbPath)),
      m_window(window),
      m_debug(debug),
      m_rows(rows),
      m_copies(copies) {}

// Whole tables are chosen only for activity 0 together with wholeTables. For example, activity 1
// with wholeTables true gives ThisRun.
V7Adjustments::Rows V7Adjustments::rowsFor(int activity, bool wholeTables) {
  return activity == 0 && wholeTables ? Rows::WholeTables : Rows::ThisRun;
}

namespace {

using Adjustment = bool (V7Adjustments::*)(const std::string&);

// Compared with the table name exactly (same case), in this order.
constexpr std::array<std::pair<const char*, Adjustment>, 5> kAdjustments{{
    {"notice", &V7Adjustments::AdjustNotice},
    {"gpub", &V7Adjustments::AdjustPubs4GPub},
    {"s_beam", &V7Adjustments::AdjustAntennas4SBeam},
    {"diag_grp", &V7Adjustments::Propagate2DiagGrp},
    {"fdg_ref", &V7Adjustments::AdjustGrpAndFdgRef},
}};

// The table name padded with blanks or cut to 11 characters.
std::string fit11(const std::string& table) {
  // For example, "notice" becomes "notice     ", and a name longer than 11 characters is cut.
  // Either way the completion lines stay aligned in the log.
  std::string text = table.substr(0, 11);
  text.resize(11, ' ');
  return text;
}

}  // namespace

// Runs the adjustment named by the table and returns its result. A separator is logged before the
// lookup, even for an unknown table.
bool V7Adjustments::AdditionalStuff(const std::string& table, const std::string& caption) {
  if (m_window) {
    m_window->ResetMessage(caption + " ...");
    m_window->WriteLine2Log(std::string(60, '-'));
  }
  Adjustment adjustment = nullptr;
  // Names are compared exactly, and the first match wins.
  for (const auto& [name, method] : kAdjustments) {
    if (table == name) {
      adjustment = method;
      break;
    }
  }
  // An unknown table gets an info box and false, with no completion line.
  if (!adjustment) {
    infoBox("Programming Error: AdditionalStuff", "No adjustment/propagation coding for table: " + table,
            m_window ? m_window->boxOwner() : nullptr);
    return false;
  }
  // The completion line is written only when the adjustment succeeded and a window exists.
  const bool ok = (this->*adjustment)(caption);
  if (ok && m_window) {
    m_window->WriteLine2Log("Special processing for table " + fit11(table) + " completed @" + timeOfDay(),
                            true);
  }
  return ok;
}

}  // namespace kx
