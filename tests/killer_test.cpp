#include "engine/killer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <numeric>
#include <set>
#include <string>

#include "engine/rules.h"
#include "model/booklet.h"
#include "tests/rules_reference.h"

namespace {

using kv::Cage;
using kv::Grid;
using kv::Rules;
using kv::Step;
using kv::Technique;
using kv::UnitKind;
using kv::UnitRef;

[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

Rules killer(std::int64_t n, std::vector<Cage> cages) {
  return Rules{kv::shapeForSize(n), std::string(kv::kKiller), {}, std::move(cages)};
}

std::uint16_t maskOf(std::initializer_list<int> digits) {
  std::uint16_t m = 0;
  for (int d : digits) m = static_cast<std::uint16_t>(m | 1u << (d - 1));
  return m;
}

// Candidates of an empty board whose cells hold every digit.
std::vector<std::uint16_t> open(std::int64_t n) {
  return std::vector<std::uint16_t>(static_cast<std::size_t>(n * n), static_cast<std::uint16_t>((1u << n) - 1));
}

// ---- digit sets ------------------------------------------------------------------------

TEST(KillerSets, KnownSumsHaveTheirSets) {
  struct Case {
    std::int64_t n, cells, sum;
    std::vector<std::uint16_t> sets;
  } cases[] = {
      {9, 2, 3, {maskOf({1, 2})}},
      {9, 2, 17, {maskOf({8, 9})}},
      {9, 3, 6, {maskOf({1, 2, 3})}},
      {9, 2, 10, {maskOf({4, 6}), maskOf({3, 7}), maskOf({2, 8}), maskOf({1, 9})}},  // masks ascending
      {9, 3, 23, {maskOf({6, 8, 9})}},
      {9, 9, 45, {maskOf({1, 2, 3, 4, 5, 6, 7, 8, 9})}},
      {9, 2, 2, {}},   // 1 + 1 repeats a digit
      {9, 1, 10, {}},  // no digit is 10
      {6, 2, 11, {maskOf({5, 6})}},
      {6, 2, 12, {}},
      {4, 2, 7, {maskOf({3, 4})}},
      {4, 3, 9, {maskOf({2, 3, 4})}},
      {4, 3, 10, {}},  // 2 + 3 + 4 is the most three cells can hold
      {4, 4, 10, {maskOf({1, 2, 3, 4})}},
  };
  for (const Case& c : cases) {
    const auto sets = kv::cageSets(c.n, c.cells, c.sum);
    EXPECT_EQ(std::vector<std::uint16_t>(sets.begin(), sets.end()), c.sets)
        << c.cells << " cells, sum " << c.sum << ", digits to " << c.n;
  }
}

TEST(KillerSets, EverySetOfEverySizeAndSumIsListedOnceInOrder) {
  for (std::int64_t n : {4, 6, 9})
    for (std::int64_t cells = 0; cells <= n; ++cells)
      for (std::int64_t sum = 0; sum <= 46; ++sum) {
        std::vector<std::uint16_t> want;
        for (unsigned m = 0; m < (1u << n); ++m) {
          int s = 0;
          for (int d = 1; d <= n; ++d) s += (m >> (d - 1) & 1) ? d : 0;
          if (std::popcount(m) == cells && s == sum) want.push_back(static_cast<std::uint16_t>(m));
        }
        const auto sets = kv::cageSets(n, cells, sum);
        ASSERT_EQ(std::vector<std::uint16_t>(sets.begin(), sets.end()), want) << n << " " << cells << " " << sum;
      }
  EXPECT_TRUE(kv::cageSets(9, 10, 45).empty());
  EXPECT_TRUE(kv::cageSets(9, 2, -1).empty());
}

// ---- cages --------------------------------------------------------------------------------

TEST(KillerCages, CoverTheGridInConnectedCagesWithTheirSumsAndNoRepeat) {
  for (std::int64_t n : {4, 6, 9})
    for (kv::CageStyle style : {kv::CageStyle{2, 3}, kv::CageStyle{2, 5}, kv::CageStyle{3, 6}, kv::CageStyle{1, 1}})
      for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        const kv::Shape s = kv::shapeForSize(n);
        kv::Rng rnd(seed);
        const Grid solution = kv::fullGrid(s, rnd);
        const std::vector<Cage> cages = kv::randomCages(s, solution, rnd, style);
        std::vector<int> seen(static_cast<std::size_t>(n * n), 0);
        for (std::size_t k = 0; k < cages.size(); ++k) {
          const Cage& c = cages[k];
          ASSERT_FALSE(c.Cells.empty());
          EXPECT_TRUE(std::is_sorted(c.Cells.begin(), c.Cells.end()));
          if (k > 0) EXPECT_LT(cages[k - 1].Cells[0], c.Cells[0]) << "ordered by their first cell";
          EXPECT_TRUE(kv::connectedCells(n, c.Cells));
          EXPECT_LE(static_cast<int>(c.Cells.size()), style.largest + 1) << "a joined single at most";
          std::set<std::int64_t> digits;
          std::int64_t sum = 0;
          for (std::int64_t i : c.Cells) {
            ++seen[static_cast<std::size_t>(i)];
            digits.insert(solution[static_cast<std::size_t>(i)]);
            sum += solution[static_cast<std::size_t>(i)];
          }
          EXPECT_EQ(digits.size(), c.Cells.size()) << "no digit twice in a cage";
          EXPECT_EQ(sum, c.Sum);
          if (n == 4) EXPECT_LE(c.Sum, 10) << "sums up to 10 for the youngest";
        }
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int v) { return v == 1; })) << "every cell once";
        EXPECT_TRUE(kv::playable(killer(n, cages)));
      }
}

