// Lexical path cleaning by both rule sets: cleaning is idempotent and a
// parent is itself clean.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string p(reinterpret_cast<const char*>(data), size);
  const std::string w = kv::cleanWindowsPath(p), x = kv::cleanPosixPath(p);
  if (kv::cleanWindowsPath(w) != w || kv::cleanPosixPath(x) != x) std::abort();
  const std::string wp = kv::windowsParent(w), xp = kv::posixParent(x);
  if (kv::cleanWindowsPath(wp) != wp || kv::cleanPosixPath(xp) != xp) std::abort();
  return 0;
}
