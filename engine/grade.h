// The technique grader: solves a copy of the puzzle with a fixed ladder of
// human techniques, always going back to the simplest after any progress, and
// reports the hardest one it needed.
//
//   1  naked singles only
//   2  naked and hidden singles
//   3  pointing/claiming or naked/hidden pairs were needed
//   4  an X-wing or a naked triple was needed
//   5  stuck, or a cell lost its last candidate
#pragma once

#include <cstdint>

#include "engine/sudoku.h"

namespace kv {

struct GradeResult {
  std::int64_t grade = 1;
  std::int64_t hidden = 0;  // hidden singles placed, reported with every grade
};

// The caller's grid is not changed. A grid of the wrong length or with values
// outside 0..N grades (5, 0).
GradeResult grade(Shape s, const Grid& grid);

// The generator's form: `cells` holds N*N values. It gives up as soon as the
// grade is bound to exceed `maxGrade`; the result's grade is then above
// `maxGrade` (not necessarily the exact grade) and its count is meaningless.
// Within `maxGrade` the result is exactly grade()'s.
template <int N>
GradeResult gradeCells(const std::int8_t* cells, int maxGrade);

// The complete grid a puzzle is dug from, with the cell of each unit (in
// unit order) that holds each digit.
template <int N>
struct Dug {
  explicit Dug(const std::int8_t* grid);
  std::int8_t solution[N * N];
  std::uint8_t where[3 * N][N];
};

// The digging loop's decision on a removal: Within, the grid still grades at
// most the limit; Harder, it has one solution but needs more than the limit
// allows; Refused, it may have more solutions (or, below a limit of 3, may
// merely be too hard: the two are not told apart there).
enum class Verdict { Within, Refused, Harder };

// `cells` is a grid that grades at most `maxGrade` (2 to 4) less its cells c
// and p; `dug` is the grid it was dug from. Within exactly when the grid as
// given still grades at most `maxGrade`.
// `unitDigits` holds, per unit in unit order, the mask of the digits that
// `cells` places there (bit d-1 for digit d), or is null to have them counted.
template <int N>
Verdict judgeRemoval(const std::int8_t* cells, const std::uint16_t* unitDigits, const Dug<N>& dug, int maxGrade, int c,
                     int p);

}  // namespace kv
