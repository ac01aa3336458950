// Where the program keeps its settings and saved booklets, and the settings
// file read and written there.
#pragma once

#include <string>

#include "base/error.h"
#include "model/settings.h"

namespace kv {

std::string settingsPath();  // platform settings folder + "settings.json"
// The output folder: Documents joined with "סודוקו". Not created.
std::string outputDir();

Settings loadSettings(const std::string& path);  // never fails; defaults on any trouble
[[nodiscard]] Error saveSettings(const std::string& path, const Settings& s);

}  // namespace kv
