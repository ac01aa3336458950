#include "engine/variants.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "engine/generate.h"
#include "engine/grade.h"

namespace kv {
namespace {

using Order = std::array<std::int8_t, 9>;

std::vector<std::vector<int>> allOrders(int k) {
  std::vector<int> p(static_cast<std::size_t>(k));
  std::iota(p.begin(), p.end(), 0);
  std::vector<std::vector<int>> out;
  do out.push_back(p);
  while (std::next_permutation(p.begin(), p.end()));
  return out;
}

std::uint64_t factorial(std::int64_t n) {
  std::uint64_t f = 1;
  for (std::int64_t k = 2; k <= n; ++k) f *= static_cast<std::uint64_t>(k);
  return f;
}

// The forms of a board, numbered: each number names one Transform, 0 the
// identity. Line orders and transposition vary fastest, the digits slowest.
struct Forms {
  Shape s;
  std::vector<Order> rows, cols;
  std::uint64_t turns = 1;  // 2 where the board may be transposed
  std::uint64_t count = 0;

  explicit Forms(Shape shape) : s(shape), rows(lineOrders(shape, false)), cols(lineOrders(shape, true)) {
    turns = s.BR == s.BC ? 2 : 1;
    count = rows.size() * cols.size() * turns * factorial(s.N);
  }

  Transform at(std::uint64_t k) const {
    Transform t;
    t.transpose = k % turns == 1;
    k /= turns;
    t.rows = rows[k % rows.size()];
    k /= rows.size();
    t.cols = cols[k % cols.size()];
    k /= cols.size();
    // The rest numbers a relabelling of the digits in the factorial system.
    std::vector<std::int8_t> pool;
    for (std::int64_t d = 1; d <= s.N; ++d) pool.push_back(static_cast<std::int8_t>(d));
    for (std::int64_t i = 0; i < s.N; ++i) {
      const std::uint64_t f = factorial(s.N - 1 - i);
      const auto j = static_cast<std::ptrdiff_t>(k / f);
      k %= f;
      t.digits[static_cast<std::size_t>(i)] = pool[static_cast<std::size_t>(j)];
      pool.erase(pool.begin() + j);
    }
    return t;
  }
};

// The form a seed names: the seeds, taken modulo the number of forms, are
// multiplied by a prime that shares no factor with that number (it has none
// above 9), which numbers every form once in any run of `count` seeds and
// sends neighbouring seeds to unlike forms.
constexpr std::uint64_t kSeedSpread = 1000003;

std::uint64_t formOfSeed(std::uint64_t count, std::uint64_t seed) {
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(seed % count) * kSeedSpread % count);
}

// The generator's grade of a grid and the grader's own: a copy has to match
// the original in both.
std::pair<std::int64_t, std::int64_t> grades(Shape s, const Grid& g) {
  const GradeResult r = grade(s, g);
  const auto empties = std::count(g.begin(), g.end(), 0);
  return {r.grade, relabel(s, r.grade, r.hidden, empties)};
}

bool digitsOf(Shape s, const Grid& g) {
  return g.size() == static_cast<std::size_t>(s.N * s.N) &&
         std::all_of(g.begin(), g.end(), [&](std::int64_t v) { return v >= 0 && v <= s.N; });
}

// How many forms are tried for fresh copies before forms may repeat: all of
// them on a small board; on a large one far more than a real puzzle needs (a
// grid with few distinct forms, which no generated puzzle is, ends here).
constexpr std::uint64_t kTriesPerCopy = 64;
constexpr std::uint64_t kTriesAtLeast = 4096;

}  // namespace

