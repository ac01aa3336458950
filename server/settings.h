// settings.json: whether the terms were accepted and the page's draft.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kv {

struct Settings {
  bool Accepted = false;
  std::string Draft;  // raw JSON bytes of one value as the page sent it; "" = none
};

std::string settingsPath();  // platform settings folder + "settings.json"
Settings loadSettings(const std::string& path);  // never fails; defaults on any trouble
// The exact indented layout of the file, without a final line break.
std::string encodeSettings(const Settings& s);
Error saveSettings(const std::string& path, const Settings& s);
// The output folder: Documents joined with "סודוקו". Not created.
std::string outputDir();

}  // namespace kv
