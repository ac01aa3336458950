// How fast the puzzle engine is, and how often each level reaches its aim.
//
//   build/bench/kavrilon_bench [--seeds N] [--batches N] [--peer-puzzles N]
//
// Prints a table and then the same figures as one JSON object. The other
// generators (Debian's sgt-puzzles and qqwing) are measured in the same run,
// at the levels that ask for the same steps. Single-core
// figures run on this thread alone and are timed by the thread's own processor
// clock, so that other programs on a busy machine do not count against them;
// the batch figures go through the real HTTP route of an in-process server,
// which uses every processor, and are wall-clock times.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include "engine/rules.h"
#include "model/booklet.h"
#include "platform/platform.h"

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
  std::string variant = std::string(kv::kClassic);
};
const Row kRows[] = {{9, "easy"},   {9, "medium"}, {9, "hard"}, {9, "expert"}, {6, "easy"},
                     {6, "medium"}, {6, "hard"},   {4, "easy"}, {4, "medium"}};
// The variants' generation, measured like the classic board's.
const Row kVariantRows[] = {
    {9, "easy", "x"},        {9, "medium", "x"},      {9, "hard", "x"},        {9, "expert", "x"},
    {6, "easy", "x"},        {6, "medium", "x"},      {6, "hard", "x"},        {9, "easy", "jigsaw"},
    {9, "medium", "jigsaw"}, {9, "hard", "jigsaw"},   {9, "expert", "jigsaw"}, {6, "easy", "jigsaw"},
    {6, "medium", "jigsaw"}, {6, "hard", "jigsaw"},   {4, "easy", "jigsaw"},   {4, "medium", "jigsaw"},
    {9, "easy", "killer"},   {9, "medium", "killer"}, {9, "hard", "killer"},   {9, "expert", "killer"},
    {6, "easy", "killer"},   {6, "medium", "killer"}, {6, "hard", "killer"},   {4, "easy", "killer"},
    {4, "medium", "killer"}};

std::string label(const Row& r) {
  const std::string board = std::to_string(r.size) + "x" + std::to_string(r.size) + " " + r.level;
  return r.variant == kv::kClassic ? board : r.variant + " " + board;
}

kv::Puzzle generateRow(const Row& r, std::int64_t seed) {
  return r.variant == kv::kClassic ? kv::generate(r.size, r.level, seed)
                                   : kv::generate(r.size, r.level, seed, r.variant);
}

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
  std::printf("\n%-18s %14s %12s\n", "puzzles", "countSolutions", "grade");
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
    std::printf("%-18s %11.2f us %9.2f us\n", label(r).c_str(), count, grade);
    out.push_back({{"puzzles", label(r)}, {"countSolutionsMicros", count}, {"gradeMicros", grade}});
  }
  return out;
}

ordered_json attempts() {
  ordered_json out = ordered_json::array();
  std::printf("\n%-18s %12s\n", "attempt", "per attempt");
  for (const Row& r : kRows) {
    const kv::LevelChoice pick = kv::lookupLevel(r.size, r.level);
    kv::Rng rnd(12345);
    const double us = microsPerItem(100, [&] {
      for (int k = 0; k < 100; ++k) sink = kv::attempt(pick.shape, rnd, *pick.row).grade;
    });
    std::printf("%-18s %9.2f us\n", label(r).c_str(), us);
    out.push_back({{"level", label(r)}, {"attemptMicros", us}});
  }
  return out;
}

// Whether the puzzle is of the level asked for, by the grader and the judge
// (not by the record's own word).
bool reachedAim(const kv::Puzzle& p, const Row& asked) {
  const kv::LevelChoice pick = kv::lookupLevel(asked.size, asked.level);
  if (asked.variant != kv::kClassic) {
    // The variant's own judge, as the check route applies it.
    const kv::CheckResult c = kv::checkPuzzle(kv::rulesOf(p), p.Grid);
    return c.solutions == 1 && c.level == pick.row->ID && p.Level == pick.row->ID && p.Variant == asked.variant;
  }
  const kv::GradeResult r = kv::grade(pick.shape, p.Grid);
  const std::int64_t g = kv::relabel(pick.shape, r.grade, r.hidden, p.Size * p.Size - p.Clues);
  return &kv::levelOf(pick.shape, g, p.Clues) == pick.row && p.Level == pick.row->ID;
}

