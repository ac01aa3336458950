#include "output/pdf_engine.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace kv {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// How long a new engine may take to answer its first command.
constexpr std::chrono::seconds kStartLimit{20};
// A4 in inches, as the protocol takes it; the page's own print rules set its
// size and margins, these only stand in where a page sets none.
constexpr double kA4Width = 8.27, kA4Height = 11.69;
constexpr int kReadChunk = 1 << 20;  // bytes asked per read of the printed file
constexpr int kPageOk = 200;
// The id of the command every new engine is asked first, to know it is up.
constexpr int kHelloId = 0;

// Standard Base64 to bytes; none on a character outside the alphabet.
std::optional<std::string> unbase64(const std::string& in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(in.size() / 4 * 3);
  unsigned bits = 0;
  int have = 0;
  for (char c : in) {
    if (c == '=') break;
    int v = value(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += static_cast<char>((bits >> have) & 0xFF);
    }
  }
  return out;
}

}  // namespace

// One engine process: the pipe, the replies and events that came back on it,
// and whether it still runs. The reading thread owns the process and keeps
// this alive as long as it reads.
struct PdfEngine::Link {
  std::mutex mu;
  std::condition_variable cv;
  enum class State { Starting, Ready, Gone } state = State::Starting;
  Clock::time_point started = Clock::now();
  platform::Child child;  // valid while !exited
  bool exited = false;
  std::intptr_t toChild = -1;  // guarded by writeMu
  std::mutex writeMu;
  int nextId = kHelloId;
  std::set<int> awaited;                            // ids of calls someone waits for
  std::map<int, json> replies;                      // their replies, until taken
  std::map<std::string, std::vector<json>> events;  // by session, for sessions watched
  // A tab kept from the last job: the next page of the same origin loads in
  // the renderer it already has.
  struct Tab {
    std::string target, session;
  };
  std::optional<Tab> idle;

