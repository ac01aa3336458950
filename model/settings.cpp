#include "model/settings.h"

#include "base/json.h"

namespace kv {

Settings decodeSettings(std::string_view text) {
  Settings s;
  // Ordered, so that the draft keeps its keys in the order the page wrote them.
  auto j = ojson::parse(text, nullptr, false);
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

}  // namespace kv
