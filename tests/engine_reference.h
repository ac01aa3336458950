// Plain, step-by-step forms of the engine's algorithms, written for clarity and
// not for speed: lists instead of tables, the unit and peer lists rebuilt per
// call, the intersection list from the cache, a solution count before every
// grading. The engine's fast forms must give exactly the same results; the
// tests compare the two on many grids and seeds.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/generate.h"
#include "engine/grade.h"
#include "engine/random.h"
#include "engine/sudoku.h"

namespace ref {

using kv::Grid;
using kv::Shape;
using Masks = std::vector<std::uint16_t>;

inline int bits(unsigned m) { return std::popcount(m); }

// ---- solver -------------------------------------------------------------------

struct Solver {
  Shape s;
  // Digits already used in each row, column and box: digit d is bit d-1, so 1, 3 and 4 in a row
  // give 0b1101. They must stay in step with g, since search reads its candidates from them alone.
  std::vector<std::uint16_t> rows, cols, boxes;
  Grid g;
  std::int64_t count = 0;
  // The search stops once count reaches this. newSolver resets it to 0, so it must be set to at
  // least 1 between newSolver and search; with 0 the search gives up after its first branch,
  // solved or not.
  std::int64_t limit = 0;
  kv::Rng* rnd = nullptr;
};

// Loads the grid and fills the masks, and returns false at the first digit that stands twice in a
// row, column or box, with v then half filled. The grid must have N*N cells with values from 0 to
// N; nothing here checks this.
inline bool newSolver(Shape s, const Grid& grid, kv::Rng* rnd, Solver& v) {
  const auto n = static_cast<std::size_t>(s.N);
  v.s = s;
  v.rnd = rnd;
  v.rows.assign(n, 0);
  v.cols.assign(n, 0);
  v.boxes.assign(n, 0);
  v.g = grid;
  v.count = 0;
  v.limit = 0;
  for (std::int64_t i = 0; i < s.N * s.N; ++i) {
    const std::int64_t d = grid[static_cast<std::size_t>(i)];
    if (d == 0) continue;
    const auto r = static_cast<std::size_t>(i / s.N), c = static_cast<std::size_t>(i % s.N);
    const auto b = static_cast<std::size_t>(s.box(i / s.N, i % s.N));
    const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
    if ((v.rows[r] & bit) || (v.cols[c] & bit) || (v.boxes[b] & bit)) return false;
    v.rows[r] |= bit;
    v.cols[c] |= bit;
    v.boxes[b] |= bit;
  }
  return true;
}

// Depth-first: fills one empty cell, calls itself, then takes the digit back. Once the limit is
// reached it returns without undoing, so v.g holds the last solution found; short of the limit,
// v.g and the masks end as they began.
inline void search(Solver& v) {
  const Shape s = v.s;
  const auto full = static_cast<std::uint16_t>((1u << s.N) - 1);
  auto cand = [&](std::int64_t i) {
    const auto r = static_cast<std::size_t>(i / s.N), c = static_cast<std::size_t>(i % s.N);
    const auto b = static_cast<std::size_t>(s.box(i / s.N, i % s.N));
    return static_cast<std::uint16_t>(~(v.rows[r] | v.cols[c] | v.boxes[b]) & full);
  };
  std::int64_t cell = -1;
  int best = 99;
  for (std::int64_t i = 0; i < s.N * s.N; ++i) {
    if (v.g[static_cast<std::size_t>(i)] != 0) continue;
    const int n = bits(cand(i));
    // Strictly fewer, so the lowest index wins a tie. The choice decides which solution comes
    // first and how many random values are drawn, so a different rule here would give other grids
    // for the same seed.
    if (n < best) {
      best = n;
      cell = i;
    }
    if (best <= 1) break;
  }
  if (cell < 0) {
    ++v.count;
    return;
  }
  const std::uint16_t m = cand(cell);
  if (m == 0) return;
  std::vector<std::int64_t> digits;
  for (std::int64_t d = 0; d < s.N; ++d)
    if (m >> d & 1) digits.push_back(d + 1);
  if (v.rnd) v.rnd->shuffle(digits.data(), digits.size());
  const auto r = static_cast<std::size_t>(cell / s.N), c = static_cast<std::size_t>(cell % s.N);
  const auto b = static_cast<std::size_t>(s.box(cell / s.N, cell % s.N));
  for (const std::int64_t d : digits) {
    const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
    v.g[static_cast<std::size_t>(cell)] = d;
    v.rows[r] |= bit;
    v.cols[c] |= bit;
    v.boxes[b] |= bit;
    search(v);
    // Leaves before the undo below, which is what keeps the solution in v.g for fullGrid.
    if (v.count >= v.limit) return;
    v.rows[r] &= static_cast<std::uint16_t>(~bit);
    v.cols[c] &= static_cast<std::uint16_t>(~bit);
    v.boxes[b] &= static_cast<std::uint16_t>(~bit);
    v.g[static_cast<std::size_t>(cell)] = 0;
  }
}

// Gives 0, 1 or 2, where 2 means two or more, because the search stops at the second solution.
// Clashing givens count as 0.
inline std::int64_t countSolutions(Shape s, const Grid& grid) {
  Solver v;
  if (!newSolver(s, grid, nullptr, v)) return 0;
  v.limit = 2;
  search(v);
  return v.count;
}

inline Grid fullGrid(Shape s, kv::Rng& rnd) {
  Solver v;
  newSolver(s, Grid(static_cast<std::size_t>(s.N * s.N), 0), &rnd, v);
  v.limit = 1;
  search(v);
  return v.g;
}

// ---- grader -------------------------------------------------------------------

inline bool eliminate(Shape s, const kv::UnitList& units, Masks& m, const Grid& g) {
  bool changed = false;
  for (const kv::Cross& x : kv::intersections(s, units)) {
    const auto& a = units[static_cast<std::size_t>(x.a)];
    const auto& b = units[static_cast<std::size_t>(x.b)];
    for (std::int64_t d = 1; d <= s.N; ++d) {
      const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
      // If all places for d in unit a lie in the cells shared with b, d must go there and leaves
      // the rest of b. With a as row 0 and b as box 0 of 9x9, a 5 confined to cells 0 to 2 leaves
      // cells 9 to 11 and 18 to 20.
      int holders = 0;
      bool allIn = true;
      for (auto c : a)
        if (m[static_cast<std::size_t>(c)] & bit) {
          ++holders;
          if (!x.in[static_cast<std::size_t>(c)]) allIn = false;
        }
      // With no holders allIn is still true. That happens when d is already placed in a, and going
      // on would wipe d from b without any ground.
      if (holders == 0 || !allIn) continue;
      for (auto c : b)
        if (!x.in[static_cast<std::size_t>(c)] && (m[static_cast<std::size_t>(c)] & bit)) {
          m[static_cast<std::size_t>(c)] &= static_cast<std::uint16_t>(~bit);
          changed = true;
        }
    }
  }
  if (changed) return true;

  for (const auto& u : units) {
    auto at = [&](std::size_t p) -> std::uint16_t& { return m[static_cast<std::size_t>(u[p])]; };
    for (std::size_t j = 0; j < u.size(); ++j) {
      if (g[static_cast<std::size_t>(u[j])] != 0 || bits(at(j)) != 2) continue;
      for (std::size_t k = j + 1; k < u.size(); ++k) {
        if (at(k) != at(j)) continue;
        const std::uint16_t pair = at(j);
        for (std::size_t l = 0; l < u.size(); ++l)
          if (l != j && l != k && (at(l) & pair)) {
            at(l) &= static_cast<std::uint16_t>(~pair);
            changed = true;
          }
      }
    }
    std::vector<std::uint32_t> pos(static_cast<std::size_t>(s.N), 0);
    for (std::int64_t d = 0; d < s.N; ++d)
      for (std::size_t p = 0; p < u.size(); ++p)
        if (at(p) >> d & 1) pos[static_cast<std::size_t>(d)] |= 1u << p;
    for (std::int64_t d = 0; d < s.N; ++d) {
      if (bits(pos[static_cast<std::size_t>(d)]) != 2) continue;
      for (std::int64_t e = d + 1; e < s.N; ++e) {
        if (pos[static_cast<std::size_t>(e)] != pos[static_cast<std::size_t>(d)]) continue;
        // Hidden pair: two digits that fit only the same two cells take both, so all other
        // candidates leave them. For digits 1 and 4, d is 0, e is 3 and keep is 0b1001.
        const auto keep = static_cast<std::uint16_t>(1u << d | 1u << e);
        for (std::size_t p = 0; p < u.size(); ++p)
          if ((pos[static_cast<std::size_t>(d)] >> p & 1) && (at(p) & ~keep)) {
            at(p) &= keep;
            changed = true;
          }
      }
    }
  }
  return changed;
}

// Where a digit has the same two places in two lines, it fills one in each, so it leaves those
// places in all other lines. Pass o = 0 takes rows as the lines, o = 1 columns.
inline bool xwing(Shape s, Masks& m) {
  bool changed = false;
  const std::int64_t n = s.N;
  for (std::int64_t d = 0; d < n; ++d) {
    const auto bit = static_cast<std::uint16_t>(1u << d);
    for (int o = 0; o < 2; ++o) {
      auto cell = [&](std::int64_t line, std::int64_t p) {
        return static_cast<std::size_t>(o == 0 ? line * n + p : line + n * p);
      };
      std::vector<std::uint32_t> lines(static_cast<std::size_t>(n), 0);
      for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j)
          if (m[cell(i, j)] & bit) lines[static_cast<std::size_t>(i)] |= 1u << j;
      for (std::int64_t i = 0; i < n; ++i) {
        const std::uint32_t li = lines[static_cast<std::size_t>(i)];
        if (bits(li) != 2) continue;
        for (std::int64_t k = i + 1; k < n; ++k) {
          if (lines[static_cast<std::size_t>(k)] != li) continue;
          for (std::int64_t l = 0; l < n; ++l) {
            if (l == i || l == k) continue;
            for (std::int64_t p = 0; p < n; ++p)
              if ((li >> p & 1) && (m[cell(l, p)] & bit)) {
                m[cell(l, p)] &= static_cast<std::uint16_t>(~bit);
                changed = true;
              }
          }
        }
      }
    }
  }
  return changed;
}

