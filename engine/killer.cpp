#include "engine/killer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <optional>

#include "engine/catalogue.h"
#include "engine/findings.h"
#include "engine/rules.h"

namespace kv {

// ---- digit sets --------------------------------------------------------------

namespace {

constexpr int kDigitsMax = int(kMaxDigits);
constexpr int kSumMax = kDigitsMax * (kDigitsMax + 1) / 2;  // 45
constexpr int kCellsMax = kDigitsMax * kDigitsMax;
// The most sets one size and sum have (4 or 5 digits adding up to 20 or 25).
constexpr int kMostSets = 12;

// Every set of digits 1..9 by its size and sum, masks ascending within each:
// a board of n digits takes the prefix of masks below 1 << n.
struct SetTable {
  std::array<std::uint16_t, 1 << kDigitsMax> masks{};
  std::array<std::array<std::uint16_t, kSumMax + 2>, kDigitsMax + 1> start{};

  constexpr SetTable() {
    std::array<std::array<std::uint16_t, kSumMax + 1>, kDigitsMax + 1> count{};
    auto sumOf = [](unsigned m) {
      int s = 0;
      for (int d = 0; d < kDigitsMax; ++d)
        if (m >> d & 1) s += d + 1;
      return s;
    };
    for (unsigned m = 0; m < masks.size(); ++m) ++count[std::popcount(m)][sumOf(m)];
    std::uint16_t at = 0;
    for (int k = 0; k <= kDigitsMax; ++k)
      for (int s = 0; s <= kSumMax + 1; ++s) {
        start[k][s] = at;
        if (s <= kSumMax) at = static_cast<std::uint16_t>(at + count[k][s]);
      }
    auto next = start;
    for (unsigned m = 0; m < masks.size(); ++m)
      masks[next[std::popcount(m)][sumOf(m)]++] = static_cast<std::uint16_t>(m);
  }
};
constexpr SetTable kSets{};

std::uint16_t bitOf(int d) { return static_cast<std::uint16_t>(1u << (d - 1)); }

}  // namespace

std::span<const std::uint16_t> cageSets(std::int64_t n, std::int64_t cells, std::int64_t sum) {
  if (n < 1 || n > kDigitsMax || cells < 0 || cells > n || sum < 0 || sum > kSumMax) return {};
  const auto k = static_cast<std::size_t>(cells), s = static_cast<std::size_t>(sum);
  const std::uint16_t* first = kSets.masks.data() + kSets.start[k][s];
  const std::uint16_t* last = kSets.masks.data() + kSets.start[k][s + 1];
  const std::uint16_t* end = std::lower_bound(first, last, static_cast<std::uint16_t>(1u << n));
  return {first, static_cast<std::size_t>(end - first)};
}

// ---- cages ---------------------------------------------------------------------

namespace {

// The side neighbours of cell i on an n x n board, in ascending order.
int neighbours(int n, int i, int* out) {
  int k = 0;
  const int r = i / n, c = i % n;
  if (r > 0) out[k++] = i - n;
  if (c > 0) out[k++] = i - 1;
  if (c + 1 < n) out[k++] = i + 1;
  if (r + 1 < n) out[k++] = i + n;
  return k;
}

}  // namespace

std::vector<Cage> randomCages(Shape s, const Grid& solution, Rng& rnd, CageStyle style) {
  const int n = static_cast<int>(s.N), cells = n * n;
  const int smallest = std::max(1, style.smallest), largest = std::max(smallest, style.largest);
  std::vector<int> cageOf(static_cast<std::size_t>(cells), -1);
  std::vector<std::vector<int>> cages;
  std::vector<std::uint16_t> digits;
  auto digitAt = [&](int i) { return bitOf(static_cast<int>(solution[static_cast<std::size_t>(i)])); };

  std::vector<int> order(static_cast<std::size_t>(cells));
  for (int i = 0; i < cells; ++i) order[static_cast<std::size_t>(i)] = i;
  rnd.shuffle(order.data(), order.size());
  for (int start : order) {
    if (cageOf[static_cast<std::size_t>(start)] >= 0) continue;
    const auto spread = static_cast<std::uint64_t>(largest - smallest) + 1;
    const int target = smallest + static_cast<int>(rnd.below(spread));
    const int id = static_cast<int>(cages.size());
    std::vector<int> cage{start};
    std::uint16_t has = digitAt(start);
    cageOf[static_cast<std::size_t>(start)] = id;
    while (static_cast<int>(cage.size()) < target) {
      // The free neighbours that bring a new digit, each once, ascending.
      std::vector<int> frontier;
      for (int c : cage) {
        int nb[4];
        for (int k = neighbours(n, c, nb); k-- > 0;) {
          const int j = nb[k];
          if (cageOf[static_cast<std::size_t>(j)] < 0 && !(has & digitAt(j)) &&
              std::find(frontier.begin(), frontier.end(), j) == frontier.end())
            frontier.push_back(j);
        }
      }
      if (frontier.empty()) break;
      std::sort(frontier.begin(), frontier.end());
      const int j = frontier[rnd.below(frontier.size())];
      cage.push_back(j);
      has |= digitAt(j);
      cageOf[static_cast<std::size_t>(j)] = id;
    }
    cages.push_back(std::move(cage));
    digits.push_back(has);
  }
  // A cage of one cell is a given in disguise: where the style wants none,
  // join it to the smallest neighbouring cage that lacks its digit and has
  // room (the first such in cell order).
  if (smallest > 1)
    for (std::size_t id = 0; id < cages.size(); ++id) {
      if (cages[id].size() != 1) continue;
      const int c = cages[id][0];
      int nb[4], into = -1;
      for (int k = 0, m = neighbours(n, c, nb); k < m; ++k) {
        const int other = cageOf[static_cast<std::size_t>(nb[k])];
        const auto& o = cages[static_cast<std::size_t>(other)];
        if (other == static_cast<int>(id) || o.empty() || static_cast<int>(o.size()) > largest ||
            (digits[static_cast<std::size_t>(other)] & digitAt(c)))
          continue;
        if (into < 0 || o.size() < cages[static_cast<std::size_t>(into)].size()) into = other;
      }
      if (into < 0) continue;
      cages[static_cast<std::size_t>(into)].push_back(c);
      digits[static_cast<std::size_t>(into)] |= digitAt(c);
      cageOf[static_cast<std::size_t>(c)] = into;
      cages[id].clear();
    }
  std::vector<Cage> out;
  for (auto& cage : cages) {
    if (cage.empty()) continue;
    std::sort(cage.begin(), cage.end());
    Cage k;
    for (int c : cage) {
      k.Cells.push_back(c);
      k.Sum += solution[static_cast<std::size_t>(c)];
    }
    out.push_back(std::move(k));
  }
  std::sort(out.begin(), out.end(), [](const Cage& a, const Cage& b) { return a.Cells[0] < b.Cells[0]; });
  return out;
}

// ---- the board -------------------------------------------------------------------

namespace {

// The rules' layout of one killer puzzle (its classic units, its cages, each
// cell's peers in its units and its cage) and the groups of units whose total
// the rule of 45 adds up.
struct KillerGeo {
  struct Group {
    std::vector<int> units;     // unit indexes: rows, columns, boxes
    int total = 0;              // what the units add up to
    std::vector<int> inside;    // cages wholly inside
    std::vector<int> reaching;  // cages partly inside
    int insideSum = 0, reachingSum = 0;
    std::vector<std::uint8_t> innies;  // cells of the units outside the cages inside
    std::vector<std::uint8_t> outies;  // cells of the reaching cages outside the units
    bool caged = true;                 // every cell of the units is in a cage
  };

