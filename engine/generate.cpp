#include "engine/generate.h"

#include <algorithm>

#include "engine/geometry.h"
#include "engine/grade.h"
#include "engine/grader.h"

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

// A grid being dug: the complete grid it comes from, what is left of it, and
// the pairs dug out so far, in order. Plain data, so that several digs can go
// on from one grid dug part of the way.
template <int N>
struct Digging {
  static constexpr int C = N * N;
  Dug<N> dug;
  std::int8_t cells[C];
  // The digits each unit holds, kept with the digging so that no decision has
  // to count them again.
  std::uint16_t unitDigits[3 * N];
  std::int64_t givens = C;
  std::int64_t dugOut[C];  // the first cell of each pair dug out
  int nDug = 0;
  // Per cell, how many pairs were dug out when removing it with its partner
  // was refused (kUnknown: never tried). A refusal holds for every grid dug
  // further from that one: a second solution stays a second solution with
  // fewer givens, and singles that cannot finish a grid cannot finish one
  // with fewer givens either. So each pair is tried once, not once from
  // each of its two cells, and digging on from a grid skips what its
  // forebears refused.
  static constexpr std::int8_t kUnknown = -1;
  std::int8_t refusedAt[C];

  explicit Digging(const std::int8_t* solution) : dug(solution) {
    std::copy(solution, solution + C, cells);
    std::fill(unitDigits, unitDigits + 3 * N, static_cast<std::uint16_t>((1u << N) - 1));
    std::fill(refusedAt, refusedAt + C, kUnknown);
  }

  // Forgets the refusals seen on grids that the grid no longer descends from:
  // those after the first `kept` pairs were dug out.
  void forgetAfter(int kept) {
    for (auto& r : refusedAt)
      if (r > kept) r = kUnknown;
  }

  static std::int64_t partner(std::int64_t i) { return C - 1 - i; }
  static std::int64_t pairSize(std::int64_t i, std::int64_t q) { return i == q ? 1 : 2; }

  void flip(std::int64_t i) {
    const auto bit = static_cast<std::uint16_t>(1u << (dug.solution[i] - 1));
    unitDigits[i / N] ^= bit, unitDigits[N + i % N] ^= bit, unitDigits[2 * N + geo<N>.box[i]] ^= bit;
  }

  // Empties or refills cell i and its partner q.
  void toggle(std::int64_t i, std::int64_t q) {
    cells[i] = cells[i] ? 0 : dug.solution[i];
    flip(i);
    if (q != i) cells[q] = cells[q] ? 0 : dug.solution[q], flip(q);
  }

  // The grid less the pair (c, p) has one solution and needs a step beyond
  // the limit: put back one pair dug before, latest first, until the grid
  // grades exactly the aim. That grid has one solution too, as it holds
  // every given of one that has.
  //
  // Grading is incremental: the steps below the aim reach the same point on
  // the grid without the pair as with it, less what the pair gives, so each
  // pair is handed to a copy of the grader where those steps got stuck. Most
  // pairs finish the grid there without the aim's step (too easy) or leave it
  // stuck beyond the limit; only a pair that needs the aim's step and
  // finishes is graded from the start, to be sure of the grade.
  bool refill(const Level& row, int maxGrade, std::int64_t c, std::int64_t p) {
    const int below = static_cast<int>(row.NeedGrade) - 1;
    grader::Grader<N> low;
    low.setup(cells);
    low.run(below, true);
    for (int k = nDug - 1; k >= 0; --k) {
      const std::int64_t r = dugOut[k], q = partner(r);
      if (low.g[r] && low.g[q]) continue;  // nothing the grader did not know
      grader::Grader<N> next = low;
      for (const std::int64_t i : {r, q})
        if (!next.g[i]) next.place(static_cast<int>(i), dug.solution[i]);
      if (next.run(below, true).grade <= below || next.run(maxGrade, true).grade > maxGrade) continue;
      toggle(r, q);
      if (gradeCells<N>(cells, maxGrade).grade == row.NeedGrade) {
        dugOut[k] = c;   // the pair now dug out instead
        forgetAfter(k);  // the grid holds pair k again: it descends only from the grids before it
        givens += pairSize(r, q) - pairSize(c, p);
        return true;
      }
      toggle(r, q);
    }
    return false;
  }

