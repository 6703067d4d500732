#pragma once
// The version steps of the conversion road: which transfer window and
// container each source version takes, shared by the road's files.

#include <iterator>
#include <string>
#include <string_view>

#include "kx/text.h"

namespace kx::conversion {

inline std::string lowerTrim(std::string_view s) {
  return kx::text::trim(kx::text::lower(s), kx::text::kSpacesAndTabs);
}
// The transfer window and container of each version step.
struct VersionStep {
  int fromVersion;  // lowest source version of the step
  const char* windowClass;
  const char* container;
  int containerVersion;  // the layout version of the container
  bool keepsLog;         // whether the step's window writes the conversion log
  bool keepsHistory;     // whether the step's engine writes a history row into the target
  // Whether the step's engine, run into an existing target with the setting
  // LookForDeletes, deletes from it the notices the source lists in ntc_del.
  bool deletesListedNotices;
};

inline constexpr VersionStep kSteps[] = {
    {6, "XferWindowV7", "\\ap4_v7.mdb", 7, true, true, true},
    {4, "NewXferWindow", "\\ap4_v6.mdb", 6, true, true, true},
    {0, "XferWindow", "\\zor4_v4.mdb", 4, false, false, true},
};

inline const VersionStep& stepFor(int sourceVersion) {
  for (const auto& step : kSteps)
    if (sourceVersion >= step.fromVersion) return step;
  return kSteps[std::size(kSteps) - 1];
}

}  // namespace kx::conversion
