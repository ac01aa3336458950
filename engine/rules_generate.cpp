#include <algorithm>

#include "engine/killer.h"
#include "engine/rules.h"
#include "engine/rules_grader.h"

namespace kv {

namespace {

// Attempts per puzzle at most: the count, not the clock, ends a search that
// misses its level, so that a seed makes the same puzzle on a slow machine.
constexpr int kMaxAttempts = 64;
// Region layouts tried for one grid; nearly every layout has grids.
constexpr int kMaxBoards = 200;
// The score of an attempt that is of the level asked for, above any other.
constexpr std::int64_t kOnLevel = 1000;

struct Board {
  Rules rules;
  Layout layout;
  Grid solution;
};

// The rules of one attempt (for jigsaw, regions of its own) and a complete
// grid under them.
bool newBoard(const Rules& base, Rng& rnd, Board& out) {
  for (int k = 0; k < kMaxBoards; ++k) {
    out.rules = base;
    if (base.variant == kJigsaw) out.rules.regions = randomRegions(base.shape, rnd);
    out.layout = layoutOf(out.rules);
    out.solution = fullGrid(out.layout, rnd);
    if (!out.solution.empty()) return true;
  }
  return false;
}

// The classic generator's dig on the rules' units: cells emptied with their
// half-turn partners in a random order while the grader, whose techniques are
// sound, still solves the puzzle within the row's grade; so every puzzle it
// leaves has exactly one solution.
Attempt dig(const Board& b, Rng& rnd, const Level& row) {
  const Layout& l = b.layout;
  const int maxGrade = static_cast<int>(std::clamp<std::int64_t>(row.MaxGrade, 1, 4));
  std::int8_t cells[kMaxCells];
  std::int64_t order[kMaxCells];
  for (int i = 0; i < l.C; ++i)
    cells[i] = static_cast<std::int8_t>(b.solution[static_cast<std::size_t>(i)]), order[i] = i;
  rnd.shuffle(order, static_cast<std::size_t>(l.C));
  std::int64_t givens = l.C;
  for (int k = 0; k < l.C; ++k) {
    const auto c = static_cast<int>(order[k]);
    if (!cells[c]) continue;
    const int p = cells[l.C - 1 - c] ? l.C - 1 - c : c;
    const std::int64_t after = givens - (p == c ? 1 : 2);
    if (after < row.MinClues) continue;
    const std::int8_t vc = cells[c], vp = cells[p];
    cells[c] = cells[p] = 0;
    rules::Grader gr(l);
    gr.setup(cells);
    if (gr.run(maxGrade).grade <= maxGrade) {
      givens = after;
    } else {
      cells[c] = vc, cells[p] = vp;
    }
  }
  rules::Grader gr(l);
  gr.setup(cells);
  const GradeResult last = gr.run(5);
  return {Grid(cells, cells + l.C), b.solution, relabel(shapeForSize(l.N), last.grade, last.hidden, l.C - givens)};
}

std::int64_t givensOf(const Grid& g) {
  return std::count_if(g.begin(), g.end(), [](std::int64_t v) { return v != 0; });
}

}  // namespace

bool generates(std::string_view variant) { return findVariant(variant) != nullptr; }

Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant) {
  return generate(size, level, seed, variant, kGenerateBudget);
}

Puzzle generate(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant,
                std::chrono::steady_clock::duration budget) {
  const LevelChoice pick = lookupLevel(size, level);
  const VariantKind* kind = findVariant(variant);
  // Classic, and a variant that is not made or not offered on the board: the
  // classic generator.
  if (variant == kClassic || !generates(variant) || !kind->offers(pick.shape.N))
    return generate(size, level, seed, budget);
  if (variant == kKiller) return generateKiller(size, level, seed, budget);
  Rules base;
  base.shape = pick.shape;
  base.variant = std::string(variant);
  Rng rnd(static_cast<std::uint64_t>(seed));
  const auto deadline = std::chrono::steady_clock::now() + budget;
  Attempt best;
  Rules bestRules = base;
  std::int64_t bestScore = 0;
  for (int k = 0; k < kMaxAttempts; ++k) {
    Board b;
    if (!newBoard(base, rnd, b)) continue;
    Attempt a = dig(b, rnd, *pick.row);
    const std::int64_t givens = givensOf(a.puzzle);
    const std::int64_t s =
        &levelOf(b.rules, a.grade, givens) == pick.row ? kOnLevel : score(*pick.row, a.grade, givens);
    if (best.puzzle.empty() || s > bestScore) best = std::move(a), bestRules = b.rules, bestScore = s;
    if (s == kOnLevel || std::chrono::steady_clock::now() > deadline) break;
  }
  if (best.puzzle.empty()) return generate(size, level, seed, budget);
  Puzzle p;
  p.Size = pick.shape.N;
  p.Clues = givensOf(best.puzzle);
  p.Level = levelOf(bestRules, best.grade, p.Clues).ID;
  p.Grid = std::move(best.puzzle);
  p.Solution = std::move(best.solution);
  p.Seed = seed;
  p.Variant = bestRules.variant;
  p.Regions = bestRules.regions;
  return p;
}

}  // namespace kv
