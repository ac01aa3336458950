#include <gtest/gtest.h>

#include <set>

#include "engine/generate.h"
#include "engine/grade.h"
#include "tests/engine_reference.h"

namespace {

using kv::Grid;
using kv::kShape4;
using kv::kShape6;
using kv::kShape9;
using namespace std::chrono_literals;

// The comma expression calls initEngine() for its effect and stores true, which gets the engine
// ready during static initialisation, ahead of the test bodies. Nothing reads the constant, hence
// maybe_unused.
[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

// Counts through the reference helper instead of reading Puzzle::Clues, so expectSound has a
// second figure to hold against that field.
std::int64_t givens(const Grid& g) { return ref::givens(g); }

TEST(Levels, TablesHoldTheLevels) {
  struct Row {
    std::int64_t size;
    const char* id;
    const char* name;
    std::int64_t minClues, maxGrade, needGrade;
  };
  const Row rows[] = {
      {9, "easy", "קל", 36, 2, 1},      {9, "medium", "בינוני", 29, 2, 2}, {9, "hard", "קשה", 26, 3, 3},
      {9, "expert", "מומחה", 21, 4, 4}, {6, "easy", "קל", 18, 1, 1},       {6, "medium", "בינוני", 13, 2, 2},
      {6, "hard", "קשה", 10, 3, 3},     {4, "easy", "קל", 10, 1, 1},       {4, "medium", "בינוני", 6, 1, 1},
  };
  for (const Row& r : rows) {
    const auto& table = kv::levelsFor(kv::shapeForSize(r.size));
    ASSERT_EQ(table.count(r.id), 1u) << r.size << " " << r.id;
    const kv::Level& l = table.at(r.id);
    EXPECT_EQ(l.ID, r.id);
    EXPECT_EQ(l.Name, r.name);
    EXPECT_EQ(l.MinClues, r.minClues) << r.size << " " << r.id;
    EXPECT_EQ(l.MaxGrade, r.maxGrade) << r.size << " " << r.id;
    EXPECT_EQ(l.NeedGrade, r.needGrade) << r.size << " " << r.id;
  }
  EXPECT_EQ(kv::levels9().size(), 4u);
  EXPECT_EQ(kv::levels6().size(), 3u) << "no expert on the children's board";
  EXPECT_EQ(kv::levels4().size(), 2u) << "easy and medium on the youngest children's board";
  const std::map<std::string, std::string> names{
      {"easy", "קל"}, {"medium", "בינוני"}, {"hard", "קשה"}, {"expert", "מומחה"}};
  EXPECT_EQ(kv::levelNames(), names);
}

TEST(Levels, LookupFallsBackToEasyAndExpertToHardOnSixBySix) {
  struct Case {
    std::int64_t size;
    std::string level;
    std::int64_t n;
    const char* id;
  };
  // A size other than 4, 6 or 9 becomes 9, and the sign is not dropped: -6 gives 9, not 6. Ids
  // match exactly, so a capital, a trailing space or the display name all end at easy. Only the
  // exact id "expert" moves to hard on 6x6; "Expert" there is easy, and so is "expert" on 4x4.
  const Case cases[] = {
      {9, "medium", 9, "medium"}, {9, "expert", 9, "expert"},  {6, "hard", 6, "hard"},      {6, "expert", 6, "hard"},
      {0, "hard", 9, "hard"},     {7, "medium", 9, "medium"},  {16, "expert", 9, "expert"}, {9, "", 9, "easy"},
      {6, "", 6, "easy"},         {9, "Hard", 9, "easy"},      {6, "Expert", 6, "easy"},    {6, "EXPERT", 6, "easy"},
      {9, "medium ", 9, "easy"},  {9, "קשה", 9, "easy"},       {-6, "hard", 9, "hard"},     {4, "medium", 4, "medium"},
      {4, "easy", 4, "easy"},     {4, "hard", 4, "easy"},      {4, "expert", 4, "easy"},    {4, "Medium", 4, "easy"},
      {4, "", 4, "easy"},         {-4, "medium", 9, "medium"}, {5, "hard", 9, "hard"},
  };
  for (const Case& c : cases) {
    const kv::LevelChoice pick = kv::lookupLevel(c.size, c.level);
    EXPECT_EQ(pick.shape.N, c.n) << c.size << " '" << c.level << "'";
    EXPECT_EQ(pick.row->ID, c.id) << c.size << " '" << c.level << "'";
  }
}

// The one judge: the level that aims at the grade, the givens telling apart
// levels that aim alike, the hardest above every aim.
TEST(Levels, EachGradeHasItsLevel) {
  struct Case {
    std::int64_t size, grade, givens;
    const char* want;
  };
  const Case cases[] = {
      {9, 1, 36, "easy"},   {9, 1, 28, "easy"},   {9, 2, 36, "medium"}, {9, 2, 29, "medium"}, {9, 3, 26, "hard"},
      {9, 3, 40, "hard"},   {9, 4, 21, "expert"}, {9, 5, 30, "expert"}, {6, 1, 18, "easy"},   {6, 1, 12, "easy"},
      {6, 2, 14, "medium"}, {6, 3, 10, "hard"},   {6, 4, 12, "hard"},   {6, 5, 12, "hard"},   {4, 1, 10, "easy"},
      {4, 1, 12, "easy"},   {4, 1, 9, "medium"},  {4, 1, 6, "medium"},  {4, 1, 4, "medium"},  {4, 5, 4, "medium"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::levelOf(kv::shapeForSize(c.size), c.grade, c.givens).ID, c.want)
        << c.size << " grade " << c.grade << " givens " << c.givens;
}

// Among attempts that miss, the nearer grade ranks first, then fewer givens.
TEST(Levels, ScoresRankMissesByGradeThenGivens) {
  const kv::Level& expert = kv::levels9().at("expert");
  const kv::Level& easy = kv::levels9().at("easy");
  EXPECT_GT(kv::score(expert, 3, 30), kv::score(expert, 2, 22));
  EXPECT_GT(kv::score(expert, 3, 22), kv::score(expert, 3, 30));
  EXPECT_GT(kv::score(easy, 2, 36), kv::score(easy, 3, 36));
  EXPECT_EQ(kv::score(expert, 4, 21), kv::score(easy, 1, 21)) << "on the aim, only the givens count";
}

// Singles-only puzzles split on the hidden singles: on 9x9 a third of the
// empty cells or more is grade 2, on the smaller boards one; the harder
// grades stay as they are.
TEST(Levels, RelabelSplitsSinglesByTheHiddenShare) {
  struct Case {
    kv::Shape s;
    std::int64_t grade, hidden, empties, want;
  };
  const Case cases[] = {
      {kShape9, 1, 0, 45, 1},  {kShape9, 1, 14, 45, 1}, {kShape9, 1, 15, 45, 2}, {kShape9, 2, 14, 45, 1},
      {kShape9, 2, 15, 45, 2}, {kShape9, 2, 45, 45, 2}, {kShape9, 1, 0, 0, 2},   {kShape9, 3, 0, 45, 3},
      {kShape9, 4, 45, 45, 4}, {kShape9, 5, 0, 45, 5},  {kShape6, 1, 0, 22, 1},  {kShape6, 2, 1, 22, 2},
      {kShape6, 2, 7, 22, 2},  {kShape6, 3, 0, 26, 3},  {kShape4, 1, 0, 10, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::relabel(c.s, c.grade, c.hidden, c.empties), c.want)
        << c.s.N << " grade " << c.grade << " hidden " << c.hidden << " of " << c.empties;
}

// Why the 4x4 levels differ by their givens alone: on that board every puzzle
// with one solution is finished by naked singles. Checked on every complete
// grid with every set of givens that a half turn keeps.
TEST(Levels, FourByFourPuzzlesNeedOnlyNakedSingles) {
  // Collects distinct grids from random draws until all 288 have turned up. The seed cap keeps the
  // loop finite if some grid can never be drawn, and the assertion after it then fails.
  std::set<Grid> grids;
  for (std::uint64_t seed = 0; grids.size() < 288 && seed < 100000; ++seed) {
    kv::Rng rnd(seed);
    grids.insert(kv::fullGrid(kShape4, rnd));
  }
  ASSERT_EQ(grids.size(), 288u) << "every complete 4x4 grid";
  int unique = 0, fewest = 16;
  for (const Grid& solution : grids)
    for (unsigned pairs = 0; pairs < 256; ++pairs) {
      // Bit k of pairs keeps cell k together with its half-turn partner 15 - k, so 8 bits cover
      // the 16 cells. For example, pairs = 5 has bits 0 and 2 set and keeps cells 0, 15, 2 and 13.
      Grid g(16, 0);
      for (int k = 0; k < 8; ++k)
        if (pairs >> k & 1) g[k] = solution[k], g[15 - k] = solution[15 - k];
      // The givens are cut from a complete grid, so at least one solution exists and any other
      // count means the puzzle is ambiguous. The empty grid, pairs = 0, drops out here.
      if (kv::countSolutions(kShape4, g) != 1) continue;
      const kv::GradeResult r = kv::grade(kShape4, g);
      ASSERT_EQ(r.grade, 1);
      ASSERT_EQ(r.hidden, 0);
      ++unique;
      fewest = std::min(fewest, static_cast<int>(givens(g)));
    }
  // Guards against an empty pass: if the uniqueness check skipped nearly everything, the
  // assertions in the loop would hardly run.
  EXPECT_GT(unique, 10000);
  EXPECT_EQ(fewest, 4) << "the fewest givens of a 4x4 puzzle";
}

// The fast digging (no solution count, a grader that gives up early) against
// the plain one, attempt after attempt from one generator.
TEST(Attempt, MatchesThePlainDiggingForEveryLevel) {
  for (kv::Shape s : {kShape9, kShape6, kShape4})
    for (const auto& [id, row] : kv::levelsFor(s))
      for (std::uint64_t seed = 0; seed < (s.N == 9 ? 12u : s.N == 6 ? 60u : 200u); ++seed) {
        // Two generators with one seed, kept across the three attempts. If one digging drew a
        // number more or less than the other, the next attempt would start from a different state
        // and the grids would part.
        kv::Rng fast(seed), plain(seed);
        for (int k = 0; k < 3; ++k) {
          const kv::Attempt a = kv::attempt(s, fast, row);
          const kv::Attempt b = ref::attempt(s, plain, row);
          ASSERT_EQ(a.solution, b.solution) << s.N << " " << id << " seed " << seed;
          ASSERT_EQ(a.puzzle, b.puzzle) << s.N << " " << id << " seed " << seed;
          ASSERT_EQ(a.grade, b.grade) << s.N << " " << id << " seed " << seed;
        }
        // Catches a differing number of draws in the last attempt, which no later attempt would
        // reveal.
        EXPECT_EQ(fast.next(), plain.next()) << "both drew the same numbers";
      }
}

// Pins the whole chain from seed to puzzle: the generator, its bounded draws,
// the permutation, the shuffles and the digging. A change here changes every
// puzzle a user can regenerate from its seed.
TEST(Generate, GoldenPuzzles) {
  struct Golden {
    std::int64_t size;
    const char* level;
    std::int64_t seed;
    const char* grid;
    const char* solution;
  };
  const Golden golden[] = {
      {9, "easy", 1,
       "2 0 0 0 0 6 5 8 0;0 7 3 0 0 0 0 4 0;8 9 5 4 1 7 2 0 0;7 0 0 8 0 0 0 6 0;1 0 0 0 0 0 0 0 2;0 8 0 0 0 9 0 0 5;"
       "0 0 1 7 8 3 9 2 4;0 2 0 0 0 0 3 7 0;0 3 7 1 0 0 0 0 8",
       "2 1 4 9 3 6 5 8 7;6 7 3 2 5 8 1 4 9;8 9 5 4 1 7 2 3 6;7 5 9 8 2 1 4 6 3;1 4 6 3 7 5 8 9 2;3 8 2 6 4 9 7 1 5;"
       "5 6 1 7 8 3 9 2 4;9 2 8 5 6 4 3 7 1;4 3 7 1 9 2 6 5 8"},
      {9, "medium", 2,
       "0 1 0 8 0 0 6 0 0;0 0 0 0 4 0 0 0 7;8 0 4 0 0 6 2 0 0;0 3 6 0 0 0 0 0 9;9 5 1 0 0 0 4 6 8;4 0 0 0 0 0 3 1 0;"
       "0 0 3 5 0 0 8 0 6;5 0 0 0 3 0 0 0 0;0 0 8 0 0 1 0 4 0",
       "3 1 5 8 7 2 6 9 4;6 2 9 3 4 5 1 8 7;8 7 4 9 1 6 2 3 5;2 3 6 1 8 4 7 5 9;9 5 1 7 2 3 4 6 8;4 8 7 6 5 9 3 1 2;"
       "1 4 3 5 9 7 8 2 6;5 6 2 4 3 8 9 7 1;7 9 8 2 6 1 5 4 3"},
      {6, "medium", 7, "0 3 0 0 0 4;0 0 2 3 6 0;0 6 0 0 0 5;2 0 0 0 4 0;0 1 5 4 0 0;4 0 0 0 1 0",
       "1 3 6 2 5 4;5 4 2 3 6 1;3 6 4 1 2 5;2 5 1 6 4 3;6 1 5 4 3 2;4 2 3 5 1 6"},
      {9, "hard", 42,
       "9 0 3 7 0 0 6 0 0;0 0 0 9 8 0 0 0 1;0 0 0 6 0 0 9 2 0;0 5 0 0 0 8 0 9 0;2 0 0 0 1 0 0 0 8;0 3 0 5 0 0 0 4 0;"
       "0 2 6 0 0 5 0 0 0;7 0 0 0 3 4 0 0 0;0 0 4 0 0 7 3 0 9",
       "9 1 3 7 4 2 6 8 5;5 6 2 9 8 3 4 7 1;8 4 7 6 5 1 9 2 3;4 5 1 3 7 8 2 9 6;2 7 9 4 1 6 5 3 8;6 3 8 5 2 9 1 4 7;"
       "3 2 6 8 9 5 7 1 4;7 9 5 1 3 4 8 6 2;1 8 4 2 6 7 3 5 9"},
      {9, "expert", 3,
       "0 0 0 0 0 0 0 9 0;6 5 0 2 0 0 0 1 4;1 0 0 0 0 0 5 0 6;2 0 1 0 0 6 0 4 0;0 0 0 8 0 7 0 0 0;0 4 0 1 0 0 8 0 3;"
       "4 0 9 0 0 0 0 0 5;5 1 0 0 0 4 0 3 2;0 2 0 0 0 0 0 0 0",
       "3 7 4 5 6 1 2 9 8;6 5 8 2 7 9 3 1 4;1 9 2 4 3 8 5 7 6;2 8 1 3 5 6 7 4 9;9 3 5 8 4 7 6 2 1;7 4 6 1 9 2 8 5 3;"
       "4 6 9 7 2 3 1 8 5;5 1 7 6 8 4 9 3 2;8 2 3 9 1 5 4 6 7"},
      {4, "easy", 1, "1 2 4 3;0 0 2 0;0 1 0 0;3 4 1 2", "1 2 4 3;4 3 2 1;2 1 3 4;3 4 1 2"},
      {4, "medium", 7, "4 0 0 3;0 2 0 0;0 0 1 0;1 0 0 2", "4 1 2 3;3 2 4 1;2 3 1 4;1 4 3 2"},
  };
  for (const Golden& g : golden) {
    const kv::Puzzle p = kv::generate(g.size, g.level, g.seed);
    EXPECT_EQ(p.Grid, ref::parse(g.grid)) << g.size << " " << g.level << " " << g.seed;
    EXPECT_EQ(p.Solution, ref::parse(g.solution)) << g.size << " " << g.level << " " << g.seed;
  }
}

// The properties every puzzle has, whatever its seed.
void expectSound(const kv::Puzzle& p, std::int64_t size, const std::string& id, std::int64_t seed) {
  const kv::Shape s = kv::shapeForSize(size);
  const kv::Level& row = *kv::lookupLevel(size, id).row;
  const std::string what = std::to_string(size) + " " + id + " seed " + std::to_string(seed);
  ASSERT_EQ(p.Size, s.N) << what;
  ASSERT_EQ(p.Level, row.ID) << what;
  ASSERT_EQ(p.Seed, seed) << what;
  const auto cells = static_cast<std::size_t>(s.N * s.N);
  // Comes before the cell loop, which indexes the grid up to cells - 1.
  ASSERT_EQ(p.Grid.size(), cells) << what;
  ASSERT_EQ(p.Clues, givens(p.Grid)) << what;
  ASSERT_GE(p.Clues, row.MinClues) << what;
  // An even board can miss an odd minimum by one: 6x6 medium has MinClues 13, yet its puzzles have
  // at least 14 givens. On 9x9 the centre cell, index 40, is its own partner and allows odd
  // counts.
  if (cells % 2 == 0) {
    ASSERT_EQ(p.Clues % 2, 0) << what << ": no centre cell, so givens come in pairs";
  }
  for (std::size_t i = 0; i < cells; ++i) {
    ASSERT_EQ(p.Grid[i] != 0, p.Grid[cells - 1 - i] != 0) << what << ": half-turn symmetry at " << i;
    if (p.Grid[i] != 0) {
      ASSERT_EQ(p.Grid[i], p.Solution[i]) << what;
    }
  }
  // Uniqueness first: with exactly one solution, solve() has a single right answer to compare with
  // the stored one.
  ASSERT_EQ(kv::countSolutions(s, p.Grid), 1) << what;
  ASSERT_EQ(kv::solve(s, p.Grid), p.Solution) << what;
  // Only the upper limit holds for every puzzle. NeedGrade is an aim that a search cut short may
  // miss, so it is not asserted here.
  ASSERT_LE(kv::grade(s, p.Grid).grade, row.MaxGrade) << what;
}

TEST(Generate, EveryPuzzleIsSymmetricUniqueAndWithinItsLevel) {
  struct Run {
    std::int64_t size;
    const char* level;
    int seeds;
  };
  // Expert and 6x6 hard cost most; they still get a good spread of seeds.
  const Run runs[] = {{9, "easy", 300},   {9, "medium", 200}, {9, "hard", 200},  {9, "expert", 40},  {6, "easy", 500},
                      {6, "medium", 500}, {6, "hard", 60},    {4, "easy", 2000}, {4, "medium", 2000}};
  for (const Run& r : runs)
    for (std::int64_t seed = 0; seed < r.seeds; ++seed) {
      const std::int64_t s = seed * 7919 - 1000;  // negative seeds too
      expectSound(kv::generate(r.size, r.level, s), r.size, r.level, s);
    }
}

// Each 4x4 level reaches its aim at once: one attempt, dug down to exactly the
// row's givens, the easy one with more givens than the medium one.
TEST(Generate, FourByFourLevelsReachTheirAimInOneAttempt) {
  for (const auto& [id, row] : kv::levels4())
    for (std::int64_t seed = 0; seed < 500; ++seed) {
      const kv::Puzzle p = kv::generate(4, id, seed);
      kv::Rng rnd(static_cast<std::uint64_t>(seed));
      const kv::Attempt first = kv::aimedAttempt(kShape4, rnd, row);
      ASSERT_EQ(p.Grid, first.puzzle) << id << " seed " << seed;
      ASSERT_EQ(p.Clues, row.MinClues) << id << " seed " << seed;
      ASSERT_EQ(&kv::levelOf(kShape4, first.grade, p.Clues), &row) << id << " seed " << seed;
    }
  EXPECT_GT(kv::levels4().at("easy").MinClues, kv::levels4().at("medium").MinClues);
}

TEST(Generate, OddSizesAndLevelsResolveAsDocumented) {
  struct Case {
    std::int64_t size;
    std::string level;
  };
  const Case cases[] = {{0, "medium"}, {7, "hard"}, {16, "easy"},  {6, "expert"}, {9, ""},       {9, "Easy"},
                        {6, "Hard"},   {6, "x"},    {9, "EXPERT"}, {4, "hard"},   {4, "expert"}, {4, "x"}};
  for (const Case& c : cases)
    for (std::int64_t seed : {0, 1, -5}) expectSound(kv::generate(c.size, c.level, seed), c.size, c.level, seed);
  // Spelled-out results, because expectSound resolves the request with lookupLevel itself and
  // would agree with a wrong fallback.
  EXPECT_EQ(kv::generate(6, "expert", 5).Level, "hard");
  EXPECT_EQ(kv::generate(6, "expert", 5).Size, 6);
  EXPECT_EQ(kv::generate(16, "expert", 5).Size, 9);
  EXPECT_EQ(kv::generate(9, "Medium", 5).Level, "easy");
  EXPECT_EQ(kv::generate(4, "expert", 5).Level, "easy");
  EXPECT_EQ(kv::generate(4, "hard", 5).Level, "easy");
  EXPECT_EQ(kv::generate(4, "medium", 5).Size, 4);
}

TEST(Generate, SameSeedSamePuzzle) {
  for (auto [size, level] : {std::pair{9, "easy"}, std::pair{9, "medium"}, std::pair{9, "expert"}, std::pair{6, "hard"},
                             std::pair{6, "easy"}, std::pair{4, "easy"}, std::pair{4, "medium"}})
    for (std::int64_t seed : {std::int64_t{0}, std::int64_t{77}, std::int64_t{-1}, INT64_MAX, INT64_MIN}) {
      const kv::Puzzle a = kv::generate(size, level, seed), b = kv::generate(size, level, seed);
      EXPECT_EQ(a.Grid, b.Grid);
      EXPECT_EQ(a.Solution, b.Solution);
      EXPECT_EQ(a.Seed, seed);
    }
  EXPECT_NE(kv::generate(9, "easy", 1).Grid, kv::generate(9, "easy", 2).Grid);
}

// The search as written: aimed attempts in order, stopped at the first one of
// the level asked for.
TEST(Generate, KeepsTheFirstAttemptOfTheLevelAskedFor) {
  for (auto [size, level] :
       {std::pair{9, "medium"}, std::pair{9, "hard"}, std::pair{9, "expert"}, std::pair{6, "hard"}})
    for (std::int64_t seed = 0; seed < 3; ++seed) {
      const kv::LevelChoice pick = kv::lookupLevel(size, level);
      kv::Rng rnd(static_cast<std::uint64_t>(seed));
      kv::Attempt a;
      for (int n = 0; n < 20000; ++n) {
        a = kv::aimedAttempt(pick.shape, rnd, *pick.row);
        if (&kv::levelOf(pick.shape, a.grade, givens(a.puzzle)) == pick.row) break;
      }
      const kv::Puzzle got = kv::generate(size, level, seed);
      EXPECT_EQ(got.Grid, a.puzzle) << level << " seed " << seed;
      EXPECT_EQ(got.Solution, a.solution) << level << " seed " << seed;
    }
}

// The grade by the plain reference grader, relabelled as the generator does.
std::int64_t referenceGrade(const kv::Puzzle& p) {
  const kv::Shape s = kv::shapeForSize(p.Size);
  const kv::GradeResult r = ref::grade(s, p.Grid);
  return kv::relabel(s, r.grade, r.hidden, p.Size * p.Size - p.Clues);
}

// Without time, the first attempt is the answer, and its record says the level
// it really is, never one it does not meet.
TEST(Generate, OutOfTimeReturnsTheBestAttemptWithItsTrueLevel) {
  int missed = 0;
  for (std::int64_t seed = 0; seed < 40; ++seed) {
    const kv::Puzzle p = kv::generate(9, "expert", seed, 0s);
    kv::Rng rnd(static_cast<std::uint64_t>(seed));
    const kv::Attempt first = kv::aimedAttempt(kShape9, rnd, kv::levels9().at("expert"));
    EXPECT_EQ(p.Grid, first.puzzle);
    EXPECT_EQ(p.Level, kv::levelOf(kShape9, referenceGrade(p), p.Clues).ID) << seed;
    missed += p.Level != "expert";
  }
  EXPECT_GT(missed, 0) << "some first attempts miss the aim, and are returned as what they are";
}

// Each level needs the step it names, by the engine's grader and by the
// plain reference alike, over a sample of seeds as the batch route spaces
// them. 9x9: easy singles, medium many hidden singles, hard pointing or
// pairs, expert an X-wing or a triple; 6x6: easy naked singles only, medium
// hidden singles, hard pointing or pairs.
TEST(Generate, EveryLevelNeedsItsTechnique) {
  struct Run {
    std::int64_t size;
    const char* level;
    std::int64_t grade;
    int seeds;
  };
  const Run runs[] = {{9, "easy", 1, 30}, {9, "medium", 2, 30}, {9, "hard", 3, 30}, {9, "expert", 4, 12},
                      {6, "easy", 1, 30}, {6, "medium", 2, 30}, {6, "hard", 3, 12}};
  for (const Run& r : runs)
    for (int i = 0; i < r.seeds; ++i) {
      const std::int64_t seed = 123 + i * 104729;
      const kv::Puzzle p = kv::generate(r.size, r.level, seed);
      ASSERT_EQ(p.Level, r.level) << r.size << " seed " << seed;
      ASSERT_EQ(referenceGrade(p), r.grade) << r.size << " " << r.level << " seed " << seed;
      const kv::GradeResult raw = ref::grade(kv::shapeForSize(r.size), p.Grid);
      if (r.size == 6 || r.grade > 2) {
        ASSERT_EQ(raw.grade, r.grade) << "the plain grader agrees: " << r.size << " " << r.level << " seed " << seed;
      }
    }
}

}  // namespace
