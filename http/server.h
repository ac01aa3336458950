// The HTTP server: one thread per connection up to a cap, bound to 127.0.0.1
// only. A request's head has to arrive whole within a deadline from its first
// byte, and its body within a deadline of its own. The route is chosen from the
// head alone; a body is read only when its route asks for it, through the
// route's limit, so a refused request's body is never kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "http/message.h"

namespace kv {

struct HttpLimits {
  std::chrono::milliseconds headerTimeout{5000};  // the whole head, from its first byte
  int maxConnections = 2048;                      // beyond this, a new connection is refused at once
  std::chrono::milliseconds bodyTimeout{10000};   // the whole body, from the end of the head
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
