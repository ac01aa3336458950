// The warm PDF engine with the real Chromium: the same file as a one-shot
// print, each export its own booklet, a new engine after one was killed, and
// no engine left once the program is killed.
#include "output/pdf_engine.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "support.h"

extern char** environ;

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr double kPointsPerMm = 72 / 25.4;
constexpr double kSameSpotMm = 0.5;

std::string output(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct Word {
  int page;
  double xMin, yMin, xMax, yMax;
  std::string text;
};

// Every word of a PDF with its box, in points, as pdftotext places it.
std::vector<Word> words(const std::string& pdf) {
  const std::string html = output("pdftotext -bbox " + quoted(pdf) + " -");
  static const std::regex item(
      R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> out;
  int page = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), item), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (!m[1].matched) {
      page++;
      continue;
    }
    out.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return out;
}

std::string text(const std::string& pdf) { return output("pdftotext " + quoted(pdf) + " -"); }

// A booklet of real puzzles from the server itself.
std::string booklet(kvtest::Server& s, const std::string& title, int count, int perPage, bool solutions) {
  json batch = {{"size", 9}, {"items", std::vector<std::string>(count, "easy")}, {"seed", 7}};
  kvtest::HttpResult r = s.post("/api/generate", batch.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  return json{{"title", title}, {"perPage", perPage}, {"solutions", solutions}, {"puzzles", json::parse(r.body)}}
      .dump();
}

std::string savedPath(const kvtest::HttpResult& r) {
  EXPECT_EQ(r.status, 200) << r.body;
  json j = json::parse(r.body, nullptr, false);
  return j.is_object() ? j.value("path", "") : "";
}

kv::Config realEngine(bool warm) {
  kv::Config cfg;
  cfg.browser = kv::platform::edgePath();
  cfg.warmPdf = warm;
  return cfg;
}

class RealEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine the program itself would use; the test setup installs chromium.
    ASSERT_NE(kv::platform::edgePath(), "") << "no Chromium-family browser on PATH";
  }
};

// The warm engine's file against the one-shot print's: the same pages, and
// every word at the same place.
TEST_F(RealEngine, WarmAndOneShotGiveTheSamePages) {
  kvtest::Server warm(realEngine(true)), once(realEngine(false));
  for (auto [count, perPage] : {std::pair{7, 2}, std::pair{13, 4}}) {
    SCOPED_TRACE(std::to_string(count) + " at " + std::to_string(perPage));
    const std::string b = booklet(warm, "Same", count, perPage, true);
    const std::string a = savedPath(warm.post("/api/pdf", b)), c = savedPath(once.post("/api/pdf", b));
    ASSERT_NE(warm.app().pdf->processId(), 0u) << "the warm engine printed it";
    EXPECT_EQ(output("pdfinfo " + quoted(a) + " | grep -E '^(Pages|Page size)'"),
              output("pdfinfo " + quoted(c) + " | grep -E '^(Pages|Page size)'"));
    const std::vector<Word> x = words(a), y = words(c);
    ASSERT_GT(x.size(), static_cast<std::size_t>(count * 20));
    ASSERT_EQ(x.size(), y.size());
    double worst = 0;
    for (std::size_t i = 0; i < x.size(); i++) {
      EXPECT_EQ(x[i].page, y[i].page) << i;
      EXPECT_EQ(x[i].text, y[i].text) << i;
      for (double d : {x[i].xMin - y[i].xMin, x[i].yMin - y[i].yMin, x[i].xMax - y[i].xMax, x[i].yMax - y[i].yMax})
        worst = std::max(worst, std::abs(d) / kPointsPerMm);
    }
    EXPECT_LE(worst, kSameSpotMm);
  }
}

// Two saves and a print started together: each file holds its own title, and
// the window's print page the one it printed.
TEST_F(RealEngine, TwoExportsAndAPrintAtOnceEachHoldTheirOwn) {
  kvtest::Server s(realEngine(true));
  const std::string a = booklet(s, "AAAA", 3, 2, false), b = booklet(s, "BBBB", 5, 4, true),
                    c = booklet(s, "CCCC", 1, 1, false);
  kvtest::HttpResult ra, rb, rc;
  std::thread ta([&] { ra = s.post("/api/pdf", a); });
  std::thread tb([&] { rb = s.post("/api/pdf", b); });
  std::thread tc([&] { rc = s.post("/api/print", c); });
  ta.join();
  tb.join();
  tc.join();
  ASSERT_EQ(rc.status, 200);
  const std::string fa = text(savedPath(ra)), fb = text(savedPath(rb));
  EXPECT_NE(fa.find("AAAA"), std::string::npos) << fa;
  EXPECT_NE(fb.find("BBBB"), std::string::npos) << fb;
  for (const char* other : {"BBBB", "CCCC"}) EXPECT_EQ(fa.find(other), std::string::npos) << other;
  for (const char* other : {"AAAA", "CCCC"}) EXPECT_EQ(fb.find(other), std::string::npos) << other;
  EXPECT_NE(s.get("/print?k=" + s.token()).body.find("\"title\":\"CCCC\""), std::string::npos);
}

// The engine killed between two exports: the second still saves (by the
// one-shot print or a new engine), and a new engine serves the next.
TEST_F(RealEngine, AKilledEngineIsReplaced) {
  kvtest::Server s(realEngine(true));
  const std::string b = booklet(s, "Again", 2, 2, false);
  ASSERT_NE(savedPath(s.post("/api/pdf", b)), "");
  const unsigned long first = s.app().pdf->processId();
  ASSERT_NE(first, 0u);
  ASSERT_EQ(::kill(static_cast<pid_t>(first), SIGKILL), 0);
  for (int i = 0; i < 2; i++) {
    const std::string path = savedPath(s.post("/api/pdf", b));
    ASSERT_NE(path, "");
    EXPECT_NE(text(path).find("Again"), std::string::npos);
  }
  const unsigned long second = s.app().pdf->processId();
  EXPECT_NE(second, 0u);
  EXPECT_NE(second, first);
}

