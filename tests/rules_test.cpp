// The variant rules: their units, the layout the solver and grader work on,
// the solution count against a plain reference, and the jigsaw regions.
#include "engine/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine_reference.h"
#include "rules_reference.h"

namespace {

using kv::Grid;
using kv::Rules;

Rules rules(std::int64_t n, std::string_view variant, std::vector<std::int64_t> regions = {},
            std::vector<kv::Cage> cages = {}) {
  return Rules{kv::shapeForSize(n), std::string(variant), std::move(regions), std::move(cages)};
}

// Jigsaw regions for a test: the engine's own, from a fixed seed.
Rules jigsaw(std::int64_t n, std::uint64_t seed) {
  kv::Rng rnd(seed);
  return rules(n, kv::kJigsaw, kv::randomRegions(kv::shapeForSize(n), rnd));
}

// A complete grid under the rules with `keep` cells left, in a random order:
// boards from solved to wide open, one solution or many. Empty when no
// complete grid was found (some region layouts have none).
Grid dug(const Rules& r, kv::Rng& rnd, std::int64_t keep) {
  Grid g = kv::fullGrid(kv::layoutOf(r), rnd);
  if (g.empty()) return g;
  std::vector<std::size_t> order(g.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  rnd.shuffle(order.data(), order.size());
  for (std::size_t k = 0; k + static_cast<std::size_t>(keep) < order.size(); ++k) g[order[k]] = 0;
  return g;
}

TEST(Rules, XAddsBothDiagonalsAfterTheBoxes) {
  const kv::UnitList u = kv::unitsOf(rules(6, kv::kX));
  ASSERT_EQ(u.size(), 20u);
  EXPECT_EQ(u[18], (std::vector<std::int64_t>{0, 7, 14, 21, 28, 35}));
  EXPECT_EQ(u[19], (std::vector<std::int64_t>{5, 10, 15, 20, 25, 30}));
  EXPECT_EQ(std::vector(u.begin(), u.begin() + 18), kv::kShape6.units());
}

TEST(Rules, JigsawRegionsTakeThePlaceOfTheBoxes) {
  const Rules r = jigsaw(9, 3);
  const kv::UnitList u = kv::unitsOf(r);
  ASSERT_EQ(u.size(), 27u);
  for (std::int64_t k = 0; k < 9; ++k)
    for (std::int64_t c : u[static_cast<std::size_t>(18 + k)]) EXPECT_EQ(r.regions[static_cast<std::size_t>(c)], k);
  const kv::Layout l = kv::layoutOf(r);
  EXPECT_EQ(l.ref(20).kind, kv::UnitKind::Region);
  EXPECT_EQ(l.unitIndex({kv::UnitKind::Region, 2}), 20);
  EXPECT_EQ(l.unitIndex({kv::UnitKind::Box, 2}), -1);
  EXPECT_EQ(l.unitIndex({kv::UnitKind::Diagonal, 0}), -1);
}

TEST(Rules, DiagonalsMeetTheBoxesTheyCross) {
  // The down diagonal of 9x9 passes three cells of each box on it; so the
  // grader may point and claim between them.
  const kv::Layout l = kv::layoutOf(rules(9, kv::kX));
  int withDiagonal = 0;
  for (const auto& x : l.cross) {
    if (x.a != 27 && x.b != 27) continue;
    ++withDiagonal;
    EXPECT_EQ(x.nIn, 3);
    EXPECT_EQ(x.nARest, 6);
  }
  EXPECT_EQ(withDiagonal, 6);  // boxes 0, 4, 8, both ways round
  // The centre cell sees 8 + 8 + 4 of its row, column and box, and 6 more on
  // each diagonal outside its box.
  EXPECT_EQ(l.nPeers[40], 32);
  EXPECT_EQ(l.nPeers[1], 20);
}

TEST(Rules, PlayableNeedsTheVariantsOwnPartsAndNothingElse) {
  const Rules good = jigsaw(6, 1);
  EXPECT_TRUE(kv::playable(good));
  EXPECT_TRUE(kv::playable(rules(9, kv::kX)));
  EXPECT_TRUE(kv::playable(rules(4, kv::kClassic)));
  EXPECT_FALSE(kv::playable(rules(9, "diagonal")));
  EXPECT_FALSE(kv::playable(rules(6, kv::kJigsaw)));           // no regions
  EXPECT_FALSE(kv::playable(rules(9, kv::kX, good.regions)));  // regions on x
  Rules split = good;
  std::swap(split.regions[0], split.regions[35]);  // two regions broken in two
  EXPECT_FALSE(kv::playable(split));
  const kv::Cage pair{{0, 1}, 3};
  EXPECT_TRUE(kv::playable(rules(4, kv::kKiller, {}, {pair})));
  EXPECT_FALSE(kv::playable(rules(4, kv::kKiller, {}, {{{0, 1}, 2}})));        // two distinct digits make 3 or more
  EXPECT_FALSE(kv::playable(rules(4, kv::kKiller, {}, {{{0, 5}, 5}})));        // not one piece
  EXPECT_FALSE(kv::playable(rules(4, kv::kKiller, {}, {pair, {{1, 2}, 5}})));  // a cell in two cages
  EXPECT_FALSE(kv::playable(rules(4, kv::kKiller)));
  EXPECT_FALSE(kv::playable(rules(4, kv::kClassic, {}, {pair})));
}

TEST(Rules, RegionsAreNPiecesOfNCellsReshapedFromTheBoxes) {
  for (std::int64_t n : {9, 6, 4}) {
    const kv::Shape s = kv::shapeForSize(n);
    std::set<std::vector<std::int64_t>> seen;
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
      kv::Rng a(seed), b(seed);
      const auto regions = kv::randomRegions(s, a);
      ASSERT_TRUE(kv::validRegions(n, regions)) << n << " seed " << seed;
      EXPECT_EQ(regions, kv::randomRegions(s, b));
      seen.insert(regions);
      bool box = true;
      for (std::int64_t i = 0; i < n * n; ++i) box &= regions[static_cast<std::size_t>(i)] == s.box(i / n, i % n);
      EXPECT_FALSE(box);
    }
    EXPECT_GT(seen.size(), 20u) << n;
  }
}

TEST(Rules, ConnectedCellsFollowSideNeighboursOnly) {
  EXPECT_TRUE(kv::connectedCells(4, {0, 1, 5, 9}));
  EXPECT_FALSE(kv::connectedCells(4, {0, 5}));  // corners touch, sides do not
  EXPECT_FALSE(kv::connectedCells(4, {3, 4}));  // the end of a row is not next to the start of the next
  EXPECT_FALSE(kv::connectedCells(4, {}));
  EXPECT_FALSE(kv::connectedCells(4, {0, 16}));
}

TEST(Rules, CountAgreesWithThePlainSearchOnEveryVariant) {
  struct Case {
    std::int64_t n;
    std::vector<std::int64_t> keeps;
  };
  for (const Case& c : {Case{4, {0, 2, 3, 4, 5, 6, 8}}, Case{6, {6, 9, 12, 14, 18}}, Case{9, {30, 34, 40, 50}}}) {
    kv::Rng rnd(static_cast<std::uint64_t>(c.n));
    for (int k = 0; k < 12; ++k) {
      std::vector<Rules> all = {rules(c.n, kv::kClassic), jigsaw(c.n, static_cast<std::uint64_t>(k))};
      if (kv::findVariant(kv::kX)->offers(c.n)) all.push_back(rules(c.n, kv::kX));
      for (const Rules& r : all) {
        for (std::int64_t keep : c.keeps) {
          const Grid g = dug(r, rnd, keep);
          if (g.empty()) continue;
          EXPECT_EQ(kv::countSolutions(r, g), ref::countSolutions(r, g)) << r.variant << " " << c.n << " keep " << keep;
        }
      }
    }
  }
}

TEST(Rules, ClassicCountIsTheClassicSolversCount) {
  kv::Rng rnd(11);
  for (std::int64_t n : {9, 6, 4})
    for (int k = 0; k < 40; ++k) {
      const kv::Shape s = kv::shapeForSize(n);
      const Grid g = ref::randomDug(s, rnd, n * n / 3 + k % 7);
      EXPECT_EQ(kv::countSolutions(rules(n, kv::kClassic), g), kv::countSolutions(s, g));
    }
}

TEST(Rules, GivensThatBreakARuleHaveNoSolution) {
  Grid g(81, 0);
  g[0] = 5, g[80] = 5;  // both ends of the down diagonal
  EXPECT_EQ(kv::countSolutions(rules(9, kv::kX), g), 0);
  EXPECT_EQ(kv::countSolutions(rules(9, kv::kClassic), g), 2);
  EXPECT_EQ(kv::countSolutions(rules(9, kv::kX), Grid(80, 0)), 0);
  Grid big(81, 0);
  big[3] = 10;
  EXPECT_EQ(kv::countSolutions(rules(9, kv::kX), big), 0);
  EXPECT_EQ(kv::countSolutions(rules(9, kv::kJigsaw), Grid(81, 0)), 0);  // not playable: no regions
}

TEST(Rules, CagesCountBySumAndDistinctDigits) {
  // A 4x4 killer with every cell in a two-cell cage and no givens: the sums
  // alone decide the grid.
  const Grid solution = ref::parse("1 2 3 4; 3 4 1 2; 2 1 4 3; 4 3 2 1");
  std::vector<kv::Cage> cages;
  for (std::int64_t r = 0; r < 4; ++r)
    for (std::int64_t c = 0; c < 4; c += 2) {
      const std::int64_t i = r * 4 + c;
      cages.push_back({{i, i + 1}, solution[static_cast<std::size_t>(i)] + solution[static_cast<std::size_t>(i + 1)]});
    }
  const Rules r = rules(4, kv::kKiller, {}, cages);
  ASSERT_TRUE(kv::playable(r));
  const Grid empty(16, 0);
  EXPECT_EQ(kv::countSolutions(r, empty), ref::countSolutions(r, empty));
  kv::Rng rnd(5);
  for (std::int64_t keep = 0; keep <= 6; ++keep) {
    Grid g = solution;
    std::vector<std::size_t> order(16);
    for (std::size_t i = 0; i < 16; ++i) order[i] = i;
    rnd.shuffle(order.data(), order.size());
    for (std::size_t k = static_cast<std::size_t>(keep); k < 16; ++k) g[order[k]] = 0;
    EXPECT_EQ(kv::countSolutions(r, g), ref::countSolutions(r, g)) << keep;
  }
  Grid wrong = empty;
  wrong[0] = 4, wrong[1] = 1;  // a full cage of the wrong sum
  EXPECT_EQ(kv::countSolutions(r, wrong), 0);
  // Grids drawn under the cages keep them.
  const kv::Layout l = kv::layoutOf(r);
  for (int k = 0; k < 10; ++k) {
    const Grid g = kv::fullGrid(l, rnd);
    ASSERT_FALSE(g.empty());
    for (const kv::Cage& c : cages)
      EXPECT_EQ(g[static_cast<std::size_t>(c.Cells[0])] + g[static_cast<std::size_t>(c.Cells[1])], c.Sum);
  }
}

TEST(Rules, GenericGraderIsTheClassicGraderOnTheClassicBoard) {
  // The same ladder in the same order over the same units: the same grade
  // and the same count of hidden singles, on grids of every kind.
  kv::Rng rnd(7);
  for (std::int64_t n : {9, 6, 4}) {
    const kv::Shape s = kv::shapeForSize(n);
    const kv::Layout l = kv::layoutOf(rules(n, kv::kClassic));
    for (int k = 0; k < 300; ++k) {
      const Grid g = ref::randomDug(s, rnd, n * n / 4 + k % (n * n / 2));
      const kv::GradeResult a = kv::grade(s, g), b = kv::grade(l, g);
      ASSERT_EQ(a.grade, b.grade) << n << " " << k;
      EXPECT_EQ(a.hidden, b.hidden);
    }
  }
}

}  // namespace
