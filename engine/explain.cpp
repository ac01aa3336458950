#include "engine/explain.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "engine/geometry.h"
#include "engine/grader.h"

namespace kv {

// The grader's elimination steps, listing instead of applying; kept out of
// grade.cpp, where grading's own copy is compiled.
template <int N>
void findSteps(const std::int8_t* cells, const std::uint16_t* masks, int rung, std::vector<Step>& out) {
  grader::Grader<N> gr;
  std::copy(cells, cells + N * N, gr.g);
  std::copy(masks, masks + N * N, gr.m);
  switch (rung) {
    case 0: gr.eliminate(&out); break;
    case 1: gr.xwing(&out); break;
    case 2: gr.triples(&out); break;
    default: break;
  }
}

template void findSteps<4>(const std::int8_t*, const std::uint16_t*, int, std::vector<Step>&);
template void findSteps<6>(const std::int8_t*, const std::uint16_t*, int, std::vector<Step>&);
template void findSteps<9>(const std::int8_t*, const std::uint16_t*, int, std::vector<Step>&);

int techniqueGrade(Technique t) {
  switch (t) {
    case Technique::NakedSingle: return 1;
    case Technique::HiddenSingle: return 2;
    case Technique::Pointing:
    case Technique::Claiming:
    case Technique::NakedPair:
    case Technique::HiddenPair: return 3;
    case Technique::XWing:
    case Technique::NakedTriple: return 4;
    // Killer: the grade at which the killer grader first takes the step.
    case Technique::CageDigits: return 1;
    case Technique::Innie:
    case Technique::Outie: return 2;  // of one unit; of adjacent units they are grade 4
    case Technique::CagePointing:
    case Technique::CageClaiming: return 3;
    default: return 0;
  }
}

namespace {

template <int N>
struct Board {
  using G = Geo<N>;
  static constexpr const Geo<N>& geo_ = geo<N>;

  std::int8_t g[G::C];
  std::uint16_t m[G::C];  // candidates; 0 for a filled cell

  static int unitOf(const UnitRef& r) { return static_cast<int>(r.kind) * N + static_cast<int>(r.index); }
  static UnitRef unitRef(int u) { return {static_cast<UnitKind>(u / N), u % N}; }

  // Candidates from the digits alone.
  void masks() {
    std::uint16_t done[G::U] = {};
    for (int i = 0; i < G::C; ++i)
      if (g[i]) {
        const auto bit = static_cast<std::uint16_t>(1u << (g[i] - 1));
        done[geo_.row[i]] |= bit, done[N + geo_.col[i]] |= bit, done[2 * N + geo_.box[i]] |= bit;
      }
    for (int i = 0; i < G::C; ++i)
      m[i] = g[i] ? 0
                  : static_cast<std::uint16_t>(
                        G::kAll & ~(done[geo_.row[i]] | done[N + geo_.col[i]] | done[2 * N + geo_.box[i]]));
  }

  // A filled cell that holds d and sees cell i, looking along its row, then
  // its column, then its box; -1 when none does.
  int holder(int i, int d) const {
    for (int u : {int(geo_.row[i]), N + geo_.col[i], 2 * N + geo_.box[i]})
      for (int j : geo_.unit[u])
        if (g[j] == d) return j;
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
    for (int d = 1; d <= N; ++d)
      if (d != st.digit) addCell(st.cells, holder(i, d));
    std::sort(st.cells.begin(), st.cells.end());
    st.units = {unitRef(geo_.row[i]), unitRef(N + geo_.col[i]), unitRef(2 * N + geo_.box[i])};
    return st;
  }

  Step hiddenSingle(int u, int i, int d) const {
    Step st;
    st.technique = Technique::HiddenSingle;
    st.cell = i;
    st.digit = d;
    for (int j : geo_.unit[u])
      if (j != i && !g[j]) addCell(st.cells, holder(j, d));
    std::sort(st.cells.begin(), st.cells.end());
    st.units = {unitRef(u)};
    return st;
  }

  // The first naked single in cell order, else the first hidden single in
  // unit order, lowest digit first: the grader's order.
  std::optional<Step> placing() const {
    for (int i = 0; i < G::C; ++i)
      if (m[i] && !(m[i] & (m[i] - 1))) return nakedSingle(i);
    for (int u = 0; u < G::U; ++u) {
      const auto& cells = geo_.unit[u];
      std::uint16_t once = 0, twice = 0;
      for (int i : cells) twice |= once & m[i], once |= m[i];
      const auto only = static_cast<std::uint16_t>(once & ~twice);
      if (!only) continue;
      const int d = std::countr_zero(only);
      for (int i : cells)
        if (m[i] >> d & 1) return hiddenSingle(u, i, d + 1);
    }
    return std::nullopt;
  }

  void apply(const Step& st) {
    for (const Removal& r : st.removals)
      for (auto d : r.digits) m[r.cell] &= static_cast<std::uint16_t>(~(1u << (d - 1)));
  }

  // The candidates a step looks at to be sure of itself, by cell.
  static void reads(const Step& st, std::uint16_t* need) {
    const auto bit = static_cast<std::uint16_t>(st.digit > 0 ? 1u << (st.digit - 1) : 0);
    auto unitCells = [&](std::size_t k, std::uint16_t digits) {
      for (int j : geo_.unit[unitOf(st.units[k])]) need[j] |= digits;
    };
    switch (st.technique) {
      case Technique::NakedSingle: need[st.cell] = G::kAll; break;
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
        for (auto c : st.cells) need[c] = G::kAll;
    }
  }

  static std::vector<Step> needed(std::vector<Step> chain) {
    return neededSteps(std::move(chain), G::C, [](const Step& st, std::uint16_t* need) { reads(st, need); });
  }

  // The easiest elimination: the first rung of the grader's ladder that finds
  // any, and on it the first that opens a single at once, else its first.
  std::optional<Step> elimination() const {
    for (int rung = 0; rung < 3; ++rung) {
      std::vector<Step> found;
      findSteps<N>(g, m, rung, found);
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

template <int N>
bool completeGrid(const Grid& solution) {
  for (const auto& u : geo<N>.unit) {
    unsigned seen = 0;
    for (int i : u) seen |= 1u << (solution[static_cast<std::size_t>(i)] - 1);
    if (seen != Geo<N>::kAll) return false;
  }
  return true;
}

template <int N>
Hint explainN(const Grid& givens, const Grid& current, const Grid& solution) {
  if (!validGrid(givens, N, 0) || !validGrid(current, N, 0) || !validGrid(solution, N, 1) || !completeGrid<N>(solution))
    return {};
  Board<N> b;
  return hintOn(b, givens, current, solution);
}

}  // namespace

Hint explain(Shape s, const Grid& givens, const Grid& current, const Grid& solution) {
  return withSide(s.N, [&](auto n) { return explainN<decltype(n)::value>(givens, current, solution); });
}

}  // namespace kv
