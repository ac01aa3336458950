// How long checking a typed-in puzzle takes on the grids that are hardest for
// a solver: the hardest known puzzles with few givens, the same with one wrong
// digit added (no solution, found only deep in the search), contradictions a
// plain search meets late, near-empty grids, on each board size.
//
//   build/bench/check_bench [--runs N] [--plain]
//
// --plain times the generator's own solution count (plain backtracking, no
// propagation) on the same grids instead, for comparison; on some of them it
// does not finish in any time one would wait.
//
// Prints, per grid, the median and the worst of N runs (processor time of
// this thread) of the whole check: the count up to two and, for a proper
// puzzle, its grade; then the same figures as one JSON object.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/json.h"
#include "engine/check.h"
#include "engine/generate.h"

namespace {

double cpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Case {
  std::string name;
  std::int64_t size;
  kv::Grid grid;
};

kv::Grid cells(const char* text) {
  kv::Grid g;
  for (const char* p = text; *p; ++p) g.push_back(*p == '.' ? 0 : *p - '0');
  return g;
}

// A proper puzzle with a digit added in its first empty cell that the rules
// allow there and the solution does not have: no solution, and nothing shows
// it before the search has gone deep.
kv::Grid withWrongDigit(kv::Shape s, const kv::Grid& g) {
  const kv::Grid sol = kv::checkPuzzle(s, g).solution;
  kv::Grid out = g;
  const auto n = static_cast<std::size_t>(s.N);
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i]) continue;
    for (std::int64_t d = 1; d <= s.N; ++d) {
      if (!sol.empty() && d == sol[i]) continue;
      bool free = true;
      for (std::size_t j = 0; j < g.size() && free; ++j) {
        const bool peer = j / n == i / n || j % n == i % n ||
                          s.box(static_cast<std::int64_t>(j / n), static_cast<std::int64_t>(j % n)) ==
                              s.box(static_cast<std::int64_t>(i / n), static_cast<std::int64_t>(i % n));
        free = !(peer && g[j] == d);
      }
      if (free) {
        out[i] = d;
        return out;
      }
    }
  }
  return out;
}

std::vector<Case> cases() {
  const char* hard9[][2] = {
      {"17 givens, made against brute force",
       "..............3.85..1.2.......5.7.....4...1...9.......5......73..2.1........4...9"},
      {"17 givens, first of the known list",
       ".......1.4.........2...........5.4.7..8...3....1.9....3..4..2...5.1........8.6..."},
      {"rated among the hardest (21 givens)",
       "1....7.9..3..2...8..96..5....53..9...1..8...26....4...3......1..4......7..7...3.."},
  };
  std::vector<Case> out;
  for (auto& h : hard9) {
    out.push_back({h[0], 9, cells(h[1])});
    out.push_back({std::string(h[0]) + ", one wrong digit added", 9, withWrongDigit(kv::kShape9, cells(h[1]))});
  }
  out.push_back({"hard start, many solutions", 9,
                 cells(".....6....59.....82....8....45........3........6..3.54...325..6..................")});
  out.push_back({"empty", 9, kv::Grid(81, 0)});
  kv::Grid one(81, 0);
  one[40] = 5;
  out.push_back({"one given", 9, one});
  out.push_back({"9 shut out of a box, nothing else", 9,
                 cells("......................................................9............9..........123")});
  out.push_back({"9 shut out of a box, under a hard start", 9,
                 cells("..............3.85..1.2.......5.7.....4...1...9.......9............9..........674")});
  const char* one6 = "634..........4.63.3...2..2.......54.";
  out.push_back({"6x6 proper puzzle", 6, cells(one6)});
  out.push_back({"6x6 with one wrong digit added", 6, withWrongDigit(kv::kShape6, cells(one6))});
  out.push_back({"6x6 empty", 6, kv::Grid(36, 0)});
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  int runs = 21;
  bool plain = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--plain")) plain = true;
  }
  kv::initEngine();
  kv::ojson all = kv::ojson::array();
  double worstAll = 0;
  std::printf("%-52s %9s %11s %11s\n", "grid", "solutions", "median ms", "worst ms");
  for (const Case& c : cases()) {
    std::vector<double> t;
    kv::CheckResult r;
    for (int k = 0; k < runs; ++k) {
      const double t0 = cpuNow();
      if (plain)
        r.solutions = kv::countSolutions(kv::shapeForSize(c.size), c.grid);
      else
        r = kv::checkPuzzle(kv::shapeForSize(c.size), c.grid);
      t.push_back((cpuNow() - t0) * 1e3);
    }
    const double worst = *std::max_element(t.begin(), t.end());
    worstAll = std::max(worstAll, worst);
    std::printf("%-52s %9lld %11.3f %11.3f\n", c.name.c_str(), static_cast<long long>(r.solutions), median(t), worst);
    std::fflush(stdout);
    kv::ojson one = kv::ojson::object();
    one["grid"] = c.name;
    one["size"] = c.size;
    one["solutions"] = r.solutions;
    one["medianMs"] = median(t);
    one["worstMs"] = worst;
    all.push_back(std::move(one));
  }
  std::printf("worst of all: %.3f ms over %d runs each\n", worstAll, runs);
  kv::ojson j = kv::ojson::object();
  j["runs"] = runs;
  j["grids"] = std::move(all);
  std::printf("%s\n", kv::jsonText(j).c_str());
  return 0;
}
