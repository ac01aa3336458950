#include <algorithm>

#include "engine/killer.h"
#include "engine/rules.h"
#include "engine/rules_grader.h"

namespace kv {

namespace {

// Attempts per puzzle at most, as cells of all attempts (64 attempts on 9x9,
// more on the smaller boards, whose attempts cost far less and miss more
// often): the count, not the clock, ends a search that misses its level, so
// that a seed makes the same puzzle on a slow machine.
constexpr int kAttemptCells = 64 * 81;
// Region layouts tried for one grid; nearly every layout has grids.
constexpr int kMaxBoards = 200;
// Grids drawn on one region layout when a grid seldom makes a puzzle (4x4).
constexpr int kGridsPerRegions = 3;
// How an attempt ranks: one of the level asked for before any other, and
// among those one that needs its variant's own rule first; the rest by the
// classic generator's score (below 100).
constexpr std::int64_t kOnLevel = 1000;
constexpr std::int64_t kNeedsRules = 1000;
constexpr std::int64_t kPerfect = kOnLevel + kNeedsRules;

struct Board {
  Rules rules;
  Layout layout;
  Layout plain;  // jigsaw: the rows and columns alone (plainLayoutOf)
  Grid solution;
};

// The rules of one attempt (for jigsaw, regions of its own) and a complete
// grid under them. `fixed` is the layout of rules that are the same for
// every attempt, built once.
bool newBoard(const Rules& base, const Layout* fixed, Rng& rnd, Board& out) {
  for (int k = 0; k < kMaxBoards; ++k) {
    out.rules = base;
    if (base.variant == kJigsaw) out.rules.regions = randomRegions(base.shape, rnd);
    out.layout = fixed ? *fixed : layoutOf(out.rules);
    out.solution = fullGrid(out.layout, rnd);
    if (out.solution.empty()) continue;
    if (base.variant == kJigsaw) out.plain = plainLayoutOf(out.rules);
    return true;
  }
  return false;
}

// A grid being dug (the classic generator's digging, on the rules' units):
// cells emptied with their half-turn partners while the grader, whose
// techniques are sound, still solves the puzzle within the row's grade; so
// every puzzle it leaves has exactly one solution. Plain data, so that several
// digs can go on from one grid dug part of the way.
struct Digging {
  const Layout* l;
  std::int8_t solution[kMaxCells];
  std::int8_t cells[kMaxCells];
  std::uint8_t where[kMaxUnits][kMaxDigits];  // the cell of each unit holding each digit
  std::uint16_t unitDigits[kMaxUnits];        // the digits each unit holds in `cells`
  std::int64_t givens = 0;

  Digging(const Layout& layout, const Grid& full) : l(&layout), givens(layout.C) {
    for (int i = 0; i < l->C; ++i) {
      solution[i] = cells[i] = static_cast<std::int8_t>(full[static_cast<std::size_t>(i)]);
      for (int k = 0; k < l->nCellUnits[i]; ++k)
        where[l->cellUnits[i][k]][solution[i] - 1] = static_cast<std::uint8_t>(i);
    }
    std::fill(unitDigits, unitDigits + l->U, l->all);
  }

  void toggle(int i) {
    cells[i] = cells[i] ? 0 : solution[i];
    const auto bit = static_cast<std::uint16_t>(1u << (solution[i] - 1));
    for (int k = 0; k < l->nCellUnits[i]; ++k) unitDigits[l->cellUnits[i][k]] ^= bit;
  }

  std::uint16_t candidates(int i) const {
    if (cells[i]) return 0;
    std::uint16_t seen = 0;
    for (int k = 0; k < l->nCellUnits[i]; ++k) seen |= unitDigits[l->cellUnits[i][k]];
    if (const int c = l->cageOf[i]; c >= 0)
      for (int j : l->cages[static_cast<std::size_t>(c)].cells)
        if (cells[j]) seen |= static_cast<std::uint16_t>(1u << (cells[j] - 1));
    return static_cast<std::uint16_t>(l->all & ~seen);
  }