// A port that nothing listens on (it was free a moment ago).
int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    ADD_FAILURE() << "no port";
  ::close(fd);
  return ntohs(a.sin_port);
}

// A page that is not the booklet's is not printed: a refused key, or no
// server at all. The engine that failed is ended; the next call starts anew.
TEST_F(RealEngine, OnlyAPageServedWholeIsPrinted) {
  kvtest::Server s;
  kvtest::TempDir d;
  kv::PdfEngine engine(kv::PdfJob{kv::platform::edgePath(), d.file("data"), 30s});
  const struct {
    std::string address, error;
  } cases[] = {
      {s.app().site() + "/print?k=" + std::string(48, '0'), "page status 403"},
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/print", "navigate: \"net::ERR_CONNECTION_REFUSED\""},
  };
  for (const auto& c : cases) {
    const std::string part = d.file("x.pdf.part");
    EXPECT_EQ(engine.print(c.address, part), kv::Error(c.error)) << c.address;
    EXPECT_EQ(kv::platform::pathState(part), kv::platform::PathState::Missing);
  }
  ASSERT_EQ(s.post("/api/print", booklet(s, "Fine", 1, 1, false)).status, 200);
  const std::string part = d.file("fine.pdf.part");
  EXPECT_EQ(engine.print(s.app().site() + "/print?k=" + s.token(), part), std::nullopt);
  EXPECT_NE(text(part).find("Fine"), std::string::npos);
}

// A file of /proc/PID, "" when the process ended meanwhile: a read of a
// process that is gone fails (ESRCH), and the stream says so by throwing.
std::string procFile(const fs::path& file) {
  try {
    std::ifstream f(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
  } catch (const std::exception&) {
    return "";
  }
}

// The process group of /proc/PID, "" when it is gone or no process.
std::string groupOf(const fs::path& proc) {
  if (proc.filename().string().find_first_not_of("0123456789") != std::string::npos) return "";
  const std::string stat = procFile(proc / "stat");
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream rest(stat.substr(close + 2));
  std::string state, parent, group;
  rest >> state >> parent >> group;
  return state == "Z" ? "" : group;
}

// The process groups of the processes whose command line names `mark`: the
// engine runs in a group of its own, and its helpers stay in it.
std::set<std::string> groupsNaming(const std::string& mark) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string group = groupOf(e.path());
    if (group.empty()) continue;
    if (procFile(e.path() / "cmdline").find(mark) != std::string::npos) out.insert(group);
  }
  return out;
}

// How many processes are in one of `groups`.
std::size_t inGroups(const std::set<std::string>& groups) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) n += groups.count(groupOf(e.path()));  // "" is in none
  return n;
}

// The browser tests' server as a program of its own, in a home of its own.
struct Program {
  kvtest::TempDir dir;
  std::string home = dir.file("home");
  pid_t pid = 0;
  int port = 0;
  std::string token, secret, base;

  Program() {
    EXPECT_FALSE(kv::platform::makeDirs(home));
    std::vector<std::string> env = {"HOME=" + home, "XDG_CACHE_HOME=" + home + "/cache",
                                    "XDG_CONFIG_HOME=" + home + "/config", "PATH=" + kv::platform::getenv("PATH")};
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const char* argv[] = {TEST_SERVER, "0", nullptr};
    EXPECT_EQ(posix_spawn(&pid, TEST_SERVER, &fa, nullptr, const_cast<char**>(argv), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    std::istringstream(line) >> port >> token >> secret >> base;
  }
  ~Program() { kill(); }
  void kill() {
    if (pid == 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
  }
  kvtest::HttpResult post(const std::string& path, const std::string& body) const {
    return kvtest::request(port, "POST", base + path, body, {{"X-Token", token}});
  }
  std::string engineMark() const { return home + "/cache/Sudoku/pdf-engine"; }
};

// The program killed with SIGKILL while its engine starts, and after an
// export: the engine and all the engine's helpers are gone a few seconds later.
TEST_F(RealEngine, NoEngineOutlivesAKilledProgram) {
  for (bool starting : {true, false}) {
    SCOPED_TRACE(starting ? "killed while the engine starts" : "killed after an export");
    Program p;
    ASSERT_NE(p.port, 0);
    json batch = {{"size", 9}, {"items", {"easy"}}, {"seed", 1}};
    kvtest::HttpResult g = p.post("/api/generate", batch.dump());
    ASSERT_EQ(g.status, 200);
    const std::string b =
        json{{"title", "Kill"}, {"perPage", 1}, {"solutions", false}, {"puzzles", json::parse(g.body)}}.dump();
    std::set<std::string> groups;
    if (starting) {
      // The window's print starts the engine and does not wait for it.
      ASSERT_EQ(p.post("/api/print", b).status, 200);
      auto until = std::chrono::steady_clock::now() + 10s;
      while ((groups = groupsNaming(p.engineMark())).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    } else {
      kvtest::HttpResult r = p.post("/api/pdf", b);
      EXPECT_EQ(r.status, 200) << r.body;
      groups = groupsNaming(p.engineMark());
      EXPECT_GE(inGroups(groups), 3u) << "the engine and its helpers run";
    }
    ASSERT_FALSE(groups.empty());
    p.kill();
    auto until = std::chrono::steady_clock::now() + 5s;
    while (inGroups(groups) > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(inGroups(groups), 0u);
  }
}

}  // namespace
