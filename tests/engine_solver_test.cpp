#include <gtest/gtest.h>

#include <set>

#include "engine/generate.h"
#include "engine/sudoku.h"
#include "tests/engine_reference.h"

namespace {

using kv::Grid;
using kv::kShape4;
using kv::kShape6;
using kv::kShape9;

[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

// Every unit holds each digit once.
bool completeAndValid(kv::Shape s, const Grid& g) {
  if (g.size() != static_cast<std::size_t>(s.N * s.N)) return false;
  for (const auto& u : s.units()) {
    std::set<std::int64_t> seen;
    for (auto c : u) {
      const auto v = g[static_cast<std::size_t>(c)];
      if (v < 1 || v > s.N) return false;
      seen.insert(v);
    }
    if (seen.size() != static_cast<std::size_t>(s.N)) return false;
  }
  return true;
}

const Grid kFirst9 = ref::parse(
    "1 2 3 4 5 6 7 8 9; 4 5 6 7 8 9 1 2 3; 7 8 9 1 2 3 4 5 6; 2 3 1 6 7 4 8 9 5; 8 7 5 9 1 2 3 6 4;"
    "6 9 4 5 3 8 2 1 7; 3 1 7 2 6 5 9 4 8; 5 4 2 8 9 7 6 3 1; 9 6 8 3 4 1 5 7 2");
const Grid kFirst6 = ref::parse("1 2 3 4 5 6; 4 5 6 1 2 3; 2 3 1 5 6 4; 5 6 4 2 3 1; 3 1 2 6 4 5; 6 4 5 3 1 2");
// Rows 0 and 1 in ascending order; then cells 8, 10, 12, 14 as the first with
// strictly fewest candidates, and cell 9 takes the lower of its two.
const Grid kFirst4 = ref::parse("1 2 3 4; 3 4 1 2; 2 1 4 3; 4 3 2 1");

TEST(Solver, FirstGridOfTheEmptyBoardFollowsTheCellChoice) {
  EXPECT_EQ(kv::solve(kShape9, Grid(81, 0)), kFirst9);
  EXPECT_EQ(kv::solve(kShape6, Grid(36, 0)), kFirst6);
  EXPECT_EQ(kv::solve(kShape4, Grid(16, 0)), kFirst4);
  // The plain form agrees, so the reference used by the other tests is right too.
  ref::Solver v;
  ASSERT_TRUE(ref::newSolver(kShape9, Grid(81, 0), nullptr, v));
  v.limit = 1;
  ref::search(v);
  EXPECT_EQ(v.g, kFirst9);
  ASSERT_TRUE(ref::newSolver(kShape6, Grid(36, 0), nullptr, v));
  v.limit = 1;
  ref::search(v);
  EXPECT_EQ(v.g, kFirst6);
  ASSERT_TRUE(ref::newSolver(kShape4, Grid(16, 0), nullptr, v));
  v.limit = 1;
  ref::search(v);
  EXPECT_EQ(v.g, kFirst4);
}

TEST(Solver, CountsSolutionsOfTheDocumentedCases) {
  Grid rowTwice = Grid(81, 0);
  rowTwice[3] = rowTwice[7] = 5;
  Grid colTwice = Grid(81, 0);
  colTwice[4] = colTwice[76] = 2;
  Grid boxTwice = Grid(36, 0);
  boxTwice[0] = boxTwice[8] = 6;  // box 0 of 6x6 holds cells 0-2 and 6-8
  Grid boxTwice4 = Grid(16, 0);
  boxTwice4[0] = boxTwice4[5] = 3;  // box 0 of 4x4 holds cells 0, 1, 4, 5
  // Cell 0 sees 1-8 in its row and 9 in its column: no candidate left.
  Grid saturated = ref::parse("0 1 2 3 4 5 6 7 8; 9 0 0 0 0 0 0 0 0");
  saturated.resize(81, 0);
  Grid oneEmpty = kFirst9;
  oneEmpty[40] = 0;
  struct Case {
    const char* name;
    kv::Shape s;
    Grid g;
    std::int64_t want;
  };
  const Case cases[] = {
      {"empty 9x9", kShape9, Grid(81, 0), 2},
      {"empty 6x6", kShape6, Grid(36, 0), 2},
      {"complete 9x9", kShape9, kFirst9, 1},
      {"complete 6x6", kShape6, kFirst6, 1},
      {"empty 4x4", kShape4, Grid(16, 0), 2},
      {"complete 4x4", kShape4, kFirst4, 1},
      {"digit twice in a 4x4 box", kShape4, boxTwice4, 0},
      {"4x4 digit out of range", kShape4, Grid(16, 5), 0},
      {"one empty cell", kShape9, oneEmpty, 1},
      {"digit twice in a row", kShape9, rowTwice, 0},
      {"digit twice in a column", kShape9, colTwice, 0},
      {"digit twice in a box", kShape6, boxTwice, 0},
      {"cell without candidates", kShape9, saturated, 0},
      {"wrong length", kShape9, Grid(36, 0), 0},
      {"value out of range", kShape6, Grid(36, 7), 0},
  };
  for (const Case& c : cases) {
    const Grid before = c.g;
    EXPECT_EQ(kv::countSolutions(c.s, c.g), c.want) << c.name;
    EXPECT_EQ(c.g, before) << c.name;
    if (c.g.size() == static_cast<std::size_t>(c.s.N * c.s.N) &&
        std::string(c.name).find("out of range") == std::string::npos) {
      EXPECT_EQ(ref::countSolutions(c.s, c.g), c.want) << c.name;
    }
  }
}

TEST(Solver, FullGridIsCompleteAndFixedByTheSeed) {
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
      kv::Rng a(seed), b(seed), plain(seed);
      const Grid g = kv::fullGrid(s, a);
      ASSERT_TRUE(completeAndValid(s, g)) << "seed " << seed;
      EXPECT_EQ(kv::fullGrid(s, b), g);
      EXPECT_EQ(ref::fullGrid(s, plain), g) << "seed " << seed;
      EXPECT_EQ(a.next(), plain.next()) << "both drew the same number of values";
    }
}

TEST(Solver, FullGridsDiffer) {
  std::set<Grid> seen;
  for (std::uint64_t seed = 0; seed < 100; ++seed) {
    kv::Rng r(seed);
    seen.insert(kv::fullGrid(kShape9, r));
  }
  EXPECT_EQ(seen.size(), 100u);
  // The 4x4 board has 288 complete grids; a few thousand draws reach them all.
  std::set<Grid> four;
  for (std::uint64_t seed = 0; seed < 5000; ++seed) {
    kv::Rng r(seed);
    four.insert(kv::fullGrid(kShape4, r));
  }
  EXPECT_EQ(four.size(), 288u);
}

// The engine's solver against the plain one on grids of every density, from
// nearly complete to nearly empty, solvable or not.
TEST(Solver, CountAndFirstSolutionMatchThePlainSearch) {
  kv::Rng rnd(7);
  int counted[3] = {};
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (int k = 0; k < 1500; ++k) {
      const std::int64_t cells = s.N * s.N;
      Grid g = ref::randomDug(s, rnd, static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(cells + 1))));
      // Now and then a clash or a wrong digit, to reach the dead ends.
      if (k % 5 == 0)
        g[rnd.below(g.size())] = static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(s.N)) + 1);
      const Grid before = g;
      const auto n = kv::countSolutions(s, g);
      ASSERT_EQ(n, ref::countSolutions(s, g)) << "case " << k;
      ASSERT_EQ(g, before);
      ++counted[n];
      ref::Solver v;
      Grid want;
      if (ref::newSolver(s, g, nullptr, v)) {
        v.limit = 1;
        ref::search(v);
        if (v.count == 1) want = v.g;
      }
      ASSERT_EQ(kv::solve(s, g), want) << "case " << k;
    }
  // The cases cover all three answers.
  EXPECT_GT(counted[0], 50);
  EXPECT_GT(counted[1], 50);
  EXPECT_GT(counted[2], 50);
}

}  // namespace
