#include <gtest/gtest.h>

#include "engine/generate.h"
#include "engine/grade.h"
#include "engine/grader.h"
#include "tests/engine_reference.h"

namespace {

using kv::Grid;
using kv::kShape4;
using kv::kShape6;
using kv::kShape9;

[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

struct Case {
  const char* name;
  kv::Shape s;
  Grid grid;
  std::int64_t grade, hidden;
  bool unique;  // documented to have exactly one solution
};

std::vector<Case> documented() {
  Grid complete = ref::parse(
      "1 2 3 4 5 6 7 8 9; 4 5 6 7 8 9 1 2 3; 7 8 9 1 2 3 4 5 6; 2 3 1 6 7 4 8 9 5; 8 7 5 9 1 2 3 6 4;"
      "6 9 4 5 3 8 2 1 7; 3 1 7 2 6 5 9 4 8; 5 4 2 8 9 7 6 3 1; 9 6 8 3 4 1 5 7 2");
  Grid oneEmpty = complete;
  oneEmpty[50] = 0;
  Grid saturated = ref::parse("0 1 2 3 4 5 6 7 8; 9 0 0 0 0 0 0 0 0");
  saturated.resize(81, 0);
  return {
      {"complete", kShape9, complete, 1, 0, true},
      {"one empty cell", kShape9, oneEmpty, 1, 0, true},
      {"empty", kShape9, Grid(81, 0), 5, 0, false},
      {"empty 6x6", kShape6, Grid(36, 0), 5, 0, false},
      {"empty 4x4", kShape4, Grid(16, 0), 5, 0, false},
      {"complete 4x4", kShape4, ref::parse("1 2 3 4; 3 4 1 2; 2 1 4 3; 4 3 2 1"), 1, 0, true},
      {"4x4 two solutions", kShape4, ref::parse("0 0 0 4; 0 0 1 0; 0 1 0 0; 4 0 0 0"), 5, 4, false},
      {"4x4 minimal", kShape4, ref::parse("1 0 0 0; 0 0 0 2; 3 0 0 0; 0 0 0 4"), 1, 0, true},
      {"cell sees every digit", kShape9, saturated, 5, 0, false},
      {"6x6 singles", kShape6,
       ref::parse("5 1 0 2 0 0; 0 0 3 5 0 0; 0 0 0 0 1 0; 1 0 0 0 2 4; 0 0 0 0 0 0; 0 3 2 0 0 0"), 2, 2, true},
      {"6x6 one elimination", kShape6,
       ref::parse("6 3 4 0 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 0 0 2 0; 0 2 0 0 0 0; 0 0 0 5 4 0"), 3, 2, true},
      {"9x9 triple", kShape9,
       ref::parse("0 0 0 7 1 0 0 0 3; 0 0 3 0 0 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 0 0 0 7 8 6 0; 0 0 0 6 0 0 0 9 0;"
                  "2 0 0 3 5 0 0 0 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0"),
       4, 5, true},
      {"9x9 stuck after ten hidden singles", kShape9,
       ref::parse("1 0 0 9 0 0 0 2 4; 6 9 7 2 0 0 0 3 0; 0 0 0 0 5 0 0 0 0; 0 0 0 0 0 0 0 8 0; 3 7 0 0 0 5 0 4 6;"
                  "0 2 8 0 1 0 0 0 0; 0 0 9 0 0 0 4 0 0; 0 0 0 4 6 0 0 7 0; 0 5 0 3 8 0 0 1 0"),
       5, 10, true},
  };
}

TEST(Grade, DocumentedGridsGiveTheirGradeAndHiddenSingles) {
  for (const Case& c : documented()) {
    const Grid before = c.grid;
    const kv::GradeResult r = kv::grade(c.s, c.grid);
    EXPECT_EQ(r.grade, c.grade) << c.name;
    EXPECT_EQ(r.hidden, c.hidden) << c.name;
    EXPECT_EQ(c.grid, before) << c.name << ": the caller's grid is not changed";
    const kv::GradeResult plain = ref::grade(c.s, c.grid);
    EXPECT_EQ(plain.grade, c.grade) << c.name << " (plain form)";
    EXPECT_EQ(plain.hidden, c.hidden) << c.name << " (plain form)";
    if (c.unique) {
      EXPECT_EQ(kv::countSolutions(c.s, c.grid), 1) << c.name;
    }
  }
}

TEST(Grade, GridsOfAnotherShapeOrWithBadValuesGradeFive) {
  for (const Grid& g : {Grid(36, 0), Grid(80, 0), Grid(81, 10), Grid(81, -1)}) {
    const kv::GradeResult r = kv::grade(kShape9, g);
    EXPECT_EQ(r.grade, 5);
    EXPECT_EQ(r.hidden, 0);
  }
}

// A grid from the digging loop, or one dug at random; every kind of state the
// grader meets in use and many it does not.
Grid sample(kv::Shape s, kv::Rng& rnd, int k) {
  const std::int64_t cells = s.N * s.N;
  if (k % 2 == 0) {
    // A puzzle dug as the generator digs, at a random level.
    const auto& table = kv::levelsFor(s);
    auto it = table.begin();
    std::advance(it, static_cast<long>(rnd.below(table.size())));
    kv::Attempt a = kv::attempt(s, rnd, it->second);
    // Open one or two more cells so that harder and unsolvable states occur too.
    for (std::uint64_t extra = rnd.below(3); extra > 0; --extra) a.puzzle[rnd.below(a.puzzle.size())] = 0;
    return a.puzzle;
  }
  return ref::randomDug(s, rnd,
                        cells / 4 + static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(cells / 2))));
}