  Layout l;
  int N = 9, C = 81, U = 27;
  std::uint16_t all = 0x1ff;
  // Made when the rule of 45 is first asked for: the easy levels never are.
  std::vector<Group> groups;
  int singleGroups = 0;  // the first groups are single units, the rest unions
  Shape shape;
  bool grouped = false;

  void group() {
    if (!grouped) buildGroups(shape), grouped = true;
  }

  // False for rules that are not a playable killer board.
  bool build(const Rules& r) {
    if (r.variant != kKiller || !playable(r)) return false;
    l = layoutOf(r);
    N = l.N, C = l.C, U = l.U, all = l.all;
    shape = r.shape;
    return true;
  }

  int rowOf(int i) const { return l.cellUnits[i][0]; }
  int colOf(int i) const { return l.cellUnits[i][1]; }
  int boxOf(int i) const { return l.cellUnits[i][2]; }
  const std::vector<std::uint8_t>& cage(int k) const { return l.cages[static_cast<std::size_t>(k)].cells; }
  int cages() const { return static_cast<int>(l.cages.size()); }
  std::span<const std::uint8_t> peers(int i) const { return {l.peers[i].data(), l.nPeers[i]}; }
  std::span<const std::uint8_t> unit(int u) const {
    return {l.unit[static_cast<std::size_t>(u)].data(), std::size_t(N)};
  }
  bool inUnit(int u, int cell) const {
    const auto cells = unit(u);
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
  }

  // A set of cells, bit i for cell i.
  struct CellSet {
    std::array<std::uint64_t, 2> w{};
    void add(int c) { w[c >> 6] |= std::uint64_t{1} << (c & 63); }
    bool has(int c) const { return w[c >> 6] >> (c & 63) & 1; }
    bool operator==(const CellSet&) const = default;
  };

  void addGroup(std::vector<int> units, std::vector<CellSet>& seen) {
    CellSet in;
    for (int u : units)
      for (int c : unit(u)) in.add(c);
    if (std::find(seen.begin(), seen.end(), in) != seen.end()) return;
    seen.push_back(in);
    Group gr;
    gr.total = static_cast<int>(units.size()) * N * (N + 1) / 2;
    gr.units = std::move(units);
    for (int k = 0; k < cages(); ++k) {
      const auto& cells = cage(k);
      const auto inCount = std::count_if(cells.begin(), cells.end(), [&](int c) { return in.has(c); });
      if (inCount == 0) continue;
      const int sum = l.cages[static_cast<std::size_t>(k)].sum;
      if (inCount == static_cast<long>(cells.size())) {
        gr.inside.push_back(k), gr.insideSum += sum;
      } else {
        gr.reaching.push_back(k), gr.reachingSum += sum;
        for (int c : cells)
          if (!in.has(c)) gr.outies.push_back(static_cast<std::uint8_t>(c));
      }
    }
    // A cell outside every cage is an innie too: the units' total counts it.
    for (int c = 0; c < C; ++c) {
      if (!in.has(c)) continue;
      gr.caged &= l.cageOf[c] >= 0;
      if (std::find(gr.inside.begin(), gr.inside.end(), l.cageOf[c]) == gr.inside.end())
        gr.innies.push_back(static_cast<std::uint8_t>(c));
    }
    std::sort(gr.outies.begin(), gr.outies.end());
    groups.push_back(std::move(gr));
  }

  // Single units first (rows, columns, boxes), then runs of adjacent rows and
  // of adjacent columns, shortest first, then pairs of boxes side by side; a
  // group with the same cells as one before it is left out.
  void buildGroups(Shape s) {
    std::vector<CellSet> seen;
    for (int u = 0; u < U; ++u) addGroup({u}, seen);
    singleGroups = static_cast<int>(groups.size());
    for (int len = 2; len < N; ++len)
      for (int first = 0; first + len <= N; ++first)
        for (int base : {0, N}) {
          std::vector<int> units;
          for (int k = 0; k < len; ++k) units.push_back(base + first + k);
          addGroup(std::move(units), seen);
        }
    const int across = N / static_cast<int>(s.BC), down = N / static_cast<int>(s.BR);
    for (int b = 0; b < N; ++b) {
      if (b % across + 1 < across) addGroup({2 * N + b, 2 * N + b + 1}, seen);
      if (b / across + 1 < down) addGroup({2 * N + b, 2 * N + b + across}, seen);
    }
  }

