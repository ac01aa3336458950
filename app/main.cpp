// The program's entry: one instance per user, a window on its own page, and an
// end by itself once the page stops calling.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/command_line.h"
#include "app/instance.h"
#include "app/user_instance.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  kv::Config cfg = kv::defaultConfig();
  if (argc > 1) {
    std::string out, err;
    const int status = kv::runOption(argv[1], cfg.dataDir, out, err);
    kv::platform::attachConsole();
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
  }
  if (!kv::claimUser(cfg.dataDir)) {
    // This user's instance runs (or is starting): show its page, leave it running.
    if (auto running = kv::runningInstance(cfg.dataDir)) {
      if (kv::Error e = kv::openWindow(cfg.dataDir, *running)) {
        kv::platform::tellUser(*e);
        return 1;
      }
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
  // Asked to end (an installer, logging off): the same end as when idle.
  kv::platform::endOnRequest([] { std::_Exit(0); });
  const kv::App& app = inst->app();
  const kv::LaunchRecord self{app.port, app.base, app.launchSecret, kv::platform::processId()};
  // Without the record a second start makes an instance of its own; this one
  // still serves its window.
  (void)kv::writeRecord(cfg.dataDir, self);
  std::thread([dir = cfg.dataDir, self] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // No one could reach an instance without a window: it says why and ends
    // instead of waiting for the watchdog in silence.
    if (kv::Error e = kv::openWindow(dir, self)) {
      kv::platform::tellUser(*e);
      std::_Exit(1);
    }
  }).detach();
  inst->wait();
  return 0;
}
