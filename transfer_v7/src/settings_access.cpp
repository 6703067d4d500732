// Settings of the run: read from the window's settings object, or from
// "kx_soft.ini" when the engine runs without a window.

#include "common/ini_file_spec.h"
#include "pair_internal.h"
#include "platform/win/profile.h"
#include "transfer_v7/krv_database_pair.h"

namespace kx {

namespace {
constexpr const char* kBatchIni = "kx_soft.ini";
}

std::string KRVDatabasePair::settingText(const std::string& section, const std::string& key,
                                         const std::string& def) const {
  if (oSettings != nullptr) return oSettings->GetString(section, key, def);
  if (m_batchSettings) return win::getProfileString(section, key, def, kBatchIni);
  return def;
}

bool KRVDatabasePair::settingLogical(const std::string& section, const std::string& key, bool def) const {
  // Logicals are stored as "Yes" / "No"; only "YES" in any case is true.
  const std::string value = settingText(section, key, def ? "Yes" : "No");
  return v7::upper(v7::trim(value)) == "YES";
}

void KRVDatabasePair::writeSettingLogical(const std::string& section, const std::string& key, bool value) {
  if (oSettings != nullptr) {
    oSettings->writeLogical(section, key, value);
    return;
  }
  if (m_batchSettings) win::writeProfileString(section, key, value ? "Yes" : "No", kBatchIni);
}

bool KRVDatabasePair::hasSettings() const {
  if (oSettings != nullptr) return true;
  return m_batchSettings;
}

}  // namespace kx