  UnitRef ref(int u) const { return l.ref(u); }
  static UnitRef cageRef(int k) { return {UnitKind::Cage, k}; }
};

// Whether the open cells can take the digits of `set`, one each.
bool assignable(const std::uint8_t* cells, int n, const std::uint16_t* m, std::uint16_t set) {
  // The digits used by the first k cells fix k, so the state is the mask of
  // used digits alone: remembering the dead ones bounds the search by 512.
  std::array<std::uint64_t, 8> dead{};
  auto go = [&](auto& self, int k, std::uint16_t used) -> bool {
    if (k == n) return true;
    if (dead[used >> 6] >> (used & 63) & 1) return false;
    for (std::uint16_t ds = static_cast<std::uint16_t>(m[cells[k]] & set & ~used); ds; ds &= ds - 1)
      if (self(self, k + 1, static_cast<std::uint16_t>(used | (ds & -ds)))) return true;
    dead[used >> 6] |= std::uint64_t{1} << (used & 63);
    return false;
  };
  return go(go, 0, 0);
}

struct Board {
  KillerGeo* k = nullptr;  // its groups are made on first use
  std::int8_t g[kCellsMax] = {};
  std::uint16_t m[kCellsMax] = {};
  int left = 0;
  int level = 1;
  int hidden = 0;

  void setup(KillerGeo& geo, const std::int8_t* cells) {
    k = &geo;
    std::copy(cells, cells + geo.C, g);
    left = 0;
    for (int i = 0; i < geo.C; ++i) m[i] = g[i] ? 0 : geo.all;
    for (int i = 0; i < geo.C; ++i)
      if (g[i])
        for (int p : geo.peers(i)) m[p] &= static_cast<std::uint16_t>(~bitOf(g[i]));
      else
        ++left;
  }

  void place(int i, int d) {
    g[i] = static_cast<std::int8_t>(d);
    m[i] = 0;
    for (int p : k->peers(i)) m[p] &= static_cast<std::uint16_t>(~bitOf(d));
    --left;
  }

  // What a cage can still hold: the sets of digits its open cells can take
  // one each, adding up to what they still have to make; the digits of any
  // of those sets, and those every one of them has.
  struct Span {
    std::uint16_t any = 0, must = 0, placed = 0;
    std::uint8_t open[kDigitsMax];
    int nOpen = 0, rest = 0;  // the sum its open cells add up to
    std::uint16_t sets[kMostSets];
    int nSets = 0;

    // The digits of the sets that hold d.
    std::uint16_t anyWith(int d) const {
      std::uint16_t u = 0;
      for (int k = 0; k < nSets; ++k)
        if (sets[k] & bitOf(d)) u |= sets[k];
      return u;
    }
  };
  Span span(int c) const {
    Span sp;
    sp.rest = k->l.cages[static_cast<std::size_t>(c)].sum;
    for (int i : k->cage(c)) {
      if (g[i])
        sp.placed |= bitOf(g[i]), sp.rest -= g[i];
      else
        sp.open[sp.nOpen++] = static_cast<std::uint8_t>(i);
    }
    if (!sp.nOpen) return sp;
    sp.must = k->all;
    for (std::uint16_t set : cageSets(k->N, sp.nOpen, sp.rest)) {
      if ((set & sp.placed) || !assignable(sp.open, sp.nOpen, m, set)) continue;
      sp.any |= set, sp.must &= set;
      sp.sets[sp.nSets++] = set;
    }
    if (!sp.any) sp.must = 0;
    return sp;
  }

  std::vector<std::int64_t> cellsOf(const UnitRef& r) const {
    std::vector<std::int64_t> out;
    if (r.kind == UnitKind::Cage) {
      for (int c : k->cage(static_cast<int>(r.index))) out.push_back(c);
    } else if (const int u = k->l.unitIndex(r); u >= 0) {
      for (int c : k->unit(u)) out.push_back(c);
    }
    return out;
  }

  // Every cage's span, in cage order.
  struct Spans {
    Span of[kCellsMax];
  };
  void spans(Spans& out) const {
    for (int c = 0; c < k->cages(); ++c) out.of[c] = span(c);
  }

  // ---- the killer findings --------------------------------------------------------
  // Each lists what it finds in `out` (a step is made only where something
  // is removed); grading applies them all, the explainer picks one.

  bool cageDigits(const Spans& all, Findings& out) const {
    bool found = false;
    for (int c = 0; c < k->cages(); ++c) {
      const Span& sp = all.of[c];
      std::uint16_t cut = 0;
      for (int j = 0; j < sp.nOpen; ++j) cut |= m[sp.open[j]] & ~sp.any;
      if (!cut) continue;
      Step st;
      st.technique = Technique::CageDigits;
      st.units = {KillerGeo::cageRef(c)};
      st.digits = digitList(sp.any);
      for (int j = 0; j < sp.nOpen; ++j) {
        st.cells.push_back(sp.open[j]);
        take(st, sp.open[j], static_cast<std::uint16_t>(m[sp.open[j]] & ~sp.any));
      }
      found |= record(&out, std::move(st));
    }
    return found;
  }

  // A digit every set of the cage has, with one place left in it.
  std::optional<Step> cageHiddenSingle(const Spans& all) const {
    for (int c = 0; c < k->cages(); ++c) {
      const Span& sp = all.of[c];
      for (std::uint16_t ds = sp.must; ds; ds &= ds - 1) {
        int at = -1, places = 0;
        for (int j = 0; j < sp.nOpen; ++j)
          if (m[sp.open[j]] & ds & -ds) at = sp.open[j], ++places;
        if (places != 1) continue;
        Step st;
        st.technique = Technique::HiddenSingle;
        st.cell = at;
        st.digit = std::countr_zero(ds) + 1;
        st.units = {KillerGeo::cageRef(c)};
        return st;
      }
    }
    return std::nullopt;
  }