  // Whether empty cell i is a naked single, or (with `hidden`) the only place
  // of its solution digit in one of its units.
  bool singleAt(int i, bool hidden) const {
    const auto bit = static_cast<std::uint16_t>(1u << (solution[i] - 1));
    if (candidates(i) == bit) return true;
    if (!hidden) return false;
    for (int k = 0; k < l->nCellUnits[i]; ++k) {
      const auto& u = l->unit[l->cellUnits[i][k]];
      bool alone = true;
      for (int p = 0; p < l->N && alone; ++p)
        alone = u[static_cast<std::size_t>(p)] == i || !(candidates(u[static_cast<std::size_t>(p)]) & bit);
      if (alone) return true;
    }
    return false;
  }

  // Whether swapping two digits over a set of empty cells gives a second
  // solution: cell x's digit a trades with b, which forces, in each of its
  // units, the cell holding b to trade too, and so on; when that closure
  // reaches no given, every unit it touches keeps one a and one b. Cages are
  // sums, which a trade can break, so this says nothing under them.
  bool swappable(int x) const {
    if (cells[x] || !l->cages.empty()) return false;
    const int a = solution[x];
    for (int b = 1; b <= l->N; ++b) {
      if (b == a) continue;
      bool in[kMaxCells] = {};
      std::uint8_t stack[kMaxCells];
      int top = 0;
      in[x] = true;
      stack[top++] = static_cast<std::uint8_t>(x);
      bool open = true;
      while (open && top) {
        const int y = stack[--top];
        const int other = (solution[y] == a ? b : a) - 1;
        for (int k = 0; k < l->nCellUnits[y] && open; ++k) {
          const int mate = where[l->cellUnits[y][k]][other];
          if (in[mate]) continue;
          if (cells[mate]) {
            open = false;
            break;
          }
          in[mate] = true;
          stack[top++] = static_cast<std::uint8_t>(mate);
        }
      }
      if (open) return true;
    }
    return false;
  }

  // Whether the grid, an accepted one less cells c and p, still grades at
  // most maxGrade. When both are singles at once, the singles lead back to
  // the accepted grid, and from there the ladder takes the same steps.
  bool stays(int maxGrade, int c, int p) {
    const bool hidden = maxGrade >= 2;
    bool quick = false;
    if (singleAt(c, hidden)) {
      toggle(c);
      quick = c == p || singleAt(p, hidden);
      toggle(c);
    } else if (singleAt(p, hidden)) {
      toggle(p);
      quick = singleAt(c, hidden);
      toggle(p);
    }
    if (quick) return true;
    if (swappable(c) || swappable(p)) return false;
    rules::Grader gr(*l);
    gr.setup(cells);
    return gr.run(maxGrade).grade <= maxGrade;
  }

  // Tries to empty each cell of `order` with its partner, in turn, while the
  // puzzle stays within the row; stops once the givens are down to `stopAt`.
  void dig(const Level& row, const std::int64_t* order, int n, std::int64_t stopAt) {
    const int maxGrade = static_cast<int>(std::clamp<std::int64_t>(row.MaxGrade, 1, 4));
    for (int k = 0; k < n && givens > stopAt; ++k) {
      const auto c = static_cast<int>(order[k]);
      if (!cells[c]) continue;
      const int p = cells[l->C - 1 - c] ? l->C - 1 - c : c;
      const std::int64_t after = givens - (p == c ? 1 : 2);
      if (after < row.MinClues) continue;
      toggle(c);
      if (p != c) toggle(p);
      if (stays(maxGrade, c, p)) {
        givens = after;
        continue;
      }
      toggle(c);
      if (p != c) toggle(p);
    }
  }

