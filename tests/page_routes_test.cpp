// The "/" page, the addresses outside the run's base, "/api/print" and
// "/print", over real sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/page_routes.h"
#include "base/json.h"
#include "model/booklet.h"
#include "output/templates.h"
#include "tests/support.h"
#include "web/assets.h"

namespace {

using kvtest::count;
using nlohmann::json;

// Builds a solved board by shifting one run of digits along from row to row. The shifts differ for
// all rows, so no digit repeats in a row, a column or a box of br rows by 3 columns. With n = 9
// the rows start at 1, 4, 7, 2, 5, 8, 3, 6, 9; with n = 6 they start at 1, 4, 2, 5, 3, 6.
json puzzle(int n, std::int64_t seed) {
  json sol = json::array(), grid = json::array();
  // The number of rows in a box: 2 for the 6x6 board, 3 for the 9x9 one. Boxes are 3 columns wide
  // in both.
  const int br = n == 6 ? 2 : 3;
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      // For n = 9, r = 4, c = 2: 4 % 3 * 3 + 4 / 3 + 2 = 6, so the digit is 7.
      int d = (r % br * 3 + r / br + c) % n + 1;
      sol.push_back(d);
      // The grid keeps the digit where r + c is even and holds 0 elsewhere, like a chessboard, so
      // it can never contradict the solution.
      grid.push_back((r + c) % 2 ? 0 : d);
    }
  return {{"size", n}, {"level", n == 6 ? "hard" : "medium"}, {"grid", grid}, {"solution", sol}, {"seed", seed},
          {"clues", 0}};
}

// The default booklet has three puzzles at two per page, which is what the sheet counts checked
// further down rest on: two puzzle sheets and one of solutions.
json booklet(const std::string& title, int count = 3) {
  json list = json::array();
  // The second puzzle is the 6x6 one, so a booklet of two or more mixes both sizes; the seeds run
  // on from 1200045 and tell the puzzles apart.
  for (int i = 0; i < count; i++) list.push_back(puzzle(i == 1 ? 6 : 9, 1200045 + i));
  return {{"title", title}, {"perPage", 2}, {"solutions", true}, {"puzzles", list}};
}

// The text of the print page's "sheet" element: the booklet and the plan of
// its sheets.
std::string sheetIn(const std::string& page) {
  // Must match the tag in the page character for character; otherwise the search finds nothing and
  // the result is empty.
  const std::string key = R"(<script type="application/json" id="sheet">)";
  auto at = page.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  // Takes everything up to the first closing tag. This works only while the JSON holds no raw
  // "</script>"; an unescaped one in a title would cut the text short and make it unparsable.
  return page.substr(at, page.find("</script>", at) - at);
}

// The booklet the print page draws, as JSON text (empty when there is none).
std::string bookletIn(const std::string& page) {
  // With exceptions turned off, broken or empty text gives a discarded value, which is not an
  // object, so a missing sheet ends as an empty string instead of a throw.
  const json j = json::parse(sheetIn(page), nullptr, false);
  return j.is_object() && j.contains("booklet") ? j["booklet"].dump() : "";
}

// The checks are EXPECT, not ASSERT, so one wrong header does not hide the others or stop the
// calling test.
void expectPageHeaders(const kvtest::HttpResult& r) {
  EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(r.header("X-Frame-Options"), "SAMEORIGIN");
}

// ---- "/" --------------------------------------------------------------------

TEST(MainPage, AnswersEveryMethodOnRootOnly) {
  kvtest::Server s;
  const std::string filled = kv::fill(s.app().token, kv::assets::mainTemplate);
  for (const char* method : {"GET", "POST"}) {
    kvtest::HttpResult r = kvtest::request(s.port(), method, s.at("/?s=" + s.app().launchSecret));
    EXPECT_EQ(r.status, 200) << method;
    expectPageHeaders(r);
    EXPECT_EQ(r.body, filled) << method;
  }
  // All of these are refused, including those that merely extend a real address, as with the extra
  // segment after "/print" and the trailing slash after "/api/state".
  for (const char* path : {"/index.html", "/print/x", "/api/state/", "/web/board.js"}) {
    kvtest::HttpResult r = s.get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "404 page not found\n") << path;
  }
}