TEST(KillerCages, SinglesAreJoinedWhereTheStyleWantsNone) {
  int singles = 0, cages = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    kv::Rng rnd(seed);
    const Grid solution = kv::fullGrid(kv::kShape9, rnd);
    for (const Cage& c : kv::randomCages(kv::kShape9, solution, rnd, {2, 4})) singles += c.Cells.size() == 1, ++cages;
  }
  // A single is left only where every neighbour is full or holds its digit.
  EXPECT_LT(singles * 50, cages);
}

// ---- hand-made boards, one per step ----------------------------------------------------------

std::vector<std::int64_t> cellsOf(const std::vector<kv::Removal>& rs) {
  std::vector<std::int64_t> out;
  for (const auto& r : rs) out.push_back(r.cell);
  return out;
}

TEST(KillerSteps, CageDigitsKeepOnlyTheSetsOfTheSum) {
  // A 2-cell cage of 3 is 1 and 2; a 2-cell cage of 10 whose first cell
  // cannot hold 1, 2, 3 or 4 keeps {6..9} there and loses 5 in both.
  const Rules r = killer(9, {{{0, 1}, 3}, {{3, 4}, 10}});
  auto m = open(9);
  m[3] = maskOf({5, 6, 7, 8, 9});
  const Grid board(81, 0);
  const auto found = kv::killerFindings(r, board, m, Technique::CageDigits);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Cage, 0}}));
  EXPECT_EQ(found[0].digits, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(found[0].removals, (std::vector<kv::Removal>{{0, {3, 4, 5, 6, 7, 8, 9}}, {1, {3, 4, 5, 6, 7, 8, 9}}}));
  EXPECT_EQ(found[1].units, (std::vector<UnitRef>{{UnitKind::Cage, 1}}));
  EXPECT_EQ(found[1].digits, (std::vector<std::int64_t>{1, 2, 3, 4, 6, 7, 8, 9}));
  EXPECT_EQ(found[1].removals, (std::vector<kv::Removal>{{3, {5}}, {4, {5}}}));
}

