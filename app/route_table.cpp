// The route table: every subsystem's rows in one place.
#include "app/route_table.h"

#include "app/check_routes.h"
#include "app/export_routes.h"
#include "app/generate_routes.h"
#include "app/hint_routes.h"
#include "app/life_routes.h"
#include "app/page_routes.h"
#include "app/puzzle_routes.h"
#include "app/settings_routes.h"
#include "app/variants_routes.h"
#include "model/booklet.h"
#include "output/templates.h"
#include "platform/platform.h"
#include "web/assets.h"

namespace kv {
namespace {
// The rows that read no body still get the page's empty object "{}".
constexpr std::size_t kNoBody = 1024;
}  // namespace

std::vector<Route> routeTable(App& app) {
  std::vector<Route> t;
  // The pages are filled once, with this run's token.
  t.push_back(Route{"/", mainPage(app, fill(app.token, assets::mainTemplate)), nullptr});
  t.push_back(Route{"/print", printPage(app, fill(app.token, assets::printTemplate)), nullptr});
  // The pages' script modules hold no secret: any method, no token.
  for (const assets::Script& m : assets::scripts) {
    t.push_back(Route{"/" + std::string(m.path), [text = m.text](Request&, Response& w) { script(w, text); }, nullptr});
  }
  // Each API row with the most body it takes; a longer one is refused unread.
  auto api = [&](const char* path, std::size_t bodyLimit, ApiHandler h) {
    t.push_back(Route{path, nullptr, std::move(h), bodyLimit});
  };
  api("/api/state", kNoBody, stateApi(app));
  api("/api/ping", kNoBody, pingApi());
  api("/api/life", kNoBody, lifeApi(app));
  // The processors are counted once, here at start.
  api("/api/generate", kBatchLimit, generateApi(platform::usableProcessors()));
  api("/api/variants", kVariantsLimit, variantsApi());
  api("/api/puzzle", kPuzzleLimit, puzzleApi());
  api("/api/hint", kHintLimit, hintApi());
  api("/api/check", kCheckLimit, checkApi());
  api("/api/accept", kNoBody, acceptApi(app));
  api("/api/draft", kDraftLimit, draftApi(app));
  api("/api/print", kBookletLimit, printApi(app));
  api("/api/docx", kBookletLimit, exportApi(app, "docx"));
  api("/api/pdf", kBookletLimit, exportApi(app, "pdf"));
  api("/api/open", kOpenLimit, openApi(app));
  return t;
}

}  // namespace kv
