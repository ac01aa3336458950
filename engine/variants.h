// Copies of a puzzle that look different and are the same puzzle: a class can
// get one each, so that neighbours cannot copy, while every copy keeps its
// difficulty and can be explained and checked like the original.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/puzzle.h"
#include "engine/sudoku.h"

namespace kv {

// One change of form that keeps the rules of sudoku, and with a half turn of
// the board: the board is first transposed (only where boxes are square),
// then the original's row r becomes row `rows[r]` and its column c column
// `cols[c]`, and digit d becomes `digits[d - 1]`. The row and column orders
// move lines only within their band or stack and bands only as wholes, and
// they commute with reading the lines backwards, which is what keeps givens
// that a half turn maps onto each other such a pair.
struct Transform {
  bool transpose = false;
  std::array<std::int8_t, 9> rows{}, cols{}, digits{};
};

// Every row order (or column order, with `across` true) of the shape that a
// Transform may use, the identity first.
std::vector<std::array<std::int8_t, 9>> lineOrders(Shape s, bool across);

// The grid under the transform; empty cells stay empty.
Grid applyTransform(Shape s, const Transform& t, const Grid& g);

// `count` copies of `p`, drawn with `seed`. Each is `p` under a form that
// keeps its rules (the diagonals of x, the regions of jigsaw taken along, the
// cages and their sums of killer, which allow no relabelling of digits) and
// keeps its size, level, variant, number of givens and grade (the
// generator's, singles split by their hidden share); the copies differ from
// each other and from `p` as long as the forms allow, and only when they run
// out do forms repeat, those unlike `p` first. None when no form gives a copy
// unlike `p`, or when `p`'s size is no board's, its grids are not N*N digits
// from 0 to N, or its regions or cages leave the board.
// Each copy has a seed of its own, the one that names its form: a copy is
// made again by variants(p, 1, copy.Seed). Where `p` has a code, each copy's
// code names `p` and that seed.
std::vector<Puzzle> variants(const Puzzle& p, std::int64_t count, std::int64_t seed);

}  // namespace kv
