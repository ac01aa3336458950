// What every grader's elimination steps share: the digits of a mask, and how
// a pattern that removes candidates becomes a Step of the explainer's list.
// The classic grader, the grader of the variants' layouts and the killer
// steps all list their findings this way, so a hint reads the same whichever
// found it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/explain.h"

namespace kv {

inline bool single(std::uint16_t m) { return m && !(m & (m - 1)); }

// What the elimination steps do with a pattern: grading (Apply) takes its
// candidates away at once; explaining (Findings) lists it and changes nothing,
// so that every pattern is measured against the same masks.
struct Apply {};
using Findings = std::vector<Step>;

inline std::vector<std::int64_t> digitList(std::uint16_t mask) {
  std::vector<std::int64_t> out;
  for (; mask; mask &= mask - 1) out.push_back(std::countr_zero(mask) + 1);
  return out;
}

// Keeps a finding that removes something; true when it does.
inline bool record(Findings* out, Step st) {
  if (st.removals.empty()) return false;
  std::sort(st.cells.begin(), st.cells.end());
  std::sort(st.removals.begin(), st.removals.end(), [](const Removal& a, const Removal& b) { return a.cell < b.cell; });
  out->push_back(std::move(st));
  return true;
}

inline void take(Step& st, int cell, std::uint16_t bits) {
  if (bits) st.removals.push_back({cell, digitList(bits)});
}

// Drops the eliminations of a chain that the placement at its end does not
// rest on, directly or through a later elimination it keeps. `reads(step,
// need)` marks in `need` (a digit mask per cell, `cells` of them) the
// candidates a step's reasoning looks at.
template <class Reads>
std::vector<Step> neededSteps(std::vector<Step> chain, std::size_t cells, Reads reads) {
  std::vector<std::uint16_t> need(cells);
  reads(chain.back(), need.data());
  std::vector<bool> kept(chain.size(), false);
  kept.back() = true;
  for (std::size_t j = chain.size() - 1; j-- > 0;) {
    for (const Removal& r : chain[j].removals)
      for (auto d : r.digits)
        if (need[static_cast<std::size_t>(r.cell)] >> (d - 1) & 1) kept[j] = true;
    if (kept[j]) reads(chain[j], need.data());
  }
  std::vector<Step> out;
  for (std::size_t j = 0; j < chain.size(); ++j)
    if (kept[j]) out.push_back(std::move(chain[j]));
  return out;
}

// A grid that a hint may be asked about: N*N cells from `low` to N.
inline bool validGrid(const Grid& grid, std::int64_t n, std::int64_t low) {
  return grid.size() == static_cast<std::size_t>(n * n) &&
         std::all_of(grid.begin(), grid.end(), [&](std::int64_t v) { return v >= low && v <= n; });
}

// A hint on a board that knows its steps (placing, elimination, apply,
// needed) and whose grid `b.g` is set from the givens and the player's digits
// here: the player's wrong digits if any; else the eliminations up to the first
// placement, cut to those that placement needs. Every digit on the board then
// agrees with the solution, so every step found is sound and none can empty a
// cell. No step at all (a full board, or one beyond the techniques) is no hint.
template <class Board>
Hint hintOn(Board& b, const Grid& givens, const Grid& current, const Grid& solution) {
  Hint h;
  for (std::size_t i = 0; i < givens.size(); ++i) {
    if (givens[i] && givens[i] != solution[i]) return {};
    if (!givens[i] && current[i] && current[i] != solution[i]) h.wrong.push_back(static_cast<std::int64_t>(i));
    b.g[i] = static_cast<std::int8_t>(givens[i] ? givens[i] : current[i]);
  }
  if (!h.wrong.empty()) {
    h.technique = Technique::Wrong;
    return h;
  }
  b.masks();
  std::vector<Step> chain;
  for (;;) {
    if (auto st = b.placing()) {
      chain.push_back(std::move(*st));
      break;
    }
    auto st = b.elimination();
    if (!st) return {};
    b.apply(*st);
    chain.push_back(std::move(*st));
  }
  h.steps = b.needed(std::move(chain));
  h.technique = h.steps.front().technique;
  return h;
}

}  // namespace kv
