// The HTTP server: one thread per connection, bound to 127.0.0.1 only, a 5 s
// read-header timeout and no body limit of its own (each route reads its body
// through its own limit).
#pragma once

#include <memory>

#include "http/message.h"

namespace kv {

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  bool bind(int port);  // 127.0.0.1; port 0 = any free port
  int port() const;
  bool serve(Handler dispatch);  // blocks until stop() or a socket failure
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
