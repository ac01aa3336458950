#include "engine/sudoku.h"

#include <bit>
#include <map>

#include "engine/geometry.h"

namespace kv {

UnitList Shape::units() const {
  UnitList out;
  for (std::int64_t r = 0; r < N; ++r) {
    out.emplace_back();
    for (std::int64_t c = 0; c < N; ++c) out.back().push_back(r * N + c);
  }
  for (std::int64_t c = 0; c < N; ++c) {
    out.emplace_back();
    for (std::int64_t r = 0; r < N; ++r) out.back().push_back(c + N * r);
  }
  for (std::int64_t b = 0; b < N; ++b) {
    out.emplace_back();
    for (std::int64_t i = 0; i < N * N; ++i)
      if (box(i / N, i % N) == b) out.back().push_back(i);
  }
  return out;
}

UnitList Shape::peers() const {
  UnitList out(static_cast<std::size_t>(N * N));
  for (std::int64_t i = 0; i < N * N; ++i)
    for (std::int64_t j = 0; j < N * N; ++j) {
      if (j == i) continue;
      const bool sameRow = j / N == i / N, sameCol = j % N == i % N;
      const bool sameBox = box(j / N, j % N) == box(i / N, i % N);
      if (sameRow || sameCol || sameBox) out[static_cast<std::size_t>(i)].push_back(j);
    }
  return out;
}

namespace {
// Keyed by N alone; written only by the start-up step, read by everyone after.
// A function-local static, so that it exists whenever start-up runs.
std::map<std::int64_t, std::vector<Cross>>& crossCache() {
  static std::map<std::int64_t, std::vector<Cross>> cache;
  return cache;
}
}  // namespace

const std::vector<Cross>& intersections(Shape s, const UnitList& units) {
  auto& cache = crossCache();
  auto hit = cache.find(s.N);
  if (hit != cache.end()) return hit->second;
  std::vector<Cross> list;
  const auto cells = static_cast<std::size_t>(s.N * s.N);
  for (std::size_t j = 0; j < units.size(); ++j)
    for (std::size_t k = 0; k < units.size(); ++k) {
      if (k == j) continue;
      std::vector<bool> in(cells, false);
      int shared = 0;
      for (auto cell : units[j])
        for (auto other : units[k])
          if (cell == other) {
            in[static_cast<std::size_t>(cell)] = true;
            ++shared;
          }
      if (shared >= 2) list.push_back(Cross{static_cast<std::int64_t>(j), static_cast<std::int64_t>(k), std::move(in)});
    }
  return cache.emplace(s.N, std::move(list)).first->second;
}

namespace {

// One search: a mask per row, column and box (bit d-1 while digit d stands
// there) and the working grid. The winning state is left in place on the way
// out once `count` reaches `limit`.
template <int N>
struct Solver {
  using G = Geo<N>;
  std::uint16_t rows[N] = {}, cols[N] = {}, boxes[N] = {};
  std::int8_t g[G::C] = {};
  int count = 0;
  int limit = 0;
  Rng* rnd = nullptr;

  // Enters the givens; false when a digit repeats in a unit or a value is out
  // of range.
  bool enter(const Grid& grid) {
    if (grid.size() != static_cast<std::size_t>(G::C)) return false;
    for (int i = 0; i < G::C; ++i) {
      const std::int64_t v = grid[static_cast<std::size_t>(i)];
      if (v == 0) continue;
      if (v < 0 || v > N) return false;
      const auto bit = static_cast<std::uint16_t>(1u << (v - 1));
      const int r = geo<N>.row[i], c = geo<N>.col[i], b = geo<N>.box[i];
      if ((rows[r] | cols[c] | boxes[b]) & bit) return false;
      rows[r] |= bit;
      cols[c] |= bit;
      boxes[b] |= bit;
      g[i] = static_cast<std::int8_t>(v);
    }
    return true;
  }

  std::uint16_t candidates(int i) const {
    return static_cast<std::uint16_t>(~(rows[geo<N>.row[i]] | cols[geo<N>.col[i]] | boxes[geo<N>.box[i]]) & G::kAll);
  }

  void search() {
    // The first empty cell with strictly the fewest candidates; a cell with one
    // or none ends the scan.
    int cell = -1, fewest = 99;
    std::uint16_t mask = 0;
    for (int i = 0; i < G::C; ++i) {
      if (g[i]) continue;
      const std::uint16_t m = candidates(i);
      const int n = bitCount(m);
      if (n < fewest) {
        cell = i, fewest = n, mask = m;
        if (n <= 1) break;
      }
    }
    if (cell < 0) {
      ++count;
      return;
    }
    if (fewest == 0) return;
    std::int8_t digits[N];
    int k = 0;
    for (std::uint16_t m = mask; m; m &= m - 1) digits[k++] = static_cast<std::int8_t>(std::countr_zero(m) + 1);
    if (rnd) rnd->shuffle(digits, static_cast<std::size_t>(k));
    const int r = geo<N>.row[cell], c = geo<N>.col[cell], b = geo<N>.box[cell];
    for (int j = 0; j < k; ++j) {
      const auto bit = static_cast<std::uint16_t>(1u << (digits[j] - 1));
      g[cell] = digits[j];
      rows[r] |= bit, cols[c] |= bit, boxes[b] |= bit;
      search();
      if (count >= limit) return;
      rows[r] &= ~bit, cols[c] &= ~bit, boxes[b] &= ~bit;
      g[cell] = 0;
    }
  }
};

template <int N>
std::int64_t countN(const Grid& grid) {
  Solver<N> s;
  if (!s.enter(grid)) return 0;
  s.limit = 2;
  s.search();
  return s.count;
}

template <int N>
Grid solveN(const Grid& grid) {
  Solver<N> s;
  if (!s.enter(grid)) return {};
  s.limit = 1;
  s.search();
  if (s.count < 1) return {};
  return Grid(s.g, s.g + Geo<N>::C);
}

template <int N>
Grid fullN(Rng& rnd) {
  Solver<N> s;
  s.rnd = &rnd;
  s.limit = 1;
  s.search();
  return Grid(s.g, s.g + Geo<N>::C);
}

}  // namespace

std::int64_t countSolutions(Shape s, const Grid& grid) {
  return withSide(s.N, [&](auto n) { return countN<decltype(n)::value>(grid); });
}

Grid solve(Shape s, const Grid& grid) {
  return withSide(s.N, [&](auto n) { return solveN<decltype(n)::value>(grid); });
}

Grid fullGrid(Shape s, Rng& rnd) {
  return withSide(s.N, [&](auto n) { return fullN<decltype(n)::value>(rnd); });
}

}  // namespace kv
