// Start-up and lifetime: the token, the window opener, the watchdog, and a
// whole running server (used by main and by the tests).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "http/server.h"

namespace kv {

std::string newToken();  // 48 lower-case hex digits from the secure random source

// A bound, serving instance. `onIdle` runs when the watchdog finds no contact
// for longer than the idle limit (the executable ends the process there).
class Instance {
 public:
  // Binds cfg.port; returns null when the port cannot be bound.
  static std::unique_ptr<Instance> bind(Config cfg);
  void start(std::function<void()> onIdle);  // token, settings, router, serving thread, watchdog
  void wait();                               // until serving ends
  void stop();
  ~Instance();
  App& app() { return *app_; }

 private:
  std::unique_ptr<App> app_;
  HttpServer http_;
  std::thread serving_, watchdog_;
  std::mutex stopMu_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
};

}  // namespace kv
