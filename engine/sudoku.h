// Board geometry and the backtracking solver.
//
// Cells are numbered row-major (r*N + c). Units are the N rows, then the N
// columns, then the N boxes; every list below is in a fixed order, and the
// grader's results depend on those orders.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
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
inline constexpr Shape kShape4{4, 2, 2};  // the youngest children's board

// The board of exactly this size; none for a size that no board has.
inline std::optional<Shape> boardOfSize(std::int64_t size) {
  for (const Shape& s : {kShape9, kShape6, kShape4})
    if (s.N == size) return s;
  return std::nullopt;
}

// A size from outside: 6 and 4 are their boards; every other size means 9x9.
inline Shape shapeForSize(std::int64_t size) { return boardOfSize(size).value_or(kShape9); }

// Calls `f` with the board's side as a compile-time constant (an
// std::integral_constant), for the engine's fixed-size code; a side that no
// board has is taken as 9, like any other size from outside.
template <class F>
decltype(auto) withSide(std::int64_t n, F&& f) {
  switch (n) {
    case 4: return f(std::integral_constant<int, 4>{});
    case 6: return f(std::integral_constant<int, 6>{});
    default: return f(std::integral_constant<int, 9>{});
  }
}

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
