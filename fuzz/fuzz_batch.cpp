// The batch request reader of "/api/generate", without HTTP.
#include <cstdint>
#include <string_view>

#include "app/generate_routes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::BatchRequest b;
  (void)kv::parseBatch(std::string_view(reinterpret_cast<const char*>(data), size), b);
  return 0;
}