TEST(KillerSteps, CageDigitsCountThePlacedDigits) {
  // 3 cells of 15 with a 9 placed: the other two add up to 6 without a 9.
  const Rules r = killer(9, {{{0, 1, 2}, 15}});
  Grid board(81, 0);
  board[0] = 9;
  auto m = open(9);
  m[0] = 0;
  for (int i : {1, 2}) m[static_cast<std::size_t>(i)] = maskOf({1, 2, 3, 4, 5, 6, 7, 8});
  const auto found = kv::killerFindings(r, board, m, Technique::CageDigits);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].digits, (std::vector<std::int64_t>{1, 2, 4, 5}));
  EXPECT_EQ(cellsOf(found[0].removals), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(found[0].removals[0].digits, (std::vector<std::int64_t>{3, 6, 7, 8}));
}

TEST(KillerSteps, ASetNeedsACellForEachOfItsDigits) {
  // 3 cells of 7 are {1,2,4}; two of the cells can hold only 1, so no
  // set fits one digit to each cell and every candidate goes.
  const Rules r = killer(9, {{{0, 1, 2}, 7}});
  auto m = open(9);
  m[0] = m[1] = maskOf({1});
  const auto found = kv::killerFindings(r, Grid(81, 0), m, Technique::CageDigits);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].digits.empty());
  EXPECT_EQ(cellsOf(found[0].removals), (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(KillerSteps, ADigitEverySetHasWithOnePlaceInTheCageGoesThere) {
  // 3 cells of 6 are {1,2,3}: only cell 2 can hold the 3.
  const Rules r = killer(9, {{{0, 1, 2}, 6}});
  auto m = open(9);
  m[0] = m[1] = maskOf({1, 2});
  m[2] = maskOf({1, 2, 3});
  const auto found = kv::killerFindings(r, Grid(81, 0), m, Technique::HiddenSingle);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].cell, 2);
  EXPECT_EQ(found[0].digit, 3);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Cage, 0}}));
}

// Row 0 is 1..9: cages of two cells across it, and the last cell's cage
// reaching down into row 1 (cell 17 holding `below`).
std::vector<Cage> rowZeroCages(std::int64_t below) {
  return {{{0, 1}, 3}, {{2, 3}, 7}, {{4, 5}, 11}, {{6, 7}, 15}, {{8, 17}, 9 + below}};
}

TEST(KillerSteps, InnieIsTheUnitsTotalLessTheCagesInside) {
  const Rules r = killer(9, rowZeroCages(1));
  const auto found = kv::killerFindings(r, Grid(81, 0), open(9), Technique::Innie);
  ASSERT_FALSE(found.empty());
  const Step& st = found[0];
  EXPECT_EQ(st.cell, 8);
  EXPECT_EQ(st.digit, 9);
  EXPECT_EQ(st.sum, 36);
  EXPECT_EQ(
      st.units,
      (std::vector<UnitRef>{
          {UnitKind::Row, 0}, {UnitKind::Cage, 0}, {UnitKind::Cage, 1}, {UnitKind::Cage, 2}, {UnitKind::Cage, 3}}));
  EXPECT_EQ(kv::killerStepGrade(st), 2);
}

TEST(KillerSteps, InnieCountsTheFilledInniesToo) {
  // Cells 0 and 1 are in no cage and hold 1 and 2: row 0 less its cages
  // inside (33) and those two leaves 9 for cell 8.
  Grid board(81, 0);
  board[0] = 1, board[1] = 2;
  auto m = open(9);
  m[0] = m[1] = 0;
  const Rules r = killer(9, {{{2, 3}, 7}, {{4, 5}, 11}, {{6, 7}, 15}, {{8, 17}, 10}});
  const auto found = kv::killerFindings(r, board, m, Technique::Innie);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found[0].units[0], (UnitRef{UnitKind::Row, 0}));
  EXPECT_EQ(found[0].cell, 8);
  EXPECT_EQ(found[0].digit, 9);
  EXPECT_EQ(found[0].cells, (std::vector<std::int64_t>{0, 1}));
  board[1] = 0, m[1] = open(9)[1];
  for (const Step& st : kv::killerFindings(r, board, m, Technique::Innie))
    EXPECT_NE(st.units[0], (UnitRef{UnitKind::Row, 0})) << "two cells open: no innie";
}

