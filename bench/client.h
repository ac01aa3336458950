// A small HTTP/1.1 client over raw loopback sockets for the benchmarks, and
// the percentile summary they print.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kvbench {

using Clock = std::chrono::steady_clock;

inline int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  int yes = 1;
  // Turns off Nagle's algorithm, which could hold back a small segment until earlier data is
  // acknowledged and so add to the measured times.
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
  // Stays -1 when the connect failed; call() then returns 0 and the destructor closes nothing.
  int fd = -1;
  std::string rest;
  explicit Conn(int port) : fd(connectTo(port)) {}
  ~Conn() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would own the same descriptor, and both destructors would close it.
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Sends the request and reads one whole reply; returns its status, or 0.
  // `body`, when given, receives the reply's body.
  int call(const std::string& request, std::string* body = nullptr) {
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
    if (body) *body = rest.substr(head.size(), length);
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

inline std::string post(int port, const std::string& token, const std::string& path, const std::string& body = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Token: " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
  double p50 = 0, p99 = 0;
  int failed = 0;
};

// Failed calls are only counted; their times are not in ms. With no times both percentiles stay 0.
inline Figures summarise(std::vector<double> ms, int failed) {
  Figures f;
  f.failed = failed;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  f.p50 = ms[ms.size() / 2];
  // Nearest rank, rounded up: 300 times give (29700 + 99) / 100 - 1 = 296, the 297th smallest.
  f.p99 = ms[std::min(ms.size() - 1, (ms.size() * 99 + 99) / 100 - 1)];
  return f;
}

// The server ends a connection after 1000 requests, as browsers expect; a
// fresh one is opened every 500 calls, and its first call is not counted.
inline Figures keptAlive(int port, const std::string& request, int samples) {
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

}  // namespace kvbench
