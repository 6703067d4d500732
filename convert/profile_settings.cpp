/*
 * Reads and writes settings in a profile file through the platform's profile calls:
 * openProfileSettings wraps a file name in a ProfileSettings, and every read goes to the file
 * afresh, with nothing cached, so the next read sees a write. An empty value counts as absent
 * throughout.
 */
#include "convert/profile_settings.h"

#include <algorithm>

#include "platform/win/profile.h"

namespace kx {

namespace {

class ProfileSettings final : public SettingsFile {
 public:
  explicit ProfileSettings(std::string fileName) : m_fileName(std::move(fileName)) {}

  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& def) const override {
    const auto value = win::readProfileValue(section, key, m_fileName);
    return value && !value->empty() ? *value : def;
  }

  std::optional<int> GetInt(const std::string& section, const std::string& key) const override {
    const auto value = win::readProfileValue(section, key, m_fileName);
    // Presence is checked first because getProfileInt's default of 0 cannot be told from a stored
    // 0; an absent or empty key gives no value.
    if (!value || value->empty()) return std::nullopt;
    return static_cast<std::int32_t>(win::getProfileInt(section, key, 0, m_fileName));
  }

  bool getLogical(const std::string& section, const std::string& key, bool def) const override {
    auto value = win::readProfileValue(section, key, m_fileName);
    if (!value || value->empty()) return def;
    // Compared without regard to case: yes or Yes gives true, while any other non-empty text, such
    // as Y or true, gives false rather than def.
    std::transform(value->begin(), value->end(), value->begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return *value == "YES";
  }

  bool WriteString(const std::string& section, const std::string& key, const std::string& value) override {
    return win::writeProfileString(section, key, value, m_fileName);
  }

  std::string FileName() const override { return m_fileName; }

 private:
  std::string m_fileName;
};

}  // namespace

std::unique_ptr<SettingsFile> openProfileSettings(const std::string& fileName) {
  return std::make_unique<ProfileSettings>(fileName);
}

}  // namespace kx