// Outside the run's base nothing is served but the page that can do nothing,
// whatever secret comes with the request.
TEST(MainPage, NothingIsServedOutsideTheBase) {
  kvtest::Server s;
  const kv::App& app = s.app();
  // One slash and 48 characters. The size is asserted first because the code below indexes into
  // the base and cuts it at 48.
  ASSERT_EQ(app.base.size(), 49u);
  EXPECT_EQ(app.base[0], '/');
  EXPECT_NE(app.base.substr(1), app.token);
  EXPECT_NE(app.base.substr(1), app.launchSecret);
  std::string otherBase = app.base;
  // Swapping one character for another keeps the length and guarantees a different base, whatever
  // the random value was.
  otherBase[9] = otherBase[9] == 'a' ? 'b' : 'a';
  const std::vector<std::pair<std::string, std::string>> cookie = {
      {"Cookie", std::string(kv::kSessionCookie) + "=" + app.session}};
  struct Case {
    std::string target;
    int status;  // 200: the page that can do nothing
  } cases[] = {
      {"/", 200},
      {"/?s=" + app.launchSecret, 200},
      {otherBase + "/?s=" + app.launchSecret, 200},
      {app.base + "x/?s=" + app.launchSecret, 200},
      {app.base.substr(0, 48) + "/?s=" + app.launchSecret, 200},
      {app.base + "?s=" + app.launchSecret, 404},
      {"/api/ping", 404},
      {"/print?k=" + app.token, 404},
      {otherBase + "/api/ping", 404},
      {"/page/start.js", 404},
  };
  // In this table a path ending in a slash gets the powerless page and every other path gets 404.
  // The base followed directly by "?s=" is of the second kind, because the slash after the base is
  // missing.
  for (const Case& c : cases) {
    for (const char* method : {"GET", "POST"}) {
      // Each request carries the valid session cookie and the valid token, so a refusal can come
      // only from the address. The target is sent as written, without s.at().
      kvtest::HttpResult r = kvtest::request(s.port(), method, c.target, "", {cookie[0], {"X-Token", app.token}});
      EXPECT_EQ(r.status, c.status) << method << " " << c.target;
      EXPECT_EQ(r.body, c.status == 200 ? std::string(kv::kLockedPage) : "404 page not found\n") << c.target;
      // Even the right launch secret must not set the cookie when it arrives at a wrong base.
      EXPECT_EQ(r.header("Set-Cookie"), "") << c.target;
    }
  }
}

