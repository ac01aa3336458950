#include "engine/variants.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

#include "engine/generate.h"
#include "engine/grade.h"
#include "engine/puzzle_code.h"
#include "engine/rules.h"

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

// Where the transform takes cell i: the board is transposed first, then its
// lines are moved.
std::int64_t cellTo(Shape s, const Transform& t, std::int64_t i) {
  const std::int64_t r = i / s.N, c = i % s.N;
  const std::int64_t r1 = t.transpose ? c : r, c1 = t.transpose ? r : c;
  return t.rows[static_cast<std::size_t>(r1)] * s.N + t.cols[static_cast<std::size_t>(c1)];
}

Order reversed(std::int64_t n) {
  Order o{};
  for (std::int64_t k = 0; k < n; ++k) o[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(n - 1 - k);
  return o;
}

// Whether the transform moves the board as a whole (a turn or a mirror),
// which keeps every piece of cells in one piece.
bool rigid(Shape s, const Transform& t) {
  Order same{};
  std::iota(same.begin(), same.begin() + s.N, static_cast<std::int8_t>(0));
  const Order back = reversed(s.N);
  return (t.rows == same || t.rows == back) && (t.cols == same || t.cols == back);
}

// Whether both diagonals land on diagonals.
bool keepsDiagonals(Shape s, const Transform& t) {
  for (const bool anti : {false, true}) {
    std::set<bool> onto;
    for (std::int64_t r = 0; r < s.N; ++r) {
      const std::int64_t to = cellTo(s, t, r * s.N + (anti ? s.N - 1 - r : r));
      const std::int64_t tr = to / s.N, tc = to % s.N;
      if (tr != tc && tr + tc != s.N - 1) return false;
      // The centre of an odd board lies on both; the other cells tell.
      if (tr != tc || tr + tc != s.N - 1) onto.insert(tr == tc);
    }
    if (onto.size() > 1) return false;
  }
  return true;
}

// The forms that keep a puzzle's rules, numbered: each number names one
// Transform, 0 the identity. Moves of the board vary fastest, the digits
// slowest. Classic: every order of lines within bands and stacks (and the
// transposition where boxes are square) and every relabelling of the digits.
// Diagonals: of those, the ones that keep the two diagonals diagonals.
// Regions: the turns and mirrors of the whole board, which take the regions
// along (boxes no longer matter, so a 6x6 board may turn a quarter).
// Cages: the turns and mirrors that keep the boxes, and no relabelling, which
// would change the sums.
struct Forms {
  Shape s;
  std::vector<Transform> moves;
  bool relabel = true;
  std::uint64_t count = 0;

  Forms(Shape shape, std::string_view variant) : s(shape) {
    const bool jigsaw = variant == "jigsaw", killer = variant == "killer", x = variant == "x";
    const bool square = s.BR == s.BC || jigsaw;
    const auto rows = jigsaw ? std::vector<Order>{identityOrder(), reversed(s.N)} : lineOrders(s, false);
    const auto cols = jigsaw ? std::vector<Order>{identityOrder(), reversed(s.N)} : lineOrders(s, true);
    for (const Order& c : cols)
      for (const Order& r : rows)
        for (const bool turn : {false, true}) {
          if (turn && !square) continue;
          Transform t;
          t.transpose = turn;
          t.rows = r;
          t.cols = c;
          if (killer && !rigid(s, t)) continue;
          if (x && !keepsDiagonals(s, t)) continue;
          moves.push_back(t);
        }
    relabel = !killer;
    count = moves.size() * (relabel ? factorial(s.N) : 1);
  }

  Order identityOrder() const {
    Order o{};
    std::iota(o.begin(), o.begin() + s.N, static_cast<std::int8_t>(0));
    return o;
  }

  Transform at(std::uint64_t k) const {
    Transform t = moves[k % moves.size()];
    k /= moves.size();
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
std::pair<std::int64_t, std::int64_t> grades(const Puzzle& p) {
  const Shape s = shapeForSize(p.Size);
  const Grid& g = p.Grid;
  // A variant's grade is its own grader's, on its units.
  const GradeResult r = p.Variant == kClassic ? grade(s, g) : grade(layoutOf(rulesOf(p)), g);
  const auto empties = std::count(g.begin(), g.end(), 0);
  return {r.grade, relabel(s, r.grade, r.hidden, empties)};
}

bool digitsOf(Shape s, const Grid& g) {
  return g.size() == static_cast<std::size_t>(s.N * s.N) &&
         std::all_of(g.begin(), g.end(), [&](std::int64_t v) { return v >= 0 && v <= s.N; });
}

// The puzzle under a form: its grids, and its regions or cages taken along.
// Cages stay in the original's order, each with its cells ascending.
Puzzle moved(Shape s, const Transform& t, const Puzzle& p) {
  Puzzle out = p;
  out.Grid = applyTransform(s, t, p.Grid);
  out.Solution = applyTransform(s, t, p.Solution);
  for (std::size_t i = 0; i < p.Regions.size(); ++i)
    out.Regions[static_cast<std::size_t>(cellTo(s, t, static_cast<std::int64_t>(i)))] = p.Regions[i];
  for (Cage& c : out.Cages) {
    for (std::int64_t& cell : c.Cells) cell = cellTo(s, t, cell);
    std::sort(c.Cells.begin(), c.Cells.end());
  }
  out.Code.clear();
  return out;
}

// What a copy looks like on paper: two copies that look alike are one. Cages
// are compared as a set.
std::vector<std::int64_t> looks(const Puzzle& p) {
  std::vector<std::int64_t> out = p.Grid;
  out.insert(out.end(), p.Solution.begin(), p.Solution.end());
  out.insert(out.end(), p.Regions.begin(), p.Regions.end());
  std::vector<Cage> cages = p.Cages;
  std::sort(cages.begin(), cages.end(), [](const Cage& a, const Cage& b) { return a.Cells < b.Cells; });
  for (const Cage& c : cages) {
    out.push_back(c.Sum);
    out.insert(out.end(), c.Cells.begin(), c.Cells.end());
    out.push_back(-1);
  }
  return out;
}

// Regions and cages whose cells lie on the board, so that a form can move them.
bool rulesFit(Shape s, const Puzzle& p) {
  const std::int64_t cells = s.N * s.N;
  if (!p.Regions.empty() && static_cast<std::int64_t>(p.Regions.size()) != cells) return false;
  for (const Cage& c : p.Cages)
    for (std::int64_t i : c.Cells)
      if (i < 0 || i >= cells) return false;
  return true;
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
  Grid out(g.size(), 0);
  for (std::int64_t i = 0; i < s.N * s.N; ++i) {
    const std::int64_t v = g[static_cast<std::size_t>(i)];
    out[static_cast<std::size_t>(cellTo(s, t, i))] = v ? t.digits[static_cast<std::size_t>(v - 1)] : 0;
  }
  return out;
}

std::vector<Puzzle> variants(const Puzzle& p, std::int64_t count, std::int64_t seed) {
  const std::optional<Shape> board = boardOfSize(p.Size);
  if (!board || count <= 0 || !digitsOf(*board, p.Grid) || !digitsOf(*board, p.Solution) || !rulesFit(*board, p))
    return {};
  const Shape s = *board;
  const Forms forms(s, p.Variant);
  const auto want = static_cast<std::uint64_t>(count);
  const auto aim = grades(p);
  const auto clues = static_cast<std::int64_t>(p.Grid.size()) - std::count(p.Grid.begin(), p.Grid.end(), 0);

  std::set<std::vector<std::int64_t>> seen{looks(p)};
  std::vector<Puzzle> out;
  // Seeds from `seed` on, each naming one form; a form unlike the original,
  // the copies so far and of the same grade becomes a copy with that seed.
  // Every form is named once in each run of forms.count seeds. (So requests
  // with neighbouring seeds share most of their copies: the page asks from the
  // original's own seed on, for copies that the original's code and a small
  // number make again.)
  // One seed more than there are forms, for the one that may be the original's.
  const std::uint64_t budget = std::min(forms.count + 1, std::max(want * kTriesPerCopy, kTriesAtLeast));
  auto at = static_cast<std::uint64_t>(seed);
  for (std::uint64_t tries = 0; out.size() < want && tries < budget; ++tries, ++at) {
    // A copy never carries its original's seed.
    if (static_cast<std::int64_t>(at) == p.Seed) continue;
    Puzzle copy = moved(s, forms.at(formOfSeed(forms.count, at)), p);
    copy.Seed = static_cast<std::int64_t>(at);
    copy.Clues = clues;
    if (!seen.insert(looks(copy)).second) continue;
    // The grader reads units in a fixed order, so on a few grids another form
    // counts its hidden singles differently; such a form would change the grade.
    if (grades(copy) != aim) continue;
    copy.Code = copyCode(p, copy);
    out.push_back(std::move(copy));
  }
  // The fresh forms ran out: repeat them in order. With none at all there is
  // no copy to give.
  const std::size_t fresh = out.size();
  for (std::size_t k = 0; fresh && out.size() < want; ++k) out.push_back(out[k % fresh]);
  return out;
}

}  // namespace kv
