#include "app/life_routes.h"

#include <mutex>

namespace kv {

ApiHandler lifeApi(App& app) {
  return [&app](Request&, Response& w) -> Error {
    w.set("Content-Type", "text/plain; charset=utf-8");
    w.set("Cache-Control", "no-store");
    w.set("X-Content-Type-Options", "nosniff");
    w.hold = [&app](Stream& line) {
      {
        std::lock_guard<std::mutex> lk(app.mu);
        ++app.windows;
      }
      // A byte at once, then a beat that keeps the line from ever looking
      // idle. A page that does not read (its window frozen for days) is left
      // unbeaten, not cut off: only its end counts.
      for (bool beat = line.send("\n"); line.wait(kLifeBeat);) beat = beat && line.send("\n");
      std::lock_guard<std::mutex> lk(app.mu);
      --app.windows;
      app.ping = std::chrono::steady_clock::now();
    };
    return std::nullopt;
  };
}

}  // namespace kv
