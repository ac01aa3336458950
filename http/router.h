// Dispatch by exact path, the host check and the API guard.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "http/message.h"

namespace kv {

struct Route {
  std::string path;  // matched exactly; "/" also takes every path no other row has
  Handler plain;     // unguarded rows: any method, no token
  ApiHandler api;    // guarded rows: token, POST, contact refresh, error -> 400
  // Guarded rows: the most body the row takes. A longer declared body is
  // answered 413 before any of it is read; the body is read through this limit
  // before the handler runs.
  std::size_t bodyLimit = 0;
};

// What the guard checks on every API call and whom it tells of one that passes.
struct GuardKeys {
  std::string token;
  std::function<void()> contact;
};

// Where the rows stand. Under a `base` ("/" and a secret of the run), the row
// "/api/ping" answers "BASE/api/ping" and the handler sees the path without
// the base; every path outside it goes to `outside`. (Browsers keep cookies by
// host and path, not by port: a cookie with the base as its path goes to no
// other address of this machine, whatever listens there.)
struct Site {
  std::string base;  // "" = the rows stand at the root
  Handler outside;   // null = 404
};

// Wraps one API handler, which takes a body of up to `bodyLimit` bytes, in the guard.
Handler guard(const GuardKeys& keys, ApiHandler h, std::size_t bodyLimit);
// Dispatches by exact path through the guard; answers 403 to a Host other than
// 127.0.0.1:PORT or localhost:PORT.
Handler makeRouter(int port, const GuardKeys& keys, std::vector<Route> routes, const Site& site = {});

}  // namespace kv