  // Tries to empty each cell of `order` with its half-turn partner, in turn,
  // while the puzzle stays within the row's limits; stops once the givens are
  // down to `stopAt`. With `aim`, a removal that the limit refuses although
  // the grid keeps one solution is a chance: that grid needs a step beyond
  // the limit, so putting back one of the pairs dug before often lands
  // exactly on the limit's grade. The first such grid is kept and digging
  // goes on from it.
  void dig(const Level& row, const std::int64_t* order, int n, bool aim, std::int64_t stopAt) {
    // The digging needs no solution count: the grid always keeps the solution
    // it was dug from, and every technique of the grader is sound, so a grid
    // the grader completes (grade 1 to 4) has exactly one solution, and one
    // with two or more always grades 5. Only a limit above 4 would let such a
    // grid in.
    const int maxGrade = static_cast<int>(std::clamp<std::int64_t>(row.MaxGrade, 1, 5));
    // Putting a pair back only helps a level that aims at its own limit, above
    // the singles (where a refusal does not tell a second solution apart).
    bool fillBack = aim && maxGrade >= 3 && maxGrade <= 4 && row.NeedGrade == maxGrade;
    for (int k = 0; k < n && givens > stopAt; ++k) {
      const std::int64_t c = order[k];
      if (!cells[c] || refusedAt[c] != kUnknown) continue;
      // An empty partner leaves c alone to remove (never the case while every
      // removal takes both).
      std::int64_t p = partner(c);
      if (!cells[p]) p = c;
      const std::int64_t after = givens - pairSize(c, p);
      if (after < row.MinClues) continue;
      toggle(c, p);
      Verdict v;
      if (maxGrade >= 5)
        v = countSolutions(shapeForSize(N), Grid(cells, cells + C)) == 1 ? Verdict::Within : Verdict::Refused;
      else if (maxGrade >= 2)
        v = judgeRemoval<N>(cells, unitDigits, dug, maxGrade, static_cast<int>(c), static_cast<int>(p));
      else
        v = gradeCells<N>(cells, maxGrade).grade <= maxGrade ? Verdict::Within : Verdict::Refused;
      if (v == Verdict::Within) {
        givens = after;
        dugOut[nDug++] = c;
        continue;
      }
      if (v == Verdict::Refused) refusedAt[c] = refusedAt[p] = static_cast<std::int8_t>(nDug);
      if (v == Verdict::Harder && fillBack && refill(row, maxGrade, c, p)) {
        fillBack = false;  // one is enough; dig on from it
        continue;
      }
      toggle(c, p);
    }
  }

  // Puts back the last k pairs dug out, latest first, to dig on from the
  // grid as it was before them.
  void putBack(int k) {
    for (; k > 0 && nDug > 0; --k) {
      const std::int64_t r = dugOut[--nDug];
      toggle(r, partner(r));
      givens += pairSize(r, partner(r));
    }
    forgetAfter(nDug);
  }

  GradeResult graded() const { return gradeCells<N>(cells, 5); }

  Attempt result(const GradeResult& last) const {
    return {Grid(cells, cells + C), Grid(dug.solution, dug.solution + C),
            relabel(shapeForSize(N), last.grade, last.hidden, C - givens)};
  }
  Attempt result() const { return result(graded()); }
};

