// What a hostile or careless local client costs the real server, in memory,
// threads and the page's ping time:
//   1. eight connections without the token each send a 60 MiB body;
//   2. 300 connections without the token send half a booklet-sized body and
//      then one byte every 4 s, for 40 s (a connection the server ends is
//      opened again at once);
//   3. 1,000 idle connections and 300 such trickling ones stay open while two
//      batches of 60 expert puzzles run, and the page's ping is timed over a
//      kept-alive connection.
//
//   build/bench/http_load_bench [--samples N] [--trickle-seconds S]
//
// The resident memory and the thread count are the whole process's (server
// and these clients; the clients hold one shared buffer and three threads of
// their own). Prints a table and then the figures as one JSON object.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/instance.h"
#include "base/json.h"
#include "bench/client.h"
#include "bench/scratch.h"

namespace {

using kvbench::Clock;
using nlohmann::ordered_json;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kBigBody = 60 * kMiB;
constexpr int kBigBodies = 8;
constexpr int kTricklers = 300;
constexpr int kIdle = 1000;
constexpr std::size_t kTrickleBody = kMiB;  // a booklet's size
constexpr std::size_t kTrickleStart = kTrickleBody / 2;
constexpr seconds kTricklePeriod{4};

// One field of /proc/self/status, as a number (kB for the memory fields).
long procStatus(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}
long rssMiB() { return procStatus("VmRSS") / 1024; }
long threads() { return procStatus("Threads"); }

// The highest resident memory seen while it runs, sampled every 50 ms.
class PeakRss {
 public:
  PeakRss()
      : t_([this] {
          while (!done_) {
            peak_ = std::max(peak_.load(), rssMiB());
            std::this_thread::sleep_for(milliseconds(50));
          }
        }) {}
  ~PeakRss() { end(); }
  long end() {
    done_ = true;
    if (t_.joinable()) t_.join();
    return peak_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<long> peak_{0};
  std::thread t_;
};

std::string tokenless(const std::string& path, std::size_t length) {
  return "POST " + path + " HTTP/1.1\r\nHost: evil.example\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\n\r\n";
}

// Sends all of it, or as much as the server takes before it ends the connection.
std::size_t sendAll(int fd, const char* p, std::size_t n) {
  std::size_t sent = 0;
  while (sent < n) {
    const ssize_t k = ::send(fd, p + sent, n - sent, MSG_NOSIGNAL);
    if (k <= 0) break;
    sent += static_cast<std::size_t>(k);
  }
  return sent;
}

struct BigBodies {
  long idleMiB, peakMiB, afterMiB;
  std::size_t sentMiB;
};

BigBodies bigBodies(int port) {
  BigBodies r{};
  r.idleMiB = rssMiB();
  const std::string chunk(kMiB, '{');
  std::atomic<std::size_t> sent{0};
  std::vector<int> fds(kBigBodies, -1);
  {
    PeakRss peak;
    std::vector<std::thread> senders;
    for (int i = 0; i < kBigBodies; ++i) {
      senders.emplace_back([&, i] {
        const int fd = kvbench::connectTo(port);
        if (fd < 0) return;
        fds[i] = fd;
        const std::string head = tokenless("/api/draft", kBigBody);
        if (sendAll(fd, head.data(), head.size()) < head.size()) return;
        for (std::size_t done = 0; done < kBigBody; done += kMiB) {
          const std::size_t k = sendAll(fd, chunk.data(), chunk.size());
          sent += k;
          if (k < chunk.size()) return;
        }
      });
    }
    for (auto& t : senders) t.join();
    std::this_thread::sleep_for(seconds(2));
    r.peakMiB = peak.end();
  }
  r.afterMiB = rssMiB();
  r.sentMiB = sent / kMiB;
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  return r;
}

// Connections that send a head without the token, half of the body, and then
// one byte every 4 s; a connection the server ends is opened again.
class Tricklers {
 public:
  Tricklers(int port, int count) : port_(port), fds_(count, -1) {
    for (int& fd : fds_) fd = open();
    t_ = std::thread([this] {
      auto next = Clock::now() + kTricklePeriod;
      while (!done_) {
        std::this_thread::sleep_for(milliseconds(100));
        if (Clock::now() < next) continue;
        next += kTricklePeriod;
        for (int& fd : fds_) {
          if (fd >= 0 && ::send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) continue;
          if (fd >= 0) ::close(fd);
          ++reopened_;
          fd = open();
        }
      }
    });
  }
  ~Tricklers() {
    done_ = true;
    t_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int reopened() const { return reopened_; }

 private:
  int open() const {
    const int fd = kvbench::connectTo(port_);
    if (fd < 0) return fd;
    static const std::string first = tokenless("/api/docx", kTrickleBody) + std::string(kTrickleStart, '{');
    ::fcntl(fd, F_SETFL, O_NONBLOCK);  // a server that reads nothing must not stop the trickle
    (void)::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
    return fd;
  }

  int port_;
  std::vector<int> fds_;
  std::atomic<bool> done_{false};
  std::atomic<int> reopened_{0};
  std::thread t_;
};

void raiseDescriptorLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = std::min<rlim_t>(r.rlim_max, 16384);
    (void)setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace

// A benchmark that fails ends on the exception and its message; nothing to recover.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  int samples = 1000;
  int trickleSeconds = 40;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(1, std::atoi(argv[++i]));
    if (std::strcmp(argv[i], "--trickle-seconds") == 0) trickleSeconds = std::max(1, std::atoi(argv[++i]));
  }
  raiseDescriptorLimit();
  const kvbench::Scratch scratch = kvbench::startScratch("kavrilon-load");
  if (!scratch.inst) return 1;
  kv::Instance* inst = scratch.inst.get();
  const int port = inst->app().port;
  const std::string ping = kvbench::post(port, inst->app().token, inst->app().base + "/api/ping", "{}");
  ordered_json out;