  // The first group of single units (or of unions) that leaves one open
  // innie or one open outie; its digit is what the rest of the sum leaves.
  std::optional<Step> ruleOf45(bool unions) const {
    k->group();
    return unions ? ruleOf45In(k->singleGroups, static_cast<int>(k->groups.size())) : ruleOf45In(0, k->singleGroups);
  }
  // The same among groups `first` to `last`.
  std::optional<Step> ruleOf45In(int first, int last) const {
    for (int gi = first; gi < last; ++gi) {
      const KillerGeo::Group& gr = k->groups[static_cast<std::size_t>(gi)];
      for (bool outie : {false, true}) {
        // Outies count the units' cells through the cages that reach out:
        // a cell in no cage would be left out of that sum.
        if (outie && !gr.caged) continue;
        const auto& cells = outie ? gr.outies : gr.innies;
        int open = -1, nOpen = 0, filled = 0;
        for (int c : cells) {
          if (g[c])
            filled += g[c];
          else
            open = c, ++nOpen;
        }
        if (nOpen != 1) continue;
        std::vector<std::int64_t> known;
        for (int c : cells)
          if (g[c]) known.push_back(c);
        Step st;
        st.technique = outie ? Technique::Outie : Technique::Innie;
        st.cell = open;
        st.sum = outie ? gr.insideSum + gr.reachingSum : gr.insideSum;
        st.digit = (outie ? st.sum - gr.total : gr.total - st.sum) - filled;
        st.cells = std::move(known);
        for (int u : gr.units) st.units.push_back(k->ref(u));
        for (int c : gr.inside) st.units.push_back(KillerGeo::cageRef(c));
        if (outie)
          for (int c : gr.reaching) st.units.push_back(KillerGeo::cageRef(c));
        return st;
      }
    }
    return std::nullopt;
  }

  // A digit every set of a cage has whose places in the cage all lie in one
  // unit: it is there, so the unit's other cells lose it.
  bool cagePointing(const Spans& all, Findings& out) const {
    bool found = false;
    for (int c = 0; c < k->cages(); ++c) {
      const Span& sp = all.of[c];
      for (std::uint16_t ds = sp.must; ds; ds &= ds - 1) {
        const auto bit = static_cast<std::uint16_t>(ds & -ds);
        int at[kDigitsMax], nAt = 0;
        for (int j = 0; j < sp.nOpen; ++j)
          if (m[sp.open[j]] & bit) at[nAt++] = sp.open[j];
        if (!nAt) continue;
        for (int u : {k->rowOf(at[0]), k->colOf(at[0]), k->boxOf(at[0])}) {
          const auto cells = k->unit(u);
          if (!std::all_of(at, at + nAt, [&](int i) { return k->inUnit(u, i); })) continue;
          if (!std::any_of(cells.begin(), cells.end(), [&](int i) { return k->l.cageOf[i] != c && (m[i] & bit); }))
            continue;
          Step st;
          st.technique = Technique::CagePointing;
          st.digit = std::countr_zero(bit) + 1;
          st.units = {KillerGeo::cageRef(c), k->ref(u)};
          st.cells.assign(at, at + nAt);
          for (int i : cells)
            if (k->l.cageOf[i] != c) take(st, i, m[i] & bit);
          found |= record(&out, std::move(st));
        }
      }
    }
    return found;
  }

  // A digit whose places in a unit (two or more) all lie in one cage: the
  // cage holds it there, so its cells outside the unit lose it, and every
  // cell of the cage loses the digits only sets without it have.
  bool cageClaiming(const Spans& all, Findings& out) const {
    bool found = false;
    for (int u = 0; u < k->U; ++u) {
      const auto cells = k->unit(u);
      for (int d = 1; d <= k->N; ++d) {
        constexpr int kNone = -2;  // no place seen yet (-1 is a cell in no cage)
        int cage = kNone, places = 0;
        bool one = true;
        for (int j = 0; j < k->N && one; ++j) {
          const int i = cells[j];
          if (g[i] == d) one = false;  // placed already
          if (!(m[i] & bitOf(d))) continue;
          ++places;
          if (cage == kNone)
            cage = k->l.cageOf[i];
          else if (cage != k->l.cageOf[i])
            one = false;
        }
        if (!one || places < 2 || cage < 0) continue;
        const Span& sp = all.of[cage];
        const std::uint16_t keep = sp.anyWith(d);
        auto cut = [&](int i) { return static_cast<std::uint16_t>(m[i] & (~keep | (k->inUnit(u, i) ? 0 : bitOf(d)))); };
        if (std::none_of(sp.open, sp.open + sp.nOpen, cut)) continue;
        Step st;
        st.technique = Technique::CageClaiming;
        st.digit = d;
        st.units = {k->ref(u), KillerGeo::cageRef(cage)};
        for (int j = 0; j < k->N; ++j)
          if (m[cells[j]] & bitOf(d)) st.cells.push_back(cells[j]);
        for (int j = 0; j < sp.nOpen; ++j) take(st, sp.open[j], cut(sp.open[j]));
        found |= record(&out, std::move(st));
      }
    }
    return found;
  }

  // The classic eliminations on the candidates as they are; the cages only
  // narrow the candidates, so the classic patterns hold as they do there.
  bool classic(int rung, Findings& out) const {
    const std::size_t before = out.size();
    withSide(k->N, [&](auto n) { findSteps<decltype(n)::value>(g, m, rung, out); });
    return out.size() > before;
  }

  // ---- singles ---------------------------------------------------------------------

