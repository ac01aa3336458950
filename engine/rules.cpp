#include "engine/rules.h"

#include <algorithm>
#include <bit>

namespace kv {

Rules rulesOf(const Puzzle& p) {
  Rules r;
  r.shape = shapeForSize(p.Size);
  r.variant = p.Variant.empty() ? std::string(kClassic) : p.Variant;
  if (r.variant == kJigsaw) r.regions = p.Regions;
  if (r.variant == kKiller) r.cages = p.Cages;
  return r;
}

bool connectedCells(std::int64_t n, const std::vector<std::int64_t>& cells) {
  if (cells.empty() || n <= 0) return false;
  const auto size = static_cast<std::size_t>(n * n);
  std::vector<bool> in(size), seen(size);
  for (std::int64_t c : cells) {
    if (c < 0 || c >= n * n) return false;
    in[static_cast<std::size_t>(c)] = true;
  }
  std::vector<std::int64_t> todo{cells[0]};
  seen[static_cast<std::size_t>(cells[0])] = true;
  std::size_t reached = 1;
  while (!todo.empty()) {
    const std::int64_t c = todo.back();
    todo.pop_back();
    const std::int64_t r = c / n, k = c % n;
    const std::int64_t next[4] = {r > 0 ? c - n : -1, r < n - 1 ? c + n : -1, k > 0 ? c - 1 : -1,
                                  k < n - 1 ? c + 1 : -1};
    for (std::int64_t x : next) {
      if (x < 0 || !in[static_cast<std::size_t>(x)] || seen[static_cast<std::size_t>(x)]) continue;
      seen[static_cast<std::size_t>(x)] = true;
      ++reached;
      todo.push_back(x);
    }
  }
  return reached == cells.size();
}

bool validRegions(std::int64_t n, const std::vector<std::int64_t>& regions) {
  if (n <= 0 || regions.size() != static_cast<std::size_t>(n * n)) return false;
  std::vector<std::vector<std::int64_t>> cells(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < regions.size(); ++k) {
    if (regions[k] < 0 || regions[k] >= n) return false;
    cells[static_cast<std::size_t>(regions[k])].push_back(static_cast<std::int64_t>(k));
  }
  for (const auto& c : cells)
    if (c.size() != static_cast<std::size_t>(n) || !connectedCells(n, c)) return false;
  return true;
}

namespace {

// The sums that k distinct digits 1..N can make: from 1+2+..+k to the k
// largest.
bool reachableSum(std::int64_t n, std::int64_t k, std::int64_t sum) {
  return k >= 1 && k <= n && sum >= k * (k + 1) / 2 && sum <= k * (2 * n - k + 1) / 2;
}

bool validCageSet(std::int64_t n, const std::vector<Cage>& cages) {
  if (cages.empty()) return false;
  std::vector<bool> used(static_cast<std::size_t>(n * n));
  for (const Cage& c : cages) {
    for (std::int64_t cell : c.Cells) {
      if (cell < 0 || cell >= n * n || used[static_cast<std::size_t>(cell)]) return false;
      used[static_cast<std::size_t>(cell)] = true;
    }
    if (!reachableSum(n, static_cast<std::int64_t>(c.Cells.size()), c.Sum) || !connectedCells(n, c.Cells)) return false;
  }
  return true;
}

}  // namespace

bool playable(const Rules& r) {
  const VariantKind* v = findVariant(r.variant);
  if (!v || !v->offers(r.shape.N) || !boardOfSize(r.shape.N)) return false;
  const bool jigsaw = r.variant == kJigsaw, killer = r.variant == kKiller;
  if (jigsaw ? !validRegions(r.shape.N, r.regions) : !r.regions.empty()) return false;
  if (killer ? !validCageSet(r.shape.N, r.cages) : !r.cages.empty()) return false;
  return true;
}

UnitList unitsOf(const Rules& r) {
  const std::int64_t n = r.shape.N;
  UnitList units = r.shape.units();
  if (r.variant == kJigsaw && r.regions.size() == static_cast<std::size_t>(n * n)) {
    for (std::int64_t k = 0; k < n; ++k) {
      auto& u = units[static_cast<std::size_t>(2 * n + k)];
      u.clear();
      for (std::int64_t i = 0; i < n * n; ++i)
        if (r.regions[static_cast<std::size_t>(i)] == k) u.push_back(i);
    }
  }
  if (r.variant == kX) {
    std::vector<std::int64_t> down, up;
    for (std::int64_t k = 0; k < n; ++k) down.push_back(k * n + k), up.push_back(k * n + (n - 1 - k));
    units.push_back(std::move(down));
    units.push_back(std::move(up));
  }
  return units;
}

UnitRef Layout::ref(int u) const {
  if (u < 2 * N) return {u < N ? UnitKind::Row : UnitKind::Column, u % N};
  if (u < 3 * N) return {regionsNotBoxes ? UnitKind::Region : UnitKind::Box, u - 2 * N};
  return {UnitKind::Diagonal, u - 3 * N};
}

int Layout::unitIndex(const UnitRef& r) const {
  if (r.index < 0 || r.index >= N) return -1;
  const int i = static_cast<int>(r.index);
  switch (r.kind) {
    case UnitKind::Row: return i;
    case UnitKind::Column: return N + i;
    case UnitKind::Box: return regionsNotBoxes ? -1 : 2 * N + i;
    case UnitKind::Region: return regionsNotBoxes ? 2 * N + i : -1;
    case UnitKind::Diagonal: return i < U - 3 * N ? 3 * N + i : -1;
    case UnitKind::Cage: return -1;  // cages are the layout's own list, not units
  }
  return -1;
}

Layout layoutOf(const Rules& given) {
  const Rules r = playable(given) ? given : Rules{given.shape, std::string(kClassic), {}, {}};
  Layout l;
  l.N = static_cast<int>(r.shape.N);
  l.C = l.N * l.N;
  l.all = static_cast<std::uint16_t>((1u << l.N) - 1);
  l.regionsNotBoxes = r.variant == kJigsaw;
  const UnitList units = unitsOf(r);
  l.U = static_cast<int>(units.size());
  for (int u = 0; u < l.U; ++u)
    for (int k = 0; k < l.N; ++k) {
      const auto cell = static_cast<std::uint8_t>(units[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)]);
      l.unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)] = cell;
      l.cellUnits[cell][l.nCellUnits[cell]++] = static_cast<std::uint8_t>(u);
    }
  l.cageOf.fill(-1);
  for (const Cage& c : r.cages) {
    Layout::CageCells cc;
    cc.sum = static_cast<int>(c.Sum);
    for (std::int64_t cell : c.Cells) {
      cc.cells.push_back(static_cast<std::uint8_t>(cell));
      l.cageOf[static_cast<std::size_t>(cell)] = static_cast<std::int8_t>(l.cages.size());
    }
    l.cages.push_back(std::move(cc));
  }
  auto shares = [&](int i, int j) {
    for (int a = 0; a < l.nCellUnits[i]; ++a)
      for (int b = 0; b < l.nCellUnits[j]; ++b)
        if (l.cellUnits[i][a] == l.cellUnits[j][b]) return true;
    return l.cageOf[i] >= 0 && l.cageOf[i] == l.cageOf[j];
  };
  for (int i = 0; i < l.C; ++i)
    for (int j = 0; j < l.C; ++j)
      if (j != i && shares(i, j)) l.peers[i][l.nPeers[i]++] = static_cast<std::uint8_t>(j);
  auto inUnit = [&](int u, int cell) {
    const auto& cells = l.unit[static_cast<std::size_t>(u)];
    return std::find(cells.begin(), cells.begin() + l.N, cell) != cells.begin() + l.N;
  };
  for (int a = 0; a < l.U; ++a)
    for (int b = 0; b < l.U; ++b) {
      if (a == b) continue;
      Layout::Cross x;
      x.a = static_cast<std::uint8_t>(a);
      x.b = static_cast<std::uint8_t>(b);
      for (int k = 0; k < l.N; ++k) {
        const std::uint8_t i = l.unit[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)];
        if (inUnit(b, i))
          x.in[x.nIn++] = i;
        else
          x.aRest[x.nARest++] = i;
      }
      if (x.nIn < 2) continue;
      for (int k = 0; k < l.N; ++k) {
        const std::uint8_t i = l.unit[static_cast<std::size_t>(b)][static_cast<std::size_t>(k)];
        if (!inUnit(a, i)) x.bRest[x.nBRest++] = i;
      }
      l.cross.push_back(x);
    }
  return l;
}

