#include "engine/rules.h"

#include <algorithm>
#include <bit>

#include "engine/geometry.h"
#include "engine/killer.h"

namespace kv {

Rules rulesOf(const Puzzle& p) {
  Rules r;
  r.shape = shapeForSize(p.Size);
  r.variant = p.Variant.empty() ? std::string(kClassic) : p.Variant;
  if (r.variant == kJigsaw) r.regions = p.Regions;
  if (r.variant == kKiller) r.cages = p.Cages;
  return r;
}

namespace {

// Sets of cells of one board as bits (cell i at bit i), for the region
// reshaping, which tests a piece's connection thousands of times.
using Cells = unsigned __int128;

struct Sides {
  int n;
  Cells board, notFirst, notLast;  // every cell; those off the first and off the last column

  explicit Sides(int side) : n(side), board(0), notFirst(0), notLast(0) {
    for (int i = 0; i < n * n; ++i) {
      const Cells bit = Cells(1) << i;
      board |= bit;
      if (i % n != 0) notFirst |= bit;
      if (i % n != n - 1) notLast |= bit;
    }
  }
  // The cells that share a side with some cell of `m`.
  Cells around(Cells m) const { return ((m << 1 & notFirst) | (m >> 1 & notLast) | m << n | m >> n) & board; }
  bool connected(Cells m) const {
    if (!m) return false;
    Cells reach = m & -m;
    for (Cells next = reach; (next = (reach | around(reach)) & m) != reach;) reach = next;
    return reach == m;
  }
};

int lowestCell(Cells m) {
  const auto low = static_cast<std::uint64_t>(m);
  return low ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(m >> 64));
}

int countCells(Cells m) {
  return std::popcount(static_cast<std::uint64_t>(m)) + std::popcount(static_cast<std::uint64_t>(m >> 64));
}

// The k-th cell of `m`, counting from 0 in ascending order.
int nthCell(Cells m, int k) {
  for (; k > 0; --k) m &= m - 1;
  return lowestCell(m);
}

}  // namespace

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
  if (n <= 0 || n > std::int64_t(kMaxDigits) || regions.size() != static_cast<std::size_t>(n * n)) return false;
  Cells piece[kMaxDigits] = {};
  for (std::size_t k = 0; k < regions.size(); ++k) {
    if (regions[k] < 0 || regions[k] >= n) return false;
    piece[regions[k]] |= Cells(1) << k;
  }
  const Sides sides(static_cast<int>(n));
  for (std::int64_t k = 0; k < n; ++k)
    if (countCells(piece[k]) != n || !sides.connected(piece[k])) return false;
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

namespace {

// The first `count` units of the rules (all of them when count is -1).
Layout buildLayout(const Rules& given, int count) {
  const Rules r = playable(given) ? given : Rules{given.shape, std::string(kClassic), {}, {}};
  Layout l;
  l.N = static_cast<int>(r.shape.N);
  l.C = l.N * l.N;
  l.all = static_cast<std::uint16_t>((1u << l.N) - 1);
  l.regionsNotBoxes = r.variant == kJigsaw;
  // The units in unitsOf's order, written straight into the tables.
  const int n = l.N;
  int filled[kMaxUnits] = {};
  auto add = [&](int u, int cell) {
    l.unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(filled[u]++)] = static_cast<std::uint8_t>(cell);
  };
  for (int i = 0; i < l.C; ++i) {
    add(i / n, i), add(n + i % n, i);
    add(2 * n +
            static_cast<int>(l.regionsNotBoxes ? r.regions[static_cast<std::size_t>(i)] : r.shape.box(i / n, i % n)),
        i);
  }
  l.U = 3 * n;
  if (r.variant == kX) {
    for (int k = 0; k < n; ++k) add(3 * n, k * n + k), add(3 * n + 1, k * n + (n - 1 - k));
    l.U += 2;
  }
  if (count >= 0 && count < l.U) l.U = count;
  for (int u = 0; u < l.U; ++u)
    for (int k = 0; k < n; ++k) {
      const std::uint8_t cell = l.unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)];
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
  for (int i = 0; i < l.C; ++i) {
    bool sees[kMaxCells] = {};
    for (int k = 0; k < l.nCellUnits[i]; ++k)
      for (int p = 0; p < l.N; ++p) sees[l.unit[l.cellUnits[i][k]][static_cast<std::size_t>(p)]] = true;
    if (l.cageOf[i] >= 0)
      for (int j : l.cages[static_cast<std::size_t>(l.cageOf[i])].cells) sees[j] = true;
    for (int j = 0; j < l.C; ++j)
      if (j != i && sees[j]) l.peers[i][l.nPeers[i]++] = static_cast<std::uint8_t>(j);
  }
  std::array<std::array<bool, kMaxCells>, kMaxUnits> member{};
  for (int u = 0; u < l.U; ++u)
    for (int k = 0; k < l.N; ++k)
      member[static_cast<std::size_t>(u)][l.unit[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)]] = true;
  auto inUnit = [&](int u, int cell) { return member[static_cast<std::size_t>(u)][static_cast<std::size_t>(cell)]; };
  l.cross.reserve(4 * static_cast<std::size_t>(l.U));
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

}  // namespace