TEST(KillerSteps, OutieIsWhatTheCagesAddBeyondTheUnits) {
  const Rules r = killer(9, rowZeroCages(4));
  Grid board(81, 0);
  board[8] = 9;  // the innie is known, which leaves the outie
  auto m = open(9);
  m[8] = 0;
  const auto found = kv::killerFindings(r, board, m, Technique::Outie);
  ASSERT_FALSE(found.empty());
  const Step& st = found[0];
  EXPECT_EQ(st.cell, 17);
  EXPECT_EQ(st.digit, 4);
  EXPECT_EQ(st.sum, 36 + 13);
  EXPECT_EQ(st.units.front(), (UnitRef{UnitKind::Row, 0}));
  EXPECT_EQ(st.units.back(), (UnitRef{UnitKind::Cage, 4}));
  // A row whose cells are not all in cages has no outie: the cells outside
  // every cage would be missing from the sum.
  for (const Step& s : found) EXPECT_NE(s.units[0], (UnitRef{UnitKind::Row, 1}));
}

TEST(KillerSteps, RuleOf45OverAdjacentUnitsIsGradeFour) {
  // Rows 0 and 1 (1..9, then 4 5 6 7 8 9 1 2 3) hold 90. Three cages cross
  // from row 0 into row 1, so neither row alone leaves one innie; together
  // the cages inside them add up to 78 and leave cells 8 and 17, one of
  // them filled with 9: cell 17 is 3.
  const Rules r = killer(9, {{{0, 1}, 3},
                             {{2, 3}, 7},
                             {{4, 5}, 11},
                             {{6, 15}, 8},
                             {{7, 16}, 10},
                             {{8, 17, 26}, 18},
                             {{9, 10}, 9},
                             {{11, 12}, 13},
                             {{13, 14}, 17}});
  Grid board(81, 0);
  board[8] = 9;
  auto m = open(9);
  m[8] = 0;
  const auto found = kv::killerFindings(r, board, m, Technique::Innie);
  for (const Step& st : found) EXPECT_NE(st.units[0].kind == UnitKind::Row && st.units[1].kind == UnitKind::Cage, true);
  const auto two = std::find_if(found.begin(), found.end(), [](const Step& st) {
    return st.units.size() > 1 && st.units[1] == UnitRef{UnitKind::Row, 1};
  });
  ASSERT_NE(two, found.end());
  EXPECT_EQ(two->units[0], (UnitRef{UnitKind::Row, 0}));
  EXPECT_EQ(two->cell, 17);
  EXPECT_EQ(two->digit, 3);
  EXPECT_EQ(two->sum, 78);
  EXPECT_EQ(kv::killerStepGrade(*two), 4);
}

TEST(KillerSteps, CagePointingTakesARequiredDigitFromTheUnitItLiesIn) {
  // A cage of 3 down column 0 (cells 0 and 9): 1 and 2 are in column 0 and
  // in box 0, so the rest of both lose them.
  const Rules r = killer(9, {{{0, 9}, 3}});
  auto m = open(9);
  m[0] = m[9] = maskOf({1, 2});
  const auto found = kv::killerFindings(r, Grid(81, 0), m, Technique::CagePointing);
  ASSERT_EQ(found.size(), 4u);
  std::set<std::pair<int, int>> seen;
  for (const Step& st : found) {
    EXPECT_EQ(st.units[0], (UnitRef{UnitKind::Cage, 0}));
    EXPECT_EQ(st.cells, (std::vector<std::int64_t>{0, 9}));
    seen.insert({static_cast<int>(st.digit), static_cast<int>(st.units[1].kind)});
    for (const kv::Removal& rm : st.removals) {
      EXPECT_EQ(rm.digits, (std::vector<std::int64_t>{st.digit}));
      EXPECT_NE(rm.cell, 0);
      EXPECT_NE(rm.cell, 9);
    }
    EXPECT_EQ(st.removals.size(), st.units[1].kind == UnitKind::Column ? 7u : 7u);
  }
  EXPECT_EQ(
      seen,
      (std::set<std::pair<int, int>>{
          {1, int(UnitKind::Column)}, {1, int(UnitKind::Box)}, {2, int(UnitKind::Column)}, {2, int(UnitKind::Box)}}));
}