namespace {

// The sums that `k` distinct digits of `mask` (bit d-1 for digit d) can make,
// as a mask of sums (bit s for sum s): the whole of a cage's arithmetic.
struct CageSums {
  std::array<std::array<std::uint64_t, kMaxDigits + 1>, 1u << kMaxDigits> of{};
  CageSums() {
    for (std::size_t m = 0; m < of.size(); ++m) {
      of[m][0] = 1;
      if (m == 0) continue;
      const std::size_t rest = m & (m - 1);
      const int digit = std::countr_zero(m) + 1;
      for (std::size_t k = 1; k <= kMaxDigits; ++k) of[m][k] = of[rest][k] | of[rest][k - 1] << digit;
    }
  }
};
const CageSums& cageSums() {
  static const CageSums table;
  return table;
}

// Backtracking over the layout: naked and hidden singles before every choice,
// then the cell with the fewest candidates.
struct Search {
  struct State {
    std::int8_t g[kMaxCells];
    std::uint16_t used[kMaxUnits];
    std::uint16_t cageUsed[kMaxCells];
    std::int16_t cageSum[kMaxCells];  // still to place
    std::int8_t cageLeft[kMaxCells];  // empty cells
  };

  const Layout& l;
  const CageSums& sums = cageSums();
  int limit = 2;
  Rng* rnd = nullptr;
  std::int64_t nodes = 0;
  std::int64_t maxNodes = -1;  // no limit
  int count = 0;
  bool gaveUp = false;
  Grid first;

