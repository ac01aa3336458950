// The booklet reader: any body either fails with the one text or gives a
// booklet that is valid and reads back the same from the JSON it writes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/booklet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::Booklet b;
  if (kv::Error e = kv::parseBooklet(text, b)) {
    if (*e != kv::kBadBooklet) std::abort();
    return 0;
  }
  if (kv::valid(b)) std::abort();
  kv::Booklet again;
  if (kv::parseBooklet(kv::jsonText(kv::toJson(b)), again)) std::abort();
  if (kv::jsonText(kv::toJson(again)) != kv::jsonText(kv::toJson(b))) std::abort();
  return 0;
}
