// The running instance: the idle watchdog over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support.h"

using kvtest::request;

TEST(Watchdog, EndsAfterTheIdleLimitUnlessPinged) {
  std::atomic<bool> idle{false};
  kvtest::TempDir d;
  kv::Config cfg;
  cfg.port = 0;
  cfg.settingsPath = d.file("s.json");
  cfg.idleLimit = std::chrono::milliseconds(1500);
  cfg.watchPeriod = std::chrono::milliseconds(50);
  auto inst = kv::Instance::bind(cfg);
  ASSERT_TRUE(inst);
  inst->start([&] { idle = true; });
  // Pages and the print page do not count as contact; pings do.
  for (int i = 0; i < 25; ++i) {
    request(inst->app().port, "GET", "/");
    request(inst->app().port, "POST", "/api/ping", "", {{"X-Token", inst->app().token}});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(idle);
  for (int i = 0; i < 100 && !idle; ++i) {
    request(inst->app().port, "GET", "/");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(idle);
  inst->stop();
}
