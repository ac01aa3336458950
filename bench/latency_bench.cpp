// How long one API call takes through the real server: /api/ping and
// /api/state, each over one kept-alive connection (what the page's fetch uses)
// and over a new connection per call, first on an idle server and then while
// two batches of 60 expert puzzles run.
//
//   build/bench/latency_bench [--samples N]
//
// Prints a table of p50 and p99 in milliseconds and then the same figures as
// one JSON object. Each call is timed from its connect (new connection) or its
// first byte sent (kept-alive) to the last byte of its reply. The client sets
// TCP_NODELAY on its sockets, as browsers do.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/instance.h"
#include "base/json.h"
#include "bench/scratch.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One HTTP/1.1 connection; `rest` keeps what was read past the last reply.
struct Conn {
  int fd = -1;
  std::string rest;
  explicit Conn(int port) : fd(connectTo(port)) {}
  ~Conn() {
    if (fd >= 0) ::close(fd);
  }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Sends the request and reads one whole reply; returns its status, or 0.
  int call(const std::string& request) {
    if (fd < 0) return 0;
    for (std::size_t sent = 0; sent < request.size();) {
      ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return 0;
      sent += static_cast<std::size_t>(n);
    }
    std::size_t headEnd;
    while ((headEnd = rest.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return 0;
    const std::string head = rest.substr(0, headEnd + 4);
    std::size_t length = 0;
    for (std::size_t p = head.find("\r\n"); p != std::string::npos && p + 2 < head.size();
         p = head.find("\r\n", p + 2)) {
      if (strncasecmp(head.c_str() + p + 2, "Content-Length:", 15) == 0)
        length = std::strtoull(head.c_str() + p + 17, nullptr, 10);
    }
    while (rest.size() < head.size() + length)
      if (!more()) return 0;
    rest.erase(0, head.size() + length);
    return std::atoi(head.c_str() + 9);
  }

 private:
  bool more() {
    char buf[16384];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    rest.append(buf, static_cast<std::size_t>(n));
    return true;
  }
};

std::string post(int port, const std::string& token, const std::string& path, const std::string& body = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Token: " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Figures {
  double p50 = 0, p99 = 0;
  int failed = 0;
};

Figures summarise(std::vector<double> ms, int failed) {
  Figures f;
  f.failed = failed;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.p50 = ms[ms.size() / 2];
  f.p99 = ms[std::min(ms.size() - 1, (ms.size() * 99 + 99) / 100 - 1)];
  return f;
}

// The server ends a connection after 1000 requests, as browsers expect; a
// fresh one is opened every 500 calls, and its first call is not counted.
Figures keptAlive(int port, const std::string& request, int samples) {
  std::vector<double> ms;
  int failed = 0;
  std::unique_ptr<Conn> c;
  for (int i = 0; i < samples; ++i) {
    if (i % 500 == 0) {
      c = std::make_unique<Conn>(port);
      c->call(request);
    }
    auto t = Clock::now();
    if (c->call(request) == 200)
      ms.push_back(msSince(t));
    else
      ++failed;
  }
  return summarise(ms, failed);
}

Figures newConnections(int port, const std::string& request, int samples) {
  std::vector<double> ms;
  int failed = 0;
  for (int i = 0; i < samples; ++i) {
    auto t = Clock::now();
    Conn c(port);
    if (c.call(request) == 200)
      ms.push_back(msSince(t));
    else
      ++failed;
  }
  return summarise(ms, failed);
}

}  // namespace

// A benchmark that fails ends on the exception and its message; nothing to recover.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  int samples = 300;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(1, std::atoi(argv[++i]));

  const kv::Config cfg = kvbench::scratchConfig("kavrilon-latency");
  const std::string dir = kvbench::scratchDir(cfg);
  auto inst = kv::Instance::bind(cfg);
  if (!inst) {
    std::printf("cannot bind a port\n");
    return 1;
  }
  inst->start([] {});
  const int port = inst->app().port;
  const std::string token = inst->app().token;

  ordered_json batch = {{"size", 9}, {"items", std::vector<std::string>(60, "expert")}, {"seed", 1}};
  const std::string batchRequest = post(port, token, "/api/generate", batch.dump());

  ordered_json out = ordered_json::array();
  std::printf("%-10s %-12s %-15s %9s %9s %7s   (%d samples each)\n", "load", "route", "connection", "p50 ms", "p99 ms",
              "failed", samples);
  for (const char* load : {"idle", "2 batches"}) {
    // Two connections, each sending its next batch as soon as the last one is
    // answered, so that two batches run for the whole measurement.
    std::vector<std::thread> batches;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    if (std::strcmp(load, "idle") != 0) {
      for (int b = 0; b < 2; ++b) {
        batches.emplace_back([&] {
          Conn c(port);
          while (!done && c.call(batchRequest) == 200) ++answered;
        });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the batches are under way
    }
    for (const char* route : {"/api/ping", "/api/state"}) {
      const std::string request = post(port, token, route);
      for (bool kept : {true, false}) {
        Figures f = kept ? keptAlive(port, request, samples) : newConnections(port, request, samples);
        const char* mode = kept ? "kept-alive" : "new";
        std::printf("%-10s %-12s %-15s %9.2f %9.2f %7d\n", load, route, mode, f.p50, f.p99, f.failed);
        out.push_back({{"load", load},
                       {"route", route},
                       {"connection", mode},
                       {"p50Millis", f.p50},
                       {"p99Millis", f.p99},
                       {"failed", f.failed}});
      }
    }
    done = true;
    if (!batches.empty()) std::printf("(%d batches answered while measuring)\n", answered.load());
    // The batches in progress are not waited for: the figures are in, and the
    // process ends.
    for (std::thread& t : batches) t.detach();
  }
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::_Exit(0);
}