  std::optional<Step> nakedSingle() const {
    for (int i = 0; i < k->C; ++i)
      if (m[i] && !(m[i] & (m[i] - 1))) {
        Step st;
        st.technique = Technique::NakedSingle;
        st.cell = i;
        st.digit = std::countr_zero(m[i]) + 1;
        st.units = {k->ref(k->rowOf(i)), k->ref(k->colOf(i)), k->ref(k->boxOf(i))};
        for (int d = 1; d <= k->N; ++d) {
          if (d == st.digit) continue;
          for (int p : k->peers(i))
            if (g[p] == d) {
              st.cells.push_back(p);
              break;
            }
        }
        std::sort(st.cells.begin(), st.cells.end());
        st.cells.erase(std::unique(st.cells.begin(), st.cells.end()), st.cells.end());
        return st;
      }
    return std::nullopt;
  }

  std::optional<Step> hiddenSingle() const {
    for (int u = 0; u < k->U; ++u) {
      std::uint16_t once = 0, twice = 0;
      for (int i : k->unit(u)) twice |= once & m[i], once |= m[i];
      const auto only = static_cast<std::uint16_t>(once & ~twice);
      if (!only) continue;
      const int d = std::countr_zero(only) + 1;
      for (int i : k->unit(u)) {
        if (!(m[i] & bitOf(d))) continue;
        Step st;
        st.technique = Technique::HiddenSingle;
        st.cell = i;
        st.digit = d;
        st.units = {k->ref(u)};
        for (int o : k->unit(u)) {
          if (o == i || g[o]) continue;
          for (int p : k->peers(o))
            if (g[p] == d) {
              st.cells.push_back(p);
              break;
            }
        }
        std::sort(st.cells.begin(), st.cells.end());
        st.cells.erase(std::unique(st.cells.begin(), st.cells.end()), st.cells.end());
        return st;
      }
    }
    return std::nullopt;
  }

  void apply(const Step& st) {
    for (const Removal& r : st.removals)
      for (auto d : r.digits) m[r.cell] &= static_cast<std::uint16_t>(~bitOf(static_cast<int>(d)));
  }
  bool applyAll(const Findings& found) {
    for (const Step& st : found) apply(st);
    return !found.empty();
  }

  // A placement the grader or the explainer found; false when its digit
  // cannot stand there (the cages contradict the board).
  bool placeStep(const Step& st) {
    if (st.digit < 1 || st.digit > k->N || !(m[st.cell] & bitOf(static_cast<int>(st.digit)))) return false;
    place(static_cast<int>(st.cell), static_cast<int>(st.digit));
    return true;
  }

  // ---- grading ---------------------------------------------------------------------

  // One naked-single scan in cell order; -1 when an open cell has no
  // candidate left.
  int nakedScan() {
    int placed = 0;
    for (int i = 0; i < k->C; ++i) {
      if (g[i]) continue;
      if (!m[i]) return -1;
      if (!(m[i] & (m[i] - 1))) place(i, std::countr_zero(m[i]) + 1), ++placed;
    }
    return placed;
  }

  GradeResult stuck() const { return {5, hidden}; }

  // Runs the ladder from the board as it is; resumable after a given is
  // placed. Stops with a grade above `maxGrade` as soon as a step beyond it
  // would be needed.
  GradeResult run(int maxGrade) {
    Findings found;
    Spans all;
    for (;;) {
      if (!left) return {level, hidden};
      const int placed = nakedScan();
      if (placed < 0) return stuck();
      if (placed > 0) continue;
      found.clear();
      // The spans hold until something changes, which starts the next pass.
      spans(all);
      if (applyAll((cageDigits(all, found), found))) continue;
      if (maxGrade < 2) return {2, hidden};
      if (auto st = hiddenSingle(); st || (st = cageHiddenSingle(all))) {
        if (!placeStep(*st)) return stuck();
        level = std::max(level, 2), ++hidden;
        continue;
      }
      if (auto st = ruleOf45(false)) {
        if (!placeStep(*st)) return stuck();
        level = std::max(level, 2);
        continue;
      }
      if (maxGrade < 3) return {3, hidden};
      found.clear();
      bool any = cagePointing(all, found);
      any |= cageClaiming(all, found);
      if (!any) any = classic(0, found);
      if (applyAll(found)) {
        level = std::max(level, 3);
        continue;
      }
      if (maxGrade < 4) return {4, hidden};
      if (auto st = ruleOf45(true)) {
        if (!placeStep(*st)) return stuck();
        level = 4;
        continue;
      }
      if (applyAll((classic(1, found), found)) || applyAll((classic(2, found), found))) {
        level = 4;
        continue;
      }
      return stuck();
    }
  }
};

bool cellsOfGrid(Shape s, const Grid& grid, std::int8_t* cells) {
  if (grid.size() != static_cast<std::size_t>(s.N * s.N)) return false;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (grid[i] < 0 || grid[i] > s.N) return false;
    cells[i] = static_cast<std::int8_t>(grid[i]);
  }
  return true;
}

}  // namespace

GradeResult gradeKiller(const Rules& r, const Grid& grid, int maxGrade) {
  KillerGeo geo;
  std::int8_t cells[kCellsMax];
  if (!geo.build(r) || !cellsOfGrid(r.shape, grid, cells)) return {5, 0};
  Board b;
  b.setup(geo, cells);
  return b.run(maxGrade);
}

// ---- counting solutions ------------------------------------------------------------

namespace {

// A search that places, before every choice, what the singles and the cages'
// sets leave no choice about; a board of few givens under large cages is
// settled by them in a few hundred choices at most.
struct KillerCount {
  std::int64_t count = 0;
  Grid first;