  explicit Search(const Layout& layout) : l(layout) {}

  std::uint16_t cageAllows(const State& s, int k) const {
    const auto avail = static_cast<std::uint16_t>(l.all & ~s.cageUsed[k]);
    const int left = s.cageLeft[k], rest = s.cageSum[k];
    std::uint16_t ok = 0;
    for (std::uint16_t ds = avail; ds; ds &= ds - 1) {
      const int d = std::countr_zero(ds) + 1;
      const int after = rest - d;
      if (after < 0) break;
      if (sums.of[avail & ~(1u << (d - 1))][static_cast<std::size_t>(left - 1)] >> after & 1)
        ok |= static_cast<std::uint16_t>(1u << (d - 1));
    }
    return ok;
  }

  std::uint16_t candidates(const State& s, int i) const {
    auto m = l.all;
    for (int k = 0; k < l.nCellUnits[i]; ++k) m &= static_cast<std::uint16_t>(~s.used[l.cellUnits[i][k]]);
    if (l.cageOf[i] >= 0) m &= cageAllows(s, l.cageOf[i]);
    return m;
  }

  void place(State& s, int i, int d) const {
    const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
    s.g[i] = static_cast<std::int8_t>(d);
    for (int k = 0; k < l.nCellUnits[i]; ++k) s.used[l.cellUnits[i][k]] |= bit;
    if (const int c = l.cageOf[i]; c >= 0)
      s.cageUsed[c] |= bit, s.cageSum[c] -= static_cast<std::int16_t>(d), --s.cageLeft[c];
  }

  // False when a given breaks a rule.
  bool load(const Grid& grid, State& s) const {
    std::fill(std::begin(s.g), std::end(s.g), 0);
    std::fill(std::begin(s.used), std::end(s.used), 0);
    for (std::size_t k = 0; k < l.cages.size(); ++k) {
      s.cageUsed[k] = 0;
      s.cageSum[k] = static_cast<std::int16_t>(l.cages[k].sum);
      s.cageLeft[k] = static_cast<std::int8_t>(l.cages[k].cells.size());
    }
    for (int i = 0; i < l.C; ++i) {
      const std::int64_t v = grid[static_cast<std::size_t>(i)];
      if (v == 0) continue;
      if (v < 0 || v > l.N) return false;
      const auto bit = static_cast<std::uint16_t>(1u << (v - 1));
      for (int k = 0; k < l.nCellUnits[i]; ++k)
        if (s.used[l.cellUnits[i][k]] & bit) return false;
      if (const int c = l.cageOf[i]; c >= 0 && (s.cageUsed[c] & bit)) return false;
      place(s, i, static_cast<int>(v));
    }
    for (std::size_t k = 0; k < l.cages.size(); ++k)
      if (s.cageSum[k] < 0 || (s.cageLeft[k] == 0 && s.cageSum[k] != 0)) return false;
    return true;
  }

