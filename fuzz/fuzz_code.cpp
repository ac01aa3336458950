// The reader of the codes typed into the page ("/api/puzzle"), without HTTP
// or generating: whatever it reads writes back as the same code.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/puzzle_code.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kv::readCode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parts) return 0;
  const std::string code = kv::writeCode(*parts);
  if (code.empty() || kv::readCode(code) != parts) std::abort();
  return 0;
}
