// settings.json: whether the terms were accepted and the page's draft.
#pragma once

#include <string>
#include <string_view>

namespace kv {

struct Settings {
  bool Accepted = false;
  std::string Draft;  // raw JSON bytes of one value as the page sent it; "" = none
};

// Never fails: every key that can be read is kept, the rest take their defaults.
Settings decodeSettings(std::string_view text);
// The exact indented layout of the file, without a final line break.
std::string encodeSettings(const Settings& s);

}  // namespace kv
