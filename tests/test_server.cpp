// The program's server for the browser tests, on a port of their choosing (0 =
// any free one), so that test runs never collide on the program's fixed port.
// Prints "PORT TOKEN SECRET" once it serves (the secret opens "/"). Places come from the environment as in
// the program itself; the window is never opened.
#include <cstdio>
#include <cstdlib>

#include "app/instance.h"

int main(int argc, char** argv) {
  kv::Config cfg = kv::defaultConfig();
  cfg.port = argc > 1 ? std::atoi(argv[1]) : 0;
  auto inst = kv::Instance::bind(cfg);
  if (!inst) return 1;
  inst->start([] { std::_Exit(0); });
  std::printf("%d %s %s\n", inst->app().port, inst->app().token.c_str(), inst->app().launchSecret.c_str());
  std::fflush(stdout);
  inst->wait();
  return 0;
}
