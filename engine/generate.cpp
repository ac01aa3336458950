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
  // No expert on the children's board. Each level brings one new step: naked
  // singles, then hidden singles, then pointing and pairs. Grade 3 is rare on
  // this board (about one dig in 500 reaches it), but a dig costs little here.
  static const std::map<std::string, Level> table{
      row("easy", 18, 1, 1),
      row("medium", 13, 2, 2),
      row("hard", 10, 3, 3),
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

// Digs one complete grid in a random order of its cells. With `aim`, a
// removal that the level's limit refuses although the grid keeps one
// solution is a chance: that grid needs a step beyond the limit, so putting
// back one of the pairs dug before often lands exactly on the limit's grade.
// The first such grid of the level's aim is kept and digging goes on from it;
// either way the draws from the generator are those of the plain dig.
template <int N>
Attempt attemptN(Rng& rnd, const Level& row, bool aim) {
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
  // Putting a pair back only helps a level that aims at its own limit, above
  // the singles (where a refusal does not tell a second solution apart).
  bool fillBack = aim && maxGrade >= 3 && maxGrade <= 4 && row.NeedGrade == maxGrade;
  std::int64_t givens = C;
  // The digits each unit holds, kept with the digging so that no decision has
  // to count them again.
  std::uint16_t unitDigits[3 * N];
  std::fill(unitDigits, unitDigits + 3 * N, static_cast<std::uint16_t>((1u << N) - 1));
  auto flip = [&](std::int64_t i) {
    const auto bit = static_cast<std::uint16_t>(1u << (dug.solution[i] - 1));
    unitDigits[i / N] ^= bit, unitDigits[N + i % N] ^= bit, unitDigits[2 * N + shape.box(i / N, i % N)] ^= bit;
  };
  // Empties or refills cell i and its half-turn partner q.
  auto toggle = [&](std::int64_t i, std::int64_t q) {
    cells[i] = cells[i] ? 0 : dug.solution[i];
    flip(i);
    if (q != i) cells[q] = cells[q] ? 0 : dug.solution[q], flip(q);
  };
  std::int64_t dugOut[C];  // the first cell of each pair dug so far, in order
  int nDug = 0;
  // The grid less the pair (c, p) has one solution and needs more than the
  // limit: put back one pair dug before, latest first, until the grid grades
  // exactly the aim.
  auto refill = [&](std::int64_t c, std::int64_t p) {
    for (int k = nDug - 1; k >= 0; --k) {
      const std::int64_t r = dugOut[k], q = C - 1 - r;
      toggle(r, q);
      if (gradeCells<N>(cells, maxGrade).grade == row.NeedGrade) {
        dugOut[k] = c;  // the pair now dug out instead
        givens += (r == q ? 1 : 2) - (c == p ? 1 : 2);
        return true;
      }
      toggle(r, q);
    }
    return false;
  };
  for (const std::int64_t c : order) {
    if (!cells[c]) continue;
    // The half-turn partner; an empty partner leaves c alone to remove (never
    // the case while every removal takes both).
    std::int64_t p = C - 1 - c;
    if (!cells[p]) p = c;
    const std::int64_t after = givens - (p == c ? 1 : 2);
    if (after < row.MinClues) continue;
    toggle(c, p);
    Verdict v;
    if (maxGrade >= 5)
      v = countSolutions(shape, Grid(cells, cells + C)) == 1 ? Verdict::Within : Verdict::Refused;
    else if (maxGrade >= 2)
      v = judgeRemoval<N>(cells, unitDigits, dug, maxGrade, static_cast<int>(c), static_cast<int>(p));
    else
      v = gradeCells<N>(cells, maxGrade).grade <= maxGrade ? Verdict::Within : Verdict::Refused;
    if (v == Verdict::Within) {
      givens = after;
      dugOut[nDug++] = c;
      continue;
    }
    if (v == Verdict::Harder && fillBack && refill(c, p)) {
      fillBack = false;  // one is enough; dig on from it
      continue;
    }
    toggle(c, p);
  }
  const GradeResult last = gradeCells<N>(cells, 5);

  out.puzzle.assign(cells, cells + C);
  out.grade = relabel(shape, last.grade, last.hidden, C - givens);
  return out;
}

std::int64_t givensOf(const Grid& g) {
  return std::count_if(g.begin(), g.end(), [](std::int64_t v) { return v != 0; });
}

}  // namespace

std::int64_t relabel(Shape s, std::int64_t grade, std::int64_t hidden, std::int64_t empties) {
  if (grade > 2) return grade;
  // Singles only. On the 9x9 board a few hidden singles come with any easy
  // puzzle, so it takes many (a third of the placements) to make grade 2; on
  // the children's boards one is a new step to learn.
  if (s.N == 9) return 3 * hidden >= empties ? 2 : 1;
  return hidden > 0 ? 2 : 1;
}

Attempt attempt(Shape s, Rng& rnd, const Level& row) {
  return withSide(s.N, [&](auto n) { return attemptN<decltype(n)::value>(rnd, row, false); });
}

Attempt aimedAttempt(Shape s, Rng& rnd, const Level& row) {
  return withSide(s.N, [&](auto n) { return attemptN<decltype(n)::value>(rnd, row, true); });
}

const Level& levelOf(Shape s, std::int64_t grade, std::int64_t givens) {
  // The level whose aim is the grade. Where two levels aim alike (the 4x4
  // ones) the givens tell them apart: the level with the most givens that the
  // puzzle still has, else the one with the fewest. Above every aim: the
  // hardest level of the table.
  const auto& table = levelsFor(s);
  const Level* pick = nullptr;
  const Level* fewest = nullptr;
  const Level* hardest = nullptr;
  for (const auto& [id, row] : table) {
    if (!hardest || row.NeedGrade > hardest->NeedGrade ||
        (row.NeedGrade == hardest->NeedGrade && row.MinClues < hardest->MinClues))
      hardest = &row;
    if (row.NeedGrade != grade) continue;
    if (row.MinClues <= givens && (!pick || row.MinClues > pick->MinClues)) pick = &row;
    if (!fewest || row.MinClues < fewest->MinClues) fewest = &row;
  }
  return *(pick ? pick : fewest ? fewest : hardest);
}

std::int64_t score(const Level& row, std::int64_t grade, std::int64_t givens) {
  // The nearer the grade to the aim, the better; then the fewer givens.
  return 100 - 10 * std::abs(grade - row.NeedGrade) - givens / 10;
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
    Attempt a = aimedAttempt(pick.shape, rnd, *pick.row);
    const std::int64_t givens = givensOf(a.puzzle);
    if (&levelOf(pick.shape, a.grade, givens) == pick.row) {
      best = std::move(a);
      break;
    }
    const std::int64_t s = score(*pick.row, a.grade, givens);
    if (!have || s > bestScore) {
      best = std::move(a);
      bestScore = s;
      have = true;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  Puzzle p;
  p.Size = pick.shape.N;
  p.Clues = givensOf(best.puzzle);
  // The level the puzzle is: the one asked for, unless the time ran out first.
  p.Level = levelOf(pick.shape, best.grade, p.Clues).ID;
  p.Grid = std::move(best.puzzle);
  p.Solution = std::move(best.solution);
  p.Seed = seed;
  return p;
}

}  // namespace kv
