/*
 * Counts the ways to complete a grid, stopping at two, and grades the grid when there is exactly
 * one. The given digits are placed one at a time into candidate masks; each search node then fills
 * forced singles to a standstill and branches on copies of the state. The count and the first
 * solution are shared by all branches, so a second solution ends the whole search.
 */
#include "engine/check.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/generate.h"
#include "engine/geometry.h"
#include "engine/grade.h"

namespace kv {
namespace {

template <int N>
struct Counter {
  using G = Geo<N>;
  static constexpr const Geo<N>& geo_ = geo<N>;

  struct State {
    std::int8_t g[G::C];
    std::uint16_t m[G::C];  // candidates; 0 for a filled cell
  };

  int count = 0;
  Grid first;

  // Does not check that d is still open in cell i. A peer that loses its last candidate is left
  // empty with mask 0, which propagate reports as a dead end.
  static void place(State& s, int i, int d) {
    const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
    s.g[i] = static_cast<std::int8_t>(d);
    s.m[i] = 0;
    for (int p : geo_.peer[i]) s.m[p] &= static_cast<std::uint16_t>(~bit);
  }

  // Places every naked and hidden single until none is left; false when a
  // cell or a digit of a unit has no room left.
  static bool propagate(State& s) {
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < G::C; ++i) {
        if (s.g[i]) continue;
        if (!s.m[i]) return false;
        if (!(s.m[i] & (s.m[i] - 1))) place(s, i, std::countr_zero(s.m[i]) + 1), changed = true;
      }
      for (int u = 0; u < G::U; ++u) {
        // Masks 011, 110 and 110 give once 111 and twice 110, so only 001 is left: digit 1 has a
        // single place.
        std::uint16_t once = 0, twice = 0, placed = 0;
        for (int i : geo_.unit[u]) {
          if (s.g[i]) placed |= static_cast<std::uint16_t>(1u << (s.g[i] - 1));
          twice |= once & s.m[i], once |= s.m[i];
        }
        if ((once | placed) != G::kAll) return false;
        const auto only = static_cast<std::uint16_t>(once & ~twice);
        for (std::uint16_t o = only; o; o &= o - 1) {
          const int d = std::countr_zero(o);
          for (int i : geo_.unit[u])
            if (s.m[i] >> d & 1) {
              // Placed meanwhile by another digit of the same unit: the cell
              // lost its room for this one, which the next round notices.
              place(s, i, d + 1), changed = true;
              break;
            }
        }
      }
    }
    return true;
  }

  void search(State& s) {
    if (!propagate(s)) return;
    // The narrowest choice: a cell with the fewest candidates, or a digit with
    // the fewest places in a unit.
    int best = 99, cell = -1, unit = -1, digit = 0;
    for (int i = 0; i < G::C; ++i)
      if (!s.g[i] && bitCount(s.m[i]) < best) best = bitCount(s.m[i]), cell = i;
    // No empty cell is left, and propagate has found all digits in each unit, so this is a
    // solution.
    if (cell < 0) {
      if (++count == 1) first.assign(s.g, s.g + G::C);
      return;
    }
    // After propagate an open choice has at least two options, so a cell with two cannot be
    // beaten.
    for (int u = 0; u < G::U && best > 2; ++u)
      for (int d = 0; d < N; ++d) {
        int places = 0;
        for (int i : geo_.unit[u]) places += s.m[i] >> d & 1;
        if (places >= 2 && places < best) best = places, unit = u, digit = d + 1;
      }
    if (unit < 0) {
      for (std::uint16_t m = s.m[cell]; m && count < 2; m &= m - 1) {
        State next = s;
        place(next, cell, std::countr_zero(m) + 1);
        search(next);
      }
      return;
    }
    // A solution has the digit in just one of these places, so no solution is counted twice.
    for (int i : geo_.unit[unit]) {
      if (count >= 2) return;
      if (!(s.m[i] >> (digit - 1) & 1)) continue;
      State next = s;
      place(next, i, digit);
      search(next);
    }
  }

  // The count is not reset here, so each run needs a fresh Counter.
  std::int64_t run(const Grid& grid, Grid* out) {
    if (grid.size() != static_cast<std::size_t>(G::C)) return 0;
    State s;
    std::fill(s.g, s.g + G::C, 0);
    std::fill(s.m, s.m + G::C, G::kAll);
    for (int i = 0; i < G::C; ++i) {
      const std::int64_t v = grid[static_cast<std::size_t>(i)];
      if (v == 0) continue;
      // The mask also catches repeats: a second 5 in a row finds its bit already cleared by the
      // first.
      if (v < 0 || v > N || !(s.m[i] >> (v - 1) & 1)) return 0;
      place(s, i, static_cast<int>(v));
    }
    search(s);
    if (out) *out = count == 1 ? first : Grid{};
    return count;
  }
};

}  // namespace

std::int64_t countSolutionsAny(Shape s, const Grid& grid, Grid* first) {
  return withSide(s.N, [&](auto n) { return Counter<decltype(n)::value>().run(grid, first); });
}

CheckResult checkPuzzle(Shape s, const Grid& grid) {
  CheckResult r;
  r.solutions = countSolutionsAny(s, grid, &r.solution);
  if (r.solutions != 1) return r;
  const GradeResult gr = grade(s, grid);
  const auto empties = std::count(grid.begin(), grid.end(), 0);
  r.grade = relabel(s, gr.grade, gr.hidden, empties);
  r.level = levelOf(s, r.grade, static_cast<std::int64_t>(grid.size()) - empties).ID;
  return r;
}

}  // namespace kv
