// The grader's machine: candidates, the ladder of techniques, and the
// decision the digger asks for. Grading (grade.cpp) applies each step; the
// explainer (explain.cpp) has the same elimination code list its patterns;
// the generator (generate.cpp) resumes a grading where it got stuck.
// The two are compiled apart on purpose: instantiated in one file, the listing
// changed how the compiler inlined grading's loops, and grading ran about 10%
// slower.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "engine/explain.h"
#include "engine/findings.h"
#include "engine/geometry.h"
#include "engine/grade.h"

namespace kv::grader {

template <int N>
struct Grader {
  using G = Geo<N>;
  static constexpr const Geo<N>& geo_ = geo<N>;

  std::uint16_t m[G::C];     // candidates; 0 for a filled cell
  std::int8_t g[G::C];       // working grid
  std::uint8_t open[G::C];   // empty cells, ascending (filled ones dropped lazily)
  std::uint16_t done[G::U];  // digits placed in each unit
  int nOpen = 0;
  int left = 0;  // empty cells
  int level = 1;
  int hidden = 0;

  static UnitRef unitRef(int u) { return {static_cast<UnitKind>(u / N), u % N}; }

  // The grid and the digits placed in each unit (computed when not given).
  void load(const std::int8_t* cells, const std::uint16_t* unitDigits) {
    std::copy(cells, cells + G::C, g);
    if (unitDigits) {
      std::copy(unitDigits, unitDigits + G::U, done);
      return;
    }
    std::fill(done, done + G::U, 0);
    for (int i = 0; i < G::C; ++i)
      if (g[i]) mark(i, g[i]);
  }

  void mark(int i, int d) {
    const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
    done[geo_.row[i]] |= bit, done[N + geo_.col[i]] |= bit, done[2 * N + geo_.box[i]] |= bit;
  }

  std::uint16_t candidates(int i) const {
    return g[i] ? 0
                : static_cast<std::uint16_t>(G::kAll &
                                             ~(done[geo_.row[i]] | done[N + geo_.col[i]] | done[2 * N + geo_.box[i]]));
  }

  // The same masks as clearing every given's digit from its peers one by one.
  void masks() {
    nOpen = 0;
    for (int i = 0; i < G::C; ++i) {
      m[i] = candidates(i);
      if (!g[i]) open[nOpen++] = static_cast<std::uint8_t>(i);
    }
    left = nOpen;
  }

  void setup(const std::int8_t* cells) {
    load(cells, nullptr);
    masks();
  }

  void place(int i, int d) {
    g[i] = static_cast<std::int8_t>(d);
    m[i] = 0;
    mark(i, d);
    const auto keep = static_cast<std::uint16_t>(~(1u << (d - 1)));
    // The row's cells lie side by side, which the compiler turns into a few
    // wide operations; the cell's own mask is 0 already.
    std::uint16_t* line = m + geo_.row[i] * N;
    for (int k = 0; k < N; ++k) line[k] &= keep;
    for (int r = 0; r < N; ++r) m[geo_.col[i] + r * N] &= keep;
    for (int p : geo_.boxRest[i]) m[p] &= keep;
    --left;
  }

  // One scan in ascending cell order; a placement is seen by the cells after
  // it. Returns the number placed, or -1 on an empty cell without candidates.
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

  // The digits of unit k's masks that occur at least once, and at least
  // twice. Rows and columns are read by their stride, with no list of cells.
  void spread(int k, std::uint16_t& once, std::uint16_t& twice) const {
    auto add = [&](std::uint16_t v) { twice |= once & v, once |= v; };
    if (k < N) {
      for (int j = 0; j < N; ++j) add(m[k * N + j]);
    } else if (k < 2 * N) {
      for (int j = 0; j < N; ++j) add(m[k - N + j * N]);
    } else {
      for (int i : geo_.unit[k]) add(m[i]);
    }
  }

