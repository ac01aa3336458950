#include "engine/generate.h"

#include <algorithm>

#include "engine/grade.h"

namespace kv {

namespace {

// A table row; its name comes from the catalogue, the one list of them.
std::pair<const std::string, Level> row(const std::string& id, std::int64_t minClues, std::int64_t maxGrade,
                                        std::int64_t needGrade) {
  return {id, {id, levelNames().at(id), minClues, maxGrade, needGrade}};
}

}  // namespace

const std::map<std::string, Level>& levels9() {
  static const std::map<std::string, Level> table{
      row("easy", 36, 2, 1),
      row("medium", 29, 2, 2),
      row("hard", 26, 3, 3),
      row("expert", 21, 4, 4),
  };
  return table;
}

const std::map<std::string, Level>& levels6() {
  // No expert on the children's board, and its hard level aims at grade 2.
  static const std::map<std::string, Level> table{
      row("easy", 18, 2, 1),
      row("medium", 13, 2, 2),
      row("hard", 10, 3, 2),
  };
  return table;
}

const std::map<std::string, Level>& levels4() {
  // Two levels for the youngest, told apart by the givens alone: on this board
  // every puzzle with one solution is finished by naked singles (grade 1), so
  // no level can aim higher, and digging always reaches the row's minimum.
  static const std::map<std::string, Level> table{
      row("easy", 10, 1, 1),
      row("medium", 6, 1, 1),
  };
  return table;
}

const std::map<std::string, Level>& levelsFor(Shape s) {
  // The tables by board; their ids are the levels the catalogue says each
  // board offers (the tests hold them to it).
  static const std::map<std::int64_t, const std::map<std::string, Level>*> bySize{
      {kShape9.N, &levels9()}, {kShape6.N, &levels6()}, {kShape4.N, &levels4()}};
  auto it = bySize.find(s.N);
  return it == bySize.end() ? levels9() : *it->second;
}

void initEngine() {
  levelNames();
  for (const BoardKind& b : kBoards) {
    intersections(b.shape, b.shape.units());
    levelsFor(b.shape);
  }
}

LevelChoice lookupLevel(std::int64_t size, const std::string& level) {
  const Shape s = shapeForSize(size);
  const auto& table = levelsFor(s);
  auto it = table.find(level);
  if (it == table.end() && level == "expert") it = table.find("hard");
  if (it == table.end()) it = table.find("easy");
  return {s, &it->second};
}

namespace {

template <int N>
Attempt attemptN(Rng& rnd, const Level& row) {
  constexpr int C = N * N;
  const Shape shape = shapeForSize(N);
  Attempt out;
  out.solution = fullGrid(shape, rnd);
  std::int8_t cells[C];
  for (int i = 0; i < C; ++i) cells[i] = static_cast<std::int8_t>(out.solution[static_cast<std::size_t>(i)]);
  const Dug<N> dug(cells);
  std::int64_t order[C];
  for (int i = 0; i < C; ++i) order[i] = i;
  rnd.shuffle(order, C);

  // The digging needs no solution count: the grid always keeps the solution it
  // was dug from, and every technique of the grader is sound, so a grid the
  // grader completes (grade 1 to 4) has exactly one solution, and one with two
  // or more always grades 5. Only a limit above 4 would let such a grid in.
  const int maxGrade = static_cast<int>(std::clamp<std::int64_t>(row.MaxGrade, 1, 5));
  std::int64_t givens = C;
  // The digits each unit holds, kept with the digging so that no decision has
  // to count them again.
  std::uint16_t unitDigits[3 * N];
  std::fill(unitDigits, unitDigits + 3 * N, static_cast<std::uint16_t>((1u << N) - 1));
  auto flip = [&](std::int64_t i, std::int8_t v) {
    const auto bit = static_cast<std::uint16_t>(1u << (v - 1));
    unitDigits[i / N] ^= bit, unitDigits[N + i % N] ^= bit, unitDigits[2 * N + shape.box(i / N, i % N)] ^= bit;
  };
  for (const std::int64_t c : order) {
    if (!cells[c]) continue;
    // The half-turn partner; an empty partner leaves c alone to remove (never
    // the case while every removal takes both).
    std::int64_t p = C - 1 - c;
    if (!cells[p]) p = c;
    const std::int64_t after = givens - (p == c ? 1 : 2);
    if (after < row.MinClues) continue;
    const std::int8_t keepC = cells[c], keepP = cells[p];
    cells[c] = cells[p] = 0;
    flip(c, keepC);
    if (p != c) flip(p, keepP);
    bool ok;
    if (maxGrade >= 5)
      ok = countSolutions(shape, Grid(cells, cells + C)) == 1;
    else if (maxGrade >= 2)
      ok = stillWithin<N>(cells, unitDigits, dug, maxGrade, static_cast<int>(c), static_cast<int>(p));
    else
      ok = gradeCells<N>(cells, maxGrade).grade <= maxGrade;
    if (!ok) {
      cells[c] = keepC, cells[p] = keepP;
      flip(c, keepC);
      if (p != c) flip(p, keepP);
      continue;
    }
    givens = after;
  }
  const GradeResult last = gradeCells<N>(cells, 5);

  out.puzzle.assign(cells, cells + C);
  out.grade = relabel(last.grade, last.hidden, C - givens);
  return out;
}

std::int64_t givensOf(const Grid& g) {
  return std::count_if(g.begin(), g.end(), [](std::int64_t v) { return v != 0; });
}

}  // namespace

std::int64_t relabel(std::int64_t grade, std::int64_t hidden, std::int64_t empties) {
  // Singles only: a puzzle that needed many hidden singles counts as grade 2.
  if (grade <= 2) return 3 * hidden >= empties ? 2 : 1;
  return grade;
}

Attempt attempt(Shape s, Rng& rnd, const Level& row) {
  return withSide(s.N, [&](auto n) { return attemptN<decltype(n)::value>(rnd, row); });
}

std::int64_t score(Shape s, const Level& row, std::int64_t grade, std::int64_t givens) {
  std::int64_t points = 0;
  if (s.N == 6 && grade <= row.MaxGrade)
    points = 100;
  else if (grade == row.NeedGrade)
    points = 100;
  else if (row.NeedGrade == 1 && grade <= 2)
    points = 100;
  else if (row.ID == "expert" && grade == 3 && givens <= 24)
    points = 92;
  else if (grade < row.NeedGrade)
    points = grade + 50;
  return points - givens / 10;
}

Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed) {
  return generate(size, level, seed, kGenerateBudget);
}

Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed,
                std::chrono::steady_clock::duration budget) {
  const LevelChoice pick = lookupLevel(size, level);
  Rng rnd(static_cast<std::uint64_t>(seed));
  const auto deadline = std::chrono::steady_clock::now() + budget;
  Attempt best;
  std::int64_t bestScore = 0;
  bool have = false;
  for (;;) {
    Attempt a = attempt(pick.shape, rnd, *pick.row);
    const std::int64_t s = score(pick.shape, *pick.row, a.grade, givensOf(a.puzzle));
    if (!have || s > bestScore) {
      best = std::move(a);
      bestScore = s;
      have = true;
    }
    if (bestScore >= 90) break;
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  Puzzle p;
  p.Size = pick.shape.N;
  p.Level = pick.row->ID;
  p.Clues = givensOf(best.puzzle);
  p.Grid = std::move(best.puzzle);
  p.Solution = std::move(best.solution);
  p.Seed = seed;
  return p;
}

}  // namespace kv
