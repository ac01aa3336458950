// The route table: every subsystem's rows in one place.
#include "server/router.h"
#include "server/shell_routes.h"

namespace kv {

std::vector<Route> routeTable(App& app) {
  std::vector<Route> t;
  auto api = [&](const char* path, ApiHandler h) { t.push_back(Route{path, nullptr, std::move(h)}); };
  api("/api/state", stateApi(app));
  api("/api/ping", pingApi());
  api("/api/accept", acceptApi(app));
  api("/api/draft", draftApi(app));
  api("/api/open", openApi(app));
  return t;
}

}  // namespace kv
