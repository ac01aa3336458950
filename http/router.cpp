#include "http/router.h"

#include <map>

namespace kv {

Handler guard(const GuardKeys& keys, ApiHandler h, std::size_t bodyLimit) {
  return [keys, h = std::move(h), bodyLimit](Request& r, Response& w) {
    if (!constantTimeEqual(r.header("X-Token"), keys.token)) return textError(w, "forbidden", 403);
    r.trust();
    if (r.method != "POST") return textError(w, "method", 405);
    // A declared length past the row's limit is refused from the head alone:
    // none of the body is read.
    if (r.bodyLength && *r.bodyLength > bodyLimit) return textError(w, kTooLargeText, 413);
    if (keys.contact) keys.contact();
    // The body is read whole before the handler runs, so a handler never acts
    // on one cut short; the server answers for a body it could not read.
    const Body body = r.readBody(bodyLimit);
    if (body.failed) return;
    // A chunked body shows its length only as it comes.
    if (body.overLimit) return textError(w, kTooLargeText, 413);
    r.readBody = [body](std::size_t limit) {
      Body b = body;
      if (b.bytes.size() > limit) {
        b.bytes.resize(limit);
        b.overLimit = true;
      }
      return b;
    };
    if (Error err = h(r, w)) {
      w = Response{};
      textError(w, *err, 400);
    }
  };
}

Handler makeRouter(int port, const GuardKeys& keys, std::vector<Route> routes, const Site& site) {
  std::map<std::string, Handler> table;
  for (auto& row : routes)
    table[row.path] = row.api ? guard(keys, std::move(row.api), row.bodyLimit) : std::move(row.plain);
  const Handler notFound = [](Request&, Response& w) { textError(w, "404 page not found", 404); };
  Handler fallback = table.count("/") ? table["/"] : notFound;
  Handler outside = site.outside ? site.outside : notFound;
  // Appended, not `":" + to_string(...)`: g++ 12 warns wrongly about that form.
  std::string ours = ":";
  ours += std::to_string(port);
  const std::string base = site.base;
  return [ours, base, table = std::move(table), fallback, outside](Request& r, Response& w) {
    // A web site that rebinds its own name to 127.0.0.1 must not reach the page
    // (it carries the token) or the API: only our own names are answered.
    std::string host = r.header("Host");
    if (host != "127.0.0.1" + ours && host != "localhost" + ours) return textError(w, "forbidden", 403);
    if (!base.empty()) {
      if (r.path.size() <= base.size() || r.path.compare(0, base.size(), base) != 0 || r.path[base.size()] != '/')
        return outside(r, w);
      r.path.erase(0, base.size());
    }
    auto it = table.find(r.path);
    (it == table.end() ? fallback : it->second)(r, w);
  };
}

}  // namespace kv