// The hardest grades are rare among random states: dig single cells while the
// grade stays at 4 or less and keep every state of the wanted grade met on the
// way, with two neighbours each (one more cell opened, one filled back).
std::vector<Grid> statesOfGrade(kv::Shape s, std::int64_t target, std::uint64_t seed, std::size_t want) {
  kv::Rng rnd(seed);
  std::vector<Grid> out;
  while (out.size() < want) {
    Grid solution = ref::fullGrid(s, rnd);
    Grid g = solution;
    std::vector<std::size_t> order(g.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    rnd.shuffle(order.data(), order.size());
    for (std::size_t c : order) {
      g[c] = 0;
      const auto r = kv::grade(s, g);
      if (r.grade == target) {
        out.push_back(g);
        Grid more = g, less = g;
        more[order[rnd.below(order.size())]] = 0;
        const std::size_t back = order[rnd.below(order.size())];
        less[back] = solution[back];
        out.push_back(more);
        out.push_back(less);
      }
      if (r.grade > 4) g[c] = solution[c];
    }
  }
  return out;
}

TEST(Grade, MatchesThePlainGraderOnManyGrids) {
  kv::Rng rnd(2024);
  int seen[6] = {};
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (int k = 0; k < 3000; ++k) {
      const Grid g = sample(s, rnd, k);
      const kv::GradeResult fast = kv::grade(s, g);
      const kv::GradeResult plain = ref::grade(s, g);
      ASSERT_EQ(fast.grade, plain.grade) << "case " << k << " N=" << s.N;
      ASSERT_EQ(fast.hidden, plain.hidden) << "case " << k << " N=" << s.N;
      ++seen[fast.grade];
    }
  for (int g : {1, 2, 3, 5}) EXPECT_GT(seen[g], 20) << "grade " << g << " is covered";
}

// X-wings and triples at 9x9; at 6x6, where digging almost never needs them,
// the pairs and intersections.
TEST(Grade, MatchesThePlainGraderOnTheRareHardStates) {
  struct Want {
    kv::Shape s;
    std::int64_t grade;
  };
  for (const Want w : {Want{kShape9, 4}, Want{kShape9, 3}, Want{kShape6, 3}}) {
    int hits = 0;
    for (const Grid& g : statesOfGrade(w.s, w.grade, 11, 90)) {
      const kv::GradeResult fast = kv::grade(w.s, g);
      const kv::GradeResult plain = ref::grade(w.s, g);
      ASSERT_EQ(fast.grade, plain.grade);
      ASSERT_EQ(fast.hidden, plain.hidden);
      hits += fast.grade == w.grade;
    }
    EXPECT_GE(hits, 30) << "N=" << w.s.N << " grade " << w.grade;
  }
}

// The generator's shortcut rests on this: a grid that keeps a solution and
// that the grader completes has exactly one; one with more always grades 5.
TEST(Grade, CompletedMeansUniqueAndManySolutionsMeansFive) {
  kv::Rng rnd(99);
  int unique = 0, many = 0;
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (int k = 0; k < 4000; ++k) {
      const Grid g = sample(s, rnd, k);
      const auto n = kv::countSolutions(s, g);
      ASSERT_GE(n, 1);
      const kv::GradeResult r = kv::grade(s, g);
      if (r.grade <= 4) {
        ASSERT_EQ(n, 1) << "case " << k;
        ++unique;
      }
      if (n == 2) {
        ASSERT_EQ(r.grade, 5) << "case " << k;
        ++many;
      }
    }
  EXPECT_GT(unique, 1000);
  EXPECT_GT(many, 1000);
}

// With a limit, the grader may give up early, but only when the full grade is
// above the limit; under it the answer is exact.
TEST(Grade, LimitedGradingDecidesAsTheFullGrade) {
  kv::Rng rnd(5);
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (int k = 0; k < 2000; ++k) {
      const Grid g = sample(s, rnd, k);
      const kv::GradeResult full = kv::grade(s, g);
      std::vector<std::int8_t> cells(g.begin(), g.end());
      for (int limit = 1; limit <= 5; ++limit) {
        const kv::GradeResult r =
            kv::withSide(s.N, [&](auto n) { return kv::gradeCells<decltype(n)::value>(cells.data(), limit); });
        ASSERT_EQ(r.grade <= limit, full.grade <= limit) << "case " << k << " limit " << limit;
        if (full.grade <= limit) {
          ASSERT_EQ(r.grade, full.grade);
          ASSERT_EQ(r.hidden, full.hidden);
        }
      }
    }
}

// Grading resumed where the steps below a grade (past the singles) got stuck, every hidden
// single of a pass at once, finishes with the full grade; and a given added
// to the stuck grader finishes below that grade, or within a limit, exactly
// when the grid with that given, graded from the start, does (what putting a
// pair back relies on).
TEST(Grade, ResumedGradingDecidesAsTheFullGrade) {
  std::vector<std::pair<kv::Shape, Grid>> grids;
  for (const auto& [s, grade] : {std::pair{kShape9, 3}, std::pair{kShape9, 4}, std::pair{kShape6, 3}})
    for (Grid& g : statesOfGrade(s, grade, static_cast<std::uint64_t>(s.N * 10 + grade), 60))
      grids.emplace_back(s, std::move(g));
  int resumed = 0, added = 0;
  for (std::size_t k = 0; k < grids.size(); ++k) {
    // Named references, not a structured binding: the lambda below uses them,
    // and clang 14 cannot capture a binding.
    const kv::Shape& s = grids[k].first;
    const Grid& g = grids[k].second;
    if (kv::countSolutions(s, g) != 1) continue;
    const Grid solution = kv::solve(s, g);
    const kv::GradeResult full = kv::grade(s, g);
    kv::withSide(s.N, [&](auto n) {
      constexpr int N = decltype(n)::value;
      const std::vector<std::int8_t> cells(g.begin(), g.end());
      for (int below = 2; below <= 4; ++below) {
        kv::grader::Grader<N> gr;
        gr.setup(cells.data());
        const std::int64_t first = gr.run(below, true).grade;
        if (full.grade <= below) {
          ASSERT_EQ(first, full.grade) << "case " << k << " below " << below;
          continue;
        }
        ASSERT_GT(first, below) << "case " << k;
        kv::grader::Grader<N> stuck = gr;
        ASSERT_EQ(gr.run(5, true).grade, full.grade) << "case " << k << " below " << below;
        ++resumed;
        // One more given, where the grader had not placed it yet.
        int cell = -1;
        for (int i = 0; i < N * N && cell < 0; ++i)
          if (!stuck.g[i]) cell = i;
        ASSERT_GE(cell, 0) << "stuck with every cell placed";
        std::vector<std::int8_t> more = cells;
        more[static_cast<std::size_t>(cell)] = static_cast<std::int8_t>(solution[static_cast<std::size_t>(cell)]);
        const std::int64_t want = kv::grade(s, Grid(more.begin(), more.end())).grade;
        stuck.place(cell, more[static_cast<std::size_t>(cell)]);
        for (int limit = below; limit <= 4; ++limit) {
          kv::grader::Grader<N> next = stuck;
          const bool easy = next.run(below, true).grade <= below;
          ASSERT_EQ(easy, want <= below) << "case " << k << " below " << below << " cell " << cell;
          ASSERT_EQ(easy || next.run(limit, true).grade <= limit, want <= limit)
              << "case " << k << " below " << below << " limit " << limit << " cell " << cell;
        }
        ++added;
      }
    });
  }
  EXPECT_GT(resumed, 100) << resumed;
  EXPECT_GT(added, 100) << added;
}

}  // namespace

