/*
 * Checks the rearranged copies the engine makes of a puzzle: lines reordered, digits relabelled,
 * the board turned or mirrored. The tests build up: first the allowed line orders against a
 * brute-force list, then kv::applyTransform against plain swaps done one at a time, then whole
 * sets from kv::variants, for classic boards and for the x, jigsaw and killer rules. Classic
 * copies are judged by the plain solver and grader in ref, the others by the engine's rule-aware
 * ones. A copy's Seed must rebuild that copy from the original puzzle, and the helpers check this
 * again and again.
 */
#include "engine/variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <set>

#include "engine/generate.h"
#include "engine/grade.h"
#include "engine/rules.h"
#include "model/booklet.h"
#include "tests/engine_reference.h"

namespace {

using kv::Grid;
using kv::kShape4;
using kv::kShape6;
using kv::kShape9;
using Order = std::array<std::int8_t, 9>;

// The comma expression runs kv::initEngine while the globals are set up, so the tests can use the
// engine without a call of their own.
[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

// Fills all nine places whatever the board. Orders from kv::lineOrders hold zeros past N, so those
// places must be cleared before the two are compared.
Order identity() {
  Order o{};
  std::iota(o.begin(), o.end(), static_cast<std::int8_t>(0));
  return o;
}

// ---- plain forms of the changes, one operation at a time -------------------------

Grid swapRows(kv::Shape s, Grid g, std::int64_t a, std::int64_t b) {
  for (std::int64_t c = 0; c < s.N; ++c)
    std::swap(g[static_cast<std::size_t>(a * s.N + c)], g[static_cast<std::size_t>(b * s.N + c)]);
  return g;
}

Grid swapCols(kv::Shape s, Grid g, std::int64_t a, std::int64_t b) {
  for (std::int64_t r = 0; r < s.N; ++r)
    std::swap(g[static_cast<std::size_t>(r * s.N + a)], g[static_cast<std::size_t>(r * s.N + b)]);
  return g;
}

Grid transposed(kv::Shape s, const Grid& g) {
  Grid out(g.size());
  for (std::int64_t r = 0; r < s.N; ++r)
    for (std::int64_t c = 0; c < s.N; ++c)
      out[static_cast<std::size_t>(c * s.N + r)] = g[static_cast<std::size_t>(r * s.N + c)];
  return out;
}

// A quarter turn clockwise: row r becomes column N-1-r.
Grid quarterTurn(kv::Shape s, const Grid& g) {
  // On 9x9, cell 2 (row 0, column 2) goes to row 2, column 8, which is cell 26.
  Grid out(g.size());
  for (std::int64_t r = 0; r < s.N; ++r)
    for (std::int64_t c = 0; c < s.N; ++c)
      out[static_cast<std::size_t>(c * s.N + (s.N - 1 - r))] = g[static_cast<std::size_t>(r * s.N + c)];
  return out;
}

// The new digit for v is to[v - 1]; empty cells stay empty.
Grid relabelled(Grid g, const std::vector<std::int64_t>& to) {
  for (auto& v : g)
    if (v) v = to[static_cast<std::size_t>(v - 1)];
  return g;
}

// Every unit holds each digit once.
bool completeAndValid(kv::Shape s, const Grid& g) {
  // N different values, the smallest at least 1 and the largest at most N, can only be the digits
  // 1 to N. The set is sorted, so its two ends are enough. The grid must have N*N cells, which is
  // not checked here.
  for (const auto& u : s.units()) {
    std::set<std::int64_t> seen;
    for (auto c : u) seen.insert(g[static_cast<std::size_t>(c)]);
    if (seen.size() != static_cast<std::size_t>(s.N) || *seen.begin() < 1 || *seen.rbegin() > s.N) return false;
  }
  return true;
}

// Compares which cells are filled, not their digits: on 9x9 cell 0 with 80, cell 1 with 79.
bool halfTurnSymmetric(const Grid& g) {
  for (std::size_t i = 0; i < g.size(); ++i)
    if ((g[i] != 0) != (g[g.size() - 1 - i] != 0)) return false;
  return true;
}

// The generator's grade, as the plain grader finds it.
std::pair<std::int64_t, std::int64_t> plainGrades(kv::Shape s, const Grid& g) {
  // The first value is the grade of the hardest step needed. The second comes from kv::relabel,
  // which also gets the hidden singles and the number of empty cells.
  const kv::GradeResult r = ref::grade(s, g);
  return {r.grade, kv::relabel(s, r.grade, r.hidden, static_cast<std::int64_t>(g.size()) - ref::givens(g))};
}

// ---- the orders of lines ------------------------------------------------------------

// Every order of n lines by brute force: lines stay in their band, bands move
// whole, and reading the lines backwards commutes with it.
std::set<Order> plainLineOrders(std::int64_t n, std::int64_t band) {
  // Starting from the sorted order, next_permutation visits every permutation, 362880 of them for
  // nine lines, so nothing allowed can be missed.
  std::vector<std::int8_t> p(static_cast<std::size_t>(n));
  std::iota(p.begin(), p.end(), static_cast<std::int8_t>(0));
  std::set<Order> out;
  do {
    bool ok = true;
    for (std::int64_t r = 0; r < n && ok; ++r) {
      const auto i = static_cast<std::size_t>(r);
      // The half turn takes line r to n-1-r, so mirrored lines must go to mirrored lines: on 9x9,
      // an order with 1 at place 0 needs 7 at place 8.
      ok = p[static_cast<std::size_t>(n - 1 - r)] == n - 1 - p[i];
      // Lines of one band must land in one band. As no line is used twice, whole bands then map to
      // whole bands.
      for (std::int64_t q = 0; q < n && ok; ++q)
        if (q / band == r / band) ok = p[static_cast<std::size_t>(q)] / band == p[i] / band;
    }
    if (!ok) continue;
    Order o{};  // the places past n unused, as zero
    std::copy(p.begin(), p.end(), o.begin());
    out.insert(o);
  } while (std::next_permutation(p.begin(), p.end()));
  return out;
}

TEST(Variants, LineOrdersAreExactlyThoseThatKeepBandsAndTheHalfTurn) {
  struct Case {
    kv::Shape s;
    bool across;
    std::size_t count;
  };
  // On 9x9 the middle band is its own mirror and stays: 2 ways to place the outer bands, 6 orders
  // within the first, which fix the last, and 2 within the middle one make 24. On 6x6 the three
  // row bands of two give 2 * 2 * 2 = 8, the two column bands of three 2 * 6 = 12.
  for (const Case& c : {Case{kShape9, false, 24}, Case{kShape9, true, 24}, Case{kShape6, false, 8},
                        Case{kShape6, true, 12}, Case{kShape4, false, 4}, Case{kShape4, true, 4}}) {
    const auto orders = kv::lineOrders(c.s, c.across);
    ASSERT_EQ(orders.size(), c.count) << c.s.N << (c.across ? " columns" : " rows");
    Order first = identity();
    std::fill(first.begin() + c.s.N, first.end(), 0);
    EXPECT_EQ(orders.front(), first) << "the identity comes first";
    const std::set<Order> got(orders.begin(), orders.end());
    EXPECT_EQ(got.size(), orders.size()) << "no order twice";
    EXPECT_EQ(got, plainLineOrders(c.s.N, c.across ? c.s.BC : c.s.BR)) << c.s.N << (c.across ? " columns" : " rows");
  }
}

// ---- a table of changes against their plain forms ---------------------------------

struct Change {
  const char* name;
  kv::Shape s;
  // The same change twice: make describes it as a Transform for the engine, plain carries it out
  // on a grid with the helpers above.
  std::function<kv::Transform()> make;
  std::function<Grid(const Grid&)> plain;
};

// The identity, changed by `f`.
kv::Transform with(const std::function<void(kv::Transform&)>& f) {
  kv::Transform t;
  t.rows = t.cols = identity();
  for (std::size_t d = 0; d < 9; ++d) t.digits[d] = static_cast<std::int8_t>(d + 1);
  // Runs last, so f overrides just the parts it names. Assigning a short list such as {4, 5, 3, 2,
  // 0, 1} sets the places after it to zero.
  f(t);
  return t;
}

std::vector<Change> changes() {
  // Entry v - 1 is the new digit for v, so shift9 turns 5 into 6. The lambdas that use these lists
  // capture by value, because the returned functions outlive this call.
  const std::vector<std::int64_t> shift9{2, 3, 4, 5, 6, 7, 8, 9, 1}, swap6{6, 5, 4, 3, 2, 1}, swap4{3, 1, 4, 2};
  return {
      {"9x9 digits shifted", kShape9,
       [] { return with([](kv::Transform& t) { t.digits = {2, 3, 4, 5, 6, 7, 8, 9, 1}; }); },
       [=](const Grid& g) { return relabelled(g, shift9); }},
      {"9x9 outer bands swapped", kShape9,
       [] { return with([](kv::Transform& t) { t.rows = {6, 7, 8, 3, 4, 5, 0, 1, 2}; }); },
       [](const Grid& g) { return swapRows(kShape9, swapRows(kShape9, swapRows(kShape9, g, 0, 6), 1, 7), 2, 8); }},
      {"9x9 rows 0,1 swapped with their mirrors 8,7", kShape9,
       [] { return with([](kv::Transform& t) { t.rows = {1, 0, 2, 3, 4, 5, 6, 8, 7}; }); },
       [](const Grid& g) { return swapRows(kShape9, swapRows(kShape9, g, 0, 1), 7, 8); }},
      {"9x9 middle band's outer rows swapped", kShape9,
       [] { return with([](kv::Transform& t) { t.rows = {0, 1, 2, 5, 4, 3, 6, 7, 8}; }); },
       [](const Grid& g) { return swapRows(kShape9, g, 3, 5); }},
      {"9x9 columns 0,2 swapped with their mirrors 8,6", kShape9,
       [] { return with([](kv::Transform& t) { t.cols = {2, 1, 0, 3, 4, 5, 8, 7, 6}; }); },
       [](const Grid& g) { return swapCols(kShape9, swapCols(kShape9, g, 0, 2), 6, 8); }},
      {"9x9 transposed", kShape9, [] { return with([](kv::Transform& t) { t.transpose = true; }); },
       [](const Grid& g) { return transposed(kShape9, g); }},
      {"9x9 quarter turn", kShape9,
       [] {
         // The transposition comes before the column order: cell 2 (row 0, column 2) moves to row
         // 2, column 0, and the reversed columns take it to column 8, cell 26, as quarterTurn
         // does. The other way round the board would turn anticlockwise.
         return with([](kv::Transform& t) {
           t.transpose = true;
           t.cols = {8, 7, 6, 5, 4, 3, 2, 1, 0};
         });
       },
       [](const Grid& g) { return quarterTurn(kShape9, g); }},
      {"6x6 digits reversed", kShape6, [] { return with([](kv::Transform& t) { t.digits = {6, 5, 4, 3, 2, 1}; }); },
       [=](const Grid& g) { return relabelled(g, swap6); }},
      {"6x6 stacks swapped", kShape6, [] { return with([](kv::Transform& t) { t.cols = {3, 4, 5, 0, 1, 2}; }); },
       [](const Grid& g) { return swapCols(kShape6, swapCols(kShape6, swapCols(kShape6, g, 0, 3), 1, 4), 2, 5); }},
      {"6x6 outer bands swapped, middle band's rows swapped", kShape6,
       [] { return with([](kv::Transform& t) { t.rows = {4, 5, 3, 2, 0, 1}; }); },
       [](const Grid& g) { return swapRows(kShape6, swapRows(kShape6, swapRows(kShape6, g, 0, 4), 1, 5), 2, 3); }},
      {"6x6 columns 0,1 swapped with their mirrors 5,4", kShape6,
       [] { return with([](kv::Transform& t) { t.cols = {1, 0, 2, 3, 5, 4}; }); },
       [](const Grid& g) { return swapCols(kShape6, swapCols(kShape6, g, 0, 1), 4, 5); }},
      {"4x4 digits mixed", kShape4, [] { return with([](kv::Transform& t) {
                                           // This relabelling (1 to 3, 3 to 4, 4 to 2, 2 to 1) is
                                           // not its own inverse, so applying it backwards would
                                           // show up as a mismatch.
                                           t.digits = {3, 1, 4, 2};
                                         }); },
       [=](const Grid& g) { return relabelled(g, swap4); }},
      {"4x4 bands swapped", kShape4, [] { return with([](kv::Transform& t) {
                                            t.rows = {2, 3, 0, 1};
                                          }); },
       [](const Grid& g) { return swapRows(kShape4, swapRows(kShape4, g, 0, 2), 1, 3); }},
      {"4x4 rows swapped in both bands", kShape4, [] { return with([](kv::Transform& t) {
                                                         t.rows = {1, 0, 3, 2};
                                                       }); },
       [](const Grid& g) { return swapRows(kShape4, swapRows(kShape4, g, 0, 1), 2, 3); }},
      {"4x4 transposed", kShape4, [] { return with([](kv::Transform& t) { t.transpose = true; }); },
       [](const Grid& g) { return transposed(kShape4, g); }},
      {"4x4 quarter turn, digits mixed", kShape4,
       [] {
         return with([](kv::Transform& t) {
           t.transpose = true;
           t.cols = {3, 2, 1, 0};
           t.digits = {3, 1, 4, 2};
         });
       },
       [=](const Grid& g) { return relabelled(quarterTurn(kShape4, g), swap4); }},
  };
}

TEST(Variants, EachChangeMatchesItsPlainFormAndKeepsThePuzzle) {
  for (const Change& c : changes()) {
    const kv::Transform t = c.make();
    const auto rows = kv::lineOrders(c.s, false), cols = kv::lineOrders(c.s, true);
    // Takes the order by value, since it clears the places past N to match the zeros in the listed
    // orders.
    auto listed = [&](const std::vector<Order>& all, Order o) {
      std::fill(o.begin() + c.s.N, o.end(), 0);
      return std::find(all.begin(), all.end(), o) != all.end();
    };
    ASSERT_TRUE(listed(rows, t.rows) && listed(cols, t.cols)) << c.name << ": its line orders are allowed ones";
    for (const auto& [id, row] : kv::levelsFor(c.s))
      for (std::int64_t seed = 1; seed <= 6; ++seed) {
        const kv::Puzzle p = kv::generate(c.s.N, id, seed);
        const std::string what = std::string(c.name) + ", " + id + " seed " + std::to_string(seed);
        const Grid grid = kv::applyTransform(c.s, t, p.Grid), solution = kv::applyTransform(c.s, t, p.Solution);
        ASSERT_EQ(grid, c.plain(p.Grid)) << what;
        ASSERT_EQ(solution, c.plain(p.Solution)) << what;
        EXPECT_NE(grid, p.Grid) << what;
        EXPECT_TRUE(completeAndValid(c.s, solution)) << what;
        EXPECT_TRUE(halfTurnSymmetric(grid)) << what;
        EXPECT_EQ(ref::givens(grid), ref::givens(p.Grid)) << what;
        EXPECT_EQ(ref::countSolutions(c.s, grid), ref::countSolutions(c.s, p.Grid)) << what;
        EXPECT_EQ(kv::solve(c.s, grid), solution) << what;
        // Only the grade of the hardest step is compared here; the relabelled grade, which also
        // depends on hidden singles, is compared for the copies in expectCopiesOf.
        EXPECT_EQ(ref::grade(c.s, grid).grade, ref::grade(c.s, p.Grid).grade) << what;
      }
  }
}

// ---- copies ------------------------------------------------------------------------

void expectCopiesOf(const kv::Puzzle& p, const std::vector<kv::Puzzle>& copies, std::size_t distinct,
                    const std::string& what) {
  // Checks each copy against the original and counts how many forms are new; distinct is the
  // number expected, which is less than the number of copies when the forms run out. A failed
  // ASSERT leaves this helper but not the calling test.
  const kv::Shape s = kv::shapeForSize(p.Size);
  // The original is in the set from the start, so a copy equal to it does not count as fresh.
  std::set<std::pair<Grid, Grid>> seen{{p.Grid, p.Solution}};
  std::size_t fresh = 0;
  for (const kv::Puzzle& c : copies) {
    ASSERT_EQ(c.Size, p.Size) << what;
    ASSERT_EQ(c.Level, p.Level) << what;
    // Its own seed makes the same copy again from the original.
    const auto again = kv::variants(p, 1, c.Seed);
    ASSERT_EQ(again.size(), 1u) << what;
    ASSERT_EQ(again[0].Grid, c.Grid) << what;
    ASSERT_EQ(again[0].Solution, c.Solution) << what;
    ASSERT_EQ(again[0].Seed, c.Seed) << what;
    ASSERT_EQ(c.Clues, ref::givens(p.Grid)) << what;
    ASSERT_EQ(ref::givens(c.Grid), c.Clues) << what;
    ASSERT_TRUE(halfTurnSymmetric(c.Grid)) << what;
    ASSERT_TRUE(completeAndValid(s, c.Solution)) << what;
    ASSERT_EQ(ref::countSolutions(s, c.Grid), 1) << what;
    ASSERT_EQ(kv::solve(s, c.Grid), c.Solution) << what;
    ASSERT_EQ(plainGrades(s, c.Grid), plainGrades(s, p.Grid)) << what;
    fresh += seen.insert({c.Grid, c.Solution}).second;
  }
  EXPECT_EQ(fresh, distinct) << what;
}

TEST(Variants, CopiesDifferAndKeepEverythingThatMatters) {
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (const auto& [id, row] : kv::levelsFor(s))
      for (std::int64_t seed : {3, 40, -7}) {
        const kv::Puzzle p = kv::generate(s.N, id, seed);
        const std::string what = std::to_string(s.N) + " " + id + " seed " + std::to_string(seed);
        const auto copies = kv::variants(p, 59, seed * 31);
        ASSERT_EQ(copies.size(), 59u) << what;
        expectCopiesOf(p, copies, 59, what);
        // Each copy prints a code of its own.
        std::set<std::int64_t> seeds;
        for (const kv::Puzzle& c : copies) seeds.insert(c.Seed);
        EXPECT_EQ(seeds.size(), copies.size()) << what;
        // The same request gives the same copies; a seed far from it other
        // ones (a neighbouring seed names the same forms, one further on).
        EXPECT_EQ(kv::variants(p, 59, seed * 31)[17].Grid, copies[17].Grid) << what;
        EXPECT_NE(kv::variants(p, 59, seed * 31 + 1000)[0].Grid, copies[0].Grid) << what;
      }
}

// All the forms of one puzzle, by applying every change there is.
std::set<std::pair<Grid, Grid>> allForms(const kv::Puzzle& p) {
  // Tries every combination and lets the set merge equal results. For 4x4 that is 24 digit orders
  // * 4 row orders * 4 column orders * 2 = 768 at most. Use it on 4x4 only: on 9x9 it would be
  // over 400 million.
  const kv::Shape s = kv::shapeForSize(p.Size);
  std::set<std::pair<Grid, Grid>> out;
  std::vector<std::int8_t> digits(static_cast<std::size_t>(s.N));
  std::iota(digits.begin(), digits.end(), static_cast<std::int8_t>(1));
  do
    for (const Order& rows : kv::lineOrders(s, false))
      for (const Order& cols : kv::lineOrders(s, true))
        for (bool turn : {false, true}) {
          // Transposing swaps the height and width of a box, so it fits only square boxes; 2 by 3
          // boxes would become 3 by 2.
          if (turn && s.BR != s.BC) continue;
          kv::Transform t;
          t.transpose = turn, t.rows = rows, t.cols = cols;
          std::copy(digits.begin(), digits.end(), t.digits.begin());
          out.insert({kv::applyTransform(s, t, p.Grid), kv::applyTransform(s, t, p.Solution)});
        }
  while (std::next_permutation(digits.begin(), digits.end()));
  return out;
}

// A 4x4 board has a few hundred forms at most: asked for more, every form
// comes once, and only then do they repeat, in the same order.
TEST(Variants, FormsRepeatOnlyWhenTheBoardHasNoMore) {
  for (const char* id : {"easy", "medium"})
    for (std::int64_t seed = 0; seed < 4; ++seed) {
      const kv::Puzzle p = kv::generate(4, id, seed);
      // One less, because the identity is among the changes and yields the puzzle itself.
      const std::size_t others = allForms(p).size() - 1;
      ASSERT_GT(others, 59u) << "a class's copies always fit";
      ASSERT_LT(others, 1000u);
      // More than the 767 other forms there can be, so the copies are sure to repeat. The count of
      // fresh ones then shows that every form came up, and the loop below that they repeat with a
      // period of others.
      const auto copies = kv::variants(p, 1000, seed);
      ASSERT_EQ(copies.size(), 1000u);
      expectCopiesOf(p, copies, others, std::string("4x4 ") + id);
      for (std::size_t k = others; k < copies.size(); ++k) EXPECT_EQ(copies[k].Grid, copies[k - others].Grid) << k;
    }
  // A made-up record whose solution is one digit everywhere has four forms:
  // three fresh ones, then those again.
  kv::Puzzle flat{4, "easy", Grid(16, 0), Grid(16, 1), 5, 0};
  // Moving cells of a uniform solution changes nothing, so a form depends only on which of the
  // four digits the 1 becomes. Without the original, three are left.
  const auto copies = kv::variants(flat, 5, 1);
  ASSERT_EQ(copies.size(), 5u);
  std::set<Grid> solutions;
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NE(copies[k].Solution, flat.Solution);
    solutions.insert(copies[k].Solution);
  }
  EXPECT_EQ(solutions.size(), 3u);
  EXPECT_EQ(copies[3].Solution, copies[0].Solution);
  EXPECT_EQ(copies[4].Solution, copies[1].Solution);
}

TEST(Variants, RecordsThatAreNoBoardGiveNoCopies) {
  const kv::Puzzle good = kv::generate(6, "easy", 1);
  kv::Puzzle badSize = good, shortGrid = good, bigDigit = good, negative = good;
  // One defect each: a size without a shape, 35 cells instead of 36, a digit above N, and a value
  // below zero.
  badSize.Size = 7;
  shortGrid.Grid.pop_back();
  bigDigit.Solution[3] = 7;
  negative.Grid[0] = -1;
  for (const kv::Puzzle& p : {badSize, shortGrid, bigDigit, negative}) EXPECT_TRUE(kv::variants(p, 3, 1).empty());
  EXPECT_TRUE(kv::variants(good, 0, 1).empty());
  EXPECT_TRUE(kv::variants(good, -2, 1).empty());
  EXPECT_EQ(kv::variants(good, 1, 1).size(), 1u);
}

// ---- copies under a variant's rules --------------------------------------------------

namespace variant_copies {

// The eight turns and mirrors of a board, as plain grids.
std::vector<Grid> rigidImages(kv::Shape s, const Grid& g) {
  // Four quarter turns, each followed by its transposed form. The sequence is fixed, so index k
  // means the same movement for any two grids, which expectKeepsRules relies on. Symmetric grids
  // appear more than once.
  std::vector<Grid> out;
  Grid t = g;
  for (int k = 0; k < 4; ++k) {
    out.push_back(t);
    out.push_back(transposed(s, t));
    t = quarterTurn(s, t);
  }
  return out;
}

// A killer puzzle made by hand from a classic one: every row cut into
// dominoes (and a single cell where the row is odd), each with its sum. The
// classic puzzle's one solution is the only one under the cages too.
kv::Puzzle killerOf(const kv::Puzzle& classic) {
  // A 9x9 row gives the cages 0-1, 2-3, 4-5, 6-7 and the single cell 8. The sums come from the
  // solution, and the givens are kept.
  kv::Puzzle p = classic;
  p.Variant = "killer";
  const std::int64_t n = p.Size;
  for (std::int64_t r = 0; r < n; ++r)
    for (std::int64_t c = 0; c < n; c += 2) {
      kv::Cage cage;
      for (std::int64_t k = c; k < std::min(n, c + 2); ++k) {
        cage.Cells.push_back(r * n + k);
        cage.Sum += p.Solution[static_cast<std::size_t>(r * n + k)];
      }
      p.Cages.push_back(cage);
    }
  return p;
}

std::int64_t sumOf(const Grid& g, const kv::Cage& c) {
  std::int64_t s = 0;
  for (auto i : c.Cells) s += g[static_cast<std::size_t>(i)];
  return s;
}

void expectKeepsRules(const kv::Puzzle& p, const std::vector<kv::Puzzle>& copies, const std::string& what) {
  const kv::Shape s = kv::shapeForSize(p.Size);
  ASSERT_FALSE(copies.empty()) << what;
  std::set<Grid> solutions;
  for (const kv::Puzzle& c : copies) {
    ASSERT_EQ(c.Variant, p.Variant) << what;
    ASSERT_FALSE(kv::validPuzzle(c).has_value()) << what << ": regions and cages still hold";
    // Counted by the engine under the puzzle's own rules, as the solver in ref knows only rows,
    // columns and boxes.
    EXPECT_EQ(kv::countSolutions(kv::rulesOf(c), c.Grid), 1) << what;
    // Given a full grid, the solver has nothing to fill in, so the answer is 1 if no rule is
    // broken and 0 otherwise.
    EXPECT_EQ(kv::countSolutions(kv::rulesOf(c), c.Solution), 1) << what << ": the solution keeps every rule";
    EXPECT_EQ(ref::givens(c.Grid), ref::givens(p.Grid)) << what;
    // Forms commute with the half turn: givens symmetric before stay so.
    EXPECT_EQ(halfTurnSymmetric(c.Grid), halfTurnSymmetric(p.Grid)) << what;
    EXPECT_EQ(kv::grade(kv::layoutOf(kv::rulesOf(c)), c.Grid).grade,
              kv::grade(kv::layoutOf(kv::rulesOf(p)), p.Grid).grade)
        << what;
    solutions.insert(c.Solution);
    if (p.Variant == "killer") {
      // No digit relabelled: the board turned or mirrored as it is, and each
      // cage's sum the sum of its digits, the sums as many as before.
      const auto images = rigidImages(s, p.Solution);
      EXPECT_NE(std::find(images.begin(), images.end(), c.Solution), images.end()) << what;
      // Multisets, since several cages can share a sum and the copy may list its cages in another
      // order.
      std::multiset<std::int64_t> before, after;
      for (const kv::Cage& k : p.Cages) before.insert(k.Sum);
      for (const kv::Cage& k : c.Cages) {
        after.insert(k.Sum);
        EXPECT_EQ(sumOf(c.Solution, k), k.Sum) << what;
      }
      EXPECT_EQ(before, after) << what;
    }
    if (p.Variant == "jigsaw") {
      // The regions went where the cells went: a turn or mirror of the whole
      // board, the same one for the digits' places and the regions.
      const auto images = rigidImages(s, p.Regions);
      const auto places = rigidImages(s, p.Grid);
      bool found = false;
      for (std::size_t k = 0; k < images.size(); ++k) {
        // The digits may be relabelled, so only the empty cells are compared. Regions and empties
        // must match at the same k; matching at different ones would mean the two had moved apart.
        bool sameEmpties = true;
        for (std::size_t i = 0; i < c.Grid.size(); ++i)
          sameEmpties = sameEmpties && (places[k][i] == 0) == (c.Grid[i] == 0);
        found = found || (images[k] == c.Regions && sameEmpties);
      }
      EXPECT_TRUE(found) << what;
    }
  }
  // Fails when all copies have the original's solution; single ones may share it.
  EXPECT_FALSE(solutions.count(p.Solution) && solutions.size() == 1) << what << ": copies look different";
}

TEST(VariantCopies, KeepTheDiagonalsTheRegionsAndTheCages) {
  for (const kv::BoardKind& b : kv::kBoards)
    for (const char* variant : {"x", "jigsaw", "killer"}) {
      const kv::VariantKind* v = kv::findVariant(variant);
      if (!v->offers(b.shape.N)) continue;
      // Generated puzzles, and a killer puzzle made by hand from a classic one.
      for (std::int64_t seed : {2, 31, -1}) {
        // Seed -1 stands for the handmade killer puzzle, so the other variants skip it.
        if (seed < 0 && std::string(variant) != "killer") continue;
        const kv::Puzzle p =
            seed < 0 ? killerOf(kv::generate(b.shape.N, "easy", 8)) : kv::generate(b.shape.N, "easy", seed, variant);
        ASSERT_EQ(p.Variant, variant);
        ASSERT_FALSE(kv::validPuzzle(p).has_value()) << variant;
        const std::string what =
            std::string(variant) + " " + std::to_string(b.shape.N) + " seed " + std::to_string(seed);
        const auto copies = kv::variants(p, 12, seed);
        ASSERT_EQ(copies.size(), 12u) << what;
        expectKeepsRules(p, copies, what);
        // Each is made again from its seed.
        for (const kv::Puzzle& c : copies) {
          const auto again = kv::variants(p, 1, c.Seed);
          ASSERT_EQ(again.size(), 1u);
          EXPECT_EQ(again[0].Grid, c.Grid) << what;
          EXPECT_EQ(again[0].Regions, c.Regions) << what;
          EXPECT_EQ(again[0].Cages, c.Cages) << what;
        }
      }
    }
}

TEST(VariantCopies, KillerHasOnlyTheTurnsAndMirrorsThatKeepTheBoxes) {
  // Eight forms on square boxes, four on 6x6 (no quarter turn): asked for
  // more, the fresh ones come first and then repeat.
  for (auto [size, forms] : {std::pair{9, 8u}, std::pair{6, 4u}, std::pair{4, 8u}}) {
    const kv::Puzzle p = killerOf(kv::generate(size, "easy", 5));
    const auto copies = kv::variants(p, 20, 1);
    ASSERT_EQ(copies.size(), 20u);
    std::set<Grid> fresh;
    for (const kv::Puzzle& c : copies) fresh.insert(c.Solution);
    // One less for the original: at most 7 fresh solutions on square boxes and 3 on 6x6. It is an
    // upper bound because a symmetric solution can be its own mirror image.
    EXPECT_LE(fresh.size(), forms - 1) << size;
    EXPECT_GE(fresh.size(), 1u) << size;
  }
  // A record whose every form looks the same has no copy at all.
  kv::Puzzle flat{4, "easy", Grid(16, 0), Grid(16, 1), 5, 0};
  // Killer copies relabel no digit, and turning a board full of 1s changes nothing. So the result
  // is empty, while the same record as a classic puzzle gives three forms and their repeats.
  flat.Variant = "killer";
  EXPECT_TRUE(kv::variants(flat, 3, 1).empty());
}

}  // namespace variant_copies

}  // namespace
