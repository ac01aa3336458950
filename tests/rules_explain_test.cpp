// The steps of the variant grader on hand-made candidates, and hints followed
// from the givens to the end on x and jigsaw puzzles.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/rules.h"
#include "engine/rules_grader.h"

namespace {

using kv::Grid;
using kv::Step;
using kv::Technique;
using kv::UnitKind;
using kv::UnitRef;

kv::Rules rules(std::int64_t n, std::string_view variant, std::vector<std::int64_t> regions = {}) {
  return kv::Rules{kv::shapeForSize(n), std::string(variant), std::move(regions), {}};
}

// A grader on an empty board where every cell may hold every digit, to be
// narrowed by hand.
struct Open {
  kv::Layout layout;
  kv::rules::Grader gr;
  explicit Open(const kv::Rules& r) : layout(kv::layoutOf(r)), gr(layout) {
    std::vector<std::int8_t> cells(static_cast<std::size_t>(layout.C), 0);
    gr.setup(cells.data());
  }
  void drop(int cell, int digit) { gr.m[cell] &= static_cast<std::uint16_t>(~(1u << (digit - 1))); }
  std::vector<Step> eliminations() {
    kv::rules::Findings out;
    gr.eliminate(&out);
    return out;
  }
};

std::vector<std::int64_t> removedCells(const Step& st, std::int64_t digit) {
  std::vector<std::int64_t> out;
  for (const kv::Removal& r : st.removals) {
    EXPECT_EQ(r.digits, std::vector<std::int64_t>{digit});
    out.push_back(r.cell);
  }
  return out;
}

TEST(RulesExplain, ABoxPointsAlongADiagonal) {
  // In box 0 the 5 can only be on the down diagonal: the rest of the diagonal loses it.
  Open b(rules(9, kv::kX));
  for (int cell : {1, 2, 9, 11, 18, 19}) b.drop(cell, 5);
  const std::vector<Step> found = b.eliminations();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].technique, Technique::Pointing);
  EXPECT_EQ(found[0].digit, 5);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Box, 0}, {UnitKind::Diagonal, 0}}));
  EXPECT_EQ(found[0].cells, (std::vector<std::int64_t>{0, 10, 20}));
  EXPECT_EQ(removedCells(found[0], 5), (std::vector<std::int64_t>{30, 40, 50, 60, 70, 80}));
}

TEST(RulesExplain, ADiagonalClaimsABox) {
  // On the up diagonal the 7 can only be in the centre box: the rest of the box loses it.
  Open b(rules(9, kv::kX));
  for (int cell : {8, 16, 24, 56, 64, 72}) b.drop(cell, 7);
  const std::vector<Step> found = b.eliminations();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].technique, Technique::Claiming);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Diagonal, 1}, {UnitKind::Box, 4}}));
  EXPECT_EQ(found[0].cells, (std::vector<std::int64_t>{32, 40, 48}));
  EXPECT_EQ(removedCells(found[0], 7), (std::vector<std::int64_t>{30, 31, 39, 41, 49, 50}));
}

// 6x6 regions two columns wide and three rows tall.
std::vector<std::int64_t> columnRegions() {
  std::vector<std::int64_t> out;
  for (int i = 0; i < 36; ++i) out.push_back(i / 18 * 3 + i % 6 / 2);
  return out;
}

TEST(RulesExplain, ARowClaimsARegion) {
  // In row 0 the 2 can only be in cells 0 and 1, both in region 0.
  Open b(rules(6, kv::kJigsaw, columnRegions()));
  for (int cell : {2, 3, 4, 5}) b.drop(cell, 2);
  const std::vector<Step> found = b.eliminations();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].technique, Technique::Claiming);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Row, 0}, {UnitKind::Region, 0}}));
  EXPECT_EQ(removedCells(found[0], 2), (std::vector<std::int64_t>{6, 7, 12, 13}));
}

TEST(RulesExplain, ARegionPointsAlongAColumnAndTheNextColumnClaimsTheRegionAbove) {
  // Region 3 keeps its 4 in column 0, so column 0 above it loses the 4; and
  // column 1, left with its 4 in region 0 alone, takes it from the rest of
  // region 0: the same cells, found from both sides. Lines come first.
  Open b(rules(6, kv::kJigsaw, columnRegions()));
  for (int cell : {19, 25, 31}) b.drop(cell, 4);
  const std::vector<Step> found = b.eliminations();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].technique, Technique::Claiming);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Column, 1}, {UnitKind::Region, 0}}));
  EXPECT_EQ(removedCells(found[0], 4), (std::vector<std::int64_t>{0, 6, 12}));
  EXPECT_EQ(found[1].technique, Technique::Pointing);
  EXPECT_EQ(found[1].units, (std::vector<UnitRef>{{UnitKind::Region, 3}, {UnitKind::Column, 0}}));
  EXPECT_EQ(found[1].cells, (std::vector<std::int64_t>{18, 24, 30}));
  EXPECT_EQ(removedCells(found[1], 4), (std::vector<std::int64_t>{0, 6, 12}));
}

