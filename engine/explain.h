// The next step a person can take on a board, found with the grader's own
// techniques in the grader's own order, and the cells and units that prove it.
//
// Candidates come from the digits on the board alone (givens and entries), never
// from the player's notes. A hint always ends in a placement: when no single is
// there, the eliminations that open one come first, each with its proof.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sudoku.h"

namespace kv {

enum class Technique : std::uint8_t {
  None,          // nothing to say: the board is full, or no technique finds a step
  Wrong,         // some entries differ from the solution
  NakedSingle,   // a cell sees every digit but one
  HiddenSingle,  // a digit has one place left in a unit
  Pointing,      // in a box, a digit's places lie on one line: the rest of that line loses it
  Claiming,      // on a line, a digit's places lie in one box: the rest of that box loses it
  NakedPair,     // two cells of a unit hold the same two digits: the rest of the unit loses them
  HiddenPair,    // two digits have the same two places in a unit: those cells lose every other digit
  XWing,         // a digit's places on two lines are the same two positions: the rest of those crossing lines lose it
  NakedTriple,   // three cells of a unit hold three digits between them: the rest of the unit loses them
  // Killer: cages with sums.
  CageDigits,  // only some sets of digits add up to a cage's sum: its cells lose the digits no set has
  Innie,       // units add up to a known total; the cages inside them leave one cell whose digit is the rest
  Outie,  // the cages that cover units reach out of them by one cell, whose digit is what they add beyond the units
  CagePointing,  // a digit every set of a cage has can only be where the cage meets one unit: the rest of that unit
                 // loses it
  CageClaiming,  // a digit's places in a unit all lie in one cage: the cage holds it there, and loses it and the sets
                 // without it elsewhere
};

// The grade at which the grader first needs the technique (1 to 4); 0 for None
// and Wrong.
int techniqueGrade(Technique t);

// Diagonal 0 runs from the top-left corner to the bottom-right, 1 from the
// top-right to the bottom-left; a region is a jigsaw board's piece by its
// number; a cage is a killer board's cage by its place in the puzzle's list.
enum class UnitKind : std::uint8_t { Row, Column, Box, Diagonal, Region, Cage };

// A row, column, box, diagonal, region or cage, counted from 0 as the engine
// counts them.
struct UnitRef {
  UnitKind kind = UnitKind::Row;
  std::int64_t index = 0;
  bool operator==(const UnitRef&) const = default;
};

// Candidates a step takes away from one cell, ascending.
struct Removal {
  std::int64_t cell = 0;
  std::vector<std::int64_t> digits;
  bool operator==(const Removal&) const = default;
};

struct Step {
  Technique technique = Technique::None;
  std::int64_t cell = -1;            // singles: the cell placed
  std::int64_t digit = 0;            // singles: the digit placed; Pointing, Claiming, XWing: the digit moved
  std::vector<std::int64_t> digits;  // pairs and triples: the digits of the pattern, ascending
  std::vector<Removal> removals;     // eliminating steps: by cell, ascending; never empty for them
  // What proves it. Naked single: for each other digit, one filled cell that
  // holds it and sees the cell (row first, then column, then box). Hidden
  // single: filled cells holding the digit that shut it out of the unit's other
  // empty cells. Pointing and claiming: the cells of the first unit that can
  // hold the digit. Pairs and triples: the cells of the pattern. X-wing: its
  // four corners. Ascending.
  std::vector<std::int64_t> cells;
  // Singles: the unit that shows it (a naked single: its row, column and box).
  // Pointing: the box, then the line; claiming: the line, then the box. Pairs
  // and triples: their unit. X-wing: the two lines holding the corners, then the
  // two crossing lines.
  // Killer pointing and claiming: the cage and the unit, in that order or the
  // other way round as for the classic steps. Cage digits: the cage. Innie and
  // outie: the units added up, then the cages counted.
  std::vector<UnitRef> units;
  // Innie and outie: what the cages counted add up to.
  std::int64_t sum = 0;
  bool operator==(const Step&) const = default;
};

struct Hint {
  Technique technique = Technique::None;  // None, Wrong, or the technique of the first step
  std::vector<std::int64_t> wrong;        // Wrong: every entry that differs from the solution, ascending
  // Otherwise, unless None: the eliminations that a placement needs (often
  // none), in the order they are made, and that placement last.
  std::vector<Step> steps;
};

// `givens` is the puzzle, `current` the board as the player has it (givens
// and entries; its values at given cells are ignored), `solution` the
// puzzle's solution. Wrong entries come first. Otherwise the placement is the
// first naked single in cell order, else the first hidden single in unit
// order (lowest digit first); only when neither exists, eliminations are
// sought rung by rung in the grader's order (pointing and claiming, else
// pairs; X-wing; triples), preferring on a rung one after which a single is
// there at once. Grids of the wrong length, values out of range, a solution
// that is not a complete grid or that contradicts a given all give None.
Hint explain(Shape s, const Grid& givens, const Grid& current, const Grid& solution);

// The grader's elimination steps, one rung of its ladder, as separate findings:
// every pattern of that rung that would take at least one candidate from
// `masks` (bit d-1 for digit d, 0 for a filled cell of `cells`), each measured
// against `masks` as given; nothing is applied. Rungs: 0 pointing and
// claiming, or when they find nothing naked then hidden pairs; 1 X-wing; 2
// naked triples. The grader's own step code (engine/grader.h) does the
// finding; grading applies the same code instead of listing.
template <int N>
void findSteps(const std::int8_t* cells, const std::uint16_t* masks, int rung, std::vector<Step>& out);

}  // namespace kv