TEST(KillerSteps, CageClaimingHoldsTheDigitWhereTheUnitMeetsTheCage) {
  // Row 0 can hold its 3 only at cells 0 and 1, both in the cage {0, 1, 10}
  // of 13: the cage holds 3 in row 0, so cell 10 loses 3, and the sets
  // without a 3 ({1,4,8}, {1,5,7}, {2,4,7}, {2,5,6}, ...) go: only {1,3,9},
  // {3,4,6} and {2,3,8} are left.
  const Rules r = killer(9, {{{0, 1, 10}, 13}});
  auto m = open(9);
  for (int i = 2; i < 9; ++i) m[static_cast<std::size_t>(i)] = maskOf({1, 2, 4, 5, 6, 7, 8, 9});
  m[0] = m[1] = maskOf({1, 3, 4, 5, 6, 7, 8, 9});
  m[10] = maskOf({2, 3, 4, 5, 6, 7, 8, 9});
  const auto found = kv::killerFindings(r, Grid(81, 0), m, Technique::CageClaiming);
  const auto it = std::find_if(found.begin(), found.end(), [](const Step& st) { return st.digit == 3; });
  ASSERT_NE(it, found.end());
  EXPECT_EQ(it->units, (std::vector<UnitRef>{{UnitKind::Row, 0}, {UnitKind::Cage, 0}}));
  EXPECT_EQ(it->cells, (std::vector<std::int64_t>{0, 1}));
  ASSERT_EQ(cellsOf(it->removals), (std::vector<std::int64_t>{0, 1, 10}));
  EXPECT_EQ(it->removals[0].digits, (std::vector<std::int64_t>{5, 7}));     // cells 0, 1 keep 1 3 4 6 8 9
  EXPECT_EQ(it->removals[2].digits, (std::vector<std::int64_t>{3, 5, 7}));  // cell 10 keeps 2 4 6 8 9
}

// ---- grading ---------------------------------------------------------------------------------------

TEST(KillerGrade, TwoSolutionsAreNeverGraded) {
  // 1 2 | 3 4 / 3 4 | 1 2 / 2 1 | 4 3 / 4 3 | 2 1 in cages of two across
  // the top rows and down the bottom ones: the bottom rows can be filled in
  // four ways with the same sums, so the grader must not finish it; with
  // two givens there it does.
  const Grid solution{1, 2, 3, 4, 3, 4, 1, 2, 2, 1, 4, 3, 4, 3, 2, 1};
  const Rules r = killer(
      4,
      {{{0, 1}, 3}, {{2, 3}, 7}, {{4, 5}, 7}, {{6, 7}, 3}, {{8, 12}, 6}, {{9, 13}, 4}, {{10, 14}, 6}, {{11, 15}, 4}});
  EXPECT_EQ(ref::countSolutions(r, Grid(16, 0)), 2);
  EXPECT_EQ(kv::gradeKiller(r, Grid(16, 0)).grade, 5);
  Grid one(16, 0);
  one[8] = 2, one[9] = 1;
  EXPECT_EQ(ref::countSolutions(r, one), 1);
  EXPECT_LE(kv::gradeKiller(r, one).grade, 2);
  EXPECT_EQ(kv::explainKiller(r, one, one, solution).technique, Technique::CageDigits);
}

TEST(KillerGrade, BadRulesAndGridsGradeFive) {
  EXPECT_EQ(kv::gradeKiller(killer(9, {}), Grid(81, 0)).grade, 5);
  EXPECT_EQ(kv::gradeKiller(killer(9, {{{0, 1}, 3}}), Grid(80, 0)).grade, 5);
  EXPECT_EQ(kv::gradeKiller(killer(9, {{{0, 2}, 3}}), Grid(81, 0)).grade, 5) << "a cage in two pieces";
  EXPECT_EQ(kv::gradeKiller(killer(9, {{{0, 1}, 18}}), Grid(81, 0)).grade, 5) << "a sum two cells cannot make";
}

