// How fast the puzzle engine is, and how often each level reaches its aim.
//
//   build/bench/kavrilon_bench [--seeds N] [--batches N]
//
// Prints a table and then the same figures as one JSON object. Single-core
// figures run on this thread alone and are timed by the thread's own processor
// clock, so that other programs on a busy machine do not count against them;
// the batch figures go through the real HTTP route of an in-process server,
// which uses every processor, and are wall-clock times.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "app/instance.h"
#include "base/json.h"
#include "bench/client.h"
#include "bench/scratch.h"
#include "engine/generate.h"
#include "engine/grade.h"
#include "model/booklet.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::ordered_json;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Processor time of this thread, in seconds.
double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const auto k = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(k, v.size() - 1)];
}

struct Row {
  std::int64_t size;
  std::string level;
};
const Row kRows[] = {{9, "easy"},   {9, "medium"}, {9, "hard"}, {9, "expert"}, {6, "easy"},
                     {6, "medium"}, {6, "hard"},   {4, "easy"}, {4, "medium"}};

std::string label(const Row& r) { return std::to_string(r.size) + "x" + std::to_string(r.size) + " " + r.level; }

// Repeats `body` (one pass over a set of n items) until at least 0.3 s have
// gone by; microseconds per item.
template <class F>
double microsPerItem(std::size_t n, F body) {
  std::size_t passes = 0;
  const double t = cpuNow();
  do {
    body();
    ++passes;
  } while (cpuNow() - t < 0.3);
  return (cpuNow() - t) * 1e6 / static_cast<double>(passes * n);
}

volatile std::int64_t sink;  // keeps the timed calls from being optimised away

ordered_json solverAndGrader() {
  ordered_json out = ordered_json::array();
  std::printf("\n%-14s %14s %12s\n", "puzzles", "countSolutions", "grade");
  for (const Row& r : kRows) {
    const kv::Shape s = kv::shapeForSize(r.size);
    std::vector<kv::Grid> set;
    for (std::int64_t seed = 1; seed <= 50; ++seed) set.push_back(kv::generate(r.size, r.level, seed).Grid);
    const double count = microsPerItem(set.size(), [&] {
      for (const auto& g : set) sink = kv::countSolutions(s, g);
    });
    const double grade = microsPerItem(set.size(), [&] {
      for (const auto& g : set) sink = kv::grade(s, g).grade;
    });
    std::printf("%-14s %11.2f us %9.2f us\n", label(r).c_str(), count, grade);
    out.push_back({{"puzzles", label(r)}, {"countSolutionsMicros", count}, {"gradeMicros", grade}});
  }
  return out;
}

ordered_json attempts() {
  ordered_json out = ordered_json::array();
  std::printf("\n%-14s %12s\n", "attempt", "per attempt");
  for (const Row& r : kRows) {
    const kv::LevelChoice pick = kv::lookupLevel(r.size, r.level);
    kv::Rng rnd(12345);
    const double us = microsPerItem(100, [&] {
      for (int k = 0; k < 100; ++k) sink = kv::attempt(pick.shape, rnd, *pick.row).grade;
    });
    std::printf("%-14s %9.2f us\n", label(r).c_str(), us);
    out.push_back({{"level", label(r)}, {"attemptMicros", us}});
  }
  return out;
}

// The grade the generator gave the puzzle, relabelled as it does.
bool reachedAim(const kv::Puzzle& p) {
  const kv::LevelChoice pick = kv::lookupLevel(p.Size, p.Level);
  const kv::GradeResult r = kv::grade(pick.shape, p.Grid);
  const std::int64_t g = kv::relabel(r.grade, r.hidden, p.Size * p.Size - p.Clues);
  return kv::score(pick.shape, *pick.row, g, p.Clues) >= 90;
}

ordered_json generation(int seeds) {
  ordered_json out = ordered_json::array();
  std::printf("\n%-14s %12s %12s %8s %10s %10s %10s\n", "generate", "puzzles/s", "at median", "aim", "median", "p95",
              "p99");
  for (const Row& r : kRows) {
    std::vector<double> ms;
    int good = 0;
    double total = 0;
    for (int seed = 0; seed < seeds; ++seed) {
      const double one = cpuNow();
      const kv::Puzzle p = kv::generate(r.size, r.level, seed);
      const double spent = cpuNow() - one;
      total += spent;
      ms.push_back(spent * 1e3);
      good += reachedAim(p);
    }
    const double rate = seeds / total;
    const double share = 100.0 * good / seeds;
    const double med = percentile(ms, 0.5), p95 = percentile(ms, 0.95), p99 = percentile(ms, 0.99);
    std::printf("%-14s %12.0f %12.0f %7.1f%% %7.3f ms %7.3f ms %7.3f ms\n", label(r).c_str(), rate, 1e3 / med, share,
                med, p95, p99);
    out.push_back({{"level", label(r)},
                   {"seeds", seeds},
                   {"puzzlesPerSecond", rate},
                   {"puzzlesPerSecondAtMedian", 1e3 / med},
                   {"reachedAimPercent", share},
                   {"medianMillis", med},
                   {"p95Millis", p95},
                   {"p99Millis", p99}});
  }
  return out;
}

