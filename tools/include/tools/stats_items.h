#pragma once
// The 68 items of the database statistics window, in form order (which is
// also the order of counting): the check box, its counter and its count rule.

#include <array>
#include <string_view>

namespace kx {

enum class StatsGroup { NetworkLevel, GroupLevel, Additional, NetworksByType, Reference };

// N: the rows of the chosen notice; G: the rows of its groups; W: always the
// whole table; T: com_el under the item's own condition.
enum class CountRule { N, G, W, T };

// The GUI library's tooltip-from-label option of a box: left alone, on, off.
enum class TipOption { Default, On, Off };

struct StatsItem {
  StatsGroup group;
  int box;
  std::string_view name;     // the check box
  std::string_view caption;  // the table counted (by-type items: the kind of notice)
  std::string_view help;
  bool setIn;
  TipOption tip;
  int counter;
  std::string_view counterName;
  CountRule rule;
  std::string_view condition;  // by-type items: the condition on com_el
};

extern const std::array<StatsItem, 68> kStatsItems;

// The table an item counts: its caption, or com_el for a by-type item.
std::string_view countedTable(const StatsItem& item);

}  // namespace kx