// ---- counting -----------------------------------------------------------------------------------------

TEST(KillerCount, AgreesWithThePlainSearch) {
  // Random cages on random grids, with givens of the solution here and there
  // and now and then a wrong one, and now and then a cage left out: the
  // counts (0, 1 or 2) and the one solution agree with a search that knows
  // nothing but the rules.
  int byCount[3] = {};
  for (std::int64_t n : {4, 6})
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
      const kv::Shape s = kv::shapeForSize(n);
      kv::Rng rnd(seed * 31 + static_cast<std::uint64_t>(n));
      const Grid solution = kv::fullGrid(s, rnd);
      Rules r = killer(n, kv::randomCages(s, solution, rnd, {2, 2 + static_cast<int>(seed % 4)}));
      if (seed % 5 == 0) r.cages.pop_back();
      Grid g(static_cast<std::size_t>(n * n), 0);
      for (std::uint64_t k = rnd.below(static_cast<std::uint64_t>(n * n / 3)); k-- > 0;) {
        const auto c = static_cast<std::size_t>(rnd.below(static_cast<std::uint64_t>(n * n)));
        g[c] =
            rnd.below(10) == 0 ? 1 + static_cast<std::int64_t>(rnd.below(static_cast<std::uint64_t>(n))) : solution[c];
      }
      Grid first;
      const std::int64_t count = kv::countKiller(r, g, &first);
      ASSERT_EQ(count, ref::countSolutions(r, g)) << n << " seed " << seed;
      if (count == 1) EXPECT_EQ(ref::countSolutions(r, first), 1) << "the solution itself";
      EXPECT_EQ(first.empty(), count != 1);
      ++byCount[count];
    }
  for (int c = 0; c < 3; ++c) EXPECT_GE(byCount[c], 10) << "boards with " << c << " solutions are met";
}

TEST(KillerCount, BadGivensAndBadRulesHaveNoSolution) {
  const Grid solution = kv::solve(kv::kShape9, Grid(81, 0));
  kv::Rng rnd(5);
  const Rules r = killer(9, kv::randomCages(kv::kShape9, solution, rnd, {2, 4}));
  EXPECT_EQ(kv::countKiller(r, solution), 1);
  Grid clash = solution;
  std::swap(clash[0], clash[1]);  // the rows still hold each digit once, the boxes too, the columns not
  EXPECT_EQ(kv::countKiller(r, clash), 0);
  EXPECT_EQ(kv::countKiller(r, Grid(80, 0)), 0);
  EXPECT_EQ(kv::countKiller(killer(9, {}), Grid(81, 0)), 0);
  Rules off = r;
  off.cages[0].Sum += 1;
  EXPECT_EQ(kv::countKiller(off, solution), 0) << "a full cage off its sum";
  // The rules' count is this one for killer boards.
  EXPECT_EQ(kv::countSolutions(off, solution), 0);
  EXPECT_EQ(kv::countSolutions(r, solution), 1);
}

// ---- generation ------------------------------------------------------------------------------------------

struct LevelRow {
  std::int64_t size;
  const char* level;
  std::int64_t grade;
  int seeds;
};
const LevelRow kLevels[] = {{9, "easy", 1, 6},   {9, "medium", 2, 6}, {9, "hard", 3, 6},
                            {9, "expert", 4, 6}, {6, "easy", 1, 12},  {6, "medium", 2, 12},
                            {6, "hard", 3, 12},  {4, "easy", 1, 20},  {4, "medium", 2, 20}};

