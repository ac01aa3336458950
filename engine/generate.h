// Levels and the generator: dig a random complete grid in symmetric pairs while
// the puzzle stays within its level, score the result, repeat until a good one
// or the time budget is spent.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "engine/puzzle.h"
#include "engine/random.h"
#include "engine/sudoku.h"

namespace kv {

struct Level {
  std::string ID;
  std::string Name;            // Hebrew display name
  std::int64_t MinClues = 0;   // fewest givens digging may leave
  std::int64_t MaxGrade = 0;   // highest grade allowed after any removal
  std::int64_t NeedGrade = 0;  // grade the level aims for
};

// Builds the read-only tables (the level names; per board of the catalogue its
// intersection cache and level table). Call once at start-up, before any task generates.
void initEngine();

const std::map<std::string, Level>& levels9();
const std::map<std::string, Level>& levels6();
const std::map<std::string, Level>& levels4();
// The table of the shape's board.
const std::map<std::string, Level>& levelsFor(Shape s);

// The shape and the table row a request resolves to: sizes 6 and 4 are their
// boards, any other 9x9; an id the board's table lacks (letter case counts) is
// "easy", except "expert" on 6x6, which is "hard".
struct LevelChoice {
  Shape shape;
  const Level* row;
};
LevelChoice lookupLevel(std::int64_t size, const std::string& level);

struct Attempt {
  Grid puzzle;
  Grid solution;
  std::int64_t grade = 0;  // 1..4, grades 1 and 2 relabelled by the hidden-single share
};
// One plain dig: a random complete grid emptied in symmetric pairs, in a
// random order, while the puzzle stays within the row's limits.
Attempt attempt(Shape s, Rng& rnd, const Level& row);
// What the generator runs: one complete grid, dug while nearly every removal
// stays, then dug on from there in a few random orders, aimed at the row's
// grade (where a removal would need a step beyond the limit, putting back a
// pair dug before can land on the aim). The first dig of the row's level, or
// else the best by `score`.
Attempt aimedAttempt(Shape s, Rng& rnd, const Level& row);

// The grade a puzzle is given: the grader's, except that a singles-only puzzle
// (grade 1 or 2) is grade 2 when it needs enough hidden singles among its
// `empties` placements: on 9x9 a third of them, on the smaller boards one.
std::int64_t relabel(Shape s, std::int64_t grade, std::int64_t hidden, std::int64_t empties);

// The one judge of a puzzle's level, for the generator and the typed-in check
// alike: the level of the shape's table that aims at the (relabelled) grade;
// where two aim alike, told apart by the givens; above every aim, the hardest.
const Level& levelOf(Shape s, std::int64_t grade, std::int64_t givens);

// How near an attempt that is not of the row's level comes to it: the nearer
// its grade to the aim, the higher; then the fewer givens.
std::int64_t score(const Level& row, std::int64_t grade, std::int64_t givens);

inline constexpr std::chrono::seconds kGenerateBudget{3};

// Never fails. Digs until an attempt is of the level asked for; when the
// budget runs out first, the best attempt so far, whose `Level` then says the
// level it is. The deadline is tested between attempts only, so at least one
// attempt is always made.
Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed);
// The same with another budget (the tests use a zero budget: one attempt).
Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed,
                std::chrono::steady_clock::duration budget);

}  // namespace kv