std::vector<Order> lineOrders(Shape s, bool across) {
  const auto n = static_cast<std::size_t>(s.N), size = static_cast<std::size_t>(across ? s.BC : s.BR);
  const std::size_t groups = n / size;
  const auto groupOrders = allOrders(static_cast<int>(groups)), inside = allOrders(static_cast<int>(size));
  std::vector<Order> out;
  for (const auto& g : groupOrders) {
    // Every choice of an order inside each group, as a counter in base inside.size().
    std::vector<std::size_t> pick(groups, 0);
    for (;;) {
      Order o{};
      for (std::size_t b = 0; b < groups; ++b)
        for (std::size_t k = 0; k < size; ++k)
          o[b * size + k] = static_cast<std::int8_t>(static_cast<std::size_t>(g[b]) * size +
                                                     static_cast<std::size_t>(inside[pick[b]][k]));
      bool mirrored = true;
      for (std::size_t r = 0; r < n; ++r)
        mirrored = mirrored && static_cast<std::size_t>(o[n - 1 - r]) == n - 1 - static_cast<std::size_t>(o[r]);
      if (mirrored) out.push_back(o);
      std::size_t b = 0;
      while (b < groups && ++pick[b] == inside.size()) pick[b++] = 0;
      if (b == groups) break;
    }
  }
  return out;
}

Grid applyTransform(Shape s, const Transform& t, const Grid& g) {
  const std::int64_t n = s.N;
  Grid out(g.size(), 0);
  for (std::int64_t r = 0; r < n; ++r)
    for (std::int64_t c = 0; c < n; ++c) {
      const std::int64_t v = g[static_cast<std::size_t>(r * n + c)];
      const std::int64_t r1 = t.transpose ? c : r, c1 = t.transpose ? r : c;
      const std::int64_t to = t.rows[static_cast<std::size_t>(r1)] * n + t.cols[static_cast<std::size_t>(c1)];
      out[static_cast<std::size_t>(to)] = v ? t.digits[static_cast<std::size_t>(v - 1)] : 0;
    }
  return out;
}

std::vector<Puzzle> variants(const Puzzle& p, std::int64_t count, std::int64_t seed) {
  const std::optional<Shape> board = boardOfSize(p.Size);
  if (!board || count <= 0 || !digitsOf(*board, p.Grid) || !digitsOf(*board, p.Solution)) return {};
  const Shape s = *board;
  const Forms forms(s);
  const auto want = static_cast<std::uint64_t>(count);
  const auto aim = grades(s, p.Grid);
  const auto clues = static_cast<std::int64_t>(p.Grid.size()) - std::count(p.Grid.begin(), p.Grid.end(), 0);

  std::set<std::pair<Grid, Grid>> seen{{p.Grid, p.Solution}};
  std::vector<Puzzle> out;
  // Seeds from `seed` on, each naming one form; a form unlike the original,
  // the copies so far and of the same grade becomes a copy with that seed.
  // Every form is named once in each run of forms.count seeds. (So requests
  // with neighbouring seeds share most of their copies; the page draws its
  // seeds at random from a million million.)
  // One seed more than there are forms, for the one that may be the original's.
  const std::uint64_t budget = std::min(forms.count + 1, std::max(want * kTriesPerCopy, kTriesAtLeast));
  auto at = static_cast<std::uint64_t>(seed);
  for (std::uint64_t tries = 0; out.size() < want && tries < budget; ++tries, ++at) {
    // A copy never carries its original's code.
    if (static_cast<std::int64_t>(at) == p.Seed) continue;
    const Transform t = forms.at(formOfSeed(forms.count, at));
    Puzzle copy{
        p.Size, p.Level, applyTransform(s, t, p.Grid), applyTransform(s, t, p.Solution), static_cast<std::int64_t>(at),
        clues};
    if (!seen.insert({copy.Grid, copy.Solution}).second) continue;
    // The grader reads units in a fixed order, so on a few grids another form
    // counts its hidden singles differently; such a form would change the grade.
    if (grades(s, copy.Grid) != aim) continue;
    out.push_back(std::move(copy));
  }
  // The fresh forms ran out: repeat them in order, or the puzzle itself when
  // there were none.
  const std::size_t fresh = out.size();
  for (std::size_t k = 0; out.size() < want; ++k) {
    if (fresh == 0) {
      Puzzle same = p;
      same.Clues = clues;
      out.push_back(std::move(same));
    } else {
      out.push_back(out[k % fresh]);
    }
  }
  return out;
}

}  // namespace kv