  Attempt result() const {
    rules::Grader gr(*l);
    gr.setup(cells);
    const GradeResult last = gr.run(5);
    return {Grid(cells, cells + l->C), Grid(solution, solution + l->C),
            relabel(shapeForSize(l->N), last.grade, last.hidden, l->C - givens)};
  }
};

std::int64_t givensOf(const Grid& g) {
  return std::count_if(g.begin(), g.end(), [](std::int64_t v) { return v != 0; });
}

// Whether the puzzle needs its variant's own rule: an x puzzle that the
// rows, columns and boxes alone decide is a classic puzzle with the
// diagonals drawn on; a jigsaw that the rows and columns decide has regions
// that change nothing.
bool needsItsRules(const Board& b, const Grid& puzzle) {
  if (b.rules.variant == kX) return countSolutions(b.rules.shape, puzzle) != 1;
  if (b.rules.variant == kJigsaw) return countSolutions(b.plain, puzzle) != 1;
  return true;
}

std::int64_t rank(const Board& b, const Level& row, const Attempt& a) {
  const std::int64_t givens = givensOf(a.puzzle);
  if (&levelOf(b.rules, a.grade, givens) != &row) return score(row, a.grade, givens);
  return kOnLevel + (needsItsRules(b, a.puzzle) ? kNeedsRules : 0);
}

struct Ranked {
  Attempt attempt;
  std::int64_t rank = 0;
};

// How many of the layout's first units are the classic ones the variant
// keeps: rows, columns and boxes under x; rows and columns under jigsaw.
int plainUnits(const Rules& r) {
  const int n = static_cast<int>(r.shape.N);
  if (r.variant == kJigsaw) return 2 * n;
  if (r.variant == kX) return 3 * n;
  return kMaxUnits;
}

// A set of cells of one swap, small enough to lead a dig.
struct Swap {
  std::uint8_t cells[kMaxCells];
  int n = 0;
};

// The cells that a swap of two digits closes over, following only the first
// `units` units of each cell (the classic ones), from cell x and digit b:
// in each of those units the cell holding the other digit joins, and so on.
// False when the swap reaches more than `most` cells, or is closed under every
// unit as well, so that the variant's own units cannot tell the two grids
// apart either.
bool plainSwap(const Digging& d, int units, int x, int b, int most, Swap& out) {
  const Layout& l = *d.l;
  const int a = d.solution[x];
  bool in[kMaxCells] = {};
  out.n = 0;
  out.cells[out.n++] = static_cast<std::uint8_t>(x);
  in[x] = true;
  for (int k = 0; k < out.n; ++k) {
    const int y = out.cells[k];
    const int other = (d.solution[y] == a ? b : a) - 1;
    for (int j = 0; j < l.nCellUnits[y] && l.cellUnits[y][j] < units; ++j) {
      const int mate = d.where[l.cellUnits[y][j]][other];
      if (in[mate]) continue;
      if (out.n == most) return false;
      in[mate] = true, out.cells[out.n++] = static_cast<std::uint8_t>(mate);
    }
  }
  for (int k = 0; k < out.n; ++k) {
    const int y = out.cells[k];
    const int other = (d.solution[y] == a ? b : a) - 1;
    for (int j = 0; j < l.nCellUnits[y]; ++j)
      if (!in[d.where[l.cellUnits[y][j]][other]]) return true;
  }
  return false;
}

// The swaps of two digits that only the variant's own units forbid and that
// a dig down to `holes` empty cells can empty whole, with the half-turn
// partners that go with their cells. A dig led by one of them leaves a puzzle
// that is sure to need those units (without them the swap is a second
// solution); on the smallest board, where only a few cells are emptied at
// all, a grid without any seldom makes one.
std::vector<Swap> leadSwaps(const Digging& d, int units, std::int64_t holes) {
  const Layout& l = *d.l;
  std::vector<Swap> out;
  if (units >= l.U) return out;
  const int most = static_cast<int>(std::min<std::int64_t>(holes, l.C));
  Swap s;
  for (int x = 0; x < l.C; ++x)
    for (int b = 1; b <= l.N; ++b) {
      if (b == d.solution[x] || !plainSwap(d, units, x, b, most, s)) continue;
      // Each swap once: from its lowest cell.
      if (*std::min_element(s.cells, s.cells + s.n) != x) continue;
      int dug = s.n;
      for (int k = 0; k < s.n; ++k) dug += std::find(s.cells, s.cells + s.n, l.C - 1 - s.cells[k]) == s.cells + s.n;
      if (dug <= most) out.push_back(s);
    }
  return out;
}

// A random order of the cells, led by those of `lead`.
void ledOrder(const Layout& l, const Swap& lead, Rng& rnd, std::int64_t* order) {
  for (int i = 0; i < l.C; ++i) order[i] = i;
  rnd.shuffle(order, static_cast<std::size_t>(l.C));
  int front = 0;
  for (int j = 0; j < lead.n; ++j) {
    const int cell = lead.cells[j];
    for (int k = front; k < l.C; ++k)
      if (order[k] == cell) {
        std::swap(order[k], order[front++]);
        break;
      }
  }
}

// The givens that the digs of one grid share: 45 on 9x9, 20 on 6x6.
std::int64_t sharedGivens(const Layout& l) { return l.C * 5 / 9; }

// Where the level's givens are more than those (4x4), each dig starts from
// the whole grid, or all of them would dig the same cells.
bool digsFromWhole(const Layout& l, const Level& row) { return sharedGivens(l) <= row.MinClues; }

// One complete grid, dug while nearly every removal stays, then dug on from
// there in a few random orders (as the classic generator does): the first dig
// of the row's level, else the best by score.
Ranked aimedDig(const Board& b, Rng& rnd, const Level& row) {
  const Layout& l = b.layout;
  const std::int64_t shared = sharedGivens(l);
  const bool prefix = !digsFromWhole(l, row);
  constexpr int kDigs = 4;
  Digging start(l, b.solution);
  if (prefix) {
    std::int64_t order[kMaxCells];
    for (int i = 0; i < l.C; ++i) order[i] = i;
    rnd.shuffle(order, static_cast<std::size_t>(l.C));
    start.dig(row, order, l.C, shared);
  }
  // A few removals from the whole grid (4x4): led by a swap that only the
  // variant's units forbid, or the rows and columns alone would nearly always
  // decide the puzzle; a grid with no such swap small enough is left at once.
  // (On the larger boards the digging goes deep enough that nearly every
  // puzzle needs its variant's rule anyway, and leading with a swap there
  // only makes digs miss their level more.)
  std::vector<Swap> leads;
  if (!prefix) {
    leads = leadSwaps(start, plainUnits(b.rules), l.C - row.MinClues);
    if (leads.empty() && plainUnits(b.rules) < l.U) return {};
  }
  Ranked best;
  for (int k = 0; k < kDigs; ++k) {
    Digging d = start;
    std::int64_t rest[kMaxCells];
    int n = 0;
    if (prefix) {
      for (int i = 0; i < l.C; ++i)
        if (d.cells[i]) rest[n++] = i;
      rnd.shuffle(rest, static_cast<std::size_t>(n));
    } else {
      ledOrder(l, leads.empty() ? Swap{} : leads[rnd.below(leads.size())], rnd, rest);
      n = l.C;
    }
    d.dig(row, rest, n, 0);
    Attempt a = d.result();
    const std::int64_t sc = rank(b, row, a);
    if (k == 0 || sc > best.rank) best = {std::move(a), sc};
    if (sc == kPerfect) break;
  }
  return best;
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
  const bool perAttempt = base.variant == kJigsaw;
  const Layout fixed = layoutOf(base);
  Attempt best;
  Rules bestRules = base;
  std::int64_t bestScore = 0;
  const int attempts = kAttemptCells / fixed.C;
  // Where the digs start from the whole grid, most grids hold no swap small
  // enough to lead them, and a new grid costs far less than new regions and
  // their tables: a few grids are drawn on one region layout.
  const int gridsPerRules = perAttempt && digsFromWhole(fixed, *pick.row) ? kGridsPerRegions : 1;
  Board b;
  for (int k = 0; k < attempts; ++k) {
    const bool sameRules = k % gridsPerRules != 0 && !b.solution.empty();
    if (sameRules) b.solution = fullGrid(b.layout, rnd);
    if (!sameRules || b.solution.empty())
      if (!newBoard(base, perAttempt ? nullptr : &fixed, rnd, b)) continue;
    Ranked dug = aimedDig(b, rnd, *pick.row);
    if (dug.attempt.puzzle.empty()) continue;
    const std::int64_t s = dug.rank;
    if (best.puzzle.empty() || s > bestScore) best = std::move(dug.attempt), bestRules = b.rules, bestScore = s;
    if (s == kPerfect || std::chrono::steady_clock::now() > deadline) break;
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
