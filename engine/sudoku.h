// Board geometry and the backtracking solver.
//
// Cells are numbered row-major (r*N + c). Units are the N rows, then the N
// columns, then the N boxes; every list below is in a fixed order, and the
// grader's results depend on those orders.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/random.h"

namespace kv {

using Grid = std::vector<std::int64_t>;  // N*N cells, row-major, 0 = empty
using UnitList = std::vector<std::vector<std::int64_t>>;

struct Shape {
  std::int64_t N = 9;   // side, digits, cells per unit, boxes
  std::int64_t BR = 3;  // rows per box
  std::int64_t BC = 3;  // columns per box

  std::int64_t box(std::int64_t r, std::int64_t c) const { return r / BR * (N / BC) + c / BC; }
  // Fresh lists, owned by the caller.
  UnitList units() const;  // rows, columns, boxes; box cells ascending
  UnitList peers() const;  // per cell: every other cell of its row, column or box, ascending
};

inline constexpr Shape kShape9{9, 3, 3};
inline constexpr Shape kShape6{6, 2, 3};  // boxes 2 rows tall, 3 columns wide

// Size 6 is the 6x6 board; every other size means 9x9.
inline Shape shapeForSize(std::int64_t size) { return size == 6 ? kShape6 : kShape9; }

// Two units that share two or more cells: candidates of `a` are examined,
// candidates are removed from `b`; `in` marks the shared cells.
struct Cross {
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::vector<bool> in;
};

// The intersection list of the shape's N, ordered by a then b. Filled once at
// start-up (initEngine) and only read afterwards; a hit returns the cached list
// itself and ignores `units`.
const std::vector<Cross>& intersections(Shape s, const UnitList& units);

// Number of solutions, counting no further than 2; 0 for a grid whose givens
// clash, that has no solution, or that is not a grid of this shape.
std::int64_t countSolutions(Shape s, const Grid& grid);

// The first solution the search reaches, trying digits in ascending order;
// an empty list when there is none.
Grid solve(Shape s, const Grid& grid);

// A random complete grid, drawn through the caller's generator.
Grid fullGrid(Shape s, Rng& rnd);

}  // namespace kv