ordered_json generation(int seeds) {
  ordered_json out = ordered_json::array();
  std::printf("\n%-18s %12s %12s %8s %10s %10s %10s\n", "generate", "puzzles/s", "at median", "aim", "median", "p95",
              "p99");
  std::vector<Row> rows(std::begin(kRows), std::end(kRows));
  rows.insert(rows.end(), std::begin(kVariantRows), std::end(kVariantRows));
  for (const Row& r : rows) {
    std::vector<double> ms;
    int good = 0;
    double total = 0;
    for (int seed = 0; seed < seeds; ++seed) {
      const double one = cpuNow();
      const kv::Puzzle p = generateRow(r, seed);
      const double spent = cpuNow() - one;
      total += spent;
      ms.push_back(spent * 1e3);
      good += reachedAim(p, r);
    }
    const double rate = seeds / total;
    const double share = 100.0 * good / seeds;
    const double med = percentile(ms, 0.5), p95 = percentile(ms, 0.95), p99 = percentile(ms, 0.99);
    std::printf("%-18s %12.0f %12.0f %7.1f%% %7.3f ms %7.3f ms %7.3f ms\n", label(r).c_str(), rate, 1e3 / med, share,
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

// The other generators, at the levels that ask for the same steps, each run
// as its own process for a batch of `count` puzzles; the processor time of the
// child (user and system), `runs` times, median per puzzle. A peer that is
// not installed is left out.
struct Peer {
  Row ours;
  std::vector<std::string> argv;
  int count;  // puzzles in its batch
};

std::vector<Peer> peerCommands(int count) {
  const std::string n = std::to_string(count);
  const std::string solo = "/usr/games/sgt-solo";
  auto sgt = [&](const Row& r, const char* params) { return Peer{r, {solo, "--generate", n, params}, count}; };
  auto qq = [&](const Row& r, const char* level) {
    return Peer{r, {"/usr/bin/qqwing", "--generate", n, "--difficulty", level}, count};
  };
  // Solo's extreme killer takes seconds a puzzle: a batch of a few.
  const int few = std::max(1, count / 50);
  auto slow = [&](const Row& r, const char* params) {
    return Peer{r, {solo, "--generate", std::to_string(few), params}, few};
  };
  const Row x9e{9, "easy", "x"}, x9m{9, "medium", "x"}, x9h{9, "hard", "x"}, x9x{9, "expert", "x"}, x6e{6, "easy", "x"},
      x6m{6, "medium", "x"}, x6h{6, "hard", "x"};
  const Row j9e{9, "easy", "jigsaw"}, j9m{9, "medium", "jigsaw"}, j9h{9, "hard", "jigsaw"}, j9x{9, "expert", "jigsaw"},
      j6e{6, "easy", "jigsaw"}, j6m{6, "medium", "jigsaw"}, j6h{6, "hard", "jigsaw"}, j4e{4, "easy", "jigsaw"},
      j4m{4, "medium", "jigsaw"};
  const Row k9e{9, "easy", "killer"}, k9m{9, "medium", "killer"}, k9h{9, "hard", "killer"}, k9x{9, "expert", "killer"},
      k6e{6, "easy", "killer"}, k6h{6, "hard", "killer"}, k4e{4, "easy", "killer"}, k4m{4, "medium", "killer"};
  // Solo's levels: trivial and basic are singles, intermediate adds pointing
  // and claiming, advanced sets (pairs, triples), extreme X-wings and more.
  // QQWing's: easy hidden singles, intermediate pointing and pairs, expert
  // beyond (its simple level, naked singles, is left out: it takes it about
  // 300 ms a puzzle).
  return {sgt({9, "easy"}, "3x3dt"), sgt({9, "medium"}, "3x3db"), qq({9, "medium"}, "easy"), sgt({9, "hard"}, "3x3di"),
          qq({9, "hard"}, "intermediate"), sgt({9, "expert"}, "3x3da"), sgt({9, "expert"}, "3x3de"),
          qq({9, "expert"}, "expert"), sgt({6, "easy"}, "2x3dt"), sgt({6, "medium"}, "2x3db"),
          sgt({6, "hard"}, "2x3di"),
          // X and jigsaw at the classic board's matching levels. Solo names a
          // jigsaw board by its side ("9j"; its "3j" is a 3x3 board).
          sgt(x9e, "3x3xdt"), sgt(x9e, "3x3xdb"), sgt(x9m, "3x3xdb"), sgt(x9h, "3x3xdi"), sgt(x9x, "3x3xda"),
          sgt(x9x, "3x3xde"), sgt(x6e, "2x3xdt"), sgt(x6e, "2x3xdb"), sgt(x6m, "2x3xdb"), sgt(x6h, "2x3xdi"),
          sgt(j9e, "9jdt"), sgt(j9e, "9jdb"), sgt(j9m, "9jdb"), sgt(j9h, "9jdi"), sgt(j9x, "9jda"), sgt(j9x, "9jde"),
          sgt(j6e, "6jdt"), sgt(j6e, "6jdb"), sgt(j6m, "6jdb"), sgt(j6h, "6jdi"), sgt(j4e, "4jdt"), sgt(j4e, "4jdb"),
          sgt(j4m, "4jdb"),
          // Killer: Solo's basic level is singles and a cage's sets, as our
          // easy is; intermediate adds the rule of 45 and overlaps (our
          // medium and hard); advanced and extreme go past our expert's
          // unions of units and X-wings.
          sgt(k9e, "3x3kdt"), sgt(k9e, "3x3kdb"), sgt(k9m, "3x3kdi"), sgt(k9h, "3x3kdi"), sgt(k9x, "3x3kda"),
          slow(k9x, "3x3kde"), sgt(k6e, "2x3kdb"), sgt(k6h, "2x3kdi"), sgt(k4e, "2x2kdb"), sgt(k4m, "2x2kdi")};
}

// Processor seconds of one run of the command, or a negative value when it
// could not run.
double childSeconds(const std::vector<std::string>& argv) {
  if (access(argv[0].c_str(), X_OK) != 0) return -1;
  std::fflush(stdout);  // or the child would write our buffered table again
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return secs(use.ru_utime) + secs(use.ru_stime);
}

std::string joined(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) out += (out.empty() ? "" : " ") + (a.rfind('/', 0) == 0 ? a.substr(a.rfind('/') + 1) : a);
  return out;
}

// Ours against each peer of the level, as processor time per puzzle: a
// peer's is its batch's time over its puzzles (the median of `runs` batches),
// so ours is compared as the mean over the generation runs above; our median
// is shown beside it.
ordered_json peers(int count, int runs, const ordered_json& ours) {
  ordered_json out = ordered_json::array();
  std::printf("\n%-18s %-46s %10s %10s %12s %7s  (%d puzzles a batch, %d batches)\n", "peer", "command", "peer mean",
              "ours mean", "ours median", "ratio", count, runs);
  for (const Peer& peer : peerCommands(count)) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      const double s = childSeconds(peer.argv);
      if (s < 0) break;
      ms.push_back(s * 1e3 / peer.count);
    }
    const std::string cmd = joined(peer.argv);
    if (ms.empty()) {
      std::printf("%-18s %-46s not installed\n", label(peer.ours).c_str(), cmd.c_str());
      continue;
    }
    double mean = 0, median = 0;
    for (const auto& row : ours)
      if (row["level"] == label(peer.ours))
        mean = 1e3 / row["puzzlesPerSecond"].get<double>(), median = row["medianMillis"].get<double>();
    const double theirs = percentile(ms, 0.5);
    std::printf("%-18s %-46s %7.3f ms %7.3f ms %9.3f ms %6.1fx\n", label(peer.ours).c_str(), cmd.c_str(), theirs, mean,
                median, theirs / mean);
    out.push_back({{"level", label(peer.ours)},
                   {"command", cmd},
                   {"peerMillisPerPuzzle", theirs},
                   {"oursMeanMillis", mean},
                   {"oursMedianMillis", median},
                   {"ratio", theirs / mean}});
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
              kv::platform::usableProcessors());
  for (const Batch& b : kinds) {
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
      const ordered_json body{{"size", 9}, {"items", b.items}, {"seed", 1000003LL * (run + 1)}};
      const auto t = Clock::now();
      const int status =
          cli.call(kvbench::post(inst->app().port, inst->app().token, inst->app().base + "/api/generate", body.dump()));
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
      const std::string request =
          kvbench::post(inst->app().port, inst->app().token, inst->app().base + "/api/variants", body.dump());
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
  int seeds = 1000, runs = 5, peerPuzzles = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seeds")) seeds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--batches")) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--peer-puzzles")) peerPuzzles = std::max(1, std::atoi(argv[i + 1]));
  }
  kv::initEngine();
  ordered_json all;
  all["solverAndGrader"] = solverAndGrader();
  all["attempt"] = attempts();
  all["generate"] = generation(seeds);
  all["peers"] = peers(peerPuzzles, runs, all["generate"]);
  all["batch"] = batches(runs);
  all["variants"] = variantRequests(runs);
  std::printf("\n%s\n", all.dump().c_str());
  return 0;
}
