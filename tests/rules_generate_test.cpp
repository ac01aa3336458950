// The generator of x and jigsaw puzzles: every puzzle sound under its rules,
// of the level asked for, needing its variant's own rule, and the same from
// the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/rules.h"
#include "engine_reference.h"
#include "rules_reference.h"

namespace {

using kv::Grid;

std::int64_t givens(const Grid& g) {
  return std::count_if(g.begin(), g.end(), [](std::int64_t v) { return v; });
}

// Every unit of the rules holds every digit.
bool complete(const kv::Rules& r, const Grid& g) {
  for (const auto& unit : kv::unitsOf(r)) {
    unsigned seen = 0;
    for (std::int64_t c : unit) seen |= 1u << g[static_cast<std::size_t>(c)];
    if (seen != ((1u << (r.shape.N + 1)) - 2)) return false;
  }
  return true;
}

struct Row {
  const char* variant;
  std::int64_t size;
  const char* level;
  int seeds;
};

// Every level of every board that offers the variant.
std::vector<Row> rows(int seeds9, int seedsSmall) {
  std::vector<Row> out;
  for (const char* v : {"x", "jigsaw"})
    for (const kv::BoardKind& b : kv::kBoards) {
      if (!kv::findVariant(v)->offers(b.shape.N)) continue;
      for (std::string_view l : b.levels)
        if (!l.empty()) out.push_back({v, b.shape.N, l.data(), b.shape.N == 9 ? seeds9 : seedsSmall});
    }
  return out;
}

TEST(RulesGenerate, EveryPuzzleIsUniqueUnderItsRulesAndOfItsLevel) {
  for (const Row& row : rows(10, 20))
    for (int seed = 0; seed < row.seeds; ++seed) {
      const std::string what =
          std::string(row.variant) + " " + std::to_string(row.size) + " " + row.level + " seed " + std::to_string(seed);
      const kv::Puzzle p = kv::generate(row.size, row.level, seed * 7919 + 3, row.variant);
      const kv::Rules r = kv::rulesOf(p);
      const kv::Level& aim = *kv::lookupLevel(row.size, row.level).row;
      ASSERT_EQ(p.Variant, row.variant) << what;
      ASSERT_EQ(p.Size, row.size) << what;
      ASSERT_EQ(p.Level, aim.ID) << what;
      ASSERT_TRUE(kv::playable(r)) << what;
      ASSERT_EQ(p.Regions.empty(), p.Variant != "jigsaw") << what;
      ASSERT_TRUE(p.Cages.empty()) << what;
      const auto cells = static_cast<std::size_t>(row.size * row.size);
      ASSERT_EQ(p.Clues, givens(p.Grid)) << what;
      ASSERT_GE(p.Clues, aim.MinClues) << what;
      for (std::size_t i = 0; i < cells; ++i) {
        ASSERT_EQ(p.Grid[i] != 0, p.Grid[cells - 1 - i] != 0) << what << ": half-turn symmetry at " << i;
        if (p.Grid[i]) {
          ASSERT_EQ(p.Grid[i], p.Solution[i]) << what;
        }
      }
      ASSERT_TRUE(complete(r, p.Solution)) << what;
      // One solution by the plain search as well as the engine's count.
      ASSERT_EQ(ref::countSolutions(r, p.Grid), 1) << what;
      ASSERT_EQ(kv::countSolutions(r, p.Grid), 1) << what;
      // The level by the judge the typed-in check uses, not by the record.
      const kv::CheckResult c = kv::checkPuzzle(r, p.Grid);
      ASSERT_EQ(c.solution, p.Solution) << what;
      ASSERT_EQ(c.level, aim.ID) << what;
      ASSERT_LE(kv::grade(kv::layoutOf(r), p.Grid).grade, aim.MaxGrade) << what;
      // Without its own rule the puzzle would have more than one solution.
      ASSERT_GE(kv::countSolutions(kv::plainLayoutOf(r), p.Grid), 2) << what;
    }
}

TEST(RulesGenerate, RegionsAreConnectedPiecesOfNCellsMadeForEachPuzzle) {
  for (std::int64_t n : {9, 6, 4}) {
    std::set<std::vector<std::int64_t>> seen;
    for (int seed = 0; seed < 10; ++seed) {
      const kv::Puzzle p = kv::generate(n, "easy", seed, "jigsaw");
      ASSERT_TRUE(kv::validRegions(n, p.Regions)) << n << " seed " << seed;
      seen.insert(p.Regions);
    }
    // 4x4 has few tilings by four pieces of four that are neither boxes nor
    // lines and hold a grid, so some repeat there.
    EXPECT_GE(seen.size(), n == 4 ? 6u : 9u) << n << ": regions of their own for nearly every puzzle";
  }
}

TEST(RulesGenerate, SameSeedSamePuzzle) {
  for (const Row& row : rows(1, 1)) {
    const kv::Puzzle a = kv::generate(row.size, row.level, 99, row.variant);
    const kv::Puzzle b = kv::generate(row.size, row.level, 99, row.variant);
    EXPECT_EQ(a.Grid, b.Grid) << row.variant << " " << row.size << " " << row.level;
    EXPECT_EQ(a.Regions, b.Regions);
    EXPECT_NE(a.Grid, kv::generate(row.size, row.level, 100, row.variant).Grid);
  }
}

// Pins the chain from seed to puzzle on every machine: the region reshaping,
// the grid search, the digging and the attempt count (never the clock, which
// only guards against a runaway).
TEST(RulesGenerate, GoldenPuzzles) {
  struct Golden {
    const char* variant;
    std::int64_t size;
    const char* level;
    std::int64_t seed;
    const char* grid;
    const char* regions;
  };
  const Golden golden[] = {
      {"x", 6, "medium", 7, "0 0 5 3 6 1;0 6 0 0 0 0;0 5 0 0 0 6;3 0 0 0 1 0;0 0 0 0 5 0;5 1 4 6 0 0", ""},
      {"jigsaw", 4, "easy", 1, "3 4 1 0;1 0 0 4;4 0 0 1;0 1 4 3", "0 0 0 1;2 2 0 1;2 3 1 1;2 3 3 3"},
      {"jigsaw", 6, "hard", 5, "0 5 0 0 0 0;0 1 0 0 0 3;6 4 0 0 0 0;0 0 0 0 3 4;5 0 0 0 4 0;0 0 0 0 5 0",
       "0 0 2 1 3 3;0 0 2 1 3 3;4 0 2 1 1 3;4 0 2 1 5 3;4 2 2 1 5 5;4 4 4 5 5 5"},
      {"x", 9, "expert", 3,
       "6 0 0 7 0 0 0 0 0;1 0 0 0 8 0 0 0 5;0 7 0 0 0 3 0 1 0;7 0 0 0 6 4 0 0 0;0 0 0 0 0 0 0 0 0;0 0 0 2 9 0 0 0 7;"
       "0 8 0 4 0 0 0 6 0;3 0 0 0 7 0 0 0 1;0 0 0 0 0 6 0 0 8",
       ""},
  };
  for (const Golden& g : golden) {
    const kv::Puzzle p = kv::generate(g.size, g.level, g.seed, g.variant);
    EXPECT_EQ(p.Grid, ref::parse(g.grid)) << g.variant << " " << g.size << " " << g.level;
    EXPECT_EQ(p.Regions, ref::parse(g.regions)) << g.variant << " " << g.size << " " << g.level;
  }
}

TEST(RulesGenerate, OtherRulesFallBackToTheClassicGenerator) {
  // x is not offered on 4x4; an unknown variant is no variant.
  for (const char* v : {"classic", "x", "spiral"}) {
    const kv::Puzzle p = kv::generate(4, "easy", 5, v);
    EXPECT_EQ(p.Variant, "classic") << v;
    EXPECT_EQ(p.Grid, kv::generate(4, "easy", 5).Grid) << v;
  }
  EXPECT_EQ(kv::generate(9, "hard", 8, "classic").Grid, kv::generate(9, "hard", 8).Grid);
}

}  // namespace
