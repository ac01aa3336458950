// settings.json: whether the terms were accepted and the page's draft.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

struct Settings {
  bool Accepted = false;
  std::string Draft;  // raw JSON bytes of one value as the page sent it; "" = none
};

// How deep a draft may nest. The page's state is a few levels deep; the cap
// keeps the indented file linear in the draft's size (each line carries its
// depth in spaces) and every reader of it far from its stack's end.
inline constexpr std::size_t kDraftDepth = 32;

// Whether `raw` is exactly one value that is stored and read back unchanged:
// strict JSON (see jsonValueEnd) nested at most kDraftDepth deep.
bool storableDraft(std::string_view raw);

// Never fails: every key that can be read is kept, the rest take their defaults.
Settings decodeSettings(std::string_view text);
// The exact indented layout of the file, without a final line break.
std::string encodeSettings(const Settings& s);

}  // namespace kv
