// The route table, the host check and the API guard.
#pragma once

#include <string>
#include <vector>

#include "server/app.h"
#include "server/http.h"

namespace kv {

struct Route {
  std::string path;  // matched exactly; "/" also takes every path no other row has
  Handler plain;     // unguarded rows: any method, no token
  ApiHandler api;    // guarded rows: token, POST, ping refresh, error -> 400
};

// The whole program's table; every subsystem contributes its rows here.
std::vector<Route> routeTable(App& app);
// Dispatches by exact path through the guard; answers 403 to a Host other than
// 127.0.0.1:PORT or localhost:PORT.
Handler makeRouter(App& app, std::vector<Route> routes);
// Wraps one API handler in the guard.
Handler guard(App& app, ApiHandler h);

}  // namespace kv