  // False when the board can have no solution: a cell or a unit's digit
  // without a place, or a full cage off its sum.
  static bool settle(Board& b) {
    const KillerGeo& k = *b.k;
    auto all = std::make_unique<Board::Spans>();
    Findings found;
    for (;;) {
      const int placed = b.nakedScan();
      if (placed < 0) return false;
      if (placed > 0) continue;
      for (int u = 0; u < k.U; ++u) {
        std::uint16_t room = 0;
        for (int i : k.unit(u)) room |= b.g[i] ? bitOf(b.g[i]) : b.m[i];
        if (room != k.all) return false;
      }
      b.spans(*all);
      for (int c = 0; c < k.cages(); ++c)
        if (const Board::Span& sp = all->of[c]; (sp.nOpen == 0 && sp.rest != 0) || (sp.nOpen > 0 && !sp.any))
          return false;
      found.clear();
      if (b.applyAll((b.cageDigits(*all, found), found))) continue;
      auto st = b.hiddenSingle();
      if (!st) st = b.cageHiddenSingle(*all);
      if (!st) return true;
      if (!b.placeStep(*st)) return false;
    }
  }

  void search(Board b) {
    if (!settle(b)) return;
    if (!b.left) {
      if (++count == 1) first.assign(b.g, b.g + b.k->C);
      return;
    }
    int cell = -1, fewest = kDigitsMax + 1;
    for (int i = 0; i < b.k->C; ++i)
      if (!b.g[i] && std::popcount(b.m[i]) < fewest) fewest = std::popcount(b.m[i]), cell = i;
    for (std::uint16_t ds = b.m[cell]; ds && count < 2; ds &= ds - 1) {
      Board next = b;
      next.place(cell, std::countr_zero(ds) + 1);
      search(next);
    }
  }
};

}  // namespace

std::int64_t countKiller(const Rules& r, const Grid& grid, Grid* first) {
  if (first) first->clear();
  KillerGeo geo;
  std::int8_t cells[kCellsMax];
  if (!geo.build(r) || !cellsOfGrid(r.shape, grid, cells)) return 0;
  // Givens that share a unit or a cage must differ.
  for (int i = 0; i < geo.C; ++i)
    for (int p : geo.peers(i))
      if (cells[i] && cells[p] == cells[i]) return 0;
  Board b;
  b.setup(geo, cells);
  KillerCount kc;
  kc.search(b);
  if (first && kc.count == 1) first->assign(kc.first.begin(), kc.first.end());
  return kc.count;
}

// ---- explaining ----------------------------------------------------------------------

namespace {

// Every unit holds every digit, and every cage its sum with no digit twice.
bool completeUnder(const KillerGeo& geo, const Grid& solution) {
  if (solution.size() != static_cast<std::size_t>(geo.C)) return false;
  auto holds = [&](std::span<const std::uint8_t> cells, std::uint16_t digits, int sum) {
    std::uint16_t seen = 0;
    int total = 0;
    for (int c : cells) {
      const std::int64_t d = solution[c];
      if (d < 1 || d > geo.N || (seen & bitOf(static_cast<int>(d)))) return false;
      seen |= bitOf(static_cast<int>(d)), total += static_cast<int>(d);
    }
    return (!digits || seen == digits) && (sum < 0 || total == sum);
  };
  for (int u = 0; u < geo.U; ++u)
    if (!holds(geo.unit(u), geo.all, -1)) return false;
  for (const Layout::CageCells& c : geo.l.cages)
    if (!holds(c.cells, 0, c.sum)) return false;
  return true;
}

// The candidates a step looks at to be sure of itself, by cell.
void reads(const Board& b, const Step& st, std::uint16_t* need) {
  const std::uint16_t all = b.k->all;
  const auto bit = static_cast<std::uint16_t>(st.digit > 0 ? bitOf(static_cast<int>(st.digit)) : 0);
  auto unitCells = [&](std::size_t k, std::uint16_t digits) {
    for (auto c : b.cellsOf(st.units[k])) need[c] |= digits;
  };
  switch (st.technique) {
    case Technique::NakedSingle: need[st.cell] = all; break;
    case Technique::Innie:
    case Technique::Outie: break;  // digits only
    case Technique::HiddenSingle:
      // A cage's hidden single rests on the cage's sets: every candidate there.
      unitCells(0, st.units[0].kind == UnitKind::Cage ? all : bit);
      break;
    case Technique::Pointing:
    case Technique::Claiming: unitCells(0, bit); break;
    case Technique::XWing: unitCells(0, bit), unitCells(1, bit); break;
    case Technique::HiddenPair: {
      std::uint16_t pair = 0;
      for (auto d : st.digits) pair |= bitOf(static_cast<int>(d));
      unitCells(0, pair);
      break;
    }
    case Technique::CageDigits:
    case Technique::CagePointing: unitCells(0, all); break;
    case Technique::CageClaiming: unitCells(0, bit), unitCells(1, all); break;
    default:  // naked pairs and triples: every candidate of their cells
      for (auto c : st.cells) need[c] = all;
  }
}

std::vector<Step> needed(const Board& b, std::vector<Step> chain) {
  return neededSteps(std::move(chain), kCellsMax, [&b](const Step& st, std::uint16_t* need) { reads(b, st, need); });
}

// The easiest of `found` to follow: the first after which a naked single is
// there at once, else the first.
const Step& easiest(const Board& b, const Findings& found) {
  for (const Step& st : found) {
    Board next = b;
    next.apply(st);
    if (next.nakedSingle()) return st;
  }
  return found.front();
}

// The next step by the grader's ladder: a placement ends the chain, an
// elimination is applied and the ladder starts again from the bottom.
std::optional<Step> nextStep(const Board& b) {
  if (auto st = b.nakedSingle()) return st;
  Findings found;
  auto all = std::make_unique<Board::Spans>();
  b.spans(*all);
  if (b.cageDigits(*all, found)) return easiest(b, found);
  if (auto st = b.hiddenSingle()) return st;
  if (auto st = b.cageHiddenSingle(*all)) return st;
  if (auto st = b.ruleOf45(false)) return st;
  b.cagePointing(*all, found);
  b.cageClaiming(*all, found);
  if (!found.empty() || b.classic(0, found)) return easiest(b, found);
  if (auto st = b.ruleOf45(true)) return st;
  for (int rung = 1; rung < 3; ++rung)
    if (b.classic(rung, found)) return easiest(b, found);
  return std::nullopt;
}

bool placing(Technique t) {
  return t == Technique::NakedSingle || t == Technique::HiddenSingle || t == Technique::Innie || t == Technique::Outie;
}

}  // namespace

