#include "model/settings.h"

#include "base/json.h"

namespace kv {

Settings decodeSettings(std::string_view text) {
  Settings s;
  // Member by member with the raw scanner: a damaged or unreadable draft costs
  // only itself, never the terms read before it, and nothing here recurses, so
  // an old file with a very deep draft cannot exhaust the stack.
  (void)rawMembers(text, [&s](std::string_view key, std::string_view value) {
    if (key == "accepted" && (value == "true" || value == "false")) s.Accepted = value == "true";
    if (key == "draft") s.Draft = value == "null" || !storableDraft(value) ? "" : rawCompact(value);
  });
  return s;
}

bool storableDraft(std::string_view raw) { return jsonValueEnd(raw, kDraftDepth) == raw.size(); }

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
