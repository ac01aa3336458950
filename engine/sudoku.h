// Board geometry and the backtracking solver.
//
// Cells are numbered row-major (r*N + c). Units are the N rows, then the N
// columns, then the N boxes; every list below is in a fixed order, and the
// grader's results depend on those orders.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/catalogue.h"
#include "engine/random.h"

namespace kv {

using Grid = std::vector<std::int64_t>;  // N*N cells, row-major, 0 = empty

// Calls `f` with the board's side as a compile-time constant (an
// std::integral_constant), for the engine's fixed-size code: one instance per
// board of the catalogue; a side that no board has is taken as the first
// board's, like any other size from outside.
template <std::size_t I = 0, class F>
decltype(auto) withSide(std::int64_t n, F&& f) {
  if constexpr (I == kBoards.size()) {
    return f(std::integral_constant<int, int(kBoards[0].shape.N)>{});
  } else {
    if (n == kBoards[I].shape.N) return f(std::integral_constant<int, int(kBoards[I].shape.N)>{});
    return withSide<I + 1>(n, std::forward<F>(f));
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