  // The first unit, and in it the lowest digit, with exactly one place.
  bool hiddenSingle() {
    for (int k = 0; k < G::U; ++k) {
      if (done[k] == G::kAll) continue;  // every mask there is 0
      const auto& u = geo_.unit[k];
      std::uint16_t once = 0, twice = 0;
      spread(k, once, twice);
      const auto only = static_cast<std::uint16_t>(once & ~twice);
      if (!only) continue;
      const int d = std::countr_zero(only);
      for (int i : u)
        if (m[i] >> d & 1) {
          place(i, d + 1);
          ++hidden;
          return true;
        }
    }
    return false;
  }

  // Each pattern the elimination steps find, listed instead of applied. True
  // when it would remove something.
  bool listCross(const typename G::Cross& x, std::uint16_t only, Findings* out) const {
    bool found = false;
    for (std::uint16_t ds = only; ds; ds &= ds - 1) {
      const auto bit = static_cast<std::uint16_t>(ds & -ds);
      Step st;
      st.technique = x.a >= 2 * N ? Technique::Pointing : Technique::Claiming;
      st.digit = std::countr_zero(bit) + 1;
      st.units = {unitRef(x.a), unitRef(x.b)};
      for (int k = 0; k < x.nIn; ++k)
        if (m[x.in[k]] & bit) st.cells.push_back(x.in[k]);
      for (int k = 0; k < x.nRest; ++k) take(st, x.bRest[k], m[x.bRest[k]] & bit);
      found |= record(out, std::move(st));
    }
    return found;
  }

  // A naked pair or triple: the cells at `at` (positions in unit u) hold the
  // digits of `all` between them.
  bool listNaked(Technique t, const std::array<std::uint8_t, N>& u, std::initializer_list<int> at, std::uint16_t all,
                 Findings* out) const {
    Step st;
    st.technique = t;
    st.digits = digitList(all);
    st.units = {unitRef(static_cast<int>(&u - geo_.unit.data()))};
    for (int p : at) st.cells.push_back(u[p]);
    for (int p = 0; p < N; ++p)
      if (std::find(at.begin(), at.end(), p) == at.end()) take(st, u[p], m[u[p]] & all);
    return record(out, std::move(st));
  }

  bool listHiddenPair(const std::array<std::uint8_t, N>& u, int d, int e, std::uint32_t at, Findings* out) const {
    Step st;
    st.technique = Technique::HiddenPair;
    st.digits = {d + 1, e + 1};
    st.units = {unitRef(static_cast<int>(&u - geo_.unit.data()))};
    for (std::uint32_t ps = at; ps; ps &= ps - 1) {
      const int i = u[std::countr_zero(ps)];
      st.cells.push_back(i);
      take(st, i, m[i] & static_cast<std::uint16_t>(~(1u << d | 1u << e)));
    }
    return record(out, std::move(st));
  }

  // Digit d on lines i and k of orientation o (0 rows, 1 columns), at the
  // positions of `at`.
  bool listXwing(int d, int o, int i, int k, std::uint32_t at, Findings* out) const {
    const auto* lines = &geo_.unit[o * N];
    Step st;
    st.technique = Technique::XWing;
    st.digit = d + 1;
    st.units = {unitRef(o * N + i), unitRef(o * N + k)};
    for (std::uint32_t ps = at; ps; ps &= ps - 1) {
      const int p = std::countr_zero(ps);
      st.cells.push_back(lines[i][p]), st.cells.push_back(lines[k][p]);
      st.units.push_back(unitRef((1 - o) * N + p));
      for (int l = 0; l < N; ++l)
        if (l != i && l != k) take(st, lines[l][p], m[lines[l][p]] & (1u << d));
    }
    return record(out, std::move(st));
  }

