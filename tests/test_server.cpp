// The program's server for the browser tests, on a port of their choosing (0 =
// any free one), so that test runs never collide on the program's fixed port.
// Prints "PORT TOKEN SECRET BASE" once it serves (the secret opens the page at
// BASE/). An idle limit in milliseconds may follow the port, for the tests of
// the program's lifetime. Places come from the environment as in the program
// itself; the window is never opened.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/instance.h"

int main(int argc, char** argv) {
  kv::Config cfg = kv::defaultConfig();
  cfg.port = argc > 1 ? std::atoi(argv[1]) : 0;
  if (argc > 2) {
    // The watchdog looks ten times per limit, as the program's does (5 s, 45 s).
    cfg.idleLimit = std::chrono::milliseconds(std::atoi(argv[2]));
    cfg.watchPeriod = std::min(cfg.watchPeriod, std::max(cfg.idleLimit / 10, std::chrono::milliseconds(10)));
  }
  auto inst = kv::Instance::bind(cfg);
  if (!inst) return 1;
  inst->start([] { std::_Exit(0); });
  const kv::App& app = inst->app();
  std::printf("%d %s %s %s\n", app.port, app.token.c_str(), app.launchSecret.c_str(), app.base.c_str());
  std::fflush(stdout);
  inst->wait();
  return 0;
}