Layout layoutOf(const Rules& r) { return buildLayout(r, -1); }

Layout plainLayoutOf(const Rules& r) {
  const int n = static_cast<int>(r.shape.N);
  return buildLayout(r, r.variant == kJigsaw ? 2 * n : 3 * n);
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

// Backtracking over the layout: naked and hidden singles before every
// choice, then the cell with the fewest candidates. The singles see dead ends
// early: a grid from outside needs them to be searched in reasonable time,
// and without them a random grid under diagonals or regions is often lost.
struct Search {
  struct State {
    std::int8_t g[kMaxCells];
    std::uint16_t m[kMaxCells];     // digits no peer holds; 0 for a filled cell
    std::uint16_t used[kMaxUnits];  // digits each unit holds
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

  // The digits that can still complete cage k's sum with distinct digits.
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
    if (l.cageOf[i] < 0) return s.m[i];
    return s.m[i] & cageAllows(s, l.cageOf[i]);
  }

  void place(State& s, int i, int d) const {
    const auto bit = static_cast<std::uint16_t>(1u << (d - 1));
    s.g[i] = static_cast<std::int8_t>(d);
    s.m[i] = 0;
    for (int k = 0; k < l.nPeers[i]; ++k) s.m[l.peers[i][k]] &= static_cast<std::uint16_t>(~bit);
    for (int k = 0; k < l.nCellUnits[i]; ++k) s.used[l.cellUnits[i][k]] |= bit;
    if (const int c = l.cageOf[i]; c >= 0)
      s.cageUsed[c] |= bit, s.cageSum[c] = static_cast<std::int16_t>(s.cageSum[c] - d), --s.cageLeft[c];
  }

  // False when a given breaks a rule.
  bool load(const Grid& grid, State& s) const {
    std::fill(std::begin(s.g), std::end(s.g), 0);
    std::fill(std::begin(s.m), std::end(s.m), l.all);
    std::fill(std::begin(s.used), std::end(s.used), 0);
    for (std::size_t k = 0; k < l.cages.size(); ++k) {
      s.cageUsed[k] = 0;
      s.cageSum[k] = static_cast<std::int16_t>(l.cages[k].sum);
      s.cageLeft[k] = static_cast<std::int8_t>(l.cages[k].cells.size());
    }
    for (int i = 0; i < l.C; ++i) {
      const std::int64_t v = grid[static_cast<std::size_t>(i)];
      if (v == 0) continue;
      if (v < 0 || v > l.N || !(s.m[i] >> (v - 1) & 1)) return false;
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
          m[k] = candidates(s, cells[static_cast<std::size_t>(k)]);
          twice |= once & m[k], once |= m[k];
        }
        if ((once | s.used[u]) != l.all) return false;
        for (auto only = static_cast<std::uint16_t>(once & ~twice); only; only &= only - 1) {
          const int d = std::countr_zero(only);
          for (int k = 0; k < l.N; ++k)
            if (m[k] >> d & 1) {
              // Placed meanwhile by another digit of this unit: the cell has
              // lost its room for this one, which the next round notices.
              const int i = cells[static_cast<std::size_t>(k)];
              if (candidates(s, i) >> d & 1) place(s, i, d + 1), changed = true;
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
      const int n = bitCount(m);
      if (n < fewest) fewest = n, cell = i, choice = m;
      if (fewest <= 1) break;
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
  // Killer boards are counted with their cages' sets, which settle a board
  // of few givens many times faster than the sums alone.
  if (r.variant == kKiller) return countKiller(r, grid);
  return countSolutions(layoutOf(r), grid);
}

Grid fullGrid(const Layout& l, Rng& rnd) {
  // A grid is found in a few dozen choices when one exists; a region layout
  // that holds none can take the search very long to prove it, and a new
  // layout costs less than that (about a quarter of 9x9 layouts give up here).
  constexpr std::int64_t kFillNodes = 300;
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
  const int n = static_cast<int>(s.N), cells = n * n;
  const Sides sides(n);
  std::vector<Cells> piece(static_cast<std::size_t>(n), 0);
  std::vector<int> region(static_cast<std::size_t>(cells));
  for (int i = 0; i < cells; ++i) {
    region[static_cast<std::size_t>(i)] = static_cast<int>(s.box(i / n, i % n));
    piece[static_cast<std::size_t>(region[static_cast<std::size_t>(i)])] |= Cells(1) << i;
  }
  // Not reshaped yet: every region still a box (in any numbering), or some
  // region a whole row or column, which only repeats that line's rule.
  const std::vector<Cells> boxes = piece;
  std::vector<Cells> lines;
  for (int k = 0; k < n; ++k) {
    Cells row = 0, col = 0;
    for (int j = 0; j < n; ++j) row |= Cells(1) << (k * n + j), col |= Cells(1) << (j * n + k);
    lines.push_back(row), lines.push_back(col);
  }
  auto plain = [&] {
    bool allBoxes = true;
    for (Cells p : piece) {
      if (std::find(lines.begin(), lines.end(), p) != lines.end()) return true;
      allBoxes = allBoxes && std::find(boxes.begin(), boxes.end(), p) != boxes.end();
    }
    return allBoxes;
  };
  // Enough exchanges that most borders have moved several times.
  const int rounds = 6 * cells;
  for (int round = 0; round < rounds || (plain() && round < 100 * rounds); ++round) {
    // Cell a of region A moves into B, the region of a side neighbour; a cell
    // c of B that touches the rest of A moves the other way.
    const int a = static_cast<int>(rnd.below(static_cast<std::uint64_t>(cells)));
    const Cells near = sides.around(Cells(1) << a);
    const int b = nthCell(near, static_cast<int>(rnd.below(static_cast<std::uint64_t>(countCells(near)))));
    const int A = region[static_cast<std::size_t>(a)], B = region[static_cast<std::size_t>(b)];
    if (A == B) continue;
    Cells& pa = piece[static_cast<std::size_t>(A)];
    Cells& pb = piece[static_cast<std::size_t>(B)];
    const Cells rest = pa & ~(Cells(1) << a);
    const Cells options = sides.around(rest) & pb;
    if (!options) continue;
    const int c = nthCell(options, static_cast<int>(rnd.below(static_cast<std::uint64_t>(countCells(options)))));
    const Cells newA = rest | Cells(1) << c, newB = (pb & ~(Cells(1) << c)) | Cells(1) << a;
    if (!sides.connected(newA) || !sides.connected(newB)) continue;
    pa = newA, pb = newB;
    region[static_cast<std::size_t>(a)] = B, region[static_cast<std::size_t>(c)] = A;
  }
  return {region.begin(), region.end()};
}

}  // namespace kv