  // Pointing and claiming; only when they find nothing, naked and hidden pairs.
  // With `out` (the explainer), every pattern is listed and none applied.
  template <class Out = Apply>
  bool eliminate(Out* out = nullptr) {
    constexpr bool kList = std::is_same_v<Out, Findings>;
    bool changed = false;
    for (const auto& x : geo_.cross) {
      // Digits of `a` that occur only in the shared cells. Removals touch only
      // the rest of `b`, which lies outside `a`, so this set stays valid while
      // the record is handled.
      std::uint16_t inside = 0, outside = 0;
      for (int k = 0; k < x.nIn; ++k) inside |= m[x.in[k]];
      for (int k = 0; k < x.nRest; ++k) outside |= m[x.aRest[k]];
      const auto only = static_cast<std::uint16_t>(inside & ~outside);
      if (!only) continue;
      if constexpr (kList) {
        changed |= listCross(x, only, out);
        continue;
      }
      for (int k = 0; k < x.nRest; ++k)
        if (m[x.bRest[k]] & only) m[x.bRest[k]] &= static_cast<std::uint16_t>(~only), changed = true;
    }
    if (changed) return true;

    for (const auto& u : geo_.unit) {
      for (int j = 0; j < N; ++j) {
        const std::uint16_t pair = m[u[j]];
        if (bitCount(pair) != 2) continue;
        for (int k = j + 1; k < N; ++k) {
          if (m[u[k]] != pair) continue;
          if constexpr (kList) {
            changed |= listNaked(Technique::NakedPair, u, {j, k}, pair, out);
            continue;
          }
          for (int l = 0; l < N; ++l)
            if (l != j && l != k && (m[u[l]] & pair)) m[u[l]] &= static_cast<std::uint16_t>(~pair), changed = true;
        }
      }
      std::uint32_t pos[N] = {};
      for (int p = 0; p < N; ++p)
        for (std::uint16_t b = m[u[p]]; b; b &= b - 1) pos[std::countr_zero(b)] |= 1u << p;
      for (int d = 0; d < N; ++d) {
        if (bitCount(pos[d]) != 2) continue;
        for (int e = d + 1; e < N; ++e) {
          if (pos[e] != pos[d]) continue;
          if constexpr (kList) {
            changed |= listHiddenPair(u, d, e, pos[d], out);
            continue;
          }
          const auto keep = static_cast<std::uint16_t>(1u << d | 1u << e);
          for (std::uint32_t ps = pos[d]; ps; ps &= ps - 1) {
            const int i = u[std::countr_zero(ps)];
            if (m[i] & ~keep) m[i] &= keep, changed = true;
          }
        }
      }
    }
    return changed;
  }

