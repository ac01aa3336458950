#include "server/settings.h"

#include "server/json.h"

namespace kv {

std::string settingsPath() { return platform::join(platform::settingsDir(), "settings.json"); }

std::string outputDir() { return platform::join(platform::documentsDir(), "סודוקו"); }

Settings loadSettings(const std::string& path) {
  Settings s;
  auto text = platform::readFile(path);
  if (!text) return s;
  // Ordered, so that the draft keeps its keys in the order the page wrote them.
  auto j = ojson::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return s;
  // Each key on its own: a wrong type skips that key and keeps the other.
  if (auto a = j.find("accepted"); a != j.end() && a->is_boolean()) s.Accepted = a->get<bool>();
  if (auto d = j.find("draft"); d != j.end() && !d->is_null()) s.Draft = jsonText(*d);
  return s;
}

std::string encodeSettings(const Settings& s) {
  std::string out = "{\n  \"accepted\": ";
  out += s.Accepted ? "true" : "false";
  if (!s.Draft.empty()) {
    out += ",\n  \"draft\": ";
    out += rawIndent(s.Draft, 1);
  }
  out += "\n}";
  return out;
}

Error saveSettings(const std::string& path, const Settings& s) {
  auto slash = path.find_last_of("/\\");
  if (slash != std::string::npos) platform::makeDirs(path.substr(0, slash));  // failure shows in the write
  return platform::writeFileAtomic(path, encodeSettings(s));
}

}  // namespace kv
