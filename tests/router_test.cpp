// The router and the guard as plain functions: no socket, every check in the
// order it is made.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "http/router.h"

namespace {

// Must agree with the port in the literal Host strings below, such as the default host of call: a
// Host ending in 47001 is expected to get 403.
constexpr int kPort = 47000;
// The guard test spells this value out again in its case table, next to near misses that differ by
// one extra character or by case, so a new value has to be carried into those literals too.
const std::string kToken = "secret-token";

// Records what a request set off. The handlers capture it by reference, so a Probe must outlive
// the kv::Handler built on it; the tests declare it first for that reason.
struct Probe {
  // Raised by the callback handed to makeRouter along with the token, not by the rows, so it shows
  // that the guard let a call through even when the row then fails.
  int contacts = 0;
  std::vector<std::string> ran;  // handler names, in call order
};

// Builds a table with both kinds of row: a plain handler sits in the second slot of a kv::Route,
// an API handler that returns a kv::Error in the third, and the unused slot is nullptr. Leaving
// out the "/" row takes away the fallback for unmatched paths.
kv::Handler makeTable(Probe& probe, bool withRoot = true) {
  std::vector<kv::Route> routes;
  if (withRoot)
    routes.push_back({"/",
                      [&probe](kv::Request&, kv::Response& w) {
                        probe.ran.push_back("root");
                        w.body = "root";
                      },
                      nullptr});
  routes.push_back({"/print",
                    [&probe](kv::Request&, kv::Response& w) {
                      probe.ran.push_back("print");
                      w.body = "print";
                    },
                    nullptr});
  routes.push_back({"/api/ok", nullptr, [&probe](kv::Request&, kv::Response& w) -> kv::Error {
                      probe.ran.push_back("ok");
                      kv::reply(w, "true");
                      return std::nullopt;
                    }});
  // Writes a header and a body before it returns its error, so that a test can tell a replaced
  // reply from one merely added to. The caller should see 400 and the error text with a newline,
  // with neither "half" nor X-Half left.
  routes.push_back({"/api/fail", nullptr, [&probe](kv::Request&, kv::Response& w) -> kv::Error {
                      probe.ran.push_back("fail");
                      w.set("X-Half", "written");  // a half reply is dropped on error
                      w.body = "half";
                      return "הסודוקו לא תקין";
                    }});
  return kv::makeRouter(kPort, {kToken, [&probe] { probe.contacts++; }}, std::move(routes));
}

// Runs one request straight through the handler. An empty host or token means the header is left
// out altogether, not sent with an empty value, so "" in the case tables stands for a missing
// header.
kv::Response call(const kv::Handler& h, const std::string& method, const std::string& path,
                  const std::string& token = kToken, const std::string& host = "127.0.0.1:47000") {
  kv::Request r;
  r.method = method;
  r.path = path;
  if (!host.empty()) r.headers.emplace_back("Host", host);
  if (!token.empty()) r.headers.emplace_back("X-Token", token);
  kv::Response w;
  h(r, w);
  return w;
}

TEST(Router, OnlyOurOwnHostNamesAreAnswered) {
  Probe probe;
  const kv::Handler h = makeTable(probe);
  struct Case {
    const char* host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:47000", 200},      {"localhost:47000", 200},    {"127.0.0.1", 403},       {"localhost", 403},
      {"127.0.0.1:47001", 403},      {"evil.example:47000", 403}, {"LOCALHOST:47000", 403}, {"", 403},
      {"127.0.0.1:47000.evil", 403},
  };
  for (const Case& c : cases) {
    // One root row, one plain row and one API row, because the host check has to come before
    // either kind of row is run.
    for (const char* path : {"/", "/print", "/api/ok"}) {
      const kv::Response w = call(h, "POST", path, kToken, c.host);
      EXPECT_EQ(w.status, c.status) << c.host << " " << path;
      if (c.status == 403) {
        EXPECT_EQ(w.body, "forbidden\n");
      }
    }
  }
  EXPECT_EQ(probe.contacts, 2);  // the two good hosts' API calls only
}

TEST(Router, GuardChecksTokenThenMethodThenRunsAndTurnsErrorsInto400) {
  struct Case {
    const char *method, *path, *token;
    int status;
    const char* body;
    int contacts;
    const char* ran;
  };
  const Case cases[] = {
      {"GET", "/api/ok", "", 403, "forbidden\n", 0, ""},  // no token beats a wrong method
      {"GET", "/api/ok", "wrong", 403, "forbidden\n", 0, ""},
      {"POST", "/api/ok", "secret-token0", 403, "forbidden\n", 0, ""},
      {"POST", "/api/ok", "SECRET-TOKEN", 403, "forbidden\n", 0, ""},
      {"GET", "/api/ok", "secret-token", 405, "method\n", 0, ""},
      {"PUT", "/api/fail", "secret-token", 405, "method\n", 0, ""},
      {"POST", "/api/ok", "secret-token", 200, "true\n", 1, "ok"},
      {"POST", "/api/fail", "secret-token", 400, "הסודוקו לא תקין\n", 1, "fail"},  // a failure is contact too
  };
  for (const Case& c : cases) {
    // A fresh probe for each case keeps contacts and ran[0] from carrying over from the case
    // before.
    Probe probe;
    const kv::Handler h = makeTable(probe);
    const kv::Response w = call(h, c.method, c.path, c.token);
    EXPECT_EQ(w.status, c.status) << c.method << " " << c.path << " " << c.token;
    EXPECT_EQ(w.body, c.body) << c.method << " " << c.path;
    EXPECT_EQ(probe.contacts, c.contacts) << c.method << " " << c.path;
    // The emptiness test must come first, since ran[0] on an empty vector is undefined. The
    // std::string on the right makes this a comparison of text, not of pointers.
    EXPECT_EQ(probe.ran.empty() ? "" : probe.ran[0], std::string(c.ran));
    if (c.status != 200) {
      EXPECT_EQ(w.get("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(w.get("X-Half"), "");
    }
  }
}

TEST(Router, PathsMatchExactlyAndTheRestGoesToTheRootRow) {
  Probe probe;
  const kv::Handler h = makeTable(probe);
  struct Case {
    const char *method, *path, *body;
  };
  const Case cases[] = {
      {"GET", "/", "root"},           {"DELETE", "/print", "print"}, {"GET", "/print/", "root"},
      {"GET", "/Print", "root"},      {"POST", "/api/ok/", "root"},  {"POST", "/api/OK", "root"},
      {"GET", "/index.html", "root"}, {"GET", "", "root"},
  };
  for (const Case& c : cases) {
    // The token is withheld on purpose: if "/api/ok/" were taken for the API row, the guard would
    // answer 403 instead of the root row's 200.
    const kv::Response w = call(h, c.method, c.path, "");
    EXPECT_EQ(w.status, 200) << c.path;
    EXPECT_EQ(w.body, c.body) << c.path;
  }
  EXPECT_EQ(probe.contacts, 0);  // plain rows never count as contact
}

TEST(Router, WithoutARootRowUnknownPathsAre404) {
  Probe probe;
  const kv::Handler h = makeTable(probe, false);
  for (const char* path : {"/", "/x", "/api/ok/"}) {
    const kv::Response w = call(h, "POST", path);
    EXPECT_EQ(w.status, 404) << path;
    EXPECT_EQ(w.body, "404 page not found\n");
  }
  EXPECT_EQ(call(h, "GET", "/print").body, "print");
  // A size of 1 counts the "/print" call just made, so the three 404 requests before it ran no
  // handler.
  EXPECT_TRUE(probe.ran.size() == 1 && probe.contacts == 0);
}

}  // namespace

// Under a base the rows answer only there, and see their own paths; the rest
// goes to the outside handler, before any token is looked at.
TEST(Router, UnderABaseTheRowsStandThereAlone) {
  Probe probe;
  std::vector<kv::Route> routes;
  routes.push_back({"/",
                    [&probe](kv::Request& r, kv::Response& w) {
                      probe.ran.push_back("root");
                      w.body = "root " + r.path;
                    },
                    nullptr});
  routes.push_back({"/api/ok", nullptr, [&probe](kv::Request&, kv::Response& w) -> kv::Error {
                      probe.ran.push_back("ok");
                      kv::reply(w, "true");
                      return std::nullopt;
                    }});
  // Both this handler and the root row echo r.path, which shows what each one is given: "/b4se/x"
  // reaches the root row as "/x", while "/b4sex/api/ok" arrives here uncut because no slash
  // follows the base.
  const kv::Site site{"/b4se", [&probe](kv::Request& r, kv::Response& w) {
                        probe.ran.push_back("outside");
                        w.body = "outside " + r.path;
                      }};
  const kv::Handler h = kv::makeRouter(kPort, {kToken, [&probe] { probe.contacts++; }}, std::move(routes), site);
  const struct {
    const char *path, *body;
  } cases[] = {
      {"/b4se/", "root /"},
      {"/b4se/x", "root /x"},
      {"/b4se/api/ok", "true\n"},
      {"/b4se//api/ok", "root //api/ok"},
      {"/b4se", "outside /b4se"},
      {"/b4sex/api/ok", "outside /b4sex/api/ok"},
      {"/api/ok", "outside /api/ok"},
      {"/", "outside /"},
      {"/B4SE/", "outside /B4SE/"},
      {"/x/b4se/", "outside /x/b4se/"},
      {"", "outside "},
  };
  for (const auto& c : cases) EXPECT_EQ(call(h, "POST", c.path).body, c.body) << c.path;
  // Of the eleven paths just "/b4se/api/ok" reaches the API row. "/b4se//api/ok" loses its base
  // and becomes "//api/ok", which is not an exact match and falls to the root row.
  EXPECT_EQ(probe.contacts, 1);
  // A request from another host is refused before the base is looked at.
  EXPECT_EQ(call(h, "POST", "/b4se/api/ok", kToken, "127.0.0.1:1").status, 403);
}

// Only a request that passes the token tells the server that its connection
// is one of our windows'.
TEST(Router, TheGuardVouchesForTheConnectionOnlyWithTheToken) {
  Probe probe;
  const kv::Handler h = makeTable(probe);
  // The first entry names std::tuple so that the list has an element type; the bare braces after
  // it are converted to that type.
  for (const auto& [method, token, path, trusted] : {std::tuple{"POST", kToken, "/api/ok", true},
                                                     {"GET", kToken, "/api/ok", true},  // 405, but the token was right
                                                     {"POST", kToken, "/api/fail", true},
                                                     {"POST", "", "/api/ok", false},
                                                     {"POST", "secret-tokeN", "/api/ok", false},
                                                     {"POST", kToken, "/", false},
                                                     {"POST", kToken, "/print", false}}) {
    kv::Request r;
    r.method = method;
    r.path = path;
    // Built by hand because call offers no way to set trust. Unlike there, an empty token is sent
    // here as an X-Token header with an empty value.
    r.headers = {{"Host", "127.0.0.1:47000"}, {"X-Token", token}};
    bool vouched = false;
    r.trust = [&vouched] { vouched = true; };
    kv::Response w;
    h(r, w);
    // The right token on "/" or "/print" still vouches for nothing, as plain rows do not go
    // through the token check.
    EXPECT_EQ(vouched, trusted) << method << " " << token << " " << path;
  }
}