TEST(RulesExplain, PairsAndTriplesOnADiagonal) {
  Open b(rules(6, kv::kX));
  // Cells 14 and 21 share only the down diagonal, and hold 1 and 2 alone.
  b.gr.m[14] = b.gr.m[21] = 0b11;
  std::vector<Step> found = b.eliminations();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].technique, Technique::NakedPair);
  EXPECT_EQ(found[0].units, (std::vector<UnitRef>{{UnitKind::Diagonal, 0}}));
  EXPECT_EQ(found[0].digits, (std::vector<std::int64_t>{1, 2}));
  ASSERT_EQ(found[0].removals.size(), 4u);
  EXPECT_EQ(found[0].removals[0].cell, 0);

  Open t(rules(6, kv::kX));
  // Three cells of the up diagonal, in three boxes, hold 3, 4 and 5 between them.
  t.gr.m[5] = 0b01100, t.gr.m[15] = 0b11000, t.gr.m[25] = 0b10100;
  kv::rules::Findings triples;
  t.gr.triples(&triples);
  ASSERT_EQ(triples.size(), 1u);
  EXPECT_EQ(triples[0].technique, Technique::NakedTriple);
  EXPECT_EQ(triples[0].units, (std::vector<UnitRef>{{UnitKind::Diagonal, 1}}));
  EXPECT_EQ(triples[0].cells, (std::vector<std::int64_t>{5, 15, 25}));
}

TEST(RulesExplain, ANakedSingleNamesEveryUnitOfItsCell) {
  // The centre of a 9x9 x board sees its row, column, box and both diagonals.
  const kv::Puzzle p = kv::generate(9, "easy", 1, "x");
  Grid current = p.Solution;
  current[40] = 0;
  const kv::Hint h = kv::explain(kv::rulesOf(p), Grid(81, 0), current, p.Solution);
  ASSERT_EQ(h.technique, Technique::NakedSingle);
  EXPECT_EQ(h.steps[0].units, (std::vector<UnitRef>{{UnitKind::Row, 4},
                                                    {UnitKind::Column, 4},
                                                    {UnitKind::Box, 4},
                                                    {UnitKind::Diagonal, 0},
                                                    {UnitKind::Diagonal, 1}}));
  EXPECT_EQ(h.steps[0].cells.size(), 8u) << "one holder of each other digit";
}

TEST(RulesExplain, BadRequestsGiveNone) {
  const kv::Puzzle p = kv::generate(6, "medium", 2, "jigsaw");
  const kv::Rules r = kv::rulesOf(p);
  Grid notSolution = p.Solution;
  std::swap(notSolution[0], notSolution[1]);
  EXPECT_EQ(kv::explain(r, p.Grid, p.Grid, notSolution).technique, Technique::None);
  kv::Rules broken = r;
  broken.regions[0] = 5;
  EXPECT_EQ(kv::explain(broken, p.Grid, p.Grid, p.Solution).technique, Technique::None);
  EXPECT_EQ(kv::explain(rules(6, kv::kX), p.Grid, p.Grid, p.Solution).technique,
            kv::countSolutions(rules(6, kv::kX), p.Solution) == 1 ? Technique::NakedSingle : Technique::None);
  Grid wrong = p.Grid;
  const auto empty = static_cast<std::size_t>(std::find(p.Grid.begin(), p.Grid.end(), 0) - p.Grid.begin());
  wrong[empty] = p.Solution[empty] % 6 + 1;
  const kv::Hint h = kv::explain(r, p.Grid, wrong, p.Solution);
  EXPECT_EQ(h.technique, Technique::Wrong);
  EXPECT_EQ(h.wrong, std::vector<std::int64_t>{static_cast<std::int64_t>(empty)});
}

// Following the hints from the givens solves every puzzle of a sample of each
// variant, size and level, without a step that takes away a solution digit,
// with the techniques its grade names and no harder one.
TEST(RulesExplain, FollowingTheHintsSolvesEveryVariantPuzzle) {
  int ownUnits = 0, eliminations = 0;
  for (const char* v : {"x", "jigsaw"})
    for (const kv::BoardKind& b : kv::kBoards) {
      if (!kv::findVariant(v)->offers(b.shape.N)) continue;
      for (std::string_view level : b.levels) {
        if (level.empty()) continue;
        for (int seed = 1; seed <= 8; ++seed) {
          const kv::Puzzle p = kv::generate(b.shape.N, std::string(level), seed * 31, v);
          const kv::Rules r = kv::rulesOf(p);
          const std::string what =
              std::string(v) + " " + std::to_string(p.Size) + " " + p.Level + " " + std::to_string(seed);
          const std::int64_t grade = kv::grade(kv::layoutOf(r), p.Grid).grade;
          ASSERT_LE(grade, 4) << what;
          Grid current = p.Grid;
          int hardest = 0;
          for (std::size_t k = 0; k <= current.size(); ++k) {
            const kv::Hint h = kv::explain(r, p.Grid, current, p.Solution);
            if (h.technique == Technique::None) break;
            ASSERT_FALSE(h.steps.empty()) << what;
            for (const Step& st : h.steps) {
              hardest = std::max(hardest, kv::techniqueGrade(st.technique));
              for (const UnitRef& u : st.units) ownUnits += u.kind == UnitKind::Diagonal || u.kind == UnitKind::Region;
              eliminations += !st.removals.empty();
              for (const kv::Removal& rm : st.removals)
                for (auto d : rm.digits) ASSERT_NE(d, p.Solution[static_cast<std::size_t>(rm.cell)]) << what;
            }
            const Step& last = h.steps.back();
            ASSERT_EQ(current[static_cast<std::size_t>(last.cell)], 0) << what;
            ASSERT_EQ(last.digit, p.Solution[static_cast<std::size_t>(last.cell)]) << what;
            current[static_cast<std::size_t>(last.cell)] = last.digit;
          }
          ASSERT_EQ(current, p.Solution) << what;
          ASSERT_LE(hardest, grade) << what;
          if (grade >= 3) {
            ASSERT_EQ(hardest, grade) << what;
          }
        }
      }
    }
  EXPECT_GT(ownUnits, 100) << "steps in diagonals and regions are met";
  EXPECT_GT(eliminations, 10);
}

}  // namespace
