// Checking a puzzle from outside: the count agrees with the generator's solver
// on every grid, and grids built against backtracking are counted right.
#include <gtest/gtest.h>

#include <string>

#include "engine/check.h"
#include "engine/generate.h"
#include "engine/grade.h"
#include "tests/engine_reference.h"

namespace {

using kv::Grid;
using kv::kShape6;
using kv::kShape9;

// Written as 81 or 36 characters, '.' or '0' for an empty cell.
Grid cells(const std::string& text) {
  Grid g;
  for (char ch : text) g.push_back(ch == '.' ? 0 : ch - '0');
  return g;
}

TEST(Check, CountAndSolutionAgreeWithTheSolver) {
  kv::Rng rnd(11);
  int counted[3] = {};
  for (kv::Shape s : {kShape9, kShape6, kv::kShape4})
    for (int k = 0; k < 1500; ++k) {
      const std::int64_t n = s.N * s.N;
      Grid g = ref::randomDug(s, rnd, static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(n + 1))));
      if (k % 5 == 0)
        g[rnd.below(g.size())] = static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(s.N)) + 1);
      const Grid before = g;
      Grid first;
      const auto got = kv::countSolutionsAny(s, g, &first);
      ASSERT_EQ(got, kv::countSolutions(s, g)) << "case " << k;
      ASSERT_EQ(g, before);
      ASSERT_EQ(first, got == 1 ? kv::solve(s, g) : Grid{}) << "case " << k;
      ++counted[got];
    }
  EXPECT_GT(counted[0], 50);
  EXPECT_GT(counted[1], 50);
  EXPECT_GT(counted[2], 50);
}

// Grids that make a plain backtracking search slow: the hardest known
// puzzles with few givens, and grids whose contradiction lies deep.
TEST(Check, GridsBuiltAgainstBacktracking) {
  struct Case {
    const char* grid;
    std::int64_t solutions;
  };
  const Case cases[] = {
      // Seventeen givens, one solution.
      {"..............3.85..1.2.......5.7.....4...1...9.......5......73..2.1........4...9", 1},
      {".......1.4.........2...........5.4.7..8...3....1.9....3..4..2...5.1........8.6...", 1},
      // Nine rows of nothing but a hard start: many solutions.
      {".....6....59.....82....8....45........3........6..3.54...325..6..................", 2},
      {".................................................................................", 2},
      // 9 has no place in the bottom right box: its rows hold a 9 elsewhere and
      // the last row of the box is full; nothing else is given.
      {"......................................................9............9..........123", 0},
      // The same contradiction under a proper puzzle's top rows.
      {"..............3.85..1.2.......5.7.....4...1...9.......9............9..........674", 0},
  };
  for (const Case& c : cases) {
    const Grid g = cells(c.grid);
    ASSERT_EQ(g.size(), 81u) << c.grid;
    EXPECT_EQ(kv::countSolutionsAny(kShape9, g), c.solutions) << c.grid;
  }
}

TEST(Check, GradeAndLevelOfAProperPuzzle) {
  struct Case {
    kv::Shape s;
    const char* grid;
    std::int64_t grade;
    const char* level;
  };
  const Case cases[] = {
      {kShape9,
       "0 0 0 7 1 0 0 0 3; 0 0 3 0 0 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 0 0 0 7 8 6 0; 0 0 0 6 0 0 0 9 0;"
       "2 0 0 3 5 0 0 0 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0",
       4, "expert"},
      // Beyond the grader's techniques: above every level's aim.
      {kShape9,
       "1 0 0 9 0 0 0 2 4; 6 9 7 2 0 0 0 3 0; 0 0 0 0 5 0 0 0 0; 0 0 0 0 0 0 0 8 0; 3 7 0 0 0 5 0 4 6;"
       "0 2 8 0 1 0 0 0 0; 0 0 9 0 0 0 4 0 0; 0 0 0 4 6 0 0 7 0; 0 5 0 3 8 0 0 1 0",
       5, "expert"},
      {kShape6, "6 3 4 0 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 0 0 2 0; 0 2 0 0 0 0; 0 0 0 5 4 0", 3, "hard"},
      // Singles alone, two of them hidden: on the children's board that is
      // the medium level's step.
      {kShape6, "5 1 0 2 0 0; 0 0 3 5 0 0; 0 0 0 0 1 0; 1 0 0 0 2 4; 0 0 0 0 0 0; 0 3 2 0 0 0", 2, "medium"},
  };
  for (const Case& c : cases) {
    const Grid g = ref::parse(c.grid);
    const kv::CheckResult r = kv::checkPuzzle(c.s, g);
    EXPECT_EQ(r.solutions, 1) << c.grid;
    EXPECT_EQ(r.grade, c.grade) << c.grid;
    EXPECT_EQ(r.level, c.level) << c.grid;
    EXPECT_EQ(r.solution, kv::solve(c.s, g)) << c.grid;
  }
  // Generated puzzles are proper, within the grader's techniques.
  for (auto [size, level] : {std::pair<std::int64_t, const char*>{9, "easy"}, {9, "hard"}, {6, "medium"}}) {
    const kv::Puzzle p = kv::generate(size, level, 5, std::chrono::seconds(0));
    const kv::CheckResult r = kv::checkPuzzle(kv::shapeForSize(size), p.Grid);
    EXPECT_EQ(r.solutions, 1);
    EXPECT_EQ(r.solution, p.Solution);
    EXPECT_GE(r.grade, 1);
    EXPECT_LE(r.grade, 4);
  }
  // Every generated puzzle checks back as the level it was made for, on each
  // board and level.
  for (kv::Shape s : {kShape9, kShape6, kv::kShape4})
    for (const auto& [id, row] : kv::levelsFor(s))
      for (std::int64_t seed = 1; seed <= (row.NeedGrade >= 3 ? 3 : 8); ++seed) {
        const kv::Puzzle p = kv::generate(s.N, id, seed);
        ASSERT_EQ(p.Level, id) << s.N << " seed " << seed;
        EXPECT_EQ(kv::checkPuzzle(s, p.Grid).level, id) << s.N << " seed " << seed;
      }
  // Levels that aim at one grade are told apart by their givens: a 4×4
  // puzzle made as medium is checked as medium, not as easy.
  for (const char* level : {"easy", "medium"}) {
    for (std::int64_t seed = 1; seed <= 5; ++seed) {
      const kv::Puzzle p = kv::generate(4, level, seed, std::chrono::seconds(0));
      EXPECT_EQ(kv::checkPuzzle(kv::kShape4, p.Grid).level, level) << seed;
    }
  }
  // No grade for a grid that is not a proper puzzle.
  EXPECT_EQ(kv::checkPuzzle(kShape6, Grid(36, 0)).grade, 0);
  EXPECT_EQ(kv::checkPuzzle(kShape6, Grid(36, 0)).level, "");
}

}  // namespace