TEST(KillerGenerate, EveryLevelReachesItsAimUniqueUnderItsCages) {
  for (const LevelRow& lv : kLevels)
    for (int k = 0; k < lv.seeds; ++k) {
      const std::int64_t seed = 1000 + k * 104729;
      const kv::Puzzle p = kv::generate(lv.size, lv.level, seed, kv::kKiller);
      const std::string at = std::string(lv.level) + " " + std::to_string(lv.size) + " seed " + std::to_string(seed);
      ASSERT_EQ(p.Variant, kv::kKiller) << at;
      EXPECT_EQ(p.Level, lv.level) << at;
      EXPECT_EQ(p.Seed, seed);
      EXPECT_FALSE(bool(kv::validPuzzle(p))) << at << ": the record's own check passes";
      const Rules r = kv::rulesOf(p);
      EXPECT_EQ(kv::gradeKiller(r, p.Grid).grade, lv.grade) << at;
      EXPECT_EQ(p.Clues, std::count_if(p.Grid.begin(), p.Grid.end(), [](std::int64_t v) { return v != 0; }));
      for (std::size_t i = 0; i < p.Grid.size(); ++i)
        if (p.Grid[i]) ASSERT_EQ(p.Grid[i], p.Solution[i]) << at;
      // The engine's count (through the check, whose judge is the
      // generator's), and for the smaller boards the plain search.
      const kv::CheckResult c = kv::checkPuzzle(r, p.Grid);
      ASSERT_EQ(c.solutions, 1) << at;
      EXPECT_EQ(c.solution, p.Solution) << at;
      if (lv.size < 9) EXPECT_EQ(ref::countSolutions(r, p.Grid), 1) << at;
      EXPECT_EQ(c.level, lv.level) << at;
      EXPECT_EQ(c.grade, lv.grade) << at;
    }
}

TEST(KillerGenerate, NineByNineIsUniqueByThePlainSearchToo) {
  // The plain search is slow on a board with few givens; the solution's first
  // rows given leave it the rest, which the cages must still pin down.
  for (std::int64_t seed : {3, 4}) {
    const kv::Puzzle p = kv::generate(9, "hard", seed, kv::kKiller);
    Grid g = p.Grid;
    for (int i = 0; i < 27; ++i) g[static_cast<std::size_t>(i)] = p.Solution[static_cast<std::size_t>(i)];
    EXPECT_EQ(ref::countSolutions(kv::rulesOf(p), g), 1);
  }
}

TEST(KillerGenerate, SomePuzzlesNeedNoGivensAtAll) {
  int none = 0;
  for (int seed = 1; seed <= 20; ++seed) none += kv::generate(6, "hard", seed, kv::kKiller).Clues == 0;
  EXPECT_GE(none, 1) << "a killer puzzle may have no givens";
}

TEST(KillerGenerate, SameSeedSamePuzzle) {
  for (const LevelRow& lv : kLevels) {
    const kv::Puzzle a = kv::generate(lv.size, lv.level, 77, kv::kKiller);
    const kv::Puzzle b = kv::generate(lv.size, lv.level, 77, kv::kKiller);
    EXPECT_EQ(a.Grid, b.Grid);
    EXPECT_EQ(a.Cages, b.Cages);
    const kv::Puzzle c = kv::generate(lv.size, lv.level, 78, kv::kKiller);
    EXPECT_NE(a.Cages, c.Cages);
  }
}

// A short fingerprint of a puzzle: its givens and its cages.
std::string fingerprint(const kv::Puzzle& p) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&](std::int64_t v) { h = (h ^ static_cast<std::uint64_t>(v)) * 1099511628211ULL; };
  for (std::int64_t v : p.Grid) mix(v);
  for (const Cage& c : p.Cages) {
    for (std::int64_t i : c.Cells) mix(i);
    mix(-c.Sum);
  }
  return std::to_string(p.Cages.size()) + ":" + std::to_string(p.Clues) + ":" + std::to_string(h % 1000000007);
}

TEST(KillerGenerate, GoldenSeeds) {
  // The same seed makes the same puzzle on every machine and every build: the
  // generator's random source and every draw from it are the engine's own.
  const std::map<std::string, std::string> golden{{"9 easy 1", "29:7:931948015"},
                                                  {"9 expert 2", "20:8:74976132"},
                                                  {"6 hard 3", "11:2:88206586"},
                                                  {"4 medium 4", "6:1:758151047"}};
  for (const auto& [key, want] : golden) {
    std::int64_t size = 0, seed = 0;
    char level[16] = {};
    ASSERT_EQ(std::sscanf(key.c_str(), "%ld %15s %ld", &size, level, &seed), 3);
    EXPECT_EQ(fingerprint(kv::generate(size, level, seed, kv::kKiller)), want) << key;
  }
}

