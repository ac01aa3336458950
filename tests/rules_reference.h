// Plain forms of the variant rules for the tests: a solution count by
// backtracking over the unit lists and cages as given, trying the cell with
// the fewest digits that fit, with no propagation and no tables of digits.
// The engine's forms must agree with it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/rules.h"

namespace ref {

struct RuleSearch {
  kv::UnitList units;
  std::vector<kv::Cage> cages;
  std::int64_t n = 0;
  kv::Grid g;
  std::int64_t count = 0;
  std::vector<std::vector<std::size_t>> unitsOfCell;  // the units each cell is in

  void index() {
    unitsOfCell.assign(g.size(), {});
    for (std::size_t u = 0; u < units.size(); ++u)
      for (std::int64_t c : units[u]) unitsOfCell[static_cast<std::size_t>(c)].push_back(u);
  }

  // Whether digit d in cell i breaks no unit and no cage (a full cage must
  // have its sum, a part-filled one must not exceed it).
  bool fits(std::int64_t i, std::int64_t d) const {
    for (std::size_t u : unitsOfCell[static_cast<std::size_t>(i)])
      for (std::int64_t c : units[u])
        if (c != i && g[static_cast<std::size_t>(c)] == d) return false;
    for (const kv::Cage& cage : cages) {
      bool here = false;
      for (std::int64_t c : cage.Cells) here |= c == i;
      if (!here) continue;
      bool full = true;
      std::int64_t sum = d;
      for (std::int64_t c : cage.Cells) {
        if (c == i) continue;
        const std::int64_t v = g[static_cast<std::size_t>(c)];
        if (v == d) return false;
        sum += v;
        full &= v != 0;
      }
      if (sum > cage.Sum || (full && sum != cage.Sum)) return false;
    }
    return true;
  }

  void search() {
    std::size_t i = g.size();
    std::int64_t fewest = n + 1;
    for (std::size_t c = 0; c < g.size() && fewest > 1; ++c) {
      if (g[c] != 0) continue;
      std::int64_t k = 0;
      for (std::int64_t d = 1; d <= n; ++d) k += fits(static_cast<std::int64_t>(c), d);
      if (k < fewest) fewest = k, i = c;
    }
    if (i == g.size()) {
      ++count;
      return;
    }
    for (std::int64_t d = 1; d <= n && count < 2; ++d) {
      if (!fits(static_cast<std::int64_t>(i), d)) continue;
      g[i] = d;
      search();
      g[i] = 0;
    }
  }
};

inline std::int64_t countSolutions(const kv::Rules& r, const kv::Grid& grid) {
  RuleSearch s{kv::unitsOf(r), r.cages, r.shape.N, kv::Grid(grid.size(), 0), 0, {}};
  s.index();
  // The givens go in one by one, each checked against those before it.
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] == 0) continue;
    if (!s.fits(static_cast<std::int64_t>(i), grid[i])) return 0;
    s.g[i] = grid[i];
  }
  s.search();
  return s.count;
}

}  // namespace ref
