// The raw JSON scanner: whatever it accepts must compact and indent back to
// the same tokens, and neither step may find anything it did not validate.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the depth cap, so both the capped and the open scan run.
  const std::size_t depth = data[0] % 2 ? kv::kAnyDepth : data[0] / 2 % 40;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)kv::rawMembers(text, [](std::string_view, std::string_view) {});
  auto end = kv::jsonValueEnd(text, depth);
  if (!end) return 0;
  const std::string_view value = text.substr(0, *end);
  const std::string compact = kv::rawCompact(value);
  if (kv::jsonValueEnd(compact, depth) != compact.size()) std::abort();
  const std::string indented = kv::rawIndent(value, 1);
  if (kv::jsonValueEnd(indented, depth) != indented.size()) std::abort();
  if (kv::rawCompact(indented) != compact) std::abort();
  return 0;
}
