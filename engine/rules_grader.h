// The grader's ladder on a layout built at run time (engine/rules.h): the
// same techniques in the same order as the classic grader (engine/grader.h),
// over whatever units the rules have. On the classic layout it takes exactly
// the classic grader's steps; the tests hold the two to that.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "engine/explain.h"
#include "engine/findings.h"
#include "engine/geometry.h"
#include "engine/grade.h"
#include "engine/rules.h"

namespace kv::rules {

// Named here too, for the explainer and the tests that name the rules' own.
using kv::Findings;
using kv::single;

struct Grader {
  const Layout* l = nullptr;
  std::uint16_t m[kMaxCells];  // candidates; 0 for a filled cell
  std::int8_t g[kMaxCells];
  std::uint8_t open[kMaxCells];  // empty cells, ascending (filled ones dropped lazily)
  int nOpen = 0;
  int left = 0;  // empty cells
  int level = 1;
  int hidden = 0;

  explicit Grader(const Layout& layout) : l(&layout) {}

  int n() const { return l->N; }
  const std::uint8_t* unit(int u) const { return l->unit[static_cast<std::size_t>(u)].data(); }

  // The grid and its candidates from the digits alone: each cell loses the
  // digits placed in its units and its cage.
  void setup(const std::int8_t* cells) {
    std::uint16_t done[kMaxUnits] = {}, caged[kMaxCells] = {};
    left = 0;
    nOpen = 0;
    for (int i = 0; i < l->C; ++i) {
      g[i] = cells[i];
      if (!g[i]) {
        open[left++] = static_cast<std::uint8_t>(i);
        continue;
      }
      const auto bit = static_cast<std::uint16_t>(1u << (g[i] - 1));
      for (int k = 0; k < l->nCellUnits[i]; ++k) done[l->cellUnits[i][k]] |= bit;
      if (l->cageOf[i] >= 0) caged[l->cageOf[i]] |= bit;
    }
    for (int i = 0; i < l->C; ++i) {
      if (g[i]) {
        m[i] = 0;
        continue;
      }
      std::uint16_t seen = l->cageOf[i] >= 0 ? caged[l->cageOf[i]] : 0;
      for (int k = 0; k < l->nCellUnits[i]; ++k) seen |= done[l->cellUnits[i][k]];
      m[i] = static_cast<std::uint16_t>(l->all & ~seen);
    }
    nOpen = left;
  }

  void place(int i, int d) {
    g[i] = static_cast<std::int8_t>(d);
    m[i] = 0;
    const auto keep = static_cast<std::uint16_t>(~(1u << (d - 1)));
    for (int k = 0; k < l->nPeers[i]; ++k) m[l->peers[i][k]] &= keep;
    --left;
  }

  // One scan in ascending cell order; a placement is seen by the cells after
  // it. The number placed, or -1 on an empty cell without candidates.
  int nakedSingles() {
    int placed = 0, k = 0;
    for (int j = 0; j < nOpen; ++j) {
      const int i = open[j];
      if (g[i]) continue;
      if (single(m[i])) {
        place(i, std::countr_zero(m[i]) + 1);
        ++placed;
        continue;
      }
      if (!m[i]) return -1;
      open[k++] = static_cast<std::uint8_t>(i);
    }
    nOpen = k;
    return placed;
  }

  void spread(int u, std::uint16_t& once, std::uint16_t& twice) const {
    const std::uint8_t* cells = unit(u);
    for (int k = 0; k < n(); ++k) twice |= once & m[cells[k]], once |= m[cells[k]];
  }

  // The first unit, and in it the lowest digit, with exactly one place.
  bool hiddenSingle() {
    for (int u = 0; u < l->U; ++u) {
      std::uint16_t once = 0, twice = 0;
      spread(u, once, twice);
      const auto only = static_cast<std::uint16_t>(once & ~twice);
      if (!only) continue;
      const int d = std::countr_zero(only);
      const std::uint8_t* cells = unit(u);
      for (int k = 0; k < n(); ++k)
        if (m[cells[k]] >> d & 1) {
          place(cells[k], d + 1);
          ++hidden;
          return true;
        }
    }
    return false;
  }

  bool boxLike(int u) const { return u >= 2 * n() && u < 3 * n(); }

