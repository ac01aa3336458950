// The HTTP server: one thread per connection up to a cap, bound to 127.0.0.1
// only. A request's head has to arrive whole within a deadline from its first
// byte; its body is read whole before its route runs, so that a route never
// sees a body cut short. Each route reads the body through its own limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "http/message.h"

namespace kv {

// The most of one body the server keeps for its route; a longer body reads as
// over every route's limit. No route reads more than a booklet (1 MiB).
inline constexpr std::size_t kMaxBody = 1 << 20;

struct HttpLimits {
  std::chrono::milliseconds headerTimeout{5000};  // the whole head, from its first byte
  int maxConnections = 2048;                      // beyond this, a new connection is refused at once
};

class HttpServer {
 public:
  explicit HttpServer(HttpLimits limits = {});
  ~HttpServer();
  bool bind(int port);  // 127.0.0.1; port 0 = any free port
  int port() const;
  bool serve(const Handler& dispatch);  // blocks until stop() or a socket failure
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
