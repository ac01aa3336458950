// The whole route table over real sockets: the guard in front of every API
// row, and the main page as the row for unknown paths.
#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "support.h"
#include "web/assets.h"

using kvtest::request;
using kvtest::Server;

TEST(Guard, TokenMethodAndHost) {
  Server s;
  const std::string& tok = s.token();
  // The upper-cased copy must differ from the token for its row to expect 403, so the token needs
  // at least one letter.
  std::string up = tok;
  for (auto& c : up) c = static_cast<char>(toupper(c));
  struct Case {
    std::string method, token, host;
    int status;
    std::string body;
  } cases[] = {
      {"POST", "", "", 403, "forbidden\n"},
      {"GET", tok, "", 405, "method\n"},
      {"GET", "", "", 403, "forbidden\n"},
      {"POST", up, "", 403, "forbidden\n"},
      {"POST", tok + "0", "", 403, "forbidden\n"},
      {"POST", tok.substr(1), "", 403, "forbidden\n"},
      {"POST", tok, "evil.example:" + std::to_string(s.port()), 403, "forbidden\n"},
      {"POST", tok, "127.0.0.1", 403, "forbidden\n"},
      {"POST", tok, "localhost:" + std::to_string(s.port()), 200, "true\n"},
      {"POST", tok, "", 200, "true\n"},
  };
  for (auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> h;
    // An empty token or host in a row means this loop adds no such header, which is not the same
    // as sending an empty one.
    if (!c.token.empty()) h.emplace_back("X-Token", c.token);
    if (!c.host.empty()) h.emplace_back("Host", c.host);
    auto r = request(s.port(), c.method, s.at("/api/ping"), "", h);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.token << " " << c.host;
    EXPECT_EQ(r.body, c.body);
    if (c.status != 200) {
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    } else {
      EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
  }
}

TEST(Guard, UnknownPathsFallToTheMainRow) {
  Server s;
  // The last path differs from an API-style path only by its closing slash, and still gets the 404
  // page rather than a 403 or 405.
  for (const char* p : {"/index.html", "/api/other", "/api/state/"}) {
    auto r = s.post(p);
    EXPECT_EQ(r.status, 404) << p;
    EXPECT_EQ(r.body, "404 page not found\n");
  }
}

// The pages' modules are served to anyone, as script, each at its own path
// under the run's base; a path near one is not.
TEST(Scripts, EachModuleAtItsPathWithoutTheToken) {
  Server s;
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(kv::assets::scripts.empty());
  for (const auto& m : kv::assets::scripts) {
    const std::string path = "/" + std::string(m.path);
    for (const char* method : {"GET", "POST"}) {
      // No X-Token is passed here, and both methods must return the module's exact text.
      auto r = request(s.port(), method, s.at(path));
      EXPECT_EQ(r.status, 200) << method << " " << path;
      EXPECT_EQ(r.header("Content-Type"), "text/javascript; charset=utf-8") << path;
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << path;
      EXPECT_EQ(r.header("Cache-Control"), "no-store") << path;
      EXPECT_EQ(r.body, m.text) << path;
    }
  }
  // Near misses: a closing slash, another letter case, the bare folder, a missing folder, a longer
  // path.
  for (const char* p : {"/page/start.js/", "/page/Start.js", "/page/", "/board.js", "/web/shared/board.js"}) {
    EXPECT_EQ(s.get(p).status, 404) << p;
  }
}

TEST(Guard, FailedHandlerStillCountsAsContact) {
  Server s;
  auto before = s.app().ping;
  // The comparison below is strict, so the clock must have moved on before the next request.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The empty body gets past the guard and fails in the handler: 400, not 403.
  auto r = s.post("/api/draft", "");
  EXPECT_EQ(r.status, 400);
  EXPECT_GT(s.app().ping, before);
  auto forbidden = request(s.port(), "POST", s.at("/api/draft"), "{}");
  EXPECT_EQ(forbidden.status, 403);
}
