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

}  // namespace kv
