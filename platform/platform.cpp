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

}  // namespace kv::platform