Hint explainKiller(const Rules& r, const Grid& givens, const Grid& current, const Grid& solution) {
  KillerGeo geo;
  if (!geo.build(r)) return {};
  const auto cells = static_cast<std::size_t>(geo.C);
  if (givens.size() != cells || current.size() != cells || !completeUnder(geo, solution)) return {};
  const Shape s = r.shape;
  Hint h;
  std::int8_t board[kCellsMax];
  for (std::size_t i = 0; i < cells; ++i) {
    if (givens[i] < 0 || givens[i] > s.N || current[i] < 0 || current[i] > s.N) return {};
    if (givens[i] && givens[i] != solution[i]) return {};
    if (!givens[i] && current[i] && current[i] != solution[i]) h.wrong.push_back(static_cast<std::int64_t>(i));
    board[i] = static_cast<std::int8_t>(givens[i] ? givens[i] : current[i]);
  }
  if (!h.wrong.empty()) {
    h.technique = Technique::Wrong;
    return h;
  }
  Board b;
  b.setup(geo, board);
  // Every digit on the board agrees with the solution, so every step is
  // sound; each elimination takes a candidate away, so the chain ends.
  std::vector<Step> chain;
  for (;;) {
    auto st = nextStep(b);
    if (!st) return {};
    chain.push_back(std::move(*st));
    if (placing(chain.back().technique)) break;
    b.apply(chain.back());
  }
  h.steps = needed(b, std::move(chain));
  h.technique = h.steps.front().technique;
  return h;
}

std::vector<Step> killerFindings(const Rules& r, const Grid& board, const std::vector<std::uint16_t>& masks,
                                 Technique t) {
  KillerGeo geo;
  std::int8_t cells[kCellsMax];
  if (!geo.build(r) || !cellsOfGrid(r.shape, board, cells) || masks.size() != board.size()) return {};
  Board b;
  b.setup(geo, cells);
  std::copy(masks.begin(), masks.end(), b.m);
  Findings out;
  Board::Spans all;
  b.spans(all);
  auto one = [&](std::optional<Step> st) {
    if (st) out.push_back(std::move(*st));
  };
  switch (t) {
    case Technique::CageDigits: b.cageDigits(all, out); break;
    case Technique::CagePointing: b.cagePointing(all, out); break;
    case Technique::CageClaiming: b.cageClaiming(all, out); break;
    case Technique::HiddenSingle: one(b.cageHiddenSingle(all)); break;
    case Technique::Innie:
    case Technique::Outie:
      geo.group();
      for (int gi = 0; gi < static_cast<int>(geo.groups.size()); ++gi)
        if (auto st = b.ruleOf45In(gi, gi + 1); st && st->technique == t) out.push_back(std::move(*st));
      break;
    default: break;
  }
  return out;
}

// ---- levels and the generator -------------------------------------------------------------

