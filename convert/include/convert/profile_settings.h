#pragma once
// A settings file of the utility on the INI profile engine.

#include <memory>
#include <string>

#include "convert/services.h"

namespace kx {

std::unique_ptr<SettingsFile> openProfileSettings(const std::string& fileName);

}  // namespace kx