  // X-wing on rows, then on columns, for each digit; masks built once per
  // digit and orientation.
  template <class Out = Apply>
  bool xwing(Out* out = nullptr) {
    constexpr bool kList = std::is_same_v<Out, Findings>;
    bool changed = false;
    for (int d = 0; d < N; ++d) {
      const auto bit = static_cast<std::uint16_t>(1u << d);
      for (int o = 0; o < 2; ++o) {
        const auto* lines = &geo_.unit[o * N];
        std::uint32_t at[N] = {};
        for (int i = 0; i < N; ++i)
          for (int j = 0; j < N; ++j)
            if (m[lines[i][j]] & bit) at[i] |= 1u << j;
        for (int i = 0; i < N; ++i) {
          if (bitCount(at[i]) != 2) continue;
          for (int k = i + 1; k < N; ++k) {
            if (at[k] != at[i]) continue;
            if constexpr (kList) {
              changed |= listXwing(d, o, i, k, at[i], out);
              continue;
            }
            for (int l = 0; l < N; ++l) {
              if (l == i || l == k) continue;
              for (std::uint32_t ps = at[i]; ps; ps &= ps - 1) {
                const int c = lines[l][std::countr_zero(ps)];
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
    for (const auto& u : geo_.unit) {
      int list[N], n = 0;
      for (int p = 0; p < N; ++p)
        if (!g[u[p]] && bitCount(m[u[p]]) <= 3) list[n++] = p;
      for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b)
          for (int c = b + 1; c < n; ++c) {
            const auto all = static_cast<std::uint16_t>(m[u[list[a]]] | m[u[list[b]]] | m[u[list[c]]]);
            if (bitCount(all) != 3) continue;
            if constexpr (kList) {
              changed |= listNaked(Technique::NakedTriple, u, {list[a], list[b], list[c]}, all, out);
              continue;
            }
            for (int p = 0; p < N; ++p) {
              if (p == list[a] || p == list[b] || p == list[c]) continue;
              if (m[u[p]] & all) m[u[p]] &= static_cast<std::uint16_t>(~all), changed = true;
            }
          }
    }
    return changed;
  }

  // Every hidden single of every unit in one sweep. Only for decisions: the
  // exact grader places one per pass, which changes its count but not what it
  // can solve.
  int allHiddenSingles() {
    int placed = 0;
    for (int k = 0; k < G::U; ++k) {
      if (done[k] == G::kAll) continue;
      const auto& u = geo_.unit[k];
      std::uint16_t once = 0, twice = 0;
      spread(k, once, twice);
      for (auto only = static_cast<std::uint16_t>(once & ~twice); only; only &= only - 1) {
        const int d = std::countr_zero(only);
        for (int i : u)
          if (m[i] >> d & 1) {
            place(i, d + 1);
            ++placed;
            break;
          }
      }
    }
    return placed;
  }

  // Whether swapping two digits over a set of empty cells turns the solution
  // into a second one. Cell x holds a in the solution; swapping it with b
  // forces, in each of its units, the cell holding b to swap too, and so on.
  // When that closure reaches no given, every unit it touches keeps one a and
  // one b: a second solution.
  bool swappable(const Dug<N>& dug, int x) const {
    if (g[x]) return false;
    const int a = dug.solution[x];
    for (int b = 1; b <= N; ++b) {
      if (b == a) continue;
      std::uint64_t in[2] = {};  // cells already in the set
      std::uint8_t stack[G::C];
      int top = 0;
      in[x >> 6] |= 1ull << (x & 63);
      stack[top++] = static_cast<std::uint8_t>(x);
      bool open = true;
      while (open && top) {
        const int y = stack[--top];
        const int other = (dug.solution[y] == a ? b : a) - 1;
        for (int u : {int(geo_.row[y]), N + geo_.col[y], 2 * N + geo_.box[y]}) {
          const int mate = dug.where[u][other];
          if (in[mate >> 6] >> (mate & 63) & 1) continue;
          if (g[mate]) {
            open = false;
            break;
          }
          in[mate >> 6] |= 1ull << (mate & 63);
          stack[top++] = static_cast<std::uint8_t>(mate);
        }
      }
      if (open) return true;
    }
    return false;
  }

  // Whether empty cell i, whose value in the solution is v, is a naked single,
  // or the only place for v in one of its units. Works before masks() from
  // the digits of the units alone.
  bool singleAt(int i, int v) const {
    const auto bit = static_cast<std::uint16_t>(1u << (v - 1));
    if (candidates(i) == bit) return true;
    for (int u : {int(geo_.row[i]), N + geo_.col[i], 2 * N + geo_.box[i]}) {
      bool alone = true;
      for (int j : geo_.unit[u])
        if (j != i && (candidates(j) & bit)) {
          alone = false;
          break;
        }
      if (alone) return true;
    }
    return false;
  }

  // Singles to a fixed point for the search below: false when a cell has no
  // candidate or a digit has no place left in a unit.
  bool propagate() {
    for (;;) {
      const int n = nakedSingles();
      if (n < 0) return false;
      if (left == 0) return true;
      if (n > 0) continue;
      int placed = 0;
      for (int k = 0; k < G::U; ++k) {
        if (done[k] == G::kAll) continue;
        const auto& u = geo_.unit[k];
        std::uint16_t once = 0, twice = 0;
        spread(k, once, twice);
        if ((once | done[k]) != G::kAll) return false;
        for (auto only = static_cast<std::uint16_t>(once & ~twice); only; only &= only - 1) {
          const int d = std::countr_zero(only);
          int at = -1;
          for (int i : u)
            if (m[i] >> d & 1) at = i;
          if (at < 0) return false;  // an earlier placement here took its last place
          place(at, d + 1);
          ++placed;
        }
      }
      if (!placed) return true;
    }
  }

  // Whether some solution exists: singles, then a guess at the cell with the
  // fewest candidates. Works on a copy at every guess.
  bool solvable() {
    if (!propagate()) return false;
    if (left == 0) return true;
    int cell = -1, fewest = 99;
    for (int j = 0; j < nOpen; ++j) {
      const int i = open[j];
      if (!g[i] && bitCount(m[i]) < fewest) {
        cell = i, fewest = bitCount(m[i]);
        if (fewest == 2) break;  // after the singles, none has fewer
      }
    }
    for (std::uint16_t ds = m[cell]; ds; ds &= ds - 1) {
      Grader next = *this;
      next.place(cell, std::countr_zero(ds) + 1);
      if (next.solvable()) return true;
    }
    return false;
  }

  // Whether the grid has a solution other than the one it was dug from. Any
  // other solution differs in c or p, the only cells that the accepted grid,
  // which has exactly one solution, fixes and this one does not. Each other
  // value of c in turn; then, as every solution left has c's value, each
  // other value of p with that value placed.
  bool otherSolution(int c, int vc, int p, int vp) const {
    Grader base = *this;
    for (auto [cell, value] : {std::pair{c, vc}, std::pair{p, vp}}) {
      if (base.g[cell]) continue;  // placed by sound steps: the dug-out value
      for (auto ds = static_cast<std::uint16_t>(base.m[cell] & ~(1u << (value - 1))); ds; ds &= ds - 1) {
        Grader next = base;
        next.place(cell, std::countr_zero(ds) + 1);
        if (next.solvable()) return true;
      }
      base.place(cell, value);
    }
    return false;
  }

  // Whether the grid, an accepted grid (one that grades at most maxGrade) less
  // the values vc and vp of cells c and p, still grades at most maxGrade.
  // Singles are applied to a fixed point in any order: on a grid that has a
  // solution they always reach the same fixed point, so the ladder's later
  // steps, and with them the decision, do not change. For the same reason,
  // once the singles have put c and p back, the fixed point is the accepted
  // grid's, and so is the decision. A grid with a second solution grades 5.
  // A refusal says Harder when the grid was seen to have one solution (only
  // past the singles, with maxGrade 3 or more), Refused otherwise.
  // Called after load(), before masks().
  Verdict decide(int maxGrade, const Dug<N>& dug, int c, int p) {
    const int vc = dug.solution[c], vp = dug.solution[p];
    // Most removals that stay are undone by a single at once; try those two
    // cells first, before any full sweep.
    if (singleAt(c, vc)) {
      g[c] = static_cast<std::int8_t>(vc), mark(c, vc);
      if (c == p || singleAt(p, vp)) return Verdict::Within;
    } else if (singleAt(p, vp)) {
      g[p] = static_cast<std::int8_t>(vp), mark(p, vp);
      if (singleAt(c, vc)) return Verdict::Within;
    }
    // Most that go open a set of cells whose two digits can trade places.
    if (swappable(dug, c) || swappable(dug, p)) return Verdict::Refused;
    masks();
    bool advanced = false;
    for (;;) {
      for (;;) {
        if (left == 0) return Verdict::Within;
        if (!advanced && g[c] && g[p]) return Verdict::Within;
        const int n = nakedSingles();
        if (n < 0) return Verdict::Refused;
        if (n > 0 || allHiddenSingles() > 0) continue;
        break;
      }
      if (maxGrade < 3) return Verdict::Refused;
      if (!advanced && otherSolution(c, vc, p, vp)) return Verdict::Refused;
      advanced = true;  // and the grid has one solution
      if (eliminate()) continue;
      if (maxGrade < 4) return Verdict::Harder;
      if (xwing() || triples()) continue;
      return Verdict::Harder;
    }
  }

  // The grade, resumed from wherever the grader stands. With `sweep`, every
  // hidden single of a pass is placed at once: the same steps are needed, so
  // the grade is the same, but the count of hidden singles is not the exact
  // grader's (only whether there were any).
  GradeResult run(int maxGrade, bool sweep = false) {
    const GradeResult over{maxGrade + 1, hidden};
    while (left > 0) {
      const int placed = nakedSingles();
      if (placed < 0) return {5, hidden};
      if (placed > 0) continue;
      if (sweep) {
        const int found = allHiddenSingles();
        hidden += found;
        if (found > 0) continue;
      } else if (hiddenSingle()) {
        continue;
      }
      // From here every outcome is grade 3 or more; from the X-wing on, 4 or more.
      if (maxGrade < 3) return {over.grade, hidden};
      if (eliminate()) {
        if (level < 3) level = 3;
        continue;
      }
      if (maxGrade < 4) return {over.grade, hidden};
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

}  // namespace kv::grader
