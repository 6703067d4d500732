// The size guard after each table, the resumption of an interrupted update
// and the cancel request.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "common/prompt.h"
#include "pair_internal.h"
#include "platform/win/paths.h"
#include "platform/win/sound.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

void KRVDatabasePair::CriticalDBSize(std::uint64_t bytes) {
  // Clamped, not truncated: 5000000000 bytes becomes 4294967295 rather than the wrapped 705032704.
  nCriticalDBSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
}

// Empty text gives the default of 2000000000; a leading '+' is skipped because from_chars does not
// take it.
std::uint32_t KRVDatabasePair::sizeLimitOf(const std::string& text) {
  const std::string value = v7::trim(text);
  if (value.empty()) return 2000000000u;
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  if (*begin == '+') ++begin;
  double number = 0;
  const auto parsed = std::from_chars(begin, end, number, std::chars_format::general);
  // Beyond what a double holds: the sign alone decides.
  if (parsed.ec == std::errc::result_out_of_range) return *begin == '-' ? 0 : UINT32_MAX;
  // Unparsed text, NaN, zero and negatives all give 0, a limit that any measurable file reaches.
  if (parsed.ec != std::errc() || std::isnan(number) || number <= 0) return 0;
  if (number >= static_cast<double>(UINT32_MAX)) return UINT32_MAX;
  // The fraction is cut off, so "1500.9" gives 1500.
  return static_cast<std::uint32_t>(number);
}

// Returns true only when the user declines to pause; it returns false both below the limit and
// when a pause is chosen, which sets lInterruptPending and tells the window.
bool KRVDatabasePair::CheckDatabaseSize(const std::string& table) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(win::resolvePath(sTargetDBName), ec);
  // A file that cannot be measured is taken as below the limit.
  if (ec || size < nCriticalDBSize) return false;

  log("DB approaching the 2GByte limit. After table  " + table + ": " + std::to_string(size) + "Bytes");
  win::soundOutput().beep(3);
  BoxRequest request;
  request.kind = BoxKind::YesNo;
  request.title = "KRV Database File Size Check";
  request.text =
      std::string("NB! The target database is approaching the 2 GByte limit for MS-Access.  \n\n") +
      "It is reccommended that you compact the database before continuing the update procedure.\n\n" +
      "Would you like to pause the update in order to perform the compaction?";
  request.owner = oXferWindow ? oXferWindow->boxOwner() : nullptr;
  if (prompts().ask(request).result != kAnswerYes) return true;

  infoBox("KRV Database File Size Check",
          std::string("Please close the update window and  ") +
              "following the compaction, click again on the KRV update button.  \n\n" +
              "NB: The KRVUpdate procedure will remember the point at which you left off.");
  lInterruptPending = true;
  // While m_sizePause stays set, a later pause keeps the first pause's table.
  if (!m_sizePause) {
    m_sizePause = true;
    m_pauseTable = table;
  }
  if (oXferWindow) oXferWindow->NotifyUpdateInterrupt(table);
  return false;
}

// UpdateTable skips tables while lInterruptPending is set and clears it on reaching this table.
KRVDatabasePair& KRVDatabasePair::SetInteruptInfo(const std::string& table) {
  sInterruptTable = table;
  lInterruptPending = true;
  return *this;
}

// Only a yes sets lBreak; the purge and copy steps raise the break when they next check it.
KRVDatabasePair& KRVDatabasePair::DoCancelBreak() {
  if (yesNo("Request to Cancel",
            "Cancelling this process will result in a corrupted ZEZ database!\n\nARE YOU SURE YOU WANT TO "
            "CANCEL?") == kAnswerYes)
    lBreak = true;
  return *this;
}

}  // namespace kx