namespace {

struct KillerRow {
  std::string_view id;
  std::int64_t needGrade;
  CageStyle cages;
  // Where the level's steps get stuck, up to this many cages are cut in two
  // before any given is added: adults' puzzles keep their boards empty where
  // they can.
  int cuts = 0;
};
struct KillerTable {
  std::int64_t size;
  std::vector<KillerRow> rows;
};

// Per board, easiest first. Larger cages leave fewer sets to a sum, so the
// harder levels are cut into larger cages; givens are added only where the
// level's steps would not finish the board without them.
const std::vector<KillerTable>& killerTables() {
  static const std::vector<KillerTable> tables{
      {9, {{"easy", 1, {2, 3}}, {"medium", 2, {2, 4}}, {"hard", 3, {2, 5}, 2}, {"expert", 4, {3, 6}, 2}}},
      {6, {{"easy", 1, {2, 3}}, {"medium", 2, {2, 4}}, {"hard", 3, {2, 4}, 2}}},
      // The youngest: cages of two or three cells, sums up to 10.
      {4, {{"easy", 1, {2, 3}}, {"medium", 2, {2, 3}}}},
  };
  return tables;
}

const KillerTable& tableOf(Shape s) {
  for (const KillerTable& t : killerTables())
    if (t.size == s.N) return t;
  return killerTables().front();
}

// Cuts the cage of cell c in two connected pieces of two cells or more, the
// piece of c grown from it in cell order to about half; false where no such
// cut exists.
bool cutCage(Shape s, std::vector<Cage>& cages, const Grid& solution, std::int64_t c) {
  constexpr std::size_t kSmallest = 2;  // a cage of one cell would be a given in disguise
  const auto k = static_cast<std::size_t>(
      std::find_if(cages.begin(), cages.end(),
                   [&](const Cage& cg) { return std::binary_search(cg.Cells.begin(), cg.Cells.end(), c); }) -
      cages.begin());
  if (k == cages.size() || cages[k].Cells.size() < 2 * kSmallest) return false;
  const std::vector<std::int64_t> cells = cages[k].Cells;
  std::vector<std::int64_t> piece{c};
  for (std::size_t at = 0; at < piece.size() && piece.size() < cells.size() / 2; ++at) {
    int nb[4];
    for (int j = 0, m = neighbours(static_cast<int>(s.N), static_cast<int>(piece[at]), nb);
         j < m && piece.size() < cells.size() / 2; ++j)
      if (std::binary_search(cells.begin(), cells.end(), nb[j]) &&
          std::find(piece.begin(), piece.end(), nb[j]) == piece.end())
        piece.push_back(nb[j]);
  }
  std::vector<std::int64_t> rest;
  for (std::int64_t i : cells)
    if (std::find(piece.begin(), piece.end(), i) == piece.end()) rest.push_back(i);
  if (piece.size() < kSmallest || rest.size() < kSmallest || !connectedCells(s.N, rest)) return false;
  std::sort(piece.begin(), piece.end());
  auto cage = [&](std::vector<std::int64_t> part) {
    Cage cg{std::move(part), 0};
    for (std::int64_t i : cg.Cells) cg.Sum += solution[static_cast<std::size_t>(i)];
    return cg;
  };
  cages[k] = cage(std::move(piece));
  cages.push_back(cage(std::move(rest)));
  std::sort(cages.begin(), cages.end(), [](const Cage& a, const Cage& b) { return a.Cells[0] < b.Cells[0]; });
  return true;
}

struct KillerAttempt {
  Grid puzzle, solution;
  std::vector<Cage> cages;
  std::int64_t grade = 5;
  std::int64_t givens = 0;
};

GradeResult gradeCells(KillerGeo& geo, const std::int8_t* cells, int maxGrade) {
  Board b;
  b.setup(geo, cells);
  return b.run(maxGrade);
}

// A complete grid cut into cages; givens added where the level's steps get
// stuck (each a random open cell of the stuck board), then taken away again
// where the board is finished without them.
KillerAttempt killerAttempt(Shape s, Rng& rnd, const KillerRow& row) {
  const int cellCount = static_cast<int>(s.N * s.N);
  const int maxGrade = static_cast<int>(row.needGrade);
  KillerAttempt a;
  a.solution = fullGrid(s, rnd);
  a.cages = randomCages(s, a.solution, rnd, row.cages);
  KillerGeo geo;
  geo.build(Rules{s, std::string(kKiller), {}, a.cages});
  std::int8_t cells[kCellsMax] = {};
  std::vector<int> order(static_cast<std::size_t>(cellCount));
  for (int i = 0; i < cellCount; ++i) order[static_cast<std::size_t>(i)] = i;
  rnd.shuffle(order.data(), order.size());
  Board b;
  b.setup(geo, cells);
  std::vector<int> added;
  GradeResult r = b.run(maxGrade);
  // Cuts go from the start again: the board's deductions rested on the
  // cage that was cut.
  for (int cuts = 0; cuts < row.cuts && r.grade > maxGrade; ++cuts) {
    const auto at =
        std::find_if(order.begin(), order.end(), [&](int c) { return !b.g[c] && cutCage(s, a.cages, a.solution, c); });
    if (at == order.end()) break;
    geo = KillerGeo();
    geo.build(Rules{s, std::string(kKiller), {}, a.cages});
    b.setup(geo, cells);
    r = b.run(maxGrade);
  }
  for (std::size_t k = 0; r.grade > maxGrade && k < order.size(); ++k) {
    const int c = order[k];
    if (b.g[c]) continue;
    const auto d = static_cast<int>(a.solution[static_cast<std::size_t>(c)]);
    cells[c] = static_cast<std::int8_t>(d);
    added.push_back(c);
    b.place(c, d);
    r = b.run(maxGrade);
  }
  for (int c : added) {
    cells[c] = 0;
    if (gradeCells(geo, cells, maxGrade).grade > maxGrade) cells[c] = static_cast<std::int8_t>(a.solution[c]);
  }
  a.grade = gradeCells(geo, cells, 5).grade;
  if (a.grade > maxGrade) {
    // Grading from the start took another road than the resumed grading
    // did; the board with every given added is the one that was proven.
    for (int c : added) cells[c] = static_cast<std::int8_t>(a.solution[static_cast<std::size_t>(c)]);
    a.grade = r.grade;
  }
  a.puzzle.assign(cells, cells + cellCount);
  a.givens = std::count_if(cells, cells + cellCount, [](std::int8_t v) { return v != 0; });
  return a;
}

constexpr int kKillerAttempts = 64;

}  // namespace

int killerStepGrade(const Step& st) {
  if (st.technique == Technique::Innie || st.technique == Technique::Outie) {
    const auto lines =
        std::count_if(st.units.begin(), st.units.end(), [](const UnitRef& u) { return u.kind != UnitKind::Cage; });
    return lines > 1 ? 4 : 2;
  }
  return techniqueGrade(st.technique);
}

const Level& killerLevelOf(Shape s, std::int64_t grade) {
  const KillerTable& t = tableOf(shapeForSize(s.N));
  const auto& levels = levelsFor(shapeForSize(s.N));
  const KillerRow* pick = &t.rows.back();
  for (const KillerRow& r : t.rows)
    if (r.needGrade == grade) pick = &r;
  return levels.at(std::string(pick->id));
}

Puzzle generateKiller(std::int64_t size, const std::string& level, std::int64_t seed,
                      std::chrono::steady_clock::duration budget) {
  const LevelChoice pick = lookupLevel(size, level);
  const KillerTable& table = tableOf(pick.shape);
  const KillerRow* row = &table.rows.front();
  for (const KillerRow& r : table.rows)
    if (r.id == pick.row->ID) row = &r;
  Level aim = *pick.row;
  aim.NeedGrade = row->needGrade;
  Rng rnd(static_cast<std::uint64_t>(seed));
  const auto deadline = std::chrono::steady_clock::now() + budget;
  KillerAttempt best;
  std::int64_t bestScore = 0;
  for (int k = 0; k < kKillerAttempts; ++k) {
    KillerAttempt a = killerAttempt(pick.shape, rnd, *row);
    if (a.grade == row->needGrade) {
      best = std::move(a);
      break;
    }
    const std::int64_t sc = score(aim, a.grade, a.givens);
    if (k == 0 || sc > bestScore) best = std::move(a), bestScore = sc;
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  Puzzle p;
  p.Size = pick.shape.N;
  p.Level = killerLevelOf(pick.shape, best.grade).ID;
  p.Grid = std::move(best.puzzle);
  p.Solution = std::move(best.solution);
  p.Seed = seed;
  p.Clues = best.givens;
  p.Variant = "killer";
  p.Cages = std::move(best.cages);
  return p;
}

}  // namespace kv