// The token goes only to the window: the launch secret opens the page and sets
// the session cookie, which opens it again; anything else gets the page that
// can do nothing.
TEST(MainPage, GivesTheTokenOnlyForTheLaunchSecretOrTheSessionCookie) {
  kvtest::Server s;
  const kv::App& app = s.app();
  const std::string filled = kv::fill(app.token, kv::assets::mainTemplate);
  const std::string cookieName = kv::kSessionCookie;
  // The sizes are asserted because the cases below alter character 7 and cut the secret to 47
  // characters.
  ASSERT_EQ(app.launchSecret.size(), 48u);
  ASSERT_EQ(app.session.size(), 48u);
  EXPECT_NE(app.launchSecret, app.token);
  EXPECT_NE(app.session, app.token);
  EXPECT_NE(app.session, app.launchSecret);

  kvtest::HttpResult first = s.get("/?s=" + app.launchSecret);
  EXPECT_EQ(first.body, filled);
  // The cookie goes back to the run's base alone.
  EXPECT_EQ(first.header("Set-Cookie"),
            cookieName + "=" + app.session + "; Path=" + app.base + "/; HttpOnly; SameSite=Strict");

  std::string wrongSecret = app.launchSecret;
  wrongSecret[7] = wrongSecret[7] == 'a' ? 'b' : 'a';
  // The status is 200 whether or not the page opens, so opens selects the body to expect: the
  // filled template or the locked page.
  struct Case {
    std::string target, cookie;
    bool opens;
  } cases[] = {
      {"/", cookieName + "=" + app.session, true},
      {"/", "a=1; " + cookieName + "=" + app.session + "; b=2", true},
      {"/?auto=1", "x=y;" + cookieName + "=" + app.session, true},
      {"/", "", false},
      {"/?s=", "", false},
      {"/?s=" + wrongSecret, "", false},
      {"/?s=" + app.launchSecret.substr(0, 47), "", false},
      {"/?t=" + app.launchSecret, "", false},
      {"/?s=" + app.token, "", false},
      {"/", cookieName + "=" + app.launchSecret, false},
      {"/", cookieName + "=" + app.token, false},
      {"/", cookieName + "=" + app.session + "0", false},
      {"/", "kavrilon-1=" + app.session, false},
      {"/", "kavrilon-" + std::to_string(s.port()) + "=" + app.session, false},
      {"/", "x" + cookieName + "=" + app.session, false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> headers;
    // An empty cookie means that no Cookie header is sent at all, not an empty one.
    if (!c.cookie.empty()) headers.push_back({"Cookie", c.cookie});
    kvtest::HttpResult r = kvtest::request(s.port(), "GET", s.at(c.target), "", headers);
    EXPECT_EQ(r.status, 200) << c.target << " " << c.cookie;
    expectPageHeaders(r);
    EXPECT_EQ(r.body, c.opens ? filled : std::string(kv::kLockedPage)) << c.target << " " << c.cookie;
    // No row carries the correct launch secret under "s", so none may set the cookie, not even
    // those that the session cookie opens.
    EXPECT_EQ(r.header("Set-Cookie"), "") << c.target << " " << c.cookie;
  }
  // The page that cannot act carries no secret of any kind.
  const std::string locked = kv::kLockedPage;
  for (const std::string& secret : {app.token, app.launchSecret, app.session})
    EXPECT_EQ(locked.find(secret), std::string::npos);
  // A placeholder left in the page would match none of the three values above, so the word itself
  // is looked for too.
  EXPECT_EQ(locked.find("TOKEN"), std::string::npos);
}

// ---- "/api/print" and "/print" ----------------------------------------------

TEST(PrintRoutes, KeepsTheBookletAndAnswersThePrintAddress) {
  kvtest::Server s;
  kvtest::HttpResult r = s.post("/api/print", booklet("ראשון").dump());
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  // Relative: under the page's own base.
  EXPECT_EQ(r.body, "{\"url\":\"print?k=" + s.token() + "\\u0026auto=1\"}\n");
  json reply = json::parse(r.body, nullptr, false);
  ASSERT_TRUE(reply.is_object());
  ASSERT_TRUE(reply["url"].is_string());
  EXPECT_EQ(reply["url"].get<std::string>(), "print?k=" + s.token() + "&auto=1");
  EXPECT_EQ(s.token().size(), 48u);

  // The stored booklet is shared with the server's threads, so it is read under the app's mutex,
  // taken only once the requests are done.
  std::lock_guard<std::mutex> lock(s.app().mu);
  ASSERT_TRUE(s.app().last);
  EXPECT_EQ(s.app().last->Title, "ראשון");
  EXPECT_EQ(s.app().last->Puzzles.size(), 3u);
}

// A booklet is stored first, so the 403 answers cannot be mistaken for the 404 given when there is
// nothing to print. The targets go through s.at(), so the key is the only thing wrong with them.
TEST(PrintRoutes, PrintPageNeedsTheToken) {
  kvtest::Server s;
  ASSERT_EQ(s.post("/api/print", booklet("x").dump()).status, 200);
  const std::string t = s.token();
  std::string upper = t;
  // The cast to unsigned char matters because toupper is undefined for negative values other than
  // EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string oneOff = t;
  oneOff[20] = oneOff[20] == '0' ? '1' : '0';
  const std::string targets[] = {
      "/print",
      "/print?k=",
      "/print?auto=1",
      "/print?k=" + t.substr(0, 47),
      "/print?k=" + t + "0",
      "/print?k=" + oneOff,
      "/print?k=" + upper,
      "/print?K=" + t,
      "/print?k=" + oneOff + "&k=" + t,
  };
  // The cases cover a missing, empty, short, long, altered or upper-case key, and a parameter name
  // in the wrong case. In the last one a wrong "k" precedes the right one, which must not rescue
  // it.
  for (const std::string& target : targets) {
    for (const char* method : {"GET", "POST"}) {
      kvtest::HttpResult r = kvtest::request(s.port(), method, s.at(target));
      EXPECT_EQ(r.status, 403) << method << " " << target;
      EXPECT_EQ(r.body, "forbidden\n") << target;
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    }
  }
}

// A PDF job's key opens "/print" with that job's own booklet while the job
// runs, whatever the window prints meanwhile, and never after; it opens
// nothing else.
TEST(PrintRoutes, APrintKeyOpensItsJobsOwnBookletWhileTheJobRuns) {
  kvtest::Server s;
  ASSERT_EQ(s.post("/api/print", booklet("חלון").dump()).status, 200);
  // Parses the same JSON that the window would post. parseBooklet gives a false value on success
  // and fills b, which is then moved into a shared, constant booklet for the key to hold.
  auto own = [](const std::string& title, int count) {
    kv::Booklet b;
    EXPECT_FALSE(kv::parseBooklet(booklet(title, count).dump(), b));
    return std::make_shared<const kv::Booklet>(std::move(b));
  };
  // Folds the outcome into one string: the title on 200, the status as text otherwise, or "?" if
  // the page holds no readable booklet. A single comparison thus checks access and content
  // together.
  auto titleAt = [&](const std::string& k) {
    kvtest::HttpResult r = s.get("/print?k=" + k);
    if (r.status != 200) return std::to_string(r.status);
    json b = json::parse(bookletIn(r.body), nullptr, false);
    return b.is_object() ? b["title"].get<std::string>() : std::string("?");
  };
  // Declared outside the block so that the key's text outlives the key and can be tried again
  // afterwards.
  std::string held;
  {
    // The key objects stand for running jobs: each is valid from construction to the end of this
    // block. Two live at once to show that they do not share a booklet.
    kv::PrintKey key(s.app(), own("ראשון", 2));
    kv::PrintKey other(s.app(), own("שני", 3));
    held = key.value();
    EXPECT_EQ(held.size(), 48u);
    EXPECT_NE(held, s.token());
    EXPECT_NE(held, other.value());
    EXPECT_EQ(titleAt(held), "ראשון");
    EXPECT_EQ(titleAt(other.value()), "שני");
    // The window prints another booklet: the jobs keep theirs, the token shows the new one.
    ASSERT_EQ(s.post("/api/print", booklet("חלון שני").dump()).status, 200);
    EXPECT_EQ(titleAt(held), "ראשון");
    EXPECT_EQ(titleAt(s.token()), "חלון שני");
    // The key is tried in the two other roles a secret can have: as launch secret it gets the
    // locked page, and as API token it gets 403.
    EXPECT_EQ(s.get("/?s=" + held).body, kv::kLockedPage);
    kvtest::HttpResult api = kvtest::request(s.port(), "POST", s.at("/api/ping"), "", {{"X-Token", held}});
    EXPECT_EQ(api.status, 403);
  }
  // Both keys are destroyed by now, so the same text that opened the page above is refused like
  // any unknown key.
  EXPECT_EQ(titleAt(held), "403");
  std::lock_guard<std::mutex> lock(s.app().mu);
  EXPECT_TRUE(s.app().printJobs.empty());
}

// With the right token but nothing stored the answer is 404, not the 403 of a wrong key.
TEST(PrintRoutes, NoBookletYetIsNotFound) {
  kvtest::Server s;
  kvtest::HttpResult r = s.get("/print?k=" + s.token());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "404 page not found\n");
  // A refused booklet does not count as one.
  EXPECT_EQ(s.post("/api/print", "{}").status, 400);
  EXPECT_EQ(s.get("/print?k=" + s.token()).status, 404);
}

