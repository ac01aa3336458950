// The route table: every subsystem's rows in one place.
#include "app/route_table.h"

#include "app/check_routes.h"
#include "app/export_routes.h"
#include "app/generate_routes.h"
#include "app/hint_routes.h"
#include "app/page_routes.h"
#include "app/settings_routes.h"
#include "output/templates.h"
#include "web/assets.h"

#include <thread>

namespace kv {

std::vector<Route> routeTable(App& app) {
  std::vector<Route> t;
  // The pages are filled once, with this run's token.
  t.push_back(Route{"/", mainPage(app, fill(app.token, assets::mainTemplate)), nullptr});
  t.push_back(Route{"/print", printPage(app, fill(app.token, assets::printTemplate)), nullptr});
  auto api = [&](const char* path, ApiHandler h) { t.push_back(Route{path, nullptr, std::move(h)}); };
  api("/api/state", stateApi(app));
  api("/api/ping", pingApi());
  // The processors are counted once, here at start.
  api("/api/generate", generateApi(std::thread::hardware_concurrency()));
  api("/api/hint", hintApi());
  api("/api/check", checkApi());
  api("/api/accept", acceptApi(app));
  api("/api/draft", draftApi(app));
  api("/api/print", printApi(app));
  api("/api/docx", exportApi(app, "docx"));
  api("/api/pdf", exportApi(app, "pdf"));
  api("/api/open", openApi(app));
  return t;
}

}  // namespace kv
