#include <algorithm>
#include <bit>
#include <optional>

#include "engine/killer.h"
#include "engine/rules.h"
#include "engine/rules_grader.h"

namespace kv {

namespace {

// The explainer's board (see explain.cpp for the classic one) on the rules'
// layout: the same choice of steps, over the rules' units.
struct Board {
  const Layout* l;
  std::int8_t g[kMaxCells];
  std::uint16_t m[kMaxCells];  // candidates; 0 for a filled cell

  explicit Board(const Layout& layout) : l(&layout) {}

  void masks() {
    rules::Grader gr(*l);
    gr.setup(g);
    std::copy(gr.m, gr.m + l->C, m);
  }

  // A filled cell that holds d and sees cell i, looking along its units in
  // order (row, column, box or region, diagonals), then its cage; -1 when none.
  int holder(int i, int d) const {
    for (int k = 0; k < l->nCellUnits[i]; ++k)
      for (int p = 0; p < l->N; ++p)
        if (const int j = l->unit[l->cellUnits[i][k]][static_cast<std::size_t>(p)]; g[j] == d) return j;
    for (int k = 0; k < l->nPeers[i]; ++k)
      if (g[l->peers[i][k]] == d) return l->peers[i][k];
    return -1;
  }

  static void addCell(std::vector<std::int64_t>& cells, int c) {
    if (c >= 0 && std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
  }

  Step nakedSingle(int i) const {
    Step st;
    st.technique = Technique::NakedSingle;
    st.cell = i;
    st.digit = std::countr_zero(m[i]) + 1;
    for (int d = 1; d <= l->N; ++d)
      if (d != st.digit) addCell(st.cells, holder(i, d));
    std::sort(st.cells.begin(), st.cells.end());
    for (int k = 0; k < l->nCellUnits[i]; ++k) st.units.push_back(l->ref(l->cellUnits[i][k]));
    return st;
  }

  Step hiddenSingle(int u, int i, int d) const {
    Step st;
    st.technique = Technique::HiddenSingle;
    st.cell = i;
    st.digit = d;
    for (int k = 0; k < l->N; ++k) {
      const int j = l->unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
      if (j != i && !g[j]) addCell(st.cells, holder(j, d));
    }
    std::sort(st.cells.begin(), st.cells.end());
    st.units = {l->ref(u)};
    return st;
  }

  std::optional<Step> placing() const {
    for (int i = 0; i < l->C; ++i)
      if (rules::single(m[i])) return nakedSingle(i);
    for (int u = 0; u < l->U; ++u) {
      const auto& cells = l->unit[static_cast<std::size_t>(u)];
      std::uint16_t once = 0, twice = 0;
      for (int k = 0; k < l->N; ++k) twice |= once & m[cells[k]], once |= m[cells[k]];
      const auto only = static_cast<std::uint16_t>(once & ~twice);
      if (!only) continue;
      const int d = std::countr_zero(only);
      for (int k = 0; k < l->N; ++k)
        if (m[cells[k]] >> d & 1) return hiddenSingle(u, cells[k], d + 1);
    }
    return std::nullopt;
  }

  void apply(const Step& st) {
    for (const Removal& r : st.removals)
      for (auto d : r.digits) m[r.cell] &= static_cast<std::uint16_t>(~(1u << (d - 1)));
  }

  // The candidates a step looks at to be sure of itself, by cell.
  void reads(const Step& st, std::uint16_t* need) const {
    const auto bit = static_cast<std::uint16_t>(st.digit > 0 ? 1u << (st.digit - 1) : 0);
    auto unitCells = [&](std::size_t k, std::uint16_t digits) {
      const int u = l->unitIndex(st.units[k]);
      if (u < 0) return;
      for (int k2 = 0; k2 < l->N; ++k2)
        need[l->unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(k2)]] |= digits;
    };
    switch (st.technique) {
      case Technique::NakedSingle: need[st.cell] = l->all; break;
      case Technique::HiddenSingle:
      case Technique::Pointing:
      case Technique::Claiming: unitCells(0, bit); break;
      case Technique::XWing: unitCells(0, bit), unitCells(1, bit); break;
      case Technique::HiddenPair: {
        std::uint16_t pair = 0;
        for (auto d : st.digits) pair |= static_cast<std::uint16_t>(1u << (d - 1));
        unitCells(0, pair);
        break;
      }
      default:  // naked pairs and triples: every candidate of their cells
        for (auto c : st.cells) need[c] = l->all;
    }
  }

  std::vector<Step> needed(std::vector<Step> chain) const {
    return neededSteps(std::move(chain), kMaxCells, [this](const Step& st, std::uint16_t* need) { reads(st, need); });
  }

  std::vector<Step> find(int rung) const {
    rules::Grader gr(*l);
    std::copy(g, g + l->C, gr.g);
    std::copy(m, m + l->C, gr.m);
    rules::Findings out;
    switch (rung) {
      case 0: gr.eliminate(&out); break;
      case 1: gr.xwing(&out); break;
      case 2: gr.triples(&out); break;
      default: break;
    }
    return out;
  }

  // The easiest elimination: the first rung that finds any, and on it the
  // first that opens a single at once, else its first.
  std::optional<Step> elimination() const {
    for (int rung = 0; rung < 3; ++rung) {
      std::vector<Step> found = find(rung);
      if (found.empty()) continue;
      for (const Step& st : found) {
        Board next = *this;
        next.apply(st);
        if (next.placing()) return st;
      }
      return found.front();
    }
    return std::nullopt;
  }
};

// Every unit holds every digit and every cage its sum.
bool completeGrid(const Layout& l, const Grid& solution) {
  for (int u = 0; u < l.U; ++u) {
    unsigned seen = 0;
    for (int k = 0; k < l.N; ++k)
      seen |= 1u << (solution[l.unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)]] - 1);
    if (seen != l.all) return false;
  }
  for (const Layout::CageCells& c : l.cages) {
    unsigned seen = 0;
    int sum = 0;
    for (int i : c.cells)
      seen |= 1u << solution[static_cast<std::size_t>(i)],
          sum += static_cast<int>(solution[static_cast<std::size_t>(i)]);
    if (sum != c.sum || std::popcount(seen) != static_cast<int>(c.cells.size())) return false;
  }
  return true;
}

}  // namespace

Hint explain(const Rules& r, const Grid& givens, const Grid& current, const Grid& solution) {
  if (r.variant == kClassic) return explain(r.shape, givens, current, solution);
  if (r.variant == kKiller) return explainKiller(r, givens, current, solution);
  const std::int64_t n = r.shape.N;
  if (!playable(r) || !validGrid(givens, n, 0) || !validGrid(current, n, 0) || !validGrid(solution, n, 1)) return {};
  const Layout l = layoutOf(r);
  if (!completeGrid(l, solution)) return {};
  Board b(l);
  return hintOn(b, givens, current, solution);
}

}  // namespace kv