  bool propagate(State& s) const {
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i < l.C; ++i) {
        if (s.g[i]) continue;
        const std::uint16_t m = candidates(s, i);
        if (!m) return false;
        if (!(m & (m - 1))) place(s, i, std::countr_zero(m) + 1), changed = true;
      }
      for (int u = 0; u < l.U; ++u) {
        if (s.used[u] == l.all) continue;
        const auto& cells = l.unit[static_cast<std::size_t>(u)];
        std::uint16_t once = 0, twice = 0, m[kMaxDigits];
        for (int k = 0; k < l.N; ++k) {
          m[k] = s.g[cells[k]] ? 0 : candidates(s, cells[k]);
          twice |= once & m[k], once |= m[k];
        }
        if ((once | s.used[u]) != l.all) return false;
        for (auto only = static_cast<std::uint16_t>(once & ~twice); only; only &= only - 1) {
          const int d = std::countr_zero(only);
          for (int k = 0; k < l.N; ++k)
            if (m[k] >> d & 1) {
              // Placed meanwhile by another digit of this unit: the cell has
              // lost its room for this one, which the next round notices.
              if (!s.g[cells[k]] && (candidates(s, cells[k]) >> d & 1)) place(s, cells[k], d + 1), changed = true;
              break;
            }
        }
      }
    }
    return true;
  }

  void search(State& s) {
    if (count >= limit || gaveUp) return;
    if (maxNodes >= 0 && ++nodes > maxNodes) {
      gaveUp = true;
      return;
    }
    if (!propagate(s)) return;
    int cell = -1, fewest = 99;
    std::uint16_t choice = 0;
    for (int i = 0; i < l.C; ++i) {
      if (s.g[i]) continue;
      const std::uint16_t m = candidates(s, i);
      const int n = std::popcount(m);
      if (n < fewest) fewest = n, cell = i, choice = m;
      if (fewest <= 2) break;
    }
    if (cell < 0) {
      if (++count == 1) first.assign(s.g, s.g + l.C);
      return;
    }
    int digits[kMaxDigits], n = 0;
    for (std::uint16_t ds = choice; ds; ds &= ds - 1) digits[n++] = std::countr_zero(ds) + 1;
    if (rnd) rnd->shuffle(digits, static_cast<std::size_t>(n));
    for (int k = 0; k < n && count < limit && !gaveUp; ++k) {
      State next = s;
      place(next, cell, digits[k]);
      search(next);
    }
  }
};

}  // namespace

std::int64_t countSolutions(const Layout& l, const Grid& grid, Grid* first) {
  if (first) first->clear();
  if (grid.size() != static_cast<std::size_t>(l.C)) return 0;
  Search s(l);
  Search::State st;
  if (!s.load(grid, st)) return 0;
  s.search(st);
  if (first && s.count == 1) *first = s.first;
  return s.count;
}

std::int64_t countSolutions(const Rules& r, const Grid& grid) {
  if (!playable(r)) return 0;
  return countSolutions(layoutOf(r), grid);
}

Grid fullGrid(const Layout& l, Rng& rnd) {
  // A grid is found in a few dozen choices when one exists; a region layout
  // that holds none can take the search very long to prove it.
  constexpr std::int64_t kFillNodes = 4000;
  Search s(l);
  s.limit = 1;
  s.rnd = &rnd;
  s.maxNodes = kFillNodes;
  Search::State st;
  if (!s.load(Grid(static_cast<std::size_t>(l.C), 0), st)) return {};
  s.search(st);
  return s.count == 1 ? s.first : Grid{};
}

std::vector<std::int64_t> randomRegions(Shape s, Rng& rnd) {
  const std::int64_t n = s.N, cells = n * n;
  std::vector<std::int64_t> regions(static_cast<std::size_t>(cells));
  for (std::int64_t i = 0; i < cells; ++i) regions[static_cast<std::size_t>(i)] = s.box(i / n, i % n);
  const std::vector<std::int64_t> boxes = regions;
  auto at = [&](std::int64_t i) -> std::int64_t& { return regions[static_cast<std::size_t>(i)]; };
  auto neighbours = [&](std::int64_t i, std::int64_t* out) {
    int k = 0;
    if (i >= n) out[k++] = i - n;
    if (i < cells - n) out[k++] = i + n;
    if (i % n > 0) out[k++] = i - 1;
    if (i % n < n - 1) out[k++] = i + 1;
    return k;
  };
  auto piece = [&](std::int64_t region) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < cells; ++i)
      if (at(i) == region) out.push_back(i);
    return out;
  };
  // Enough exchanges that most borders have moved several times.
  const std::int64_t rounds = 12 * cells;
  for (std::int64_t round = 0; round < rounds || (regions == boxes && round < 100 * rounds); ++round) {
    // Cell a of region A moves into B, the region of a side neighbour; a cell
    // c of B that touches the rest of A moves the other way.
    const auto a = static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(cells)));
    std::int64_t near[4];
    const int nNear = neighbours(a, near);
    const std::int64_t b = near[rnd.below(static_cast<std::uint64_t>(nNear))];
    const std::int64_t A = at(a), B = at(b);
    if (A == B) continue;
    std::vector<std::int64_t> options;
    for (std::int64_t c = 0; c < cells; ++c) {
      if (at(c) != B) continue;
      std::int64_t around[4];
      const int k = neighbours(c, around);
      for (int j = 0; j < k; ++j)
        if (around[j] != a && at(around[j]) == A) {
          options.push_back(c);
          break;
        }
    }
    if (options.empty()) continue;
    const std::int64_t c = options[rnd.below(options.size())];
    at(a) = B, at(c) = A;
    if (!connectedCells(n, piece(A)) || !connectedCells(n, piece(B))) at(a) = A, at(c) = B;
  }
  return regions;
}

}  // namespace kv
