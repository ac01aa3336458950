// The running instance: the idle watchdog, and the windows' lines that keep
// the program alive, over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;
using kvtest::head;
using kvtest::Raw;
using kvtest::request;
using kvtest::statusOf;
using std::chrono::milliseconds;

// An instance with a short idle limit that records when it would end.
struct Watched {
  explicit Watched(milliseconds limit) {
    cfg.port = 0;
    cfg.settingsPath = dir.file("s.json");
    cfg.outputDir = dir.file("out");
    cfg.idleLimit = limit;
    cfg.watchPeriod = milliseconds(20);
    inst = kv::Instance::bind(cfg);
    if (!inst) std::abort();
    inst->start([this] {
      endedAt = Clock::now();
      ended = true;
    });
  }
  ~Watched() { inst->stop(); }
  kv::App& app() { return inst->app(); }
  int port() { return app().port; }
  std::string call(const std::string& path) {
    return head("POST", app().base + path, port(), "X-Token: " + app().token + "\r\nContent-Length: 0\r\n");
  }
  // Opens a window's line and waits for its first byte.
  std::unique_ptr<Raw> line() {
    auto c = std::make_unique<Raw>(port());
    std::string got;
    if (!c->put(call("/api/life"))) return nullptr;
    while (got.find("\r\n\r\n1\r\n\n\r\n") == std::string::npos)
      if (!c->some(got, 2000) || got.empty()) return nullptr;
    return statusOf(got) == 200 ? std::move(c) : nullptr;
  }
  int windows() {
    std::lock_guard<std::mutex> lk(app().mu);
    return app().windows;
  }
  kvtest::TempDir dir;
  kv::Config cfg;
  std::unique_ptr<kv::Instance> inst;
  std::atomic<bool> ended{false};
  Clock::time_point endedAt;
};

}  // namespace

TEST(Watchdog, EndsAfterTheIdleLimitUnlessPinged) {
  Watched w(milliseconds(1500));
  // Pages and the print page do not count as contact; pings do.
  for (int i = 0; i < 25; ++i) {
    request(w.port(), "GET", w.app().base + "/");
    request(w.port(), "POST", w.app().base + "/api/ping", "", {{"X-Token", w.app().token}});
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_FALSE(w.ended);
  for (int i = 0; i < 100 && !w.ended; ++i) {
    request(w.port(), "GET", w.app().base + "/");
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(w.ended);
}

// A window's line keeps the program alive however long no call comes (its
// page's timers may be stopped); the idle time counts from its end.
TEST(Watchdog, AnOpenLineKeepsTheProgramAliveAndItsEndStartsTheIdleTime) {
  const milliseconds limit(250);
  Watched w(limit);
  auto first = w.line(), second = w.line();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(w.windows(), 2);
  // A line without the token is no window.
  Raw stranger(w.port());
  ASSERT_TRUE(stranger.put(head("POST", w.app().base + "/api/life", w.port(), "Content-Length: 0\r\n")));
  EXPECT_EQ(statusOf(stranger.reply()), 403);
  std::this_thread::sleep_for(limit * 5);
  EXPECT_FALSE(w.ended);
  first.reset();
  std::this_thread::sleep_for(limit * 2);
  EXPECT_FALSE(w.ended) << "one window is still open";
  EXPECT_EQ(w.windows(), 1);
  const auto closed = Clock::now();
  second.reset();
  for (int i = 0; i < 200 && !w.ended; ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_TRUE(w.ended);
  EXPECT_GE(w.endedAt - closed, limit);
  EXPECT_LT(w.endedAt - closed, limit + milliseconds(400));
  EXPECT_EQ(w.windows(), 0);
}

// 2,100 kept-alive connections without the token, more than the cap: the
// window's line stays, its own kept-alive connection and new ones are served,
// and the program does not end.
TEST(Watchdog, AFloodOfConnectionsNeitherEndsTheProgramNorShutsOutItsWindow) {
  if (!kvtest::enoughDescriptors(8192)) GTEST_SKIP() << "needs 8192 descriptors";
  const milliseconds limit(500);
  Watched w(limit);
  auto line = w.line();
  ASSERT_TRUE(line);
  Raw kept(w.port());
  ASSERT_TRUE(kept.put(w.call("/api/ping")));
  ASSERT_EQ(statusOf(kept.reply()), 200);

  const auto start = Clock::now();
  std::vector<std::unique_ptr<Raw>> flood;
  const std::string tokenless = head("POST", w.app().base + "/api/ping", w.port(), "Content-Length: 0\r\n");
  int refused = 0;
  for (int i = 0; i < 2100; ++i) {
    flood.push_back(std::make_unique<Raw>(w.port()));
    if (!flood.back()->put(tokenless) || statusOf(flood.back()->reply()) != 403) refused++;
  }
  int answered = 0, asked = 0;
  while (Clock::now() - start < limit * 4) {
    // The flood goes on: each of its connections asks again.
    for (int i = 0; i < 200; ++i) flood[(asked * 200 + i) % flood.size()]->put(tokenless);
    Raw fresh(w.port());
    answered += fresh.put(w.call("/api/ping")) && statusOf(fresh.reply()) == 200;
    answered += kept.put(w.call("/api/ping")) && statusOf(kept.reply()) == 200;
    asked += 2;
  }
  EXPECT_EQ(answered, asked);
  EXPECT_FALSE(w.ended);
  EXPECT_EQ(w.windows(), 1);
  std::string got;
  EXPECT_TRUE(line->some(got, 10)) << "the window's line was cut";
  std::printf(
      "[ load ] 2100 connections beside the window (%d refused at their first request): %d of %d of the "
      "window's calls answered\n",
      refused, answered, asked);
}
