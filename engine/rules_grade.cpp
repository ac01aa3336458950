#include <algorithm>

#include "engine/killer.h"
#include "engine/rules.h"
#include "engine/rules_grader.h"

namespace kv {

GradeResult grade(const Layout& l, const Grid& grid, int maxGrade) {
  if (grid.size() != static_cast<std::size_t>(l.C)) return {5, 0};
  std::int8_t cells[kMaxCells];
  for (int i = 0; i < l.C; ++i) {
    const std::int64_t v = grid[static_cast<std::size_t>(i)];
    if (v < 0 || v > l.N) return {5, 0};
    cells[i] = static_cast<std::int8_t>(v);
  }
  rules::Grader gr(l);
  gr.setup(cells);
  return gr.run(maxGrade);
}

const Level& levelOf(const Rules& r, std::int64_t grade, std::int64_t givens) {
  // Killer levels are told by the grade of the killer steps alone (a killer
  // puzzle may have no givens at all). Every other variant offers its board's
  // levels, judged as the board judges them.
  if (r.variant == kKiller) return killerLevelOf(r.shape, grade);
  return levelOf(r.shape, grade, givens);
}

CheckResult checkPuzzle(const Rules& r, const Grid& grid) {
  CheckResult c;
  if (!playable(r)) return c;
  const Layout l = layoutOf(r);
  c.solutions = r.variant == kKiller ? countKiller(r, grid, &c.solution) : countSolutions(l, grid, &c.solution);
  if (c.solutions != 1) return c;
  if (r.variant == kKiller) {
    c.grade = gradeKiller(r, grid).grade;
    c.level = levelOf(r, c.grade, 0).ID;
    return c;
  }
  const GradeResult gr = grade(l, grid);
  const auto empties = std::count(grid.begin(), grid.end(), 0);
  c.grade = relabel(r.shape, gr.grade, gr.hidden, empties);
  c.level = levelOf(r, c.grade, static_cast<std::int64_t>(grid.size()) - empties).ID;
  return c;
}

}  // namespace kv