TEST(PrintRoutes, PageCarriesTheLastBookletAsEscapedJson) {
  kvtest::Server s;
  // The title tries to end the script element and also names template placeholders, so it tests
  // both the escaping and that inserted text is not filled in again.
  const std::string title = "</script><script>alert(1)</script> & __LOGO__ __PUZZLE__ __EMBLEM__";
  ASSERT_EQ(s.post("/api/print", booklet(title).dump()).status, 200);
  for (const char* method : {"GET", "POST"}) {
    kvtest::HttpResult r = kvtest::request(s.port(), method, s.at("/print?k=" + s.token() + "&auto=1"));
    ASSERT_EQ(r.status, 200) << method;
    expectPageHeaders(r);
    const std::string& page = r.body;
    // The catalogue's element, the sheet's and the script each end once: the
    // title cannot close any of them.
    EXPECT_EQ(count(page, "</script>"), 3u);
    EXPECT_EQ(count(page, "alert(1)"), 3u);  // the title in the booklet and in two puzzle sheets' headings
    // The pointer is copied under the lock and used after it is released; the shared ownership
    // keeps the booklet alive meanwhile.
    std::shared_ptr<const kv::Booklet> last;
    {
      std::lock_guard<std::mutex> lock(s.app().mu);
      last = s.app().last;
    }
    const json sheet = json::parse(sheetIn(page), nullptr, false);
    ASSERT_TRUE(sheet.is_object());
    // Both sides are compared as parsed values, so escapes and spacing in the page's text make no
    // difference.
    EXPECT_EQ(sheet["booklet"], json::parse(kv::jsonText(kv::toJson(*last))));
    EXPECT_EQ(sheet["booklet"]["title"], title);    // placeholders in it stayed as typed
    EXPECT_EQ(sheet["plan"]["sheets"].size(), 3u);  // two puzzle sheets, one of solutions
    EXPECT_EQ(sheet["plan"]["sheets"][0]["heading"], title);
    // The rest is the filled template, unchanged around the sheet's JSON.
    const std::string filled = kv::fill(s.app().token, kv::assets::printTemplate);
    EXPECT_EQ(page.substr(0, page.find(sheetIn(page))), filled.substr(0, filled.find("__PUZZLE__")));
    // The 10 is the length of "__PUZZLE__".
    EXPECT_TRUE(page.ends_with(filled.substr(filled.find("__PUZZLE__") + 10)));
  }
}

