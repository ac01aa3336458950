// One generated puzzle with its solution, as the engine returns it and as it
// crosses the HTTP boundary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct Puzzle {
  std::int64_t Size = 0;               // 9, 6 or 4
  std::string Level;                   // "easy", "medium", "hard", "expert"
  std::vector<std::int64_t> Grid;      // N*N, row-major, 0 = empty
  std::vector<std::int64_t> Solution;  // N*N, 1..N
  std::int64_t Seed = 0;
  std::int64_t Clues = 0;  // givens of Grid
};

}  // namespace kv
