// How long one API call takes through the real server: /api/ping and
// /api/state, each over one kept-alive connection (what the page's fetch uses)
// and over a new connection per call, first on an idle server and then while
// two batches of 60 expert puzzles run.
//
//   build/bench/latency_bench [--samples N]
//
// Prints a table of p50 and p99 in milliseconds and then the same figures as
// one JSON object. Each call is timed from its connect (new connection) or its
// first byte sent (kept-alive) to the last byte of its reply. The client sets
// TCP_NODELAY on its sockets, as browsers do.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/instance.h"
#include "base/json.h"
#include "bench/client.h"
#include "bench/scratch.h"

namespace {

using namespace kvbench;
using nlohmann::ordered_json;

Figures newConnections(int port, const std::string& request, int samples) {
  std::vector<double> ms;
  int failed = 0;
  for (int i = 0; i < samples; ++i) {
    auto t = Clock::now();
    Conn c(port);
    if (c.call(request) == 200)
      ms.push_back(msSince(t));
    else
      ++failed;
  }
  return summarise(ms, failed);
}

}  // namespace

// A benchmark that fails ends on the exception and its message; nothing to recover.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  int samples = 300;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--samples") == 0) samples = std::max(1, std::atoi(argv[++i]));

  const kvbench::Scratch scratch = kvbench::startScratch("kavrilon-latency");
  if (!scratch.inst) return 1;
  kv::Instance* inst = scratch.inst.get();
  const int port = inst->app().port;
  const std::string token = inst->app().token;
  const std::string base = inst->app().base;  // where the routes stand

  ordered_json batch = {{"size", 9}, {"items", std::vector<std::string>(60, "expert")}, {"seed", 1}};
  const std::string batchRequest = post(port, token, base + "/api/generate", batch.dump());

  ordered_json out = ordered_json::array();
  std::printf("%-10s %-12s %-15s %9s %9s %7s   (%d samples each)\n", "load", "route", "connection", "p50 ms", "p99 ms",
              "failed", samples);
  for (const char* load : {"idle", "2 batches"}) {
    // Two connections, each sending its next batch as soon as the last one is
    // answered, so that two batches run for the whole measurement.
    std::vector<std::thread> batches;
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    if (std::strcmp(load, "idle") != 0) {
      for (int b = 0; b < 2; ++b) {
        batches.emplace_back([&] {
          Conn c(port);
          while (!done && c.call(batchRequest) == 200) ++answered;
        });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the batches are under way
    }
    for (const char* route : {"/api/ping", "/api/state"}) {
      const std::string request = post(port, token, base + route);
      for (bool kept : {true, false}) {
        Figures f = kept ? keptAlive(port, request, samples) : newConnections(port, request, samples);
        const char* mode = kept ? "kept-alive" : "new";
        std::printf("%-10s %-12s %-15s %9.2f %9.2f %7d\n", load, route, mode, f.p50, f.p99, f.failed);
        out.push_back({{"load", load},
                       {"route", route},
                       {"connection", mode},
                       {"p50Millis", f.p50},
                       {"p99Millis", f.p99},
                       {"failed", f.failed}});
      }
    }
    done = true;
    if (!batches.empty()) std::printf("(%d batches answered while measuring)\n", answered.load());
    // The batches in progress are not waited for: the figures are in, and the
    // process ends.
    for (std::thread& t : batches) t.detach();
  }
  std::printf("%s\n", out.dump().c_str());
  std::fflush(stdout);
  kvbench::removeScratch(scratch);
  std::_Exit(0);
}