  const kvbench::Figures quiet = kvbench::keptAlive(port, ping, samples);
  std::printf("idle server: ping p50 %.2f ms, p99 %.2f ms, %d failed; %ld MiB, %ld threads\n", quiet.p50, quiet.p99,
              quiet.failed, rssMiB(), threads());
  out["idle"] = {{"pingP50Millis", quiet.p50}, {"pingP99Millis", quiet.p99}, {"rssMiB", rssMiB()}};

  const BigBodies big = bigBodies(port);
  std::printf(
      "%d x 60 MiB without the token: %zu MiB taken by the server; %ld MiB before, %ld MiB at most, %ld MiB after\n",
      kBigBodies, big.sentMiB, big.idleMiB, big.peakMiB, big.afterMiB);
  out["bigBodies"] = {{"sentMiB", big.sentMiB},
                      {"rssBeforeMiB", big.idleMiB},
                      {"rssPeakMiB", big.peakMiB},
                      {"rssAfterMiB", big.afterMiB}};

  {
    Tricklers t(port, kTricklers);
    std::this_thread::sleep_for(seconds(trickleSeconds));
    std::printf("%d trickling bodies after %d s: %ld MiB, %ld threads, %d connections ended by the server\n",
                kTricklers, trickleSeconds, rssMiB(), threads(), t.reopened());
    out["trickle"] = {
        {"seconds", trickleSeconds}, {"rssMiB", rssMiB()}, {"threads", threads()}, {"endedByServer", t.reopened()}};
  }
  std::this_thread::sleep_for(seconds(2));

  // The batches outlive the figures: what they use lives until the process ends.
  ordered_json batch = {{"size", 9}, {"items", std::vector<std::string>(60, "expert")}, {"seed", 1}};
  const std::string batchRequest =
      kvbench::post(port, inst->app().token, inst->app().base + "/api/generate", batch.dump());
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  {
    std::vector<std::unique_ptr<kvbench::Conn>> idle;
    for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<kvbench::Conn>(port));
    Tricklers t(port, kTricklers);
    std::vector<std::thread> batches;
    for (int b = 0; b < 2; ++b) {
      batches.emplace_back([&] {
        kvbench::Conn c(port);
        while (!done && c.call(batchRequest) == 200) ++answered;
      });
    }
    std::this_thread::sleep_for(milliseconds(300));
    PeakRss peak;
    const kvbench::Figures loaded = kvbench::keptAlive(port, ping, samples);
    const long most = peak.end();
    done = true;
    std::printf(
        "%d idle + %d trickling connections, 2 batches: ping p50 %.2f ms, p99 %.2f ms, %d failed; %ld MiB at most, "
        "%ld threads, %d batches answered\n",
        kIdle, kTricklers, loaded.p50, loaded.p99, loaded.failed, most, threads(), answered.load());
    out["load"] = {{"pingP50Millis", loaded.p50}, {"pingP99Millis", loaded.p99}, {"failed", loaded.failed},
                   {"rssPeakMiB", most},          {"threads", threads()},        {"batchesAnswered", answered.load()}};
    // The batches in progress are not waited for: the figures are in.
    for (std::thread& b : batches) b.detach();
  }
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  kvbench::removeScratch(scratch);
  std::_Exit(0);
}
