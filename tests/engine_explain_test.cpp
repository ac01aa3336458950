/*
 * Checks the hints from kv::explain in two ways: against steps written out by hand for one board
 * per technique, and against a separate checker that works out the candidates itself. The checker
 * replays a hint in order, applying the removals of the earlier steps before it judges the next
 * one, and expects a chain of eliminations that ends in one placement. The same checker then
 * follows hints through generated puzzles, where each placement is written to the board before the
 * next hint is asked for. The hardest technique used along the way must match the grader's grade
 * for the puzzle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "engine/explain.h"
#include "engine/generate.h"
#include "engine/grade.h"
#include "tests/engine_reference.h"

namespace kv {
// Readable failures.
void PrintTo(Technique t, std::ostream* os) {
  // Indexed by the technique's numeric value, so the names must stand in the order of the enum,
  // and a new technique needs its name added at the same position.
  static const char* const kNames[] = {"None",     "Wrong",     "NakedSingle", "HiddenSingle", "Pointing",
                                       "Claiming", "NakedPair", "HiddenPair",  "XWing",        "NakedTriple"};
  *os << kNames[static_cast<int>(t)];
}

// GoogleTest finds this overload by argument-dependent lookup, which is why it sits in namespace
// kv beside the type. Both EXPECT_EQ on steps and the PrintToString call in holds go through it.
void PrintTo(const Step& st, std::ostream* os) {
  PrintTo(st.technique, os);
  *os << " cell " << st.cell << " digit " << st.digit << " digits {";
  for (auto d : st.digits) *os << ' ' << d;
  *os << " } cells {";
  for (auto c : st.cells) *os << ' ' << c;
  *os << " } units {";
  // The unit's kind picks a letter from "rcb", which relies on Row, Column and Box being 0, 1 and
  // 2; box(4) prints as b4.
  for (const UnitRef& u : st.units) *os << ' ' << "rcb"[static_cast<int>(u.kind)] << u.index;
  *os << " } removals {";
  for (const Removal& r : st.removals) {
    *os << ' ' << r.cell << ':';
    // Digits follow the colon without spaces: taking 4 and 7 from cell 71 prints as 71:47.
    for (auto d : r.digits) *os << d;
  }
  *os << " }";
}
}  // namespace kv

namespace {

using kv::Grid;
using kv::kShape4;
using kv::kShape6;
using kv::kShape9;
using kv::Removal;
using kv::Step;
using kv::Technique;
using kv::UnitKind;
using kv::UnitRef;

// The comma expression calls initEngine while this global is initialised, ahead of the tests, and
// then yields true to give the variable a value.
[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

// Units count from 0, boxes from left to right and then down: on a 9×9 board box(4) is the middle
// one and box(6) the bottom left.
UnitRef row(std::int64_t i) { return {UnitKind::Row, i}; }
UnitRef col(std::int64_t i) { return {UnitKind::Column, i}; }
UnitRef box(std::int64_t i) { return {UnitKind::Box, i}; }

// Builds an expected placement. `cells` are the filled cells that justify it, and `digits` and
// `removals` stay empty, as the exact comparison with explain's steps requires.
Step placing(Technique t, std::int64_t cell, std::int64_t digit, std::vector<std::int64_t> cells,
             std::vector<UnitRef> units) {
  Step st;
  st.technique = t, st.cell = cell, st.digit = digit, st.cells = std::move(cells), st.units = std::move(units);
  return st;
}

// Builds an expected elimination. A pattern about one digit sets `digit` and leaves `digits`
// empty; pairs and triples pass 0 and list their digits instead. `cell` keeps its default, since
// nothing is placed.
Step cutting(Technique t, std::int64_t digit, std::vector<std::int64_t> digits, std::vector<std::int64_t> cells,
             std::vector<UnitRef> units, std::vector<Removal> removals) {
  Step st;
  st.technique = t, st.digit = digit, st.digits = std::move(digits), st.cells = std::move(cells);
  st.units = std::move(units), st.removals = std::move(removals);
  return st;
}

// ---- a plain check of what a step claims ---------------------------------------

std::vector<std::int64_t> unitCells(kv::Shape s, const UnitRef& u) {
  // The engine's list holds N rows, then N columns, then N boxes, so box 6 on a 9×9 board is entry
  // 2 * 9 + 6 = 24.
  return s.units()[static_cast<std::size_t>(static_cast<std::int64_t>(u.kind) * s.N + u.index)];
}

// Candidates from the digits of the board, less what the earlier steps took.
ref::Masks candidates(kv::Shape s, const Grid& board, const std::vector<Step>& before) {
  const auto peers = s.peers();
  ref::Masks m(board.size(), 0);
  for (std::size_t i = 0; i < board.size(); ++i) {
    // A filled cell keeps mask 0, so it is never found as a place for a digit and can have no
    // candidate removed.
    if (board[i]) continue;
    // Bit d - 1 stands for digit d, so an empty cell starts with the N lowest bits set: 511 for
    // nine digits. Each filled peer then clears its own bit.
    m[i] = static_cast<std::uint16_t>((1u << s.N) - 1);
    for (auto p : peers[i])
      if (board[static_cast<std::size_t>(p)])
        m[i] &= static_cast<std::uint16_t>(~(1u << (board[static_cast<std::size_t>(p)] - 1)));
  }
  // Without this replay a later step could not be judged: its pattern may exist just because an
  // earlier step took candidates away.
  for (const Step& st : before)
    for (const Removal& r : st.removals)
      for (auto d : r.digits) m[static_cast<std::size_t>(r.cell)] &= static_cast<std::uint16_t>(~(1u << (d - 1)));
  return m;
}

bool has(const ref::Masks& m, std::int64_t cell, std::int64_t d) {
  return m[static_cast<std::size_t>(cell)] >> (d - 1) & 1;
}

// The cells of `cells` that may hold d.
std::vector<std::int64_t> placesOf(const ref::Masks& m, const std::vector<std::int64_t>& cells, std::int64_t d) {
  // The result keeps the order of `cells`. Callers compare it with a step's cells by ==, so a step
  // must list its cells in the order of the unit.
  std::vector<std::int64_t> out;
  for (auto c : cells)
    if (has(m, c, d)) out.push_back(c);
  return out;
}

// Whether `st`, taken after `before`, is true of the board: its pattern is
// there, and every candidate it removes is one that its pattern rules out and
// that is still there.
::testing::AssertionResult holds(kv::Shape s, const Grid& board, const std::vector<Step>& before, const Step& st) {
  const ref::Masks m = candidates(s, board, before);
  auto fail = [&](const char* why) {
    return ::testing::AssertionFailure() << why << ": " << ::testing::PrintToString(st);
  };
  // Filled by `rule` once the pattern is confirmed, and compared with the step's removals at the
  // end.
  std::set<std::pair<std::int64_t, std::int64_t>> allowed;  // (cell, digit) the pattern rules out
  // Adds the pairs of a cell and a digit from the mask `digits`, leaving out the cells in `skip`.
  // Candidates already gone are not added, so a step that removes one a second time fails.
  auto rule = [&](const std::vector<std::int64_t>& cells, std::uint16_t digits, const std::vector<std::int64_t>& skip) {
    for (auto c : cells)
      if (std::find(skip.begin(), skip.end(), c) == skip.end())
        for (int d = 1; d <= s.N; ++d)
          if ((digits >> (d - 1) & 1) && has(m, c, d)) allowed.insert({c, d});
  };
  std::uint16_t digits = 0;
  for (auto d : st.digits) digits |= static_cast<std::uint16_t>(1u << (d - 1));
  // Steps that use `digits` have digit 0, which must not reach the shift: 0 - 1 would be a
  // negative shift count.
  const auto bit = static_cast<std::uint16_t>(st.digit > 0 ? 1u << (st.digit - 1) : 0);
  switch (st.technique) {
    case Technique::NakedSingle:
      // Equality with a single bit covers both demands: the digit is still possible in the cell,
      // and no other one is. Placements return at once because the checks on removals below don't
      // apply to them.
      if (m[static_cast<std::size_t>(st.cell)] != bit) return fail("not the cell's only candidate");
      return ::testing::AssertionSuccess();
    case Technique::HiddenSingle:
      if (placesOf(m, unitCells(s, st.units[0]), st.digit) != std::vector<std::int64_t>{st.cell})
        return fail("not the digit's only place in the unit");
      return ::testing::AssertionSuccess();
    // One check serves both, since just the roles of box and line differ: the first unit confines
    // the digit, the second loses it. In the pointing board, 8 fits in box 6 at cells 56 and 65
    // alone; both lie in column 2, so 8 leaves cells 11, 20, 38 and 47.
    case Technique::Pointing:
    case Technique::Claiming: {
      const auto a = unitCells(s, st.units[0]), b = unitCells(s, st.units[1]);
      const auto places = placesOf(m, a, st.digit);
      if (places != st.cells || places.empty()) return fail("not the digit's places in the first unit");
      for (auto c : places)
        if (std::find(b.begin(), b.end(), c) == b.end()) return fail("a place lies outside the second unit");
      rule(b, bit, a);
      break;
    }
    case Technique::NakedPair:
    case Technique::NakedTriple: {
      // The cells together must hold exactly as many digits as there are cells, but no cell needs
      // them all. In the triple board cell 3 holds 4 and 9, cell 48 holds 3 and 4, and cell 66
      // holds 3 and 9: three cells for 3, 4 and 9, so these digits leave the rest of column 3.
      std::uint16_t all = 0;
      for (auto c : st.cells) all |= m[static_cast<std::size_t>(c)];
      if (all != digits || st.cells.size() != st.digits.size()) return fail("the cells hold other digits");
      rule(unitCells(s, st.units[0]), digits, st.cells);
      break;
    }
    case Technique::HiddenPair: {
      const auto u = unitCells(s, st.units[0]);
      // Two digits with the same two places fill both, so here the pattern's own cells lose
      // candidates and nothing is skipped. In the hidden pair board 4 and 5 fit in row 0 at cells
      // 1 and 8 alone, which takes 3 and 9 from cell 1 and 1 and 9 from cell 8.
      for (auto d : st.digits)
        if (placesOf(m, u, d) != st.cells) return fail("a digit has other places");
      rule(st.cells, static_cast<std::uint16_t>(((1u << s.N) - 1) & ~digits), {});
      break;
    }
    case Technique::XWing: {
      // Units 0 and 1 are the lines that confine the digit, units 2 and 3 the lines that cross
      // them and lose it.
      std::vector<std::int64_t> corners;
      for (int k = 0; k < 2; ++k)
        for (auto c : placesOf(m, unitCells(s, st.units[static_cast<std::size_t>(k)]), st.digit)) corners.push_back(c);
      // Places are gathered line by line. With two columns as first lines they would come as 29,
      // 65, 35, 71, while the step lists its cells in rising order.
      std::sort(corners.begin(), corners.end());
      if (corners != st.cells || corners.size() != 4) return fail("not the digit's places on the two lines");
      // Counting each corner once in the two crossing lines proves that they cover all four
      // corners. In the x-wing board 8 sits in columns 2 and 8 of rows 3 and 7, so it leaves cells
      // 53 and 62.
      std::vector<std::int64_t> across;
      for (int k = 2; k < 4; ++k)
        for (auto c : unitCells(s, st.units[static_cast<std::size_t>(k)])) across.push_back(c);
      for (auto c : corners)
        if (std::count(across.begin(), across.end(), c) != 1) return fail("a corner is not on a crossing line");
      rule(across, bit, corners);
      break;
    }
    // None and Wrong end up here: neither describes a deduction.
    default: return fail("not a step");
  }
  // An elimination without effect would give the following step nothing to build on. The removals
  // need to be a subset of what the pattern allows; the table of boards below fixes the exact
  // list.
  if (st.removals.empty()) return fail("removes nothing");
  for (const Removal& r : st.removals)
    for (auto d : r.digits)
      if (!allowed.count({r.cell, d})) return fail("removes a candidate that the pattern does not rule out");
  return ::testing::AssertionSuccess();
}

// Every step of a hint holds after the ones before it; the last one places.
::testing::AssertionResult hintHolds(kv::Shape s, const Grid& board, const kv::Hint& h) {
  if (h.steps.empty()) return ::testing::AssertionFailure() << "no steps";
  for (std::size_t k = 0; k < h.steps.size(); ++k) {
    // Techniques of grade 1 and 2 place a digit and higher ones just eliminate, so these two tests
    // together demand exactly one placement, at the very end.
    const bool last = k + 1 == h.steps.size();
    if (kv::techniqueGrade(h.steps[k].technique) <= 2 && !last)
      return ::testing::AssertionFailure() << "a single before the end";
    if (kv::techniqueGrade(h.steps[k].technique) > 2 && last)
      return ::testing::AssertionFailure() << "ends without a placement";
    // Step k is judged with steps 0 to k - 1 applied and the board's digits unchanged, because no
    // digit is placed before the last step.
    auto r = holds(s, board, std::vector<Step>(h.steps.begin(), h.steps.begin() + static_cast<long>(k)), h.steps[k]);
    if (!r) return r;
  }
  // The hint takes its name from its first step: one that opens with a naked triple and ends in a
  // hidden single is called a naked triple.
  if (h.technique != h.steps.front().technique) return ::testing::AssertionFailure() << "named after another step";
  return ::testing::AssertionSuccess();
}

// ---- one board per technique -----------------------------------------------------

struct Case {
  const char* name;
  kv::Shape s;
  const char* board;
  // The complete hint in order, compared field by field, including the order inside each list.
  std::vector<Step> steps;
};

std::vector<Case> cases() {
  using T = Technique;
  // Cells count from 0 along the rows. A naked single lists one filled cell for each other digit:
  // cell 5 must be 6 because cells 0, 2, 3, 4 and 23 hold 1 to 5. A hidden single lists the cells
  // that bar the digit elsewhere: in row 3 of the second board, the 5 in cell 2 blocks cell 20 and
  // the 5 in cell 16 blocks 21 and 22, leaving cell 18.
  return {
      {"naked single",
       kShape6,
       "1 0 2 3 4 0; 0 0 0 0 5 0; 5 1 6 4 0 0; 0 0 4 6 1 5; 0 2 0 0 0 0; 0 4 1 5 0 3",
       {placing(T::NakedSingle, 5, 6, {0, 2, 3, 4, 23}, {row(0), col(5), box(1)})}},
      {"hidden single",
       kShape6,
       "3 4 5 1 2 6; 1 6 2 4 3 5; 6 1 0 0 5 0; 0 2 0 0 0 1; 0 3 1 0 0 0; 0 5 0 0 1 3",
       {placing(T::HiddenSingle, 18, 5, {2, 16}, {row(3)})}},
      {"claiming",
       kShape6,
       "6 3 4 2 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 6 0 2 0; 4 2 5 0 0 0; 1 6 3 5 4 2",
       {cutting(T::Claiming, 5, {}, {4, 5}, {row(0), box(1)}, {{10, {5}}, {11, {5}}}),
        placing(T::HiddenSingle, 4, 5, {26}, {col(4)})}},
      {"pointing",
       kShape9,
       "0 0 1 0 8 0 7 0 0; 7 2 0 5 3 4 0 6 1; 0 0 0 1 0 0 0 0 2; 1 0 3 9 0 0 0 2 4; 0 0 0 0 0 0 1 0 0;"
       "4 7 0 0 0 1 3 0 9; 6 1 0 0 0 0 2 0 0; 5 9 0 7 2 0 0 1 0; 2 3 7 0 1 0 5 0 0",
       {cutting(T::Pointing, 8, {}, {56, 65}, {box(6), col(2)}, {{11, {8}}, {20, {8}}, {38, {8}}, {47, {8}}}),
        placing(T::NakedSingle, 11, 9, {9, 10, 12, 13, 14, 16, 17}, {row(1), col(2), box(0)})}},
      {"naked pair",
       kShape9,
       "5 0 3 6 7 1 0 8 0; 0 6 0 9 0 0 0 7 0; 0 0 7 3 0 2 1 0 0; 0 5 4 7 0 3 6 1 9; 7 3 0 5 0 0 4 2 8;"
       "9 0 0 0 0 0 5 3 7; 0 7 5 1 0 0 8 0 0; 0 0 0 0 0 7 0 5 0; 0 8 0 4 3 5 7 0 1",
       {cutting(T::NakedPair, 0, {2, 8}, {31, 48}, {box(4)}, {{49, {2, 8}}, {50, {8}}}),
        placing(T::HiddenSingle, 14, 8, {44, 60}, {col(5)})}},
      {"hidden pair",
       kShape9,
       "7 0 8 0 0 6 2 0 0; 0 0 6 8 5 2 7 3 0; 0 2 0 0 4 7 6 8 0; 8 0 0 6 0 0 3 0 0; 0 1 0 5 7 8 4 6 0;"
       "0 0 7 0 0 3 5 0 8; 0 7 4 0 8 9 1 5 0; 0 8 0 0 6 0 9 0 0; 0 0 2 7 0 0 8 4 0",
       {cutting(T::HiddenPair, 0, {4, 5}, {1, 8}, {row(0)}, {{1, {3, 9}}, {8, {1, 9}}}),
        placing(T::HiddenSingle, 73, 3, {16, 33, 50}, {col(1)})}},
      {"x-wing",
       kShape9,
       "8 0 0 9 3 6 7 2 5; 0 0 5 7 8 2 9 1 4; 7 2 9 5 1 4 6 8 3; 0 5 0 0 0 7 4 0 0; 9 0 0 0 5 8 0 7 2;"
       "0 0 7 4 0 9 0 5 0; 5 9 3 0 7 1 2 4 0; 0 7 0 2 0 3 5 0 0; 0 0 2 0 0 5 0 0 7",
       {cutting(T::XWing, 8, {}, {29, 35, 65, 71}, {row(3), row(7), col(2), col(8)}, {{53, {8}}, {62, {8}}}),
        placing(T::NakedSingle, 62, 6, {54, 55, 56, 58, 59, 60, 61}, {row(6), col(8), box(8)})}},
      {"naked triple",
       kShape9,
       "3 2 1 0 5 0 8 6 7; 8 0 0 6 0 0 1 0 9; 6 0 0 0 0 8 5 0 2; 7 3 0 0 6 5 2 1 4; 4 0 6 0 0 0 7 5 3;"
       "5 1 2 0 7 0 6 9 8; 9 7 4 5 8 6 3 2 1; 2 0 0 0 0 1 4 7 6; 1 6 3 0 4 0 9 8 5",
       {cutting(T::NakedTriple, 0, {3, 4, 9}, {3, 48, 66}, {col(3)}, {{21, {3}}, {30, {9}}, {39, {9}}}),
        placing(T::NakedSingle, 30, 8, {27, 28, 31, 32, 33, 34, 35}, {row(3), col(3), box(4)})}},
      // Three eliminations before the single: after the triple, the ladder
      // starts again from its first rung.
      {"triple, then claiming and a hidden pair",
       kShape9,
       "0 0 0 7 1 0 0 0 3; 0 0 3 0 9 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 4 1 2 7 8 6 5; 0 0 0 6 8 4 3 9 2;"
       "2 6 8 3 5 9 7 4 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0",
       {cutting(T::NakedTriple, 0, {3, 4, 7}, {63, 64, 67}, {row(7)}, {{69, {4}}, {71, {4, 7}}}),
        cutting(T::Claiming, 4, {}, {63, 64}, {row(7), box(6)}, {{55, {4}}}),
        cutting(T::HiddenPair, 0, {6, 7}, {62, 80}, {col(8)}, {{62, {4}}, {80, {8, 9}}}),
        placing(T::HiddenSingle, 60, 4, {41, 52, 76}, {row(6)})}},
      // On the smallest board a naked single is always there to be found.
      {"naked single on 4x4",
       kShape4,
       "1 0 0 0; 0 0 0 2; 3 0 0 0; 0 0 0 4",
       {placing(T::NakedSingle, 3, 3, {0, 7, 15}, {row(0), col(3), box(1)})}},
  };
}

TEST(Explain, EachTechniqueReportsItsStep) {
  for (const Case& c : cases()) {
    const Grid board = ref::parse(c.board);
    const Grid solution = kv::solve(c.s, board);
    // With a second solution, solve's answer would be one of several, and a correct deduction
    // could not be tied to it.
    ASSERT_EQ(kv::countSolutions(c.s, board), 1) << c.name;
    // As a puzzle with nothing entered, and as a puzzle whose entries made it.
    Grid givens = board;
    // Every other cell is cleared in the givens alone, so digits there count as correct entries.
    // The hint has to be the same for both versions.
    for (std::size_t i = 0; i < givens.size(); i += 2) givens[i] = 0;
    for (const Grid& g : {board, givens}) {
      const kv::Hint h = kv::explain(c.s, g, board, solution);
      EXPECT_EQ(h.technique, c.steps.front().technique) << c.name;
      EXPECT_TRUE(h.wrong.empty()) << c.name;
      EXPECT_EQ(h.steps, c.steps) << c.name;
      EXPECT_TRUE(hintHolds(c.s, board, h)) << c.name;
    }
  }
}

TEST(Explain, WrongEntriesComeFirst) {
  // Index 3 is the pointing board; reordering the table changes which board this test uses.
  const Case c = cases()[3];  // a board that needs an elimination
  const Grid board = ref::parse(c.board);
  const Grid solution = kv::solve(c.s, board);
  Grid current = board;
  // Two wrong entries (one that clashes with nothing on the board), one right one.
  current[0] = solution[0] % 9 + 1;
  // Taking the remainder by 9 and adding 1 gives the next digit, with 9 turning into 1, so the
  // entry is in range and sure to be wrong.
  current[80] = solution[80] % 9 + 1;
  current[3] = solution[3];
  const kv::Hint h = kv::explain(c.s, board, current, solution);
  EXPECT_EQ(h.technique, Technique::Wrong);
  EXPECT_EQ(h.wrong, (std::vector<std::int64_t>{0, 80}));
  // Deductions from a board with wrong digits could be false, so the hint names the wrong cells
  // and offers no steps.
  EXPECT_TRUE(h.steps.empty());
  // A given is not an entry: whatever the board holds there is ignored.
  current = board;
  current[2] = 5;  // a given 1
  EXPECT_EQ(kv::explain(c.s, board, current, solution).steps, c.steps);
}

TEST(Explain, NoneWhenNothingIsLeftOrNoTechniqueHelps) {
  const Grid solution = ref::parse(
      "1 2 3 4 5 6 7 8 9; 4 5 6 7 8 9 1 2 3; 7 8 9 1 2 3 4 5 6; 2 3 1 6 7 4 8 9 5; 8 7 5 9 1 2 3 6 4;"
      "6 9 4 5 3 8 2 1 7; 3 1 7 2 6 5 9 4 8; 5 4 2 8 9 7 6 3 1; 9 6 8 3 4 1 5 7 2");
  const Grid empty(81, 0);
  // The two full boards leave no cell to fill. On the empty one each cell still has nine
  // candidates, so there is no pattern to find.
  EXPECT_EQ(kv::explain(kShape9, solution, solution, solution).technique, Technique::None) << "solved";
  EXPECT_EQ(kv::explain(kShape9, empty, solution, solution).technique, Technique::None) << "solved by entries";
  EXPECT_EQ(kv::explain(kShape9, empty, empty, solution).technique, Technique::None) << "empty board";

  // Beyond the techniques: the hints lead as far as the grader gets, every
  // placement right, then stop with the board unfinished.
  const Grid stuck = ref::parse(
      "1 0 0 9 0 0 0 2 4; 6 9 7 2 0 0 0 3 0; 0 0 0 0 5 0 0 0 0; 0 0 0 0 0 0 0 8 0; 3 7 0 0 0 5 0 4 6;"
      "0 2 8 0 1 0 0 0 0; 0 0 9 0 0 0 4 0 0; 0 0 0 4 6 0 0 7 0; 0 5 0 3 8 0 0 1 0");
  const Grid answer = kv::solve(kShape9, stuck);
  Grid current = stuck;
  int placed = 0;
  for (kv::Hint h = kv::explain(kShape9, stuck, current, answer); h.technique != Technique::None;
       h = kv::explain(kShape9, stuck, current, answer)) {
    // Checking the hint first also guarantees that it has a last step, which the next line reads.
    // That step fills an empty cell, so the loop comes to an end.
    ASSERT_TRUE(hintHolds(kShape9, current, h));
    const Step& last = h.steps.back();
    ASSERT_EQ(last.digit, answer[static_cast<std::size_t>(last.cell)]);
    current[static_cast<std::size_t>(last.cell)] = last.digit;
    ++placed;
  }
  // Guards against a loop that stops at once and so proves nothing.
  EXPECT_GT(placed, 10);
  EXPECT_NE(current, answer);
  // The grader, started from the board where the hints ran out, must get no further either: 5 is
  // its grade for a puzzle beyond its techniques.
  EXPECT_EQ(kv::grade(kShape9, current).grade, 5);
}

TEST(Explain, RequestsThatAreNotABoardGiveNone) {
  const Case c = cases()[0];
  const Grid board = ref::parse(c.board);
  const Grid solution = kv::solve(c.s, board);
  Grid clash = solution;
  // Cells 0 and 1 share a row and a box, so those keep their digits; columns 0 and 1 are the units
  // that now hold a digit twice.
  std::swap(clash[0], clash[1]);  // still 1..6, but rows no longer hold each digit once
  Grid givenDiffers = board;
  // Used as givens and as current board alike, so the two agree with each other and the conflict
  // is with the solution.
  givenDiffers[0] = 2;  // the solution has 1 here
  Grid outOfRange = board;
  // One above the highest digit of a 6×6 board, in a cell that was empty.
  outOfRange[1] = 7;
  struct Bad {
    const char* name;
    Grid givens, current, solution;
  };
  for (const Bad& b :
       {Bad{"short grid", Grid(35, 0), board, solution}, Bad{"long current", board, Grid(81, 0), solution},
        Bad{"digit out of range", board, outOfRange, solution}, Bad{"solution with an empty cell", board, board, board},
        Bad{"solution that breaks the rules", board, board, clash},
        Bad{"a given against the solution", givenDiffers, givenDiffers, solution}}) {
    const kv::Hint h = kv::explain(c.s, b.givens, b.current, b.solution);
    EXPECT_EQ(h.technique, Technique::None) << b.name;
    EXPECT_TRUE(h.steps.empty() && h.wrong.empty()) << b.name;
  }
}

// Following the hints solves every generated puzzle the grader can finish, with
// exactly the techniques its grade names: never a harder one, and the hardest
// one when the grade needs it.
TEST(Explain, FollowingTheHintsSolvesEveryGradedPuzzle) {
  struct Level {
    std::int64_t size;
    const char* id;
    int seeds;
  };
  // Both arrays are indexed directly: grades run from 1 to 4 with entry 0 unused, and there is one
  // counter for each value of Technique.
  int byGrade[5] = {}, byTechnique[10] = {}, longest = 0;
  for (const Level& lv : {Level{9, "easy", 25}, Level{9, "medium", 25}, Level{9, "hard", 40}, Level{9, "expert", 40},
                          Level{6, "easy", 30}, Level{6, "medium", 30}, Level{6, "hard", 30}, Level{4, "easy", 30},
                          Level{4, "medium", 30}})
    for (int seed = 1; seed <= lv.seeds; ++seed) {
      const kv::Puzzle p = kv::generate(lv.size, lv.id, seed * 7919);
      const kv::Shape s = kv::shapeForSize(lv.size);
      const std::int64_t grade = kv::grade(s, p.Grid).grade;
      // Must come before the count below, where grade 5 would fall outside the array.
      ASSERT_LE(grade, 4) << lv.id << " seed " << seed;
      ++byGrade[grade];
      Grid current = p.Grid;
      int hardest = 0;
      // Each pass fills one cell, so a board needs at most as many passes as it has cells, plus
      // one to receive None. The bound stops a faulty hint from looping forever.
      for (std::size_t k = 0; k <= current.size(); ++k) {
        const kv::Hint h = kv::explain(s, p.Grid, current, p.Solution);
        if (h.technique == Technique::None) break;
        ASSERT_TRUE(hintHolds(s, current, h)) << lv.id << " seed " << seed;
        for (const Step& st : h.steps) {
          hardest = std::max(hardest, kv::techniqueGrade(st.technique));
          ++byTechnique[static_cast<int>(st.technique)];
          // Measured against the known solution rather than the pattern: an elimination must not
          // take away the digit that belongs in the cell.
          for (const Removal& r : st.removals)
            for (auto d : r.digits) ASSERT_NE(d, p.Solution[static_cast<std::size_t>(r.cell)]);
        }
        longest = std::max(longest, static_cast<int>(h.steps.size()));
        const Step& last = h.steps.back();
        ASSERT_EQ(current[static_cast<std::size_t>(last.cell)], 0);
        ASSERT_EQ(last.digit, p.Solution[static_cast<std::size_t>(last.cell)]);
        current[static_cast<std::size_t>(last.cell)] = last.digit;
      }
      ASSERT_EQ(current, p.Solution) << lv.id << " seed " << seed;
      // Equality works both ways: a larger value means a hint used a harder technique than the
      // grade names, a smaller one that the graded technique was not needed.
      ASSERT_EQ(hardest, grade) << lv.id << " seed " << seed;
    }
  // These counts keep the test meaningful: if the generated puzzles stopped reaching a grade or a
  // technique, the checks above would pass without having tried it.
  for (int g = 1; g <= 4; ++g) EXPECT_GE(byGrade[g], 10) << "grade " << g << " is covered";
  // Relies on the enum running without gaps from NakedSingle to NakedTriple.
  for (int t = static_cast<int>(Technique::NakedSingle); t <= static_cast<int>(Technique::NakedTriple); ++t)
    EXPECT_GE(byTechnique[t], 1) << "technique " << t << " is met";
  // Three steps mean two eliminations and the placement they lead to.
  EXPECT_GE(longest, 3) << "some hint needs more than one elimination";
}

}  // namespace