ordered_json batches(int runs) {
  const kvbench::Scratch scratch = kvbench::startScratch("kavrilon-bench");
  if (!scratch.inst) return nullptr;
  kv::Instance* inst = scratch.inst.get();
  kvbench::Conn cli(inst->app().port);

  const char* mix[] = {"easy", "easy", "medium", "medium", "hard", "expert"};  // the page's start counts
  struct Batch {
    const char* name;
    std::vector<std::string> items;
  } kinds[] = {{"60 expert", std::vector<std::string>(60, "expert")}, {"default mix x10", {}}};
  for (int i = 0; i < 60; ++i) kinds[1].items.push_back(mix[i % 6]);

  ordered_json out = ordered_json::array();
  std::printf("\n%-16s %10s %10s  (%d runs, %u processors)\n", "batch of 60", "median", "max", runs,
              std::thread::hardware_concurrency());
  for (const Batch& b : kinds) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      const ordered_json body{{"size", 9}, {"items", b.items}, {"seed", 1000003LL * (run + 1)}};
      const auto t = Clock::now();
      const int status = cli.call(kvbench::post(inst->app().port, inst->app().token, "/api/generate", body.dump()));
      ms.push_back(secondsSince(t) * 1e3);
      if (status != 200) {
        std::printf("batch failed\n");
        return nullptr;
      }
    }
    const double med = percentile(ms, 0.5), max = *std::max_element(ms.begin(), ms.end());
    std::printf("%-16s %7.1f ms %7.1f ms\n", b.name, med, max);
    out.push_back({{"batch", b.name}, {"runs", runs}, {"medianMillis", med}, {"maxMillis", max}});
  }
  inst->stop();
  kvbench::removeScratch(scratch);
  return out;
}

// Copies for a class through the real route: 30 of one puzzle per size, the
// 9x9 one the hardest to grade; wall-clock time of the whole request.
ordered_json variantRequests(int runs) {
  const kvbench::Scratch scratch = kvbench::startScratch("kavrilon-bench-variants");
  if (!scratch.inst) return nullptr;
  kv::Instance* inst = scratch.inst.get();
  kvbench::Conn cli(inst->app().port);
  ordered_json out = ordered_json::array();
  std::printf("\n%-16s %10s %10s  (%d runs each of 10 puzzles)\n", "30 copies", "median", "max", runs);
  for (const Row& r : {Row{9, "expert"}, Row{9, "easy"}, Row{6, "hard"}, Row{4, "medium"}}) {
    std::vector<double> ms;
    for (int seed = 1; seed <= 10; ++seed) {
      const ordered_json body{
          {"puzzle", kv::toJson(kv::generate(r.size, r.level, seed))}, {"count", 30}, {"seed", seed}};
      const std::string request = kvbench::post(inst->app().port, inst->app().token, "/api/variants", body.dump());
      for (int run = 0; run < runs; ++run) {
        const auto t = Clock::now();
        const int status = cli.call(request);
        ms.push_back(secondsSince(t) * 1e3);
        if (status != 200) {
          std::printf("variants failed\n");
          return nullptr;
        }
      }
    }
    const double med = percentile(ms, 0.5), max = *std::max_element(ms.begin(), ms.end());
    std::printf("%-16s %7.2f ms %7.2f ms\n", label(r).c_str(), med, max);
    out.push_back({{"puzzle", label(r)}, {"copies", 30}, {"medianMillis", med}, {"maxMillis", max}});
  }
  inst->stop();
  kvbench::removeScratch(scratch);
  return out;
}

}  // namespace

// A benchmark that fails ends on the exception and its message; nothing to recover.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  int seeds = 1000, runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seeds")) seeds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--batches")) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  kv::initEngine();
  ordered_json all;
  all["solverAndGrader"] = solverAndGrader();
  all["attempt"] = attempts();
  all["generate"] = generation(seeds);
  all["batch"] = batches(runs);
  all["variants"] = variantRequests(runs);
  std::printf("\n%s\n", all.dump().c_str());
  return 0;
}
