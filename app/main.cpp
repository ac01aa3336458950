// The program's entry: one instance per user, a window on its own page, and an
// end by itself once the page stops calling.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/instance.h"
#include "app/user_instance.h"
#include "platform/platform.h"

int main() {
  kv::Config cfg = kv::defaultConfig();
  if (!kv::claimUser(cfg.dataDir)) {
    // This user's instance runs (or is starting): show its page, leave it running.
    if (auto running = kv::runningInstance(cfg.dataDir)) {
      kv::openWindow(cfg.dataDir, *running);
      return 0;
    }
  }
  // The preferred port; when another user's instance or another program has
  // it, a free one. Whoever holds it is never spoken to.
  auto inst = kv::Instance::bind(cfg);
  if (!inst) {
    cfg.port = 0;
    inst = kv::Instance::bind(cfg);
  }
  if (!inst) return 1;
  // Idle: end at once, with no clean-up; settings.json is written on every change.
  inst->start([] { std::_Exit(0); });
  const kv::LaunchRecord self{inst->app().port, inst->app().launchSecret, kv::platform::processId()};
  // Without the record a second start makes an instance of its own; this one
  // still serves its window.
  (void)kv::writeRecord(cfg.dataDir, self);
  std::thread([dir = cfg.dataDir, self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kv::openWindow(dir, self);
  }).detach();
  inst->wait();
  return 0;
}