  bool listCross(const Layout::Cross& x, std::uint16_t only, Findings* out) const {
    bool found = false;
    for (std::uint16_t ds = only; ds; ds &= ds - 1) {
      const auto bit = static_cast<std::uint16_t>(ds & -ds);
      Step st;
      // From a box or region onto a line: pointing; from a line (a row,
      // column or diagonal) onto whatever it crosses: claiming.
      st.technique = boxLike(x.a) ? Technique::Pointing : Technique::Claiming;
      st.digit = std::countr_zero(bit) + 1;
      st.units = {l->ref(x.a), l->ref(x.b)};
      for (int k = 0; k < x.nIn; ++k)
        if (m[x.in[k]] & bit) st.cells.push_back(x.in[k]);
      for (int k = 0; k < x.nBRest; ++k) take(st, x.bRest[k], m[x.bRest[k]] & bit);
      found |= record(out, std::move(st));
    }
    return found;
  }

  bool listNaked(Technique t, int u, std::initializer_list<int> at, std::uint16_t all, Findings* out) const {
    const std::uint8_t* cells = unit(u);
    Step st;
    st.technique = t;
    st.digits = digitList(all);
    st.units = {l->ref(u)};
    for (int p : at) st.cells.push_back(cells[p]);
    for (int p = 0; p < n(); ++p)
      if (std::find(at.begin(), at.end(), p) == at.end()) take(st, cells[p], m[cells[p]] & all);
    return record(out, std::move(st));
  }

  bool listHiddenPair(int u, int d, int e, std::uint32_t at, Findings* out) const {
    const std::uint8_t* cells = unit(u);
    Step st;
    st.technique = Technique::HiddenPair;
    st.digits = {d + 1, e + 1};
    st.units = {l->ref(u)};
    for (std::uint32_t ps = at; ps; ps &= ps - 1) {
      const int i = cells[std::countr_zero(ps)];
      st.cells.push_back(i);
      take(st, i, m[i] & static_cast<std::uint16_t>(~(1u << d | 1u << e)));
    }
    return record(out, std::move(st));
  }

  bool listXwing(int d, int o, int i, int k, std::uint32_t at, Findings* out) const {
    Step st;
    st.technique = Technique::XWing;
    st.digit = d + 1;
    st.units = {l->ref(o * n() + i), l->ref(o * n() + k)};
    for (std::uint32_t ps = at; ps; ps &= ps - 1) {
      const int p = std::countr_zero(ps);
      st.cells.push_back(unit(o * n() + i)[p]), st.cells.push_back(unit(o * n() + k)[p]);
      st.units.push_back(l->ref((1 - o) * n() + p));
      for (int j = 0; j < n(); ++j)
        if (j != i && j != k) take(st, unit(o * n() + j)[p], m[unit(o * n() + j)[p]] & (1u << d));
    }
    return record(out, std::move(st));
  }

  // Pointing and claiming over every pair of units that share two or more
  // cells; only when they find nothing, naked and hidden pairs.
  template <class Out = Apply>
  bool eliminate(Out* out = nullptr) {
    constexpr bool kList = std::is_same_v<Out, Findings>;
    bool changed = false;
    for (const Layout::Cross& x : l->cross) {
      std::uint16_t inside = 0, outside = 0;
      for (int k = 0; k < x.nIn; ++k) inside |= m[x.in[k]];
      for (int k = 0; k < x.nARest; ++k) outside |= m[x.aRest[k]];
      const auto only = static_cast<std::uint16_t>(inside & ~outside);
      if (!only) continue;
      if constexpr (kList) {
        changed |= listCross(x, only, out);
        continue;
      }
      for (int k = 0; k < x.nBRest; ++k)
        if (m[x.bRest[k]] & only) m[x.bRest[k]] &= static_cast<std::uint16_t>(~only), changed = true;
    }
    if (changed) return true;

    for (int u = 0; u < l->U; ++u) {
      const std::uint8_t* cells = unit(u);
      for (int j = 0; j < n(); ++j) {
        const std::uint16_t pair = m[cells[j]];
        if (bitCount(pair) != 2) continue;
        for (int k = j + 1; k < n(); ++k) {
          if (m[cells[k]] != pair) continue;
          if constexpr (kList) {
            changed |= listNaked(Technique::NakedPair, u, {j, k}, pair, out);
            continue;
          }
          for (int p = 0; p < n(); ++p)
            if (p != j && p != k && (m[cells[p]] & pair))
              m[cells[p]] &= static_cast<std::uint16_t>(~pair), changed = true;
        }
      }
      std::uint32_t pos[kMaxDigits] = {};
      for (int p = 0; p < n(); ++p)
        for (std::uint16_t b = m[cells[p]]; b; b &= b - 1) pos[std::countr_zero(b)] |= 1u << p;
      for (int d = 0; d < n(); ++d) {
        if (bitCount(pos[d]) != 2) continue;
        for (int e = d + 1; e < n(); ++e) {
          if (pos[e] != pos[d]) continue;
          if constexpr (kList) {
            changed |= listHiddenPair(u, d, e, pos[d], out);
            continue;
          }
          const auto keep = static_cast<std::uint16_t>(1u << d | 1u << e);
          for (std::uint32_t ps = pos[d]; ps; ps &= ps - 1) {
            const int i = cells[std::countr_zero(ps)];
            if (m[i] & ~keep) m[i] &= keep, changed = true;
          }
        }
      }
    }
    return changed;
  }

