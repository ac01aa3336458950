// The rules a board plays by beyond the classic rows, columns and boxes: both
// diagonals as units (x), irregular regions instead of boxes (jigsaw), cages
// with sums (killer). The classic board keeps its own fixed-size code; these
// rules work on a geometry built at run time from the puzzle itself.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue.h"
#include "engine/check.h"
#include "engine/explain.h"
#include "engine/generate.h"
#include "engine/grade.h"
#include "engine/puzzle.h"
#include "engine/random.h"
#include "engine/sudoku.h"

namespace kv {

inline constexpr std::string_view kX = "x";
inline constexpr std::string_view kJigsaw = "jigsaw";
inline constexpr std::string_view kKiller = "killer";

struct Rules {
  Shape shape;
  std::string variant = std::string(kClassic);
  std::vector<std::int64_t> regions;  // jigsaw: N*N region numbers 0..N-1
  std::vector<Cage> cages;            // killer
};

// The puzzle's size (any other than a board's is the first board's), its
// variant and, for that variant, its regions or cages.
Rules rulesOf(const Puzzle& p);

// Cells of `n` x `n` that form one piece: each reaches the first through side
// neighbours within the set. An empty set is not one piece.
bool connectedCells(std::int64_t n, const std::vector<std::int64_t>& cells);
// N*N region numbers 0..N-1 naming N pieces of N cells each.
bool validRegions(std::int64_t n, const std::vector<std::int64_t>& regions);
// Whether the rules can be played: a known variant on a board that offers it,
// jigsaw regions valid, killer cages in range, each one piece, none sharing a
// cell, with sums a cage of distinct digits can reach; nothing a variant does
// not use.
bool playable(const Rules& r);

// The units of the rules, in the order the engine numbers them: the N rows,
// the N columns, the N boxes (jigsaw: the N regions, region k at 2N+k), then
// for x the two diagonals (top-left to bottom-right first). Cages are not
// units: a cage holds fewer than N cells.
UnitList unitsOf(const Rules& r);

inline constexpr int kMaxCells = int(kMaxDigits * kMaxDigits);
inline constexpr int kMaxUnits = 3 * int(kMaxDigits) + 2;
// A cell sees at most its row, column and box, both diagonals and one cage.
inline constexpr int kMaxPeers = 48;
inline constexpr int kMaxCellUnits = 5;

// The rules' geometry as flat tables for the solver and the grader.
struct Layout {
  // Two units sharing two or more cells: the shared cells, the rest of `a`
  // and the rest of `b` (ordered by a, then b, both ways round).
  struct Cross {
    std::uint8_t a = 0, b = 0, nIn = 0, nARest = 0, nBRest = 0;
    std::array<std::uint8_t, kMaxDigits> in{}, aRest{}, bRest{};
  };
  struct CageCells {
    std::vector<std::uint8_t> cells;
    int sum = 0;
  };

  int N = 9, C = 81, U = 27;
  std::uint16_t all = 0x1ff;
  bool regionsNotBoxes = false;  // unit 2N+k is region k
  std::array<std::array<std::uint8_t, kMaxDigits>, kMaxUnits> unit{};
  std::array<std::uint8_t, kMaxCells> nCellUnits{};
  std::array<std::array<std::uint8_t, kMaxCellUnits>, kMaxCells> cellUnits{};
  std::array<std::uint8_t, kMaxCells> nPeers{};
  std::array<std::array<std::uint8_t, kMaxPeers>, kMaxCells> peers{};
  std::vector<Cross> cross;
  std::array<std::int8_t, kMaxCells> cageOf{};  // -1 outside every cage
  std::vector<CageCells> cages;

  UnitRef ref(int u) const;
  int unitIndex(const UnitRef& r) const;  // -1 for a unit the rules lack
};

// Rules that are not playable give the classic layout of their shape.
Layout layoutOf(const Rules& r);
// The layout less the variant's own units: the rows, columns and boxes of x
// (no diagonals), the rows and columns of jigsaw (no regions). A puzzle that
// has one solution there as well does not need its variant's rule.
Layout plainLayoutOf(const Rules& r);

// Number of solutions under the rules, counting no further than 2; 0 for a
// grid of the wrong length, values out of range or givens that break a rule.
std::int64_t countSolutions(const Rules& r, const Grid& grid);
std::int64_t countSolutions(const Layout& l, const Grid& grid, Grid* first = nullptr);

// A random complete grid under the layout's units and cages; empty when the
// search gives up (some region layouts have no grid, or one hard to find).
Grid fullGrid(const Layout& l, Rng& rnd);

// N connected regions of N cells: the boxes reshaped by random exchanges of
// cells along region borders, until they are not all boxes and none is a
// whole row or column.
std::vector<std::int64_t> randomRegions(Shape s, Rng& rnd);

// The grade as grade() defines it (1 to 5, and the hidden singles placed),
// by the same ladder on the layout's units. Gives up once bound to exceed
// `maxGrade`, as gradeCells does.
GradeResult grade(const Layout& l, const Grid& grid, int maxGrade = 5);

// The level judge of every variant: the generator's and the typed-in check's.
const Level& levelOf(const Rules& r, std::int64_t grade, std::int64_t givens);

// A puzzle from outside under its rules: count, grade and level.
CheckResult checkPuzzle(const Rules& r, const Grid& grid);

// The next step a person can take under the rules (see explain() for the
// classic board); steps name diagonals and regions as units.
Hint explain(const Rules& r, const Grid& givens, const Grid& current, const Grid& solution);

// Whether generate() makes puzzles of the variant: every variant of the
// catalogue.
bool generates(std::string_view variant);

// The generator of every variant; classic is the classic generator. Never
// fails; the same arguments give the same puzzle on every machine: a fixed
// number of attempts at most, the budget only a guard against a slow one.
Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant);
Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant,
                std::chrono::steady_clock::duration budget);

}  // namespace kv
