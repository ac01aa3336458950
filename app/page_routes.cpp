#include "app/page_routes.h"

#include <utility>

#include "app/instance.h"
#include "base/json.h"
#include "model/booklet.h"
#include "output/sheet_plan.h"

namespace kv {

const char* const kLockedPage =
    "<!DOCTYPE html>\n<html lang=\"he\" dir=\"rtl\" translate=\"no\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n<title>Kavrilon</title>\n</head>\n"
    "<body style=\"font: 18px 'Segoe UI', Arial, sans-serif; max-width: 36em; margin: 3em auto; padding: 0 1em\">\n"
    "<h1>Kavrilon</h1>\n<p>הדף הזה נפתח רק בחלון שהתוכנה פותחת בעצמה. כדי להמשיך, הפעילו את Kavrilon "
    "מהתפריט או מהסמל שלו.</p>\n</body>\n</html>\n";

namespace {

// The value of cookie `name` in a Cookie header ("a=1; b=2"); "" when absent.
std::string cookie(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::size_t from = header.find_first_not_of(' ', at);
    std::size_t eq = header.find('=', from);
    if (from < end && eq < end && header.compare(from, eq - from, name) == 0 && eq - from == name.size())
      return header.substr(eq + 1, end - eq - 1);
    at = end + 1;
  }
  return "";
}

}  // namespace

Handler mainPage(const App& app, std::string filled) {
  return [&app, filled = std::move(filled)](Request& r, Response& w) {
    if (r.path != "/") {
      textError(w, "404 page not found", 404);
      return;
    }
    if (constantTimeEqual(r.param(kLaunchParam), app.launchSecret)) {
      r.trust();
      // Strict: the browser sends it only with requests made from our own
      // pages or typed by the user, never with one that another site makes.
      // Its path keeps it to this run's base (browsers do not keep cookies
      // apart by port).
      w.set("Set-Cookie",
            std::string(kSessionCookie) + "=" + app.session + "; Path=" + app.base + "/; HttpOnly; SameSite=Strict");
      page(w, filled);
    } else if (constantTimeEqual(cookie(r.header("Cookie"), kSessionCookie), app.session)) {
      r.trust();
      page(w, filled);
    } else {
      page(w, kLockedPage);
    }
  };
}

Handler outsidePage() {
  return [](Request& r, Response& w) {
    if (r.path.empty() || r.path.back() != '/') return textError(w, "404 page not found", 404);
    page(w, kLockedPage);
  };
}

PrintKey::PrintKey(App& app, std::shared_ptr<const Booklet> booklet) : app_(app), key_(newToken()) {
  std::lock_guard<std::mutex> lock(app_.mu);
  app_.printJobs[key_] = std::move(booklet);
}

PrintKey::~PrintKey() {
  std::lock_guard<std::mutex> lock(app_.mu);
  app_.printJobs.erase(key_);
}

ApiHandler printApi(App& app) {
  return [&app](Request& r, Response& w) -> Error {
    auto b = std::make_shared<Booklet>();
    if (Error e = parseBooklet(r.readBody(kBookletLimit).bytes, *b)) return e;
    {
      std::lock_guard<std::mutex> lock(app.mu);
      app.last = std::move(b);
    }
    // Whoever prints may save a PDF next: the engine starts now, meanwhile.
    if (app.pdf) app.pdf->warmUp();
    // Relative: the page opens it under its own base.
    reply(w, jsonText(nlohmann::json{{"url", "print?k=" + app.token + "&auto=1"}}));
    return std::nullopt;
  };
}

namespace {

// The booklet a print key opens: the token opens the last one printed, a
// job's key that job's own. False when the key opens nothing.
bool bookletOf(App& app, const std::string& k, std::shared_ptr<const Booklet>& b) {
  bool allowed = constantTimeEqual(k, app.token);
  std::lock_guard<std::mutex> lock(app.mu);
  if (allowed) b = app.last;
  // Every key is compared whole, so the time taken tells nothing of which one matched.
  for (const auto& [key, booklet] : app.printJobs) {
    if (constantTimeEqual(k, key)) {
      allowed = true;
      b = booklet;
    }
  }
  return allowed;
}

}  // namespace

std::string fillPrintPage(const std::string& filled, const Booklet& b) {
  ojson sheet = ojson::object();
  sheet["booklet"] = toJson(b);
  sheet["plan"] = toJson(planSheets(b));
  // Last, and into the first placeholder only, so a title that looks like a
  // placeholder is shown as typed.
  std::string html = filled;
  static constexpr std::string_view kSlot = "__PUZZLE__";
  if (auto at = html.find(kSlot); at != std::string::npos) html.replace(at, kSlot.size(), jsonText(sheet));
  return html;
}

Handler printPage(App& app, std::string filled) {
  return [&app, filled = std::move(filled)](Request& r, Response& w) {
    std::shared_ptr<const Booklet> b;
    if (!bookletOf(app, r.param("k"), b)) {
      textError(w, "forbidden", 403);
      return;
    }
    r.trust();
    if (!b) {
      textError(w, "404 page not found", 404);
      return;
    }
    // A stored booklet is never changed, so it is written outside the lock.
    page(w, fillPrintPage(filled, *b));
  };
}

}  // namespace kv