  // Sends one command; its reply is kept only when `id` is awaited.
  [[nodiscard]] Error send(int id, const std::string& method, const json& params, const std::string& session) {
    json m = {{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) m["sessionId"] = session;
    std::lock_guard<std::mutex> lk(writeMu);
    if (toChild == -1) return "engine gone";
    return platform::pipeWrite(toChild, m.dump(-1, ' ', false, json::error_handler_t::replace) + '\0');
  }

  // A command and its result, waited for until `deadline`.
  [[nodiscard]] Error call(const std::string& method, const json& params, const std::string& session,
                           Clock::time_point deadline, json& result) {
    int id;
    {
      std::lock_guard<std::mutex> lk(mu);
      if (state == State::Gone) return "engine gone";
      id = ++nextId;
      awaited.insert(id);
    }
    Error e = send(id, method, params, session);
    std::unique_lock<std::mutex> lk(mu);
    if (!e) cv.wait_until(lk, deadline, [&] { return replies.count(id) || state == State::Gone; });
    awaited.erase(id);
    auto got = replies.find(id);
    if (got == replies.end()) return e ? e : state == State::Gone ? "engine gone" : "engine timeout";
    json reply = std::move(got->second);
    replies.erase(got);
    if (reply.contains("error")) return method + ": " + reply["error"].value("message", std::string("failed"));
    result = reply.value("result", json::object());
    return std::nullopt;
  }

  // Waits for an event of a watched session that `match` accepts.
  template <class Match>
  [[nodiscard]] Error await(const std::string& session, Clock::time_point deadline, Match match) {
    std::unique_lock<std::mutex> lk(mu);
    std::size_t seen = 0;
    for (;;) {
      std::vector<json>& list = events[session];
      for (; seen < list.size(); seen++)
        if (match(list[seen])) return std::nullopt;
      if (state == State::Gone) return "engine gone";
      if (cv.wait_until(lk, deadline) == std::cv_status::timeout && seen == events[session].size())
        return "engine timeout";
    }
  }

  // A tab for one job: the idle one, or a new one that reports its loads.
  [[nodiscard]] Error openTab(Clock::time_point deadline, Tab& tab) {
    {
      std::lock_guard<std::mutex> lk(mu);
      if (idle) {
        tab = std::move(*idle);
        idle.reset();
        events[tab.session].clear();
        return std::nullopt;
      }
    }
    json r;
    if (Error e = call("Target.createTarget", {{"url", "about:blank"}}, "", deadline, r)) return e;
    tab.target = r.value("targetId", "");
    if (Error e = call("Target.attachToTarget", {{"targetId", tab.target}, {"flatten", true}}, "", deadline, r))
      return e;
    tab.session = r.value("sessionId", "");
    {
      std::lock_guard<std::mutex> lk(mu);
      events[tab.session];
    }
    if (Error e = call("Page.enable", json::object(), tab.session, deadline, r)) return e;
    return call("Page.setLifecycleEventsEnabled", {{"enabled", true}}, tab.session, deadline, r);
  }

  // A tab whose job is done: kept for the next one when none is, else closed.
  void closeTab(Tab tab) {
    {
      std::lock_guard<std::mutex> lk(mu);
      if (!idle && state != State::Gone) {
        idle = std::move(tab);
        return;
      }
      events.erase(tab.session);
    }
    (void)send(-1, "Target.closeTarget", {{"targetId", tab.target}}, "");
  }

  // One message from the engine: a reply someone waits for, an event of a
  // watched session, or nothing we asked for.
  void take(const std::string& text) {
    json m = json::parse(text, nullptr, false);
    if (!m.is_object()) return;
    std::lock_guard<std::mutex> lk(mu);
    if (m.contains("id") && m["id"].is_number_integer()) {
      int id = m["id"].get<int>();
      if (id == kHelloId && state == State::Starting) state = State::Ready;
      if (awaited.count(id)) replies[id] = std::move(m);
    } else if (m.contains("sessionId") && m["sessionId"].is_string()) {
      auto list = events.find(m["sessionId"].get<std::string>());
      if (list != events.end()) list->second.push_back(std::move(m));
    } else {
      return;
    }
    cv.notify_all();
  }

  // Ends the engine; it is of no use without its pipe, and a kill is the one
  // end that cannot hang.
  void end() {
    {
      std::lock_guard<std::mutex> lk(writeMu);
      platform::pipeClose(toChild);
    }
    std::lock_guard<std::mutex> lk(mu);
    state = State::Gone;
    if (!exited) platform::killProcess(child);
    cv.notify_all();
  }

  // The reading thread: starts the engine (so the engine is tied to this
  // thread, which lives as long as it does), reads until the pipe ends, then
  // reaps the process.
  static void run(const std::shared_ptr<Link>& self, const std::string& exe, const std::vector<std::string>& args) {
    platform::PipedChild pc;
    if (Error e = platform::startPiped(exe, args, pc)) {
      std::lock_guard<std::mutex> lk(self->mu);
      self->state = State::Gone;
      self->exited = true;
      self->cv.notify_all();
      return;
    }
    {
      std::lock_guard<std::mutex> lk(self->mu);
      self->child = pc.child;
    }
    {
      std::lock_guard<std::mutex> lk(self->writeMu);
      self->toChild = pc.toChild;
    }
    bool ended;
    {
      std::lock_guard<std::mutex> lk(self->mu);
      ended = self->state == State::Gone;  // ended while it was starting
    }
    if (ended || self->send(kHelloId, "Browser.getVersion", json::object(), "")) self->end();
    std::string buf;
    std::size_t from = 0;
    while (platform::pipeRead(pc.fromChild, buf)) {
      std::size_t nul;
      while ((nul = buf.find('\0', from)) != std::string::npos) {
        self->take(buf.substr(from, nul - from));
        from = nul + 1;
      }
      buf.erase(0, from);
      from = 0;
    }
    self->end();
    platform::awaitExit(pc.child);
    {
      std::lock_guard<std::mutex> lk(self->mu);
      self->exited = true;
    }
    platform::releaseProcess(pc.child);
    platform::pipeClose(pc.fromChild);
  }
};

std::vector<std::string> pdfEngineArgs(const PdfJob& job) {
  std::vector<std::string> args = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      // A profile of its own: a one-shot print may run beside it.
      "--user-data-dir=" + platform::join(job.dataDir, "pdf-engine"),
  };
  for (std::string& a : platform::browserExtraArgs()) args.push_back(std::move(a));
  args.push_back("about:blank");
  return args;
}

PdfEngine::PdfEngine(PdfJob job) : job_(std::move(job)) {}

PdfEngine::~PdfEngine() {
  std::lock_guard<std::mutex> lk(mu_);
  if (link_) link_->end();
}

std::shared_ptr<PdfEngine::Link> PdfEngine::current(bool start) {
  std::lock_guard<std::mutex> lk(mu_);
  if (link_) {
    std::lock_guard<std::mutex> state(link_->mu);
    if (link_->state != Link::State::Gone) return link_;
  }
  if (!start || job_.browser.empty()) return nullptr;
  auto link = std::make_shared<Link>();
  try {
    std::thread(&Link::run, link, job_.browser, pdfEngineArgs(job_)).detach();
  } catch (const std::system_error&) {  // no thread to be had: the one-shot print still works
    return nullptr;
  }
  link_ = link;
  return link;
}

void PdfEngine::warmUp() { (void)current(true); }

