#include "app/page_routes.h"

#include <utility>

#include "base/json.h"
#include "model/booklet.h"

namespace kv {

Handler mainPage(std::string filled) {
  return [filled = std::move(filled)](Request& r, Response& w) {
    if (r.path == "/")
      page(w, filled);
    else
      textError(w, "404 page not found", 404);
  };
}

ApiHandler printApi(App& app) {
  return [&app](Request& r, Response& w) -> Error {
    auto b = std::make_shared<Booklet>();
    if (Error e = parseBooklet(r.readBody(kBookletLimit).bytes, *b)) return e;
    {
      std::lock_guard<std::mutex> lock(app.mu);
      app.last = std::move(b);
    }
    reply(w, jsonText(nlohmann::json{{"url", "/print?k=" + app.token + "&auto=1"}}));
    return std::nullopt;
  };
}

Handler printPage(App& app, std::string filled) {
  return [&app, filled = std::move(filled)](Request& r, Response& w) {
    if (!constantTimeEqual(r.param("k"), app.token)) {
      textError(w, "forbidden", 403);
      return;
    }
    std::shared_ptr<const Booklet> b;
    {
      std::lock_guard<std::mutex> lock(app.mu);
      b = app.last;
    }
    if (!b) {
      textError(w, "404 page not found", 404);
      return;
    }
    // A stored booklet is never changed, so it is written outside the lock.
    // Its JSON goes in last and into the first placeholder only, so a title
    // that looks like a placeholder is shown as typed.
    std::string html = filled;
    static constexpr std::string_view kSlot = "__PUZZLE__";
    if (auto at = html.find(kSlot); at != std::string::npos) html.replace(at, kSlot.size(), jsonText(toJson(*b)));
    page(w, html);
  };
}

}  // namespace kv