template <int N>
Digging<N> newDigging(Rng& rnd, std::int64_t* order) {
  constexpr int C = N * N;
  const Grid solution = fullGrid(shapeForSize(N), rnd);
  std::int8_t cells[C];
  for (int i = 0; i < C; ++i) cells[i] = static_cast<std::int8_t>(solution[static_cast<std::size_t>(i)]);
  for (int i = 0; i < C; ++i) order[i] = i;
  rnd.shuffle(order, C);
  return Digging<N>(cells);
}

template <int N>
Attempt attemptN(Rng& rnd, const Level& row) {
  std::int64_t order[N * N];
  Digging<N> d = newDigging<N>(rnd, order);
  d.dig(row, order, N * N, false, 0);
  return d.result();
}

// The cells of the grid still given, in a random order.
template <int N>
int shuffledGivens(const Digging<N>& d, Rng& rnd, std::int64_t* out) {
  int n = 0;
  for (int i = 0; i < N * N; ++i)
    if (d.cells[i]) out[n++] = i;
  rnd.shuffle(out, static_cast<std::size_t>(n));
  return n;
}

// Whether a dig that missed a level of hidden singles came near it: a
// singles-only grid whose hidden singles are at least 15 % of its
// placements, short of the level's share. Dug on from a few pairs back, such
// a grid makes the level about as often as a new dig does, at a fraction of
// the cost: the pairs refused before those still need no second try.
template <int N>
bool nearHiddenSingles(const Level& row, const GradeResult& last, const Digging<N>& d) {
  constexpr std::int64_t kNearPercent = 15;
  return row.NeedGrade == 2 && last.grade <= 2 && 100 * last.hidden >= kNearPercent * (N * N - d.givens);
}

// Digs the first cells of a new grid, while nearly every removal stays, then
// carries on from there in several orders of the rest: the grid and the
// easy part of the work serve all of them (on 9x9 medium, where a dig is
// short, that saves about a third of the time). A dig that comes near a
// level of hidden singles is dug on again from a few pairs back, in new
// orders, before the next order of the rest.
template <int N>
Attempt aimedAttemptN(Rng& rnd, const Level& row) {
  constexpr int C = N * N;
  constexpr std::int64_t kShared = C * 5 / 9;  // 45 givens on 9x9, 20 on 6x6
  constexpr int kDigs = 4;
  constexpr int kRedigs = 4;
  constexpr int kPairsBack = 4;
  std::int64_t order[C];
  Digging<N> start = newDigging<N>(rnd, order);
  start.dig(row, order, C, true, std::max(kShared, row.MinClues));
  const Shape shape = shapeForSize(N);
  Attempt best;
  std::int64_t bestScore = 0;
  bool have = false;
  // True when the dig is of the row's level; otherwise it is kept if it is
  // the best so far.
  auto judge = [&](const Digging<N>& d, const GradeResult& last) {
    Attempt a = d.result(last);
    if (&levelOf(shape, a.grade, d.givens) == &row) return best = std::move(a), true;
    const std::int64_t sc = score(row, a.grade, d.givens);
    if (!have || sc > bestScore) best = std::move(a), bestScore = sc, have = true;
    return false;
  };
  for (int k = 0; k < kDigs; ++k) {
    Digging<N> d = start;
    std::int64_t rest[C];
    d.dig(row, rest, shuffledGivens(d, rnd, rest), true, 0);
    const GradeResult last = d.graded();
    if (judge(d, last)) return best;
    if (!nearHiddenSingles(row, last, d)) continue;
    for (int r = 0; r < kRedigs; ++r) {
      Digging<N> e = d;
      e.putBack(kPairsBack);
      e.dig(row, rest, shuffledGivens(e, rnd, rest), true, 0);
      if (judge(e, e.graded())) return best;
    }
  }
  return best;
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
  return withSide(s.N, [&](auto n) { return attemptN<decltype(n)::value>(rnd, row); });
}

Attempt aimedAttempt(Shape s, Rng& rnd, const Level& row) {
  return withSide(s.N, [&](auto n) { return aimedAttemptN<decltype(n)::value>(rnd, row); });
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
