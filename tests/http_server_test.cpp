// The HTTP server over raw loopback sockets: what reaches a route, what a
// client gets back whatever it sends, and service under connection pressure.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/generate_routes.h"
#include "app/hint_routes.h"
#include "app/settings_routes.h"
#include "http/router.h"
#include "http/server.h"
#include "model/booklet.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using kvtest::bodyOf;
using kvtest::endWriting;
using kvtest::enoughDescriptors;
using kvtest::head;
using kvtest::Raw;
using kvtest::statusOf;

// A server with the real router and the real ping route, plus two rows of its
// own: "/throw" fails with an exception, "/echo" answers the body it read.
struct Bare {
  explicit Bare(kv::HttpLimits limits = {}) : http(limits) {
    if (!http.bind(0)) std::abort();
    kv::GuardKeys keys{"t0k", nullptr};
    std::vector<kv::Route> rows;
    rows.push_back({"/api/ping", nullptr, kv::pingApi()});
    rows.push_back({"/throw", [](kv::Request&, kv::Response&) { throw std::runtime_error("secret detail"); }, nullptr});
    rows.push_back({"/echo",
                    [](kv::Request& r, kv::Response& w) {
                      kv::Body b = r.readBody(16);
                      w.body = b.bytes + (b.overLimit ? "+" : "");
                    },
                    nullptr});
    // A reply held open: "x" every 50 ms until the client goes.
    rows.push_back({"/hold",
                    [this](kv::Request&, kv::Response& w) {
                      w.set("Content-Type", "text/plain");
                      w.body = "open";
                      w.hold = [this](kv::Stream& rest) {
                        ++holding;
                        while (rest.wait(milliseconds(50))) rest.send("x");
                        --holding;
                      };
                    },
                    nullptr});
    kv::Handler router = kv::makeRouter(http.port(), keys, std::move(rows));
    serving = std::thread([this, router] { http.serve(router); });
    // Serving has begun once a ping is answered.
    while (statusOf(ping()) != 200) std::this_thread::sleep_for(milliseconds(5));
  }
  ~Bare() {
    http.stop();
    serving.join();
  }
  int port() { return http.port(); }
  std::string pingRequest() { return head("POST", "/api/ping", port(), "X-Token: t0k\r\nContent-Length: 0\r\n"); }
  std::string ping() {
    Raw c(port());
    return c.ok() && c.put(pingRequest()) ? c.reply() : "";
  }
  kv::HttpServer http;
  std::thread serving;
  std::atomic<int> holding{0};
};

}  // namespace

TEST(HttpServer, KeptAliveAndPipelinedRequestsAreAllAnswered) {
  Bare s;
  Raw c(s.port());
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(c.put(s.pingRequest()));
    std::string r = c.reply();
    ASSERT_EQ(statusOf(r), 200) << i;
    EXPECT_EQ(bodyOf(r), "true\n");
  }
  // Two requests in one write, the second with a body: both answered, in order.
  ASSERT_TRUE(c.put(s.pingRequest() + head("POST", "/echo", s.port(), "Content-Length: 3\r\n") + "abc"));
  EXPECT_EQ(bodyOf(c.reply()), "true\n");
  EXPECT_EQ(bodyOf(c.reply()), "abc");
}

