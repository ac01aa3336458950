// The parts of the platform interface that read the same on every system.
#include "platform/platform.h"

namespace kv::platform {

std::vector<std::string> appWindowArgs(const std::string& address) {
  return {"--app=" + address,
          "--user-data-dir=" + join(dataDir(), "window"),
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-features=Translate",
          "--window-size=1280,860"};
}

// "<name>.tmp<process>-<n>": recognisable, so that what a killed save left
// can be told from anything else in the folder.
std::string atomicTempPath(const std::string& path, unsigned long long process, unsigned long long n) {
  return path + ".tmp" + std::to_string(process) + "-" + std::to_string(n);
}

bool isAtomicTempOf(const std::string& entry, const std::string& name) {
  const std::string head = name + ".tmp";
  if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) return false;
  std::size_t dash = entry.find('-', head.size());
  auto number = [&](std::size_t from, std::size_t to) {
    return to > from && entry.find_first_not_of("0123456789", from) >= to;
  };
  return dash != std::string::npos && number(head.size(), dash) && number(dash + 1, entry.size());
}

}  // namespace kv::platform
