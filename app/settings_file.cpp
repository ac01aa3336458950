#include "app/settings_file.h"

#include "platform/platform.h"

namespace kv {

std::string settingsPath() { return platform::join(platform::settingsDir(), "settings.json"); }

std::string outputDir() { return platform::join(platform::documentsDir(), "סודוקו"); }

Settings loadSettings(const std::string& path) {
  auto text = platform::readFile(path);
  return text ? decodeSettings(*text) : Settings{};
}

Error saveSettings(const std::string& path, const Settings& s) {
  auto slash = path.find_last_of("/\\");
  if (slash != std::string::npos) {
    // A folder that cannot be made shows in the write below, with its own error.
    (void)platform::makeDirs(path.substr(0, slash));
  }
  return platform::writeFileAtomic(path, encodeSettings(s));
}

}  // namespace kv