inline bool triples(const kv::UnitList& units, Masks& m, const Grid& g) {
  bool changed = false;
  for (const auto& u : units) {
    std::vector<std::int64_t> list;
    for (auto c : u)
      if (g[static_cast<std::size_t>(c)] == 0 && bits(m[static_cast<std::size_t>(c)]) <= 3) list.push_back(c);
    for (std::size_t a = 0; a < list.size(); ++a)
      for (std::size_t b = a + 1; b < list.size(); ++b)
        for (std::size_t c = b + 1; c < list.size(); ++c) {
          const auto all =
              static_cast<std::uint16_t>(m[static_cast<std::size_t>(list[a])] | m[static_cast<std::size_t>(list[b])] |
                                         m[static_cast<std::size_t>(list[c])]);
          // Three cells whose candidates together are three digits use those digits up. No cell
          // needs all three: {1,2}, {2,3} and {1,3} are masks 3, 6 and 5, together 7.
          if (bits(all) != 3) continue;
          for (auto cell : u) {
            if (cell == list[a] || cell == list[b] || cell == list[c]) continue;
            if (m[static_cast<std::size_t>(cell)] & all) {
              m[static_cast<std::size_t>(cell)] &= static_cast<std::uint16_t>(~all);
              changed = true;
            }
          }
        }
  }
  return changed;
}