TEST(PrintRoutes, ShowsTheBookletStoredLastAndDoesNotCountAsContact) {
  kvtest::Server s;
  ASSERT_EQ(s.post("/api/print", booklet("ראשון").dump()).status, 200);
  ASSERT_EQ(s.post("/api/print", booklet("שני", 5).dump()).status, 200);
  // Set an hour back so that any refresh of the time by the print page would show as a difference.
  const auto before = std::chrono::steady_clock::now() - std::chrono::hours(1);
  {
    std::lock_guard<std::mutex> lock(s.app().mu);
    s.app().ping = before;
  }
  kvtest::HttpResult r = s.get("/print?k=" + s.token());
  ASSERT_EQ(r.status, 200);
  json b = json::parse(bookletIn(r.body), nullptr, false);
  ASSERT_TRUE(b.is_object());
  EXPECT_EQ(b["title"], "שני");
  EXPECT_EQ(b["puzzles"].size(), 5u);
  std::lock_guard<std::mutex> lock(s.app().mu);
  EXPECT_EQ(s.app().ping, before);
}

// The two booklets tie a title to a puzzle count, one to 1 and the other to 7, so a load that
// mixed two stores would show a title with the wrong count.
TEST(PrintRoutes, OverlappingStoresAndLoadsSeeWholeBooklets) {
  kvtest::Server s;
  const std::string a = booklet("א", 1).dump(), b = booklet("ב", 7).dump();
  // Stored before the thread starts, so that even the earliest load finds a booklet and gets 200.
  ASSERT_EQ(s.post("/api/print", a).status, 200);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 40; i++) s.post("/api/print", i % 2 ? a : b);
    done = true;
  });
  int loads = 0;
  // Loads go on as long as the writer does, and number at least ten even if it finishes early.
  while (!done || loads < 10) {
    kvtest::HttpResult r = s.get("/print?k=" + s.token());
    ASSERT_EQ(r.status, 200);
    json got = json::parse(bookletIn(r.body), nullptr, false);
    ASSERT_TRUE(got.is_object());
    const bool first = got["title"] == "א";
    EXPECT_EQ(got["puzzles"].size(), first ? 1u : 7u);
    loads++;
  }
  writer.join();
}

}  // namespace
