// A puzzle from outside (typed in, pasted from a book): how many solutions it
// has, and how hard it is when it has exactly one.
//
// The generator's solver is tuned for the grids the generator makes; a grid
// from a person can be anything, including one built to make plain
// backtracking search for a very long time. This count propagates naked and
// hidden singles before every choice and branches where the fewest choices are
// (a cell's candidates or a digit's places in a unit), so a contradiction is
// seen as soon as one cell or one digit in one unit runs out of room.
#pragma once

#include <cstdint>
#include <string>

#include "engine/sudoku.h"

namespace kv {

struct CheckResult {
  std::int64_t solutions = 0;  // 0, 1, or 2 for "two or more"
  Grid solution;               // the one solution when there is exactly one; empty otherwise
  std::int64_t grade = 0;      // 1..5 when there is exactly one solution; 0 otherwise
  std::string level;           // the level id that grade stands for; empty otherwise
};

// The same count as countSolutions (stopping at 2), for any grid of the shape:
// a grid of the wrong length, with values outside 0..N or with a digit twice
// in a unit has no solution.
std::int64_t countSolutionsAny(Shape s, const Grid& grid, Grid* first = nullptr);

// The count, and for a proper puzzle its grade as the generator gives it and
// its level by the generator's own judge (levelOf): a generated puzzle checks
// back as the level it was made for.
CheckResult checkPuzzle(Shape s, const Grid& grid);

}  // namespace kv
