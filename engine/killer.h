// Killer sudoku: cages whose digits add up to a printed sum, no digit twice in
// a cage, on top of the classic rows, columns and boxes.
//
// The grader solves with a person's steps, simplest first, and goes back to
// the simplest after any progress:
//
//   1  naked singles; a cage's digit sets (a 2-cell cage of 3 is 1 and 2)
//   2  hidden singles (in a unit, or a digit every set of a cage has);
//      one unit's total (45 on 9x9, 21 on 6x6, 10 on 4x4) less the cages
//      inside it or beyond it: innies and outies
//   3  cage/unit overlaps; the classic pointing, claiming and pairs
//   4  the same total over two or more adjacent units; the classic X-wing
//      and naked triples
//   5  stuck
//
// Every step is sound, so a grid that the grader completes has exactly one
// solution under the cages: the generator needs no solution count (the tests
// hold every level's puzzles to countKiller and to a plain search).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/explain.h"
#include "engine/generate.h"
#include "engine/grade.h"
#include "engine/puzzle.h"
#include "engine/random.h"
#include "engine/rules.h"
#include "engine/sudoku.h"

namespace kv {

// The sets of `cells` different digits from 1 to `n` that add up to `sum`,
// each a mask (bit d-1 for digit d), ascending; empty when there is none.
std::span<const std::uint16_t> cageSets(std::int64_t n, std::int64_t cells, std::int64_t sum);

// The sizes of the cages a board is cut into: each cage aims at a size drawn
// between the two; a cage that cannot grow (its neighbours taken, or holding
// the digit it would add) stays smaller, and a cage of one cell is joined to
// a neighbour where it can be.
struct CageStyle {
  int smallest = 2;
  int largest = 4;
};

// Connected cages that cover every cell of the complete grid `solution` once,
// no digit twice in a cage, each sum the cage's digits; ordered by their first
// cell, cells ascending.
std::vector<Cage> randomCages(Shape s, const Grid& solution, Rng& rnd, CageStyle style);

// The number of solutions under the rules' cages, counting no further than
// 2; the solution when there is exactly one. 0 for rules that are not a
// playable killer board, a grid of the wrong length or values, or givens
// that break a rule.
std::int64_t countKiller(const Rules& r, const Grid& grid, Grid* first = nullptr);

// The grade (1 to 5) and the hidden singles placed. Gives up once bound to
// exceed `maxGrade` (the grade is then above it). Rules that are not a
// playable killer board, or a grid of the wrong length or values, grade 5.
GradeResult gradeKiller(const Rules& r, const Grid& grid, int maxGrade = 5);

// The next step a person can take on a killer board, as explain() does for the
// classic one, the killer steps in the grader's order among the classic ones.
Hint explainKiller(const Rules& r, const Grid& givens, const Grid& current, const Grid& solution);

// Every finding of one killer technique on the board (`masks` as the
// candidates, 0 for filled cells), each measured against `masks`; for the
// tests and the explainer. Placing techniques (Innie, Outie) find at most
// one per group of units.
std::vector<Step> killerFindings(const Rules& r, const Grid& board, const std::vector<std::uint16_t>& masks,
                                 Technique t);

// The grade of the killer grader's rung that takes the step: as
// techniqueGrade(), except that innies and outies of two or more units are
// grade 4.
int killerStepGrade(const Step& st);

// The killer level tables: per level the grade it aims at, the grade digging
// may reach, and the cages it is cut into.
struct KillerLevel {
  const Level* level;  // the board's own row: its id and name
  std::int64_t NeedGrade = 1;
  CageStyle cages;
};
// The level a killer puzzle of that grade is (the one judge, for the
// generator and the check alike); above every aim, the hardest.
const Level& killerLevelOf(Shape s, std::int64_t grade);

// The same seed gives the same puzzle on every machine: a fixed number of
// attempts at most, the budget only a guard against a slow one.
Puzzle generateKiller(std::int64_t size, const std::string& level, std::int64_t seed,
                      std::chrono::steady_clock::duration budget = kGenerateBudget);

}  // namespace kv
