#include "server/router.h"

#include <map>

namespace kv {

Handler guard(App& app, ApiHandler h) {
  return [&app, h = std::move(h)](Request& r, Response& w) {
    if (!constantTimeEqual(r.header("X-Token"), app.token)) return textError(w, "forbidden", 403);
    if (r.method != "POST") return textError(w, "method", 405);
    {
      std::lock_guard<std::mutex> lk(app.mu);
      app.ping = std::chrono::steady_clock::now();
    }
    if (Error err = h(r, w)) {
      w = Response{};
      textError(w, *err, 400);
    }
  };
}

Handler makeRouter(App& app, std::vector<Route> routes) {
  std::map<std::string, Handler> table;
  for (auto& row : routes) table[row.path] = row.api ? guard(app, std::move(row.api)) : std::move(row.plain);
  Handler fallback = table.count("/") ? table["/"] : Handler([](Request&, Response& w) {
    textError(w, "404 page not found", 404);
  });
  return [&app, table = std::move(table), fallback](Request& r, Response& w) {
    // A web site that rebinds its own name to 127.0.0.1 must not reach the page
    // (it carries the token) or the API: only our own names are answered.
    std::string host = r.header("Host"), port = std::to_string(app.port);
    if (host != "127.0.0.1:" + port && host != "localhost:" + port) return textError(w, "forbidden", 403);
    auto it = table.find(r.path);
    (it == table.end() ? fallback : it->second)(r, w);
  };
}

}  // namespace kv
