// One generated puzzle with its solution, as the engine returns it and as it
// crosses the HTTP boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Cells that add up to a printed sum, with no digit twice (killer only).
struct Cage {
  std::vector<std::int64_t> Cells;  // cell indexes, ascending
  std::int64_t Sum = 0;

  bool operator==(const Cage&) const = default;
};

struct Puzzle {
  std::int64_t Size = 0;               // 9, 6 or 4
  std::string Level;                   // "easy", "medium", "hard", "expert"
  std::vector<std::int64_t> Grid;      // N*N, row-major, 0 = empty
  std::vector<std::int64_t> Solution;  // N*N, 1..N
  std::int64_t Seed = 0;
  std::int64_t Clues = 0;             // givens of Grid
  std::string Variant = "classic";    // an id of the catalogue's variants
  std::vector<std::int64_t> Regions;  // jigsaw only: N*N, each cell's region 0..N-1
  std::vector<Cage> Cages;            // killer only
  std::string Code;                   // short text that makes the puzzle again; may be empty
};

}  // namespace kv