// ---- hints ------------------------------------------------------------------------------------------------

// Following the hints from the givens solves every puzzle of a sample: each
// removal spares the solution's digit, each chain ends in the solution's digit
// in an empty cell, and the hardest step is the puzzle's grade.
TEST(KillerHints, FollowingTheHintsSolvesEveryPuzzleWithoutAFalseStep) {
  std::map<Technique, int> met;
  int longest = 0;
  for (const LevelRow& lv : kLevels)
    for (int k = 0; k < std::min(lv.seeds, 8); ++k) {
      const kv::Puzzle p = kv::generate(lv.size, lv.level, 500 + k, kv::kKiller);
      const Rules r = kv::rulesOf(p);
      const std::string at = std::string(lv.level) + " " + std::to_string(lv.size) + " seed " + std::to_string(500 + k);
      Grid current = p.Grid;
      int hardest = 0;
      for (std::size_t n = 0; n <= current.size(); ++n) {
        const kv::Hint h = kv::explain(r, p.Grid, current, p.Solution);
        if (h.technique == Technique::None) break;
        ASSERT_FALSE(h.steps.empty()) << at;
        for (std::size_t j = 0; j < h.steps.size(); ++j) {
          const Step& st = h.steps[j];
          const bool last = j + 1 == h.steps.size();
          const bool places = st.cell >= 0 && st.removals.empty();
          ASSERT_EQ(places, last) << at << ": placements end a hint, eliminations come before";
          hardest = std::max(hardest, kv::killerStepGrade(st));
          ++met[st.technique];
          for (const kv::Removal& rm : st.removals) {
            ASSERT_EQ(current[static_cast<std::size_t>(rm.cell)], 0) << at;
            for (auto d : rm.digits) ASSERT_NE(d, p.Solution[static_cast<std::size_t>(rm.cell)]) << at;
          }
          for (const UnitRef& u : st.units)
            if (u.kind == UnitKind::Cage) ASSERT_LT(u.index, static_cast<std::int64_t>(p.Cages.size())) << at;
        }
        longest = std::max(longest, static_cast<int>(h.steps.size()));
        const Step& last = h.steps.back();
        ASSERT_EQ(current[static_cast<std::size_t>(last.cell)], 0) << at;
        ASSERT_EQ(last.digit, p.Solution[static_cast<std::size_t>(last.cell)]) << at;
        current[static_cast<std::size_t>(last.cell)] = last.digit;
      }
      ASSERT_EQ(current, p.Solution) << at;
      EXPECT_EQ(hardest, lv.grade) << at;
    }
  for (Technique t : {Technique::NakedSingle, Technique::HiddenSingle, Technique::CageDigits, Technique::Innie,
                      Technique::Outie, Technique::CagePointing, Technique::CageClaiming})
    EXPECT_GE(met[t], 1) << "technique " << static_cast<int>(t) << " is met";
  EXPECT_GE(longest, 3) << "some hint needs more than one elimination";
}

TEST(KillerHints, WrongEntriesComeFirstAndBadSolutionsGiveNothing) {
  const kv::Puzzle p = kv::generate(6, "medium", 9, kv::kKiller);
  const Rules r = kv::rulesOf(p);
  Grid current = p.Grid;
  const auto empty = std::find(current.begin(), current.end(), 0) - current.begin();
  current[static_cast<std::size_t>(empty)] = p.Solution[static_cast<std::size_t>(empty)] % 6 + 1;
  const kv::Hint h = kv::explain(r, p.Grid, current, p.Solution);
  EXPECT_EQ(h.technique, Technique::Wrong);
  EXPECT_EQ(h.wrong, (std::vector<std::int64_t>{empty}));
  // A solution that breaks a cage's sum is no solution.
  Rules other = r;
  other.cages[0].Sum += 1;
  EXPECT_EQ(kv::explain(other, p.Grid, p.Grid, p.Solution).technique, Technique::None);
}

}  // namespace