// Starts over after each success, so a harder step runs only when the easier ones find nothing.
// The grade is that of the hardest step used: 1 naked singles, 2 hidden singles, 3 eliminate, 4
// xwing or triples. A 5 means no step helped or an open cell ran out of candidates.
inline kv::GradeResult grade(Shape s, const Grid& grid) {
  Grid g = grid;
  const kv::UnitList peers = s.peers();
  const kv::UnitList units = s.units();
  const auto cells = static_cast<std::size_t>(s.N * s.N);
  Masks m(cells, 0);
  for (std::size_t i = 0; i < cells; ++i)
    if (g[i] == 0) m[i] = static_cast<std::uint16_t>((1u << s.N) - 1);
  auto clearPeers = [&](std::size_t i, std::int64_t d) {
    for (auto p : peers[i]) m[static_cast<std::size_t>(p)] &= static_cast<std::uint16_t>(~(1u << (d - 1)));
  };
  // A second loop, because all masks must be filled before the givens strike digits from them; in
  // one loop later cells would get those digits back.
  for (std::size_t i = 0; i < cells; ++i)
    if (g[i] != 0) {
      m[i] = 0;
      clearPeers(i, g[i]);
    }
  auto place = [&](std::size_t i, std::int64_t d) {
    g[i] = d;
    m[i] = 0;
    clearPeers(i, d);
  };
  std::int64_t level = 1, hidden = 0;
  for (;;) {
    bool open = false;
    for (auto v : g) open = open || v == 0;
    if (!open) break;
    bool placed = false;
    for (std::size_t i = 0; i < cells; ++i) {
      if (g[i] == 0 && bits(m[i]) == 1) {
        place(i, std::countr_zero(m[i]) + 1);
        placed = true;
      }
      if (g[i] == 0 && m[i] == 0) return {5, hidden};
    }
    if (placed) continue;
    bool found = false;
    for (const auto& u : units) {
      for (std::int64_t d = 1; d <= s.N && !found; ++d) {
        int count = 0;
        std::int64_t where = -1;
        for (auto c : u)
          if (m[static_cast<std::size_t>(c)] >> (d - 1) & 1) ++count, where = c;
        // One hidden single, then the naked singles get their turn again. This order settles how
        // many placements count as hidden, a number that attempt uses for the grade.
        if (count == 1) {
          place(static_cast<std::size_t>(where), d);
          ++hidden;
          found = true;
        }
      }
      if (found) break;
    }
    if (found) continue;
    if (eliminate(s, units, m, g)) {
      if (level < 3) level = 3;
      continue;
    }
    if (xwing(s, m)) {
      level = 4;
      continue;
    }
    if (triples(units, m, g)) {
      level = 4;
      continue;
    }
    return {5, hidden};
  }
  if (level == 1 && hidden > 0) level = 2;
  return {level, hidden};
}