namespace {

// The digging loop's shortcut decides every removal as the full grader does:
// dig as the generator digs, with and without partners, and compare at each
// step; a refusal it puts down to the steps alone has one solution.
TEST(Grade, DiggingDecisionMatchesTheFullGrade) {
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (int maxGrade = 2; maxGrade <= 4; ++maxGrade)
      for (bool pairs : {true, false}) {
        kv::Rng rnd(static_cast<std::uint64_t>(maxGrade * 10 + pairs));
        int kept = 0, refused = 0, harder = 0;
        for (int dig = 0; dig < (s.N == 9 ? 30 : s.N == 6 ? 60 : 200); ++dig) {
          const Grid solution = ref::fullGrid(s, rnd);
          std::vector<std::int8_t> cells(solution.begin(), solution.end());
          std::vector<int> order(cells.size());
          for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
          rnd.shuffle(order.data(), order.size());
          for (int c : order) {
            const int p = pairs ? static_cast<int>(cells.size()) - 1 - c : c;
            if (!cells[static_cast<std::size_t>(c)] || !cells[static_cast<std::size_t>(p)]) continue;
            const std::int8_t vc = cells[static_cast<std::size_t>(c)], vp = cells[static_cast<std::size_t>(p)];
            cells[static_cast<std::size_t>(c)] = cells[static_cast<std::size_t>(p)] = 0;
            const bool within = kv::grade(s, Grid(cells.begin(), cells.end())).grade <= maxGrade;
            const std::vector<std::int8_t> sol(solution.begin(), solution.end());
            // Every other dig hands over the digits of each unit, as the generator does.
            std::vector<std::uint16_t> unitDigits(static_cast<std::size_t>(3 * s.N), 0);
            const auto units = s.units();
            for (std::size_t u = 0; u < units.size(); ++u)
              for (auto i : units[u])
                if (cells[static_cast<std::size_t>(i)])
                  unitDigits[u] |= static_cast<std::uint16_t>(1u << (cells[static_cast<std::size_t>(i)] - 1));
            const std::uint16_t* given = dig % 2 ? unitDigits.data() : nullptr;
            const kv::Verdict verdict = kv::withSide(s.N, [&](auto n) {
              constexpr int N = decltype(n)::value;
              return kv::judgeRemoval<N>(cells.data(), given, kv::Dug<N>(sol.data()), maxGrade, c, p);
            });
            ASSERT_EQ(verdict == kv::Verdict::Within, within)
                << "N=" << s.N << " limit " << maxGrade << " dig " << dig << " cell " << c;
            // A refusal said to be for the steps alone is one: one solution.
            if (verdict == kv::Verdict::Harder) {
              ASSERT_EQ(kv::countSolutions(s, Grid(cells.begin(), cells.end())), 1) << "N=" << s.N << " cell " << c;
              ++harder;
            }
            if (within) {
              ++kept;
            } else {
              cells[static_cast<std::size_t>(c)] = vc, cells[static_cast<std::size_t>(p)] = vp;
              ++refused;
            }
          }
        }
        EXPECT_GT(kept, 100);
        EXPECT_GT(refused, 100);
        if (s.N == 9 && maxGrade >= 3) {
          EXPECT_GT(harder, 0) << "limit " << maxGrade << ": some refusals are for the steps alone";
        }
      }
}

}  // namespace
