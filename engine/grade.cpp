/*
 * Grades boards by running a fresh Grader per call, so calls share no state. A grid goes from
 * grade through gradeN, which checks and narrows its values, to gradeCells. The digging path skips
 * those checks: judgeRemoval takes narrowed cells plus a Dug built beforehand from the full
 * solution.
 */
#include "engine/grade.h"

#include <algorithm>

#include "engine/geometry.h"
#include "engine/grader.h"

namespace kv {

using grader::Grader;

template <int N>
GradeResult gradeCells(const std::int8_t* cells, int maxGrade) {
  Grader<N> gr;
  gr.setup(cells);
  return gr.run(maxGrade);
}

template GradeResult gradeCells<4>(const std::int8_t*, int);
template GradeResult gradeCells<6>(const std::int8_t*, int);
template GradeResult gradeCells<9>(const std::int8_t*, int);

template <int N>
Verdict judgeRemoval(const std::int8_t* cells, const std::uint16_t* unitDigits, const Dug<N>& dug, int maxGrade, int c,
                     int p) {
  Grader<N> gr;
  // Only load, not setup: decide tries cheap single checks on the unit digits first and builds the
  // candidate masks itself.
  gr.load(cells, unitDigits);
  return gr.decide(maxGrade, dug, c, p);
}

template Verdict judgeRemoval<4>(const std::int8_t*, const std::uint16_t*, const Dug<4>&, int, int, int);
template Verdict judgeRemoval<6>(const std::int8_t*, const std::uint16_t*, const Dug<6>&, int, int, int);
template Verdict judgeRemoval<9>(const std::int8_t*, const std::uint16_t*, const Dug<9>&, int, int, int);

template <int N>
Dug<N>::Dug(const std::int8_t* grid) {
  std::copy(grid, grid + N * N, solution);
  for (int i = 0; i < N * N; ++i) {
    // Needs a complete grid, as a 0 would index -1. On 9x9, a 5 in cell 40 sets where[4][4],
    // where[13][4] and where[22][4] to 40.
    const int d = grid[i] - 1;
    where[geo<N>.row[i]][d] = where[N + geo<N>.col[i]][d] = where[2 * N + geo<N>.box[i]][d] =
        static_cast<std::uint8_t>(i);
  }
}

template struct Dug<4>;
template struct Dug<6>;
template struct Dug<9>;

namespace {
template <int N>
GradeResult gradeN(const Grid& grid) {
  if (grid.size() != static_cast<std::size_t>(N * N)) return {5, 0};
  std::int8_t cells[N * N];
  for (int i = 0; i < N * N; ++i) {
    const std::int64_t v = grid[static_cast<std::size_t>(i)];
    // Checked before narrowing, since 257 would become 1.
    if (v < 0 || v > N) return {5, 0};
    cells[i] = static_cast<std::int8_t>(v);
  }
  // With limit 5, run has no early exit, so the grade is exact.
  return gradeCells<N>(cells, 5);
}
}  // namespace

GradeResult grade(Shape s, const Grid& grid) {
  return withSide(s.N, [&](auto n) { return gradeN<decltype(n)::value>(grid); });
}

}  // namespace kv