TEST(HttpServer, AHeadTrickledPastTheDeadlineIsCutOff) {
  Bare s({milliseconds(400), 2048});
  // Within the deadline, slowly: answered.
  {
    Raw c(s.port());
    const std::string req = s.pingRequest();
    for (std::size_t i = 0; i < req.size(); i += req.size() / 4 + 1) {
      ASSERT_TRUE(c.put(req.substr(i, req.size() / 4 + 1)));
      std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_EQ(statusOf(c.reply()), 200);
  }
  // A byte every 50 ms never finishes within 400 ms: the server closes the
  // connection without a reply, though each byte came well within the library's
  // own read timeout.
  Raw c(s.port());
  const std::string req = s.pingRequest();
  std::size_t sent = 0;
  const auto start = Clock::now();
  for (; sent < req.size() && Clock::now() - start < std::chrono::seconds(3); ++sent) {
    if (!c.put(req.substr(sent, 1))) break;
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_LT(sent, req.size()) << "the server still read the head after 3 s";
  EXPECT_EQ(c.all(), "");
}

TEST(HttpServer, ManyOpenAndTricklingConnectionsLeavePingsAnswered) {
  if (!enoughDescriptors(8192)) GTEST_SKIP() << "needs 8192 descriptors";
  Bare s({milliseconds(1000), 2048});
  // 1,100 connections that send nothing, and 500 that trickle a head.
  std::vector<std::unique_ptr<Raw>> idle, trickle;
  for (int i = 0; i < 1100; ++i) idle.push_back(std::make_unique<Raw>(s.port()));
  for (int i = 0; i < 500; ++i) {
    trickle.push_back(std::make_unique<Raw>(s.port()));
    trickle.back()->put("P");
  }
  int open = 0;
  for (auto& c : idle) open += c->ok();
  for (auto& c : trickle) open += c->ok();
  EXPECT_EQ(open, 1600);
  // Pings on new connections while the trickle goes on past the head deadline.
  int answered = 0, asked = 0;
  const std::string more = "OST /api/ping HTTP/1.1\r\n";
  for (std::size_t k = 0; k < more.size() && k < 15; ++k) {
    for (auto& c : trickle) c->put(more.substr(k, 1));
    for (int i = 0; i < 2; ++i, ++asked) answered += statusOf(s.ping()) == 200;
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_EQ(answered, asked);
  // Past the deadline every trickling connection has been closed by the server.
  int closed = 0;
  for (auto& c : trickle) closed += c->all().empty();
  EXPECT_EQ(closed, 500);
  std::printf("[ load ] 1600 held connections: %d of %d pings answered\n", answered, asked);
}

TEST(HttpServer, ABurstOfConnectsIsAcceptedWithoutSynRetries) {
  if (!enoughDescriptors(4096)) GTEST_SKIP() << "needs 4096 descriptors";
  Bare s;
  // A lost SYN is retried after a second; a queue of 5 loses them in a burst.
  std::vector<std::unique_ptr<Raw>> conns;
  milliseconds slowest{0};
  for (int i = 0; i < 200; ++i) {
    const auto t = Clock::now();
    conns.push_back(std::make_unique<Raw>(s.port()));
    slowest = std::max(slowest, std::chrono::duration_cast<milliseconds>(Clock::now() - t));
    ASSERT_TRUE(conns.back()->ok());
  }
  EXPECT_LT(slowest.count(), 500) << "a connect waited for a SYN retry";
  int answered = 0;
  for (auto& c : conns) answered += c->put(s.pingRequest()) && statusOf(c->reply()) == 200;
  EXPECT_EQ(answered, 200);
}

TEST(HttpServer, ConnectionsBeyondTheCapAreRefusedAndServiceResumes) {
  Bare s({milliseconds(5000), 3});
  // Three kept-alive connections that showed the token, so that none is let go
  // for a newcomer, each shown to be served (a connection that has just ended
  // may hold its thread for a moment: retry).
  std::vector<std::unique_ptr<Raw>> held;
  for (int tries = 0; held.size() < 3 && tries < 100; ++tries) {
    auto c = std::make_unique<Raw>(s.port());
    if (c->put(s.pingRequest()) && statusOf(c->reply()) == 200)
      held.push_back(std::move(c));
    else
      std::this_thread::sleep_for(milliseconds(20));
  }
  ASSERT_EQ(held.size(), 3u);
  // The fourth is not served: it gets a short refusal (which a reset may
  // overtake) and the connection ends.
  Raw extra(s.port());
  extra.put(s.pingRequest());
  const std::string got = extra.all();
  EXPECT_NE(statusOf(got), 200);
  if (!got.empty()) {
    EXPECT_EQ(statusOf(got), 503);
    EXPECT_EQ(bodyOf(got), std::string(kv::kBusyText) + "\n");
  }
  // One that has sent nothing yet reads the whole refusal, in the page's language.
  Raw quiet(s.port());
  const std::string refusal = quiet.all();
  EXPECT_EQ(statusOf(refusal), 503);
  EXPECT_EQ(bodyOf(refusal), std::string(kv::kBusyText) + "\n");
  EXPECT_NE(Raw::lowered(refusal).find("charset=utf-8"), std::string::npos);
  held.clear();
  std::string r;
  for (int i = 0; i < 100 && statusOf(r) != 200; ++i) {
    std::this_thread::sleep_for(milliseconds(20));
    r = s.ping();
  }
  EXPECT_EQ(statusOf(r), 200);
}

// Connections at the cap: a newcomer takes the place of the oldest stranger
// that waits between requests; one that showed the token is never let go, and
// when only such are left the newcomer is refused.
TEST(HttpServer, AtTheCapANewcomerTakesThePlaceOfAnIdleStranger) {
  Bare s({milliseconds(5000), 3});
  auto served = [&](Raw& c, const std::string& request) { return c.put(request) && statusOf(c.reply()) == 200; };
  const std::string stranger = head("GET", "/echo", s.port());
  // A connection that has just ended may hold its place for a moment: retry.
  auto connect = [&](const std::string& request) {
    for (int tries = 0; tries < 100; ++tries) {
      auto c = std::make_unique<Raw>(s.port());
      if (served(*c, request)) return c;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return std::unique_ptr<Raw>();
  };
  auto ours = connect(s.pingRequest());
  auto older = connect(stranger);
  auto newer = connect(stranger);
  ASSERT_TRUE(ours && older && newer);
  // Full: the next one is served in place of the older stranger.
  Raw comer(s.port());
  ASSERT_TRUE(served(comer, stranger));
  EXPECT_EQ(older->all(), "") << "the older stranger was kept";
  EXPECT_TRUE(served(*newer, stranger));
  EXPECT_TRUE(served(*ours, s.pingRequest()));
  // A stranger while its request is answered is not let go either: with the
  // held reply and two of ours, the newcomer has no place.
  ASSERT_TRUE(served(comer, s.pingRequest()));
  newer.reset();
  Raw held(s.port());
  ASSERT_TRUE(held.put(head("GET", "/hold", s.port())));
  std::string got;
  for (int i = 0; i < 100 && s.holding == 0; ++i) ASSERT_TRUE(held.some(got, 20)) << got;
  Raw refused(s.port());
  EXPECT_EQ(statusOf(refused.all()), 503);
  EXPECT_TRUE(served(*ours, s.pingRequest()));
  EXPECT_TRUE(served(comer, s.pingRequest()));
  EXPECT_TRUE(held.some(got, 100));
}

// A held reply: its head and first bytes, then chunks while the client stays;
// it ends as soon as the client goes, and with the server.
TEST(HttpServer, AHeldReplyGoesOnUntilTheClientGoes) {
  std::string got;
  {
    Bare s;
    auto open = std::make_unique<Raw>(s.port());
    ASSERT_TRUE(open->put(head("GET", "/hold", s.port())));
    while (got.find("x\r\n1\r\nx\r\n") == std::string::npos) ASSERT_TRUE(open->some(got, 1000)) << got;
    EXPECT_EQ(statusOf(got), 200);
    const std::string h = Raw::lowered(got.substr(0, got.find("\r\n\r\n")));
    EXPECT_NE(h.find("\r\ntransfer-encoding: chunked"), std::string::npos) << h;
    EXPECT_NE(h.find("\r\nconnection: close"), std::string::npos) << h;
    EXPECT_EQ(h.find("content-length"), std::string::npos) << h;
    EXPECT_EQ(bodyOf(got).substr(0, 15), "4\r\nopen\r\n1\r\nx\r\n");
    EXPECT_EQ(s.holding, 1);
    open.reset();
    const auto gone = Clock::now();
    while (s.holding > 0 && Clock::now() - gone < std::chrono::seconds(2)) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(s.holding, 0);
    EXPECT_LT(Clock::now() - gone, milliseconds(500)) << "the server was slow to see the client go";
    // One more, left open: the server's stop ends it (else this would hang).
    Raw kept(s.port());
    ASSERT_TRUE(kept.put(head("GET", "/hold", s.port())));
    while (s.holding == 0) ASSERT_TRUE(kept.some(got, 100));
  }
}

TEST(HttpServer, OddRequestsGetTheRoutesOwnAnswers) {
  kvtest::Server s;
  const int port = s.port();
  const std::string tok = "X-Token: " + s.token() + "\r\nContent-Length: 0\r\n";
  const std::string root = s.at("/?s=" + s.app().launchSecret);  // the main page itself
  struct Case {
    std::string request;
    int status;
    std::string body;  // "" = the main page
  } cases[] = {
      {head("TRACE", root, port), 200, ""},
      {head("CONNECT", root, port), 200, ""},
      {head("BREW", root, port), 200, ""},
      {head("TRACE", s.at("/api/ping"), port, tok), 405, "method\n"},
      {head("BREW", s.at("/api/state"), port, tok), 405, "method\n"},
      {head("CONNECT", s.at("/api/ping"), port), 403, "forbidden\n"},
      {head("GET", s.at("/%0d%0a"), port), 404, "404 page not found\n"},
      {head("GET", s.at("/a%0ab"), port), 404, "404 page not found\n"},
      {head("GET", root, port, "Range: bytes=0-9\r\n"), 200, ""},
      {head("GET", root, port, "Range: bytes=x\r\n"), 200, ""},
      {head("POST", s.at("/api/ping"), port, tok + "Range: bytes=0-1\r\n"), 200, "true\n"},
  };
  Raw plain(port);
  ASSERT_TRUE(plain.put(head("GET", root, port)));
  const std::string mainPage = bodyOf(plain.reply());
  ASSERT_GT(mainPage.size(), 1000u);
  for (auto& c : cases) {
    Raw conn(port);
    ASSERT_TRUE(conn.put(c.request));
    const std::string r = conn.reply();
    EXPECT_EQ(statusOf(r), c.status) << c.request;
    EXPECT_EQ(bodyOf(r), c.body.empty() ? mainPage : c.body) << c.request;
  }
}

TEST(HttpServer, AHandlersExceptionIsAPlain500) {
  Bare s;
  Raw c(s.port());
  ASSERT_TRUE(c.put(head("GET", "/throw", s.port())));
  const std::string r = c.reply();
  EXPECT_EQ(statusOf(r), 500);
  EXPECT_EQ(bodyOf(r), "internal error\n");
  EXPECT_EQ(r.find("secret"), std::string::npos) << r;
  EXPECT_EQ(Raw::lowered(r).find("exception"), std::string::npos) << r;
  // The connection goes on serving.
  ASSERT_TRUE(c.put(s.pingRequest()));
  EXPECT_EQ(statusOf(c.reply()), 200);
}

TEST(HttpServer, AClientThatHalfClosesStillGetsItsReply) {
  kvtest::Server s;
  Raw c(s.port());
  const std::string draft = R"({"title":"half"})";
  ASSERT_TRUE(c.put(head("POST", s.at("/api/draft"), s.port(),
                         "X-Token: " + s.token() + "\r\nContent-Length: " + std::to_string(draft.size()) + "\r\n") +
                    draft));
  endWriting(c.s);
  const std::string r = c.all();
  EXPECT_EQ(statusOf(r), 200) << r;
  EXPECT_EQ(bodyOf(r), "true\n");
  EXPECT_NE(s.post("/api/state").body.find(R"("draft":{"title":"half"})"), std::string::npos);
}

TEST(HttpServer, BodiesCutShortOrBadlyFramedChangeNothing) {
  kvtest::Server s;
  ASSERT_EQ(s.post("/api/draft", R"({"title":"kept"})").status, 200);
  const std::string booklet =
      R"({"title":"t","perPage":1,"solutions":false,"puzzles":[]})";  // any body: it never arrives whole
  const std::string tok = "X-Token: " + s.token() + "\r\n";
  struct Case {
    std::string path, framing, body;
    int status;
  } cases[] = {
      {"/api/draft", "Content-Length: 100\r\n", R"({"title":"cut"})", 400},
      {"/api/draft", "Content-Length: -1\r\n", R"({"title":"neg"})", 400},
      {"/api/draft", "Content-Length: 18446744073709551616\r\n", R"({"title":"big"})", 400},
      {"/api/draft", "Content-Length: 0x10\r\n", R"({"title":"hex"})", 400},
      {"/api/draft", "Content-Length: 15\r\nContent-Length: 16\r\n", R"({"title":"two"})", 400},
      {"/api/draft", "Content-Length: 15\r\nTransfer-Encoding: chunked\r\n", R"({"title":"both"})", 400},
      {"/api/draft", "Content-Length: 99999999999\r\n", R"({"title":"huge"})", 413},
      {"/api/docx", "Content-Length: 1000\r\n", booklet, 400},
  };
  for (auto& c : cases) {
    Raw conn(s.port());
    ASSERT_TRUE(conn.put(head("POST", s.at(c.path), s.port(), tok + c.framing) + c.body));
    endWriting(conn.s);
    const std::string r = conn.all();
    EXPECT_EQ(statusOf(r), c.status) << c.framing;
    EXPECT_NE(Raw::lowered(r).find("connection: close"), std::string::npos) << r;
  }
  EXPECT_NE(s.post("/api/state").body.find(R"("draft":{"title":"kept"})"), std::string::npos);
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(s.app().cfg.outputDir, ec) &&
               !std::filesystem::is_empty(s.app().cfg.outputDir, ec));
  // A chunked body read whole reaches its route.
  Raw conn(s.port());
  ASSERT_TRUE(conn.put(head("POST", s.at("/api/draft"), s.port(), tok + "Transfer-Encoding: chunked\r\n") +
                       "8\r\n{\"title\"\r\n7\r\n:\"chunk\r\n2\r\n\"}\r\n0\r\n\r\n"));
  EXPECT_EQ(statusOf(conn.reply()), 200);
  EXPECT_NE(s.post("/api/state").body.find(R"("draft":{"title":"chunk"})"), std::string::npos);
}

TEST(HttpServer, RoutesReadTheirBodyThroughTheirLimit) {
  Bare s;
  for (auto [body, want] : {std::pair<std::string, std::string>{"", ""},
                            {"0123456789abcdef", "0123456789abcdef"},
                            {"0123456789abcdefg", "0123456789abcdef+"},
                            {std::string(3 << 20, 'x'), std::string(16, 'x') + "+"}}) {
    Raw c(s.port());
    ASSERT_TRUE(
        c.put(head("POST", "/echo", s.port(), "Content-Length: " + std::to_string(body.size()) + "\r\n") + body));
    EXPECT_EQ(bodyOf(c.reply()), want) << body.size();
  }
}

// A program that ends at once (or a test's tear-down) may stop the server
// before its serving thread has begun to listen; the stop must still end it.
TEST(HttpServer, AStopBeforeServingBeginsEndsTheServer) {
  for (int round = 0; round < 50; ++round) {
    kv::HttpServer http;
    ASSERT_TRUE(http.bind(0));
    std::thread serving([&] { (void)http.serve([](kv::Request&, kv::Response&) {}); });
    if (round % 2) std::this_thread::yield();
    http.stop();
    serving.join();  // hangs here when the stop is lost
  }
}

// A request whose lines end in a line feed alone is refused at once, not left
// waiting for a head that never ends.
TEST(HttpServer, BareLineFeedsAreRefusedAtOnce) {
  Bare s;
  for (const std::string& req : {"GET / HTTP/1.1\nHost: 127.0.0.1:" + std::to_string(s.port()) + "\n\n",
                                 "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port()) + "\n\r\n"}) {
    Raw c(s.port());
    const auto start = Clock::now();
    ASSERT_TRUE(c.put(req));
    const std::string r = c.all();
    EXPECT_EQ(statusOf(r), 400) << r;
    EXPECT_EQ(bodyOf(r), std::string(kv::kBadRequestText) + "\n");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2)) << "the refusal waited for the head deadline";
  }
}

// The head's limit is the whole head, the request line and the fields
// together, up to and with the empty line: 16 KiB pass, one byte more does not,
// however the bytes are shared between the line and the fields.
TEST(HttpServer, TheHeadLimitCountsTheWholeHead) {
  Bare s;
  constexpr std::size_t kLimit = 16 * 1024;
  // A ping of exactly `total` bytes of head, `inLine` of them padding the request line.
  auto ping = [&](std::size_t total, std::size_t inLine) {
    const std::string line = "POST /api/ping?p=" + std::string(inLine, 'a') + " HTTP/1.1\r\n";
    const std::string fields =
        "Host: 127.0.0.1:" + std::to_string(s.port()) + "\r\nX-Token: t0k\r\nContent-Length: 0\r\nX-Pad: ";
    const std::size_t pad = total - line.size() - fields.size() - 4;
    return line + fields + std::string(pad, 'b') + "\r\n\r\n";
  };
  const struct {
    std::size_t total, inLine;
    int status;
  } cases[] = {
      {kLimit, 100, 200},
      {kLimit, kLimit - 200, 200},
      {kLimit + 1, 100, 400},
      {kLimit + 1, kLimit - 200, 400},
      {2 * kLimit - 200, kLimit - 200, 400},
  };
  for (const auto& c : cases) {
    const std::string req = ping(c.total, c.inLine);
    ASSERT_EQ(req.size(), c.total);
    Raw conn(s.port());
    ASSERT_TRUE(conn.put(req));
    EXPECT_EQ(statusOf(conn.reply()), c.status) << c.total << " bytes, " << c.inLine << " in the request line";
  }
}

// Sockets of the server are close-on-exec: a program started by other means
// than the platform's (the C library's system() here) holds neither the
// listening socket nor a connection.
#ifndef _WIN32
TEST(HttpServer, ItsSocketsAreNotInherited) {
  Bare s;
  Raw conn(s.port());
  ASSERT_EQ(::fcntl(conn.s, F_SETFD, FD_CLOEXEC), 0);  // the test's own end
  ASSERT_TRUE(conn.put(s.pingRequest()));
  ASSERT_EQ(statusOf(conn.reply()), 200);
  kvtest::TempDir dir;
  const std::string list = dir.file("fds");
  ASSERT_EQ(std::system(("ls -l /proc/self/fd > '" + list + "' 2>&1").c_str()), 0);
  std::ifstream f(list);
  const std::string fds((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_NE(fds.find("/proc/"), std::string::npos) << fds;  // the listing of the directory itself
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
}
#endif

// A body that trickles in is cut at its deadline however steadily its bytes
// come, and the route never sees it.
TEST(HttpServer, ATrickledBodyIsCutAtItsDeadline) {
  kv::HttpLimits limits;
  limits.bodyTimeout = milliseconds(600);
  Bare s(limits);
  Raw c(s.port());
  ASSERT_TRUE(c.put(head("POST", "/echo", s.port(), "Content-Length: 100\r\n")));
  const auto start = Clock::now();
  // A byte every 100 ms for a second, well past the deadline.
  for (int i = 0; i < 10 && c.put("x"); ++i) std::this_thread::sleep_for(milliseconds(100));
  const std::string r = c.all();
  EXPECT_EQ(statusOf(r), 408) << r;
  EXPECT_EQ(bodyOf(r), std::string(kv::kTooSlowText) + "\n");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  // The server goes on serving.
  EXPECT_EQ(statusOf(s.ping()), 200);
}

// A body declared longer than its route takes is refused from the head alone:
// the client that waits before sending it gets 413 and the one text, and a
// body one byte shorter is still let in.
TEST(HttpServer, AnOverLimitLengthIsRefusedBeforeTheBodyIsSent) {
  kvtest::Server s;
  const std::string tok = "X-Token: " + s.token() + "\r\n";
  const std::pair<std::string, std::size_t> rows[] = {
      {"/api/generate", kv::kBatchLimit}, {"/api/draft", kv::kDraftLimit}, {"/api/print", kv::kBookletLimit},
      {"/api/open", kv::kOpenLimit},      {"/api/hint", kv::kHintLimit},
  };
  for (const auto& [path, limit] : rows) {
    for (const std::string expect : {"", "Expect: 100-continue\r\n"}) {
      Raw c(s.port());
      ASSERT_TRUE(c.put(
          head("POST", s.at(path), s.port(), tok + expect + "Content-Length: " + std::to_string(limit + 1) + "\r\n")));
      const std::string r = c.reply();
      EXPECT_EQ(statusOf(r), 413) << path << " " << r;
      EXPECT_EQ(bodyOf(r), std::string(kv::kTooLargeText) + "\n") << path;
      EXPECT_NE(Raw::lowered(r).find("connection: close"), std::string::npos) << r;
    }
    // At the limit the server asks for the body and waits for it.
    Raw c(s.port());
    ASSERT_TRUE(c.put(head("POST", s.at(path), s.port(),
                           tok + "Expect: 100-continue\r\nContent-Length: " + std::to_string(limit) + "\r\n")));
    EXPECT_EQ(statusOf(c.reply()), 100) << path;
  }
}

#ifdef __linux__
namespace {
long residentKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
}  // namespace

// Bodies from a client without the token are refused from their head: eight of
// 60 MiB each cost the process no more than a few MiB, and none of them is
// taken whole.
TEST(HttpServer, TokenlessBodiesAreRefusedUnread) {
  kvtest::Server s;
  constexpr std::size_t kMiB = 1 << 20, kBody = 60 * kMiB;
  const std::string chunk(kMiB, '{');
  const long idle = residentKiB();
  std::atomic<long> most{idle};
  std::atomic<bool> done{false};
  std::thread watch([&] {
    while (!done) {
      most = std::max(most.load(), residentKiB());
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  std::vector<std::size_t> sent(8, 0);
  std::vector<std::string> replies(8);
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      Raw c(s.port());
      const std::string h =
          "POST /api/draft HTTP/1.1\r\nHost: evil.example\r\nContent-Length: " + std::to_string(kBody) + "\r\n\r\n";
      if (!c.put(h)) return;
      while (sent[i]<kBody&& ::send(c.s, chunk.data(), static_cast<int>(chunk.size()), MSG_NOSIGNAL)> 0)
        sent[i] += chunk.size();
      replies[i] = c.all();
    });
  }
  for (auto& t : clients) t.join();
  done = true;
  watch.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_LT(sent[i], kBody) << "the server took a whole body without the token";
    if (!replies[i].empty()) {
      EXPECT_EQ(statusOf(replies[i]), 403);
    }
  }
  std::printf("[ memory ] 8 x 60 MiB without the token: %ld KiB idle, %ld KiB at most\n", idle, most.load());
  EXPECT_LT(most - idle, 16 * 1024) << "KiB more than idle";
}
#endif