  // X-wing on rows, then on columns, for each digit: rows and columns are
  // units under every rule.
  template <class Out = Apply>
  bool xwing(Out* out = nullptr) {
    constexpr bool kList = std::is_same_v<Out, Findings>;
    bool changed = false;
    for (int d = 0; d < n(); ++d) {
      const auto bit = static_cast<std::uint16_t>(1u << d);
      for (int o = 0; o < 2; ++o) {
        std::uint32_t at[kMaxDigits] = {};
        for (int i = 0; i < n(); ++i)
          for (int j = 0; j < n(); ++j)
            if (m[unit(o * n() + i)[j]] & bit) at[i] |= 1u << j;
        for (int i = 0; i < n(); ++i) {
          if (bitCount(at[i]) != 2) continue;
          for (int k = i + 1; k < n(); ++k) {
            if (at[k] != at[i]) continue;
            if constexpr (kList) {
              changed |= listXwing(d, o, i, k, at[i], out);
              continue;
            }
            for (int j = 0; j < n(); ++j) {
              if (j == i || j == k) continue;
              for (std::uint32_t ps = at[i]; ps; ps &= ps - 1) {
                const int c = unit(o * n() + j)[std::countr_zero(ps)];
                if (m[c] & bit) m[c] &= static_cast<std::uint16_t>(~bit), changed = true;
              }
            }
          }
        }
      }
    }
    return changed;
  }

  template <class Out = Apply>
  bool triples(Out* out = nullptr) {
    constexpr bool kList = std::is_same_v<Out, Findings>;
    bool changed = false;
    for (int u = 0; u < l->U; ++u) {
      const std::uint8_t* cells = unit(u);
      int list[kMaxDigits], cnt = 0;
      for (int p = 0; p < n(); ++p)
        if (!g[cells[p]] && bitCount(m[cells[p]]) <= 3) list[cnt++] = p;
      for (int a = 0; a < cnt; ++a)
        for (int b = a + 1; b < cnt; ++b)
          for (int c = b + 1; c < cnt; ++c) {
            const auto all = static_cast<std::uint16_t>(m[cells[list[a]]] | m[cells[list[b]]] | m[cells[list[c]]]);
            if (bitCount(all) != 3) continue;
            if constexpr (kList) {
              changed |= listNaked(Technique::NakedTriple, u, {list[a], list[b], list[c]}, all, out);
              continue;
            }
            for (int p = 0; p < n(); ++p) {
              if (p == list[a] || p == list[b] || p == list[c]) continue;
              if (m[cells[p]] & all) m[cells[p]] &= static_cast<std::uint16_t>(~all), changed = true;
            }
          }
    }
    return changed;
  }

  // The grade, as the classic grader's run(): singles first after any
  // progress, then the ladder's rungs in order.
  GradeResult run(int maxGrade) {
    while (left > 0) {
      const int placed = nakedSingles();
      if (placed < 0) return {5, hidden};
      if (placed > 0) continue;
      if (hiddenSingle()) continue;
      if (maxGrade < 3) return {maxGrade + 1, hidden};
      if (eliminate()) {
        level = std::max(level, 3);
        continue;
      }
      if (maxGrade < 4) return {maxGrade + 1, hidden};
      if (xwing() || triples()) {
        level = 4;
        continue;
      }
      return {5, hidden};
    }
    if (level == 1 && hidden > 0) level = 2;
    return {level, hidden};
  }
};

}  // namespace kv::rules
