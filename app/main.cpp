// The program's entry: one instance per machine, a window on its own page, and
// an end by itself once the page stops calling.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/instance.h"
#include "platform/platform.h"

int main() {
  const std::string address = kv::originOf(kv::kPort) + "/";
  auto inst = kv::Instance::bind(kv::defaultConfig());
  if (!inst) {
    // Another instance holds the port: show its page and leave it running.
    kv::platform::openApp(address);
    return 0;
  }
  // Idle: end at once, with no clean-up; settings.json is written on every change.
  inst->start([] { std::_Exit(0); });
  std::thread([address] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    kv::platform::openApp(address);
  }).detach();
  inst->wait();
  return 0;
}