unsigned long PdfEngine::processId() {
  std::shared_ptr<Link> link = current(false);
  if (!link) return 0;
  std::lock_guard<std::mutex> lk(link->mu);
  return link->exited ? 0 : static_cast<unsigned long>(link->child.handle);
}

PdfEngine::PageTimes PdfEngine::lastPage() {
  std::lock_guard<std::mutex> lk(mu_);
  return lastPage_;
}

Error PdfEngine::print(const std::string& address, const std::string& partPath) {
  std::shared_ptr<Link> link = current(true);
  if (!link) return "no engine";
  // A reply of another shape than the protocol's is the engine's failure too.
  try {
    return printOn(link, address, partPath);
  } catch (const json::exception& e) {
    link->end();
    return std::string("engine reply: ") + e.what();
  }
}

Error PdfEngine::printOn(const std::shared_ptr<Link>& link, const std::string& address, const std::string& partPath) {
  const Clock::time_point deadline = Clock::now() + job_.timeout;
  {
    std::unique_lock<std::mutex> lk(link->mu);
    const Clock::time_point ready = std::min(deadline, link->started + kStartLimit);
    if (!link->cv.wait_until(lk, ready, [&] { return link->state != Link::State::Starting; })) {
      lk.unlock();
      link->end();
      return "engine did not start";
    }
    if (link->state == Link::State::Gone) return "engine gone";
  }

  // Every failure from here ends the engine: one that failed a page is not
  // trusted with the next, and the next export starts a new one.
  auto failed = [&](Error e) {
    link->end();
    return e;
  };
  Link::Tab tab;
  if (Error e = link->openTab(deadline, tab)) return failed(e);
  const std::string& session = tab.session;
  // A failure ends the engine and so its tabs; a job done gives its tab back.
  json r;
  if (Error e = link->call("Page.navigate", {{"url", address}}, session, deadline, r)) return failed(e);
  if (r.contains("errorText")) return failed("navigate: " + r["errorText"].dump());
  const std::string loader = r.value("loaderId", "");
  Error loaded = link->await(session, deadline, [&](const json& m) {
    if (m.value("method", "") != "Page.lifecycleEvent") return false;
    const json& p = m.value("params", json::object());
    return p.value("name", "") == "load" && p.value("loaderId", "") == loader;
  });
  if (loaded) return failed(loaded);
  // The page's own script has drawn every sheet by its load; fonts may still
  // come. A page that is not ours (403, 404) is not printed.
  const json ask = {{"expression",
                     "document.fonts.ready.then(() => {"
                     "  const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? -1;"
                     "  return { status: performance.getEntriesByType('navigation')[0].responseStatus,"
                     "           built: mark('sheets-built'), laidOut: mark('sheets-laid-out') };"
                     "})"},
                    {"awaitPromise", true},
                    {"returnByValue", true}};
  if (Error e = link->call("Runtime.evaluate", ask, session, deadline, r)) return failed(e);
  const json page = r.value("result", json::object()).value("value", json::object());
  const json status = page.is_object() ? page.value("status", json()) : json();
  if (!status.is_number_integer() || status.get<int>() != kPageOk) return failed("page status " + status.dump());
  auto ms = [&](const char* mark) {
    const json v = page.value(mark, json());
    return v.is_number() ? v.get<double>() : -1.0;
  };
  {
    std::lock_guard<std::mutex> lk(mu_);
    lastPage_ = {ms("built"), ms("laidOut")};
  }

  const json options = {{"landscape", false},
                        {"displayHeaderFooter", false},
                        {"printBackground", true},
                        {"preferCSSPageSize", true},
                        {"paperWidth", kA4Width},
                        {"paperHeight", kA4Height},
                        {"transferMode", "ReturnAsStream"}};
  if (Error e = link->call("Page.printToPDF", options, session, deadline, r)) return failed(e);
  const std::string stream = r.value("stream", "");
  std::string pdf;
  for (;;) {
    if (Error e = link->call("IO.read", {{"handle", stream}, {"size", kReadChunk}}, session, deadline, r))
      return failed(e);
    const std::string data = r.value("data", "");
    if (r.value("base64Encoded", false)) {
      std::optional<std::string> bytes = unbase64(data);
      if (!bytes) return failed("bad Base64 from the engine");
      pdf += *bytes;
    } else {
      pdf += data;
    }
    if (r.value("eof", false)) break;
  }
  (void)link->send(-1, "IO.close", {{"handle", stream}}, session);
  // The printed page is let go at once, not when the next job's page comes:
  // the tab then waits with little held, and the next page starts without
  // first tearing down a booklet of sheets. Nothing waits for these.
  (void)link->send(-1, "Runtime.evaluate", {{"expression", "document.documentElement.remove()"}}, session);
  link->closeTab(std::move(tab));
  return platform::writeNewFile(partPath, pdf);
}

}  // namespace kv