// ---- generator ----------------------------------------------------------------

inline std::int64_t givens(const Grid& g) {
  std::int64_t n = 0;
  for (auto v : g) n += v != 0;
  return n;
}

// Empties a full grid in random order, each cell together with its half-turn partner, and puts the
// pair back if the puzzle loses its single solution or grades above row.MaxGrade. The full grid is
// drawn from rnd before the order.
inline kv::Attempt attempt(Shape s, kv::Rng& rnd, const kv::Level& row) {
  const std::int64_t cells = s.N * s.N;
  Grid solution = ref::fullGrid(s, rnd);
  Grid puzzle = solution;
  std::vector<std::int64_t> order(static_cast<std::size_t>(cells));
  for (std::int64_t i = 0; i < cells; ++i) order[static_cast<std::size_t>(i)] = i;
  rnd.shuffle(order.data(), order.size());
  for (const std::int64_t c : order) {
    const auto uc = static_cast<std::size_t>(c);
    if (puzzle[uc] == 0) continue;
    // On 9x9 cell 10 pairs with 70, and the centre 40 with itself.
    const std::int64_t p = cells - 1 - c;
    const auto up = static_cast<std::size_t>(p);
    const std::int64_t after = givens(puzzle) - (p == c || puzzle[up] == 0 ? 1 : 2);
    // Not the end of the loop: with 26 givens and MinClues 25 a pair is too many, but the centre
    // cell alone may still go.
    if (after < row.MinClues) continue;
    const std::int64_t vc = puzzle[uc], vp = puzzle[up];
    puzzle[uc] = 0;
    puzzle[up] = 0;
    if (ref::countSolutions(s, puzzle) != 1 || ref::grade(s, puzzle).grade > row.MaxGrade) {
      puzzle[uc] = vc;
      puzzle[up] = vp;
    }
  }
  // Graded again, since the last grading in the loop may have been of a rejected puzzle.
  kv::GradeResult r = ref::grade(s, puzzle);
  // On 9x9 with 31 givens, 50 cells are empty: 17 hidden singles (3 * 17 = 51) give grade 2, 16
  // give grade 1.
  std::int64_t g = r.grade;
  // Singles only: grade 2 takes hidden singles for a third of the empty cells
  // on 9x9, and one on the smaller boards.
  if (g == 1 || g == 2) g = (s.N == 9 ? 3 * r.hidden >= cells - givens(puzzle) : r.hidden > 0) ? 2 : 1;
  return {puzzle, solution, g};
}

}  // namespace ref

// ---- test helpers -------------------------------------------------------------

namespace ref {

// "5 1 0; 0 0 3; ..." : rows separated by semicolons, 0 for an empty cell.
inline Grid parse(const std::string& text) {
  Grid g;
  std::int64_t v = 0;
  bool in = false;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      v = v * 10 + (ch - '0');
      in = true;
    } else if (in) {
      g.push_back(v);
      v = 0;
      in = false;
    }
  }
  // The last number has no separator after it, so the loop has not stored it yet.
  if (in) g.push_back(v);
  return g;
}

// A random complete grid with `keep` cells left, the others emptied in a
// random order (not symmetric, not checked for uniqueness): grids of every
// kind, from trivially solved to wide open.
inline Grid randomDug(Shape s, kv::Rng& rnd, std::int64_t keep) {
  Grid g = ref::fullGrid(s, rnd);
  std::vector<std::size_t> order(g.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  rnd.shuffle(order.data(), order.size());
  // Written as a sum because size minus keep would wrap around for a keep above the size. With 81
  // cells and keep 30, k runs from 0 to 50.
  for (std::size_t k = 0; k + static_cast<std::size_t>(keep) < order.size(); ++k) g[order[k]] = 0;
  return g;
}

}  // namespace ref
