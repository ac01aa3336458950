/*
 * Pins the numbering of cells, units, peers and unit intersections on the 9x9, 6x6 and 4x4 boards.
 * Hand-written lists check the runtime lists first, and the fixed tables are then compared with
 * those lists, so a mistake in the numbering shows up in the early tests and a mistake in a table
 * shows up in the later one. Cells are counted row by row from 0, and units run rows first, then
 * columns, then boxes. The engine is initialised once, before the tests run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/generate.h"
#include "engine/geometry.h"
#include "engine/sudoku.h"

namespace {

using kv::kShape4;
using kv::kShape6;
using kv::kShape9;
using List = std::vector<std::int64_t>;

// The comma expression runs the engine's setup while this file's globals are initialised, before
// gtest starts a test body; the value itself is not read.
[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

// Both ends are included, so range(0, 8) has nine cells; a start above the end gives an empty
// list.
List range(std::int64_t from, std::int64_t to) {
  List out;
  for (auto i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(Geometry, UnitsOfTheNineByNineBoard) {
  const auto u = kShape9.units();
  ASSERT_EQ(u.size(), 27u);
  // With N = 9, rows are units 0 to 8, columns 9 to 17 and boxes 18 to 26, so unit 19 is box 1:
  // columns 3 to 5 of rows 0 to 2.
  EXPECT_EQ(u[0], range(0, 8));
  EXPECT_EQ(u[9], (List{0, 9, 18, 27, 36, 45, 54, 63, 72}));
  EXPECT_EQ(u[18], (List{0, 1, 2, 9, 10, 11, 18, 19, 20}));
  EXPECT_EQ(u[19], (List{3, 4, 5, 12, 13, 14, 21, 22, 23}));
  EXPECT_EQ(u[26], (List{60, 61, 62, 69, 70, 71, 78, 79, 80}));
}

TEST(Geometry, SixBySixBoxesAreTwoRowsTallAndThreeWide) {
  const auto u = kShape6.units();
  ASSERT_EQ(u.size(), 18u);
  EXPECT_EQ(u[5], range(30, 35));
  EXPECT_EQ(u[6], (List{0, 6, 12, 18, 24, 30}));
  EXPECT_EQ(u[12], (List{0, 1, 2, 6, 7, 8}));
  EXPECT_EQ(u[13], (List{3, 4, 5, 9, 10, 11}));
  EXPECT_EQ(u[14], (List{12, 13, 14, 18, 19, 20}));
  EXPECT_EQ(u[17], (List{27, 28, 29, 33, 34, 35}));
  // Two boxes fit across and three down, so the number is row / 2 * 2 + col / 3: cell (5, 3) gives
  // 2 * 2 + 1 = 5. Swapping box height and width would break these cases, while 9x9 and 4x4 would
  // not notice.
  EXPECT_EQ(kShape6.box(1, 5), 1);
  EXPECT_EQ(kShape6.box(2, 0), 2);
  EXPECT_EQ(kShape6.box(5, 3), 5);
}

TEST(Geometry, FourByFourBoxesAreTwoByTwo) {
  const auto u = kShape4.units();
  ASSERT_EQ(u.size(), 12u);
  EXPECT_EQ(u[3], range(12, 15));
  EXPECT_EQ(u[4], (List{0, 4, 8, 12}));
  EXPECT_EQ(u[8], (List{0, 1, 4, 5}));
  EXPECT_EQ(u[9], (List{2, 3, 6, 7}));
  EXPECT_EQ(u[10], (List{8, 9, 12, 13}));
  EXPECT_EQ(u[11], (List{10, 11, 14, 15}));
  EXPECT_EQ(kShape4.box(1, 3), 1);
  EXPECT_EQ(kShape4.box(2, 1), 2);
}

TEST(Geometry, PeersOfCellZero) {
  List nine = range(1, 8);
  // The row gives 8 peers, the column 8 more, and the box adds only the 4 cells outside both (10,
  // 11, 19, 20), 20 in all. The list is merged in ascending order, not grouped by unit.
  for (std::int64_t i : {9, 10, 11, 18, 19, 20, 27, 36, 45, 54, 63, 72}) nine.push_back(i);
  EXPECT_EQ(kShape9.peers()[0], nine);
  EXPECT_EQ(kShape6.peers()[0], (List{1, 2, 3, 4, 5, 6, 7, 8, 12, 18, 24, 30}));
  EXPECT_EQ(kShape4.peers()[0], (List{1, 2, 3, 4, 5, 8, 12}));
  EXPECT_EQ(kShape4.peers()[10], (List{2, 6, 8, 9, 11, 14, 15}));
}

TEST(Geometry, PeersAreAscendingMutualAndCountedRight) {
  for (auto [s, want] : {std::pair{kShape9, 20u}, std::pair{kShape6, 12u}, std::pair{kShape4, 7u}}) {
    const auto p = s.peers();
    for (std::size_t i = 0; i < p.size(); ++i) {
      ASSERT_EQ(p[i].size(), want) << "cell " << i;
      EXPECT_TRUE(std::is_sorted(p[i].begin(), p[i].end()));
      for (auto j : p[i]) {
        EXPECT_NE(static_cast<std::size_t>(j), i);
        const auto& back = p[static_cast<std::size_t>(j)];
        // If j is a peer of i, then i must be a peer of j.
        EXPECT_NE(std::find(back.begin(), back.end(), static_cast<std::int64_t>(i)), back.end());
      }
    }
  }
}

// Expected record counts by the kinds of units a and b, in that order, and the number of cells
// each kind of crossing shares. On 6x6 a row meets 2 boxes in 3 cells each and a column meets 3
// boxes in 2 cells each, giving 12 + 18 records, doubled to 60 because each pair is listed both
// ways.
struct CrossCounts {
  kv::Shape s;
  std::size_t total, rowBox, colBox, boxRow, boxCol;
  int rowBoxCells, colBoxCells;
};

TEST(Geometry, IntersectionListsHaveTheRightRecords) {
  for (const CrossCounts& want :
       {CrossCounts{kShape9, 108, 27, 27, 27, 27, 3, 3}, CrossCounts{kShape6, 60, 12, 18, 12, 18, 3, 2},
        CrossCounts{kShape4, 32, 8, 8, 8, 8, 2, 2}}) {
    const auto units = want.s.units();
    const auto& list = kv::intersections(want.s, units);
    ASSERT_EQ(list.size(), want.total);
    const std::int64_t n = want.s.N;
    auto kind = [n](std::int64_t u) { return u / n; };  // 0 row, 1 column, 2 box
    std::size_t counts[3][3] = {};
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto& x = list[k];
      if (k > 0) {
        // Strictly ascending by a, then b, which also rules out duplicate records.
        EXPECT_TRUE(std::pair(list[k - 1].a, list[k - 1].b) < std::pair(x.a, x.b));
      }
      ASSERT_NE(kind(x.a), kind(x.b)) << "two units of one kind never share cells";
      ASSERT_TRUE(kind(x.a) == 2 || kind(x.b) == 2) << "no record pairs a row with a column";
      ++counts[kind(x.a)][kind(x.b)];
      const int cells = static_cast<int>(std::count(x.in.begin(), x.in.end(), true));
      // True when one side is a row, whichever way round the record is; otherwise a column meets
      // the box.
      const bool line = kind(x.a) == 0 || kind(x.b) == 0;
      EXPECT_EQ(cells, line ? want.rowBoxCells : want.colBoxCells);
      // The reverse record exists with the same cells.
      auto rev = std::find_if(list.begin(), list.end(), [&](const kv::Cross& y) { return y.a == x.b && y.b == x.a; });
      ASSERT_NE(rev, list.end());
      EXPECT_EQ(rev->in, x.in);
    }
    EXPECT_EQ(counts[0][2], want.rowBox);
    EXPECT_EQ(counts[1][2], want.colBox);
    EXPECT_EQ(counts[2][0], want.boxRow);
    EXPECT_EQ(counts[2][1], want.boxCol);
  }
}

TEST(Geometry, IntersectionListsBeginAsDocumented) {
  using P = std::pair<std::int64_t, std::int64_t>;
  auto head = [](kv::Shape s) {
    std::vector<P> out;
    // The unit list passed here is a temporary that ends with this statement; the reference stays
    // usable because the returned list is the cached one.
    const auto& list = kv::intersections(s, s.units());
    for (std::size_t k = 0; k < 7; ++k) out.emplace_back(list[k].a, list[k].b);
    return out;
  };
  EXPECT_EQ(head(kShape9), (std::vector<P>{{0, 18}, {0, 19}, {0, 20}, {1, 18}, {1, 19}, {1, 20}, {2, 18}}));
  // Row 2 starts the second band of boxes on 6x6, so its records move on to units 14 and 15.
  EXPECT_EQ(head(kShape6), (std::vector<P>{{0, 12}, {0, 13}, {1, 12}, {1, 13}, {2, 14}, {2, 15}, {3, 14}}));
  EXPECT_EQ(head(kShape4), (std::vector<P>{{0, 8}, {0, 9}, {1, 8}, {1, 9}, {2, 10}, {2, 11}, {3, 10}}));
}

TEST(Geometry, IntersectionCacheReturnsTheSameListWhateverUnitsAreGiven) {
  const auto& first = kv::intersections(kShape9, kShape9.units());
  // Addresses are compared, not contents: the shape alone selects the list, and even an empty unit
  // list must give back the same object.
  const auto& again = kv::intersections(kShape9, kv::UnitList{});
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(&kv::intersections(kShape6, kShape6.units()), &kv::intersections(kShape6, kShape9.units()));
  EXPECT_NE(&first, &kv::intersections(kShape6, kv::UnitList{}));
  EXPECT_NE(&first, &kv::intersections(kShape4, kv::UnitList{}));
  EXPECT_NE(&kv::intersections(kShape6, kv::UnitList{}), &kv::intersections(kShape4, kv::UnitList{}));
}

// The solver's and grader's fixed tables must be exactly the lists above.
template <int N>
void expectTablesMatchLists(kv::Shape s) {
  // N must be the side of s, since it picks the table at compile time while s builds the lists.
  const auto& g = kv::geo<N>;
  const auto units = s.units();
  const auto peers = s.peers();
  for (std::size_t u = 0; u < units.size(); ++u)
    EXPECT_EQ(List(g.unit[u].begin(), g.unit[u].end()), units[u]) << "unit " << u;
  for (std::size_t i = 0; i < peers.size(); ++i) {
    EXPECT_EQ(List(g.peer[i].begin(), g.peer[i].end()), peers[i]) << "cell " << i;
    EXPECT_EQ(g.box[i], s.box(static_cast<std::int64_t>(i) / N, static_cast<std::int64_t>(i) % N));
    // The grader clears a placed digit from the cell's row, its column and
    // the rest of its box: together, the peers and the cell itself.
    std::set<std::int64_t> cleared(g.boxRest[i].begin(), g.boxRest[i].end());
    // Row and column both contain the cell itself; the set absorbs the repeat. On 9x9 that leaves
    // 9 + 8 + 4 = 21 cells, the 20 peers plus the cell.
    for (std::int64_t k = 0; k < N; ++k) cleared.insert(g.row[i] * N + k), cleared.insert(k * N + g.col[i]);
    ASSERT_EQ(cleared.size(), peers[i].size() + 1) << "cell " << i;
    cleared.erase(static_cast<std::int64_t>(i));
    // The set iterates in ascending order, so it can be compared directly with the sorted peers.
    EXPECT_EQ(List(cleared.begin(), cleared.end()), peers[i]) << "cell " << i;
  }
  const auto& list = kv::intersections(s, units);
  ASSERT_EQ(list.size(), g.cross.size());
  for (std::size_t k = 0; k < list.size(); ++k) {
    const auto& x = g.cross[k];
    ASSERT_EQ(x.a, list[k].a);
    ASSERT_EQ(x.b, list[k].b);
    List in, aRest, bRest;
    // Splits unit a into the shared cells and the rest, keeping the unit's order; the loop over b
    // then collects only its rest, as the shared cells are the same.
    for (auto c : units[x.a]) (list[k].in[static_cast<std::size_t>(c)] ? in : aRest).push_back(c);
    for (auto c : units[x.b])
      if (!list[k].in[static_cast<std::size_t>(c)]) bRest.push_back(c);
    EXPECT_EQ(List(x.in.begin(), x.in.begin() + x.nIn), in);
    // One count serves both rests, because both units have N cells and share the same ones: 9 - 3
    // = 6 on 9x9. Entries past the counts are not compared.
    EXPECT_EQ(List(x.aRest.begin(), x.aRest.begin() + x.nRest), aRest);
    EXPECT_EQ(List(x.bRest.begin(), x.bRest.begin() + x.nRest), bRest);
  }
}

TEST(Geometry, FixedTablesEqualTheLists) {
  expectTablesMatchLists<9>(kShape9);
  expectTablesMatchLists<6>(kShape6);
  expectTablesMatchLists<4>(kShape4);
}

TEST(Geometry, SizeSelectsTheShape) {
  EXPECT_EQ(kv::shapeForSize(6).N, 6);
  EXPECT_EQ(kv::shapeForSize(6).BR, 2);
  EXPECT_EQ(kv::shapeForSize(6).BC, 3);
  EXPECT_EQ(kv::shapeForSize(4).N, 4);
  EXPECT_EQ(kv::shapeForSize(4).BR, 2);
  EXPECT_EQ(kv::shapeForSize(4).BC, 2);
  // Sizes without a board of their own fall back to 9x9 here, whereas boardOfSize below reports
  // them as having none.
  for (std::int64_t size : {9, 0, 3, 5, 7, 16, -4, -6}) EXPECT_EQ(kv::shapeForSize(size).N, 9) << size;
  for (std::int64_t size : {4, 6, 9}) EXPECT_EQ(kv::boardOfSize(size)->N, size);
  for (std::int64_t size : {0, 3, 5, 7, 16, -4}) EXPECT_FALSE(kv::boardOfSize(size)) << size;
}

}  // namespace
