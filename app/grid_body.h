// Reading boards out of request bodies: strict integers in a range, and lists
// of exactly one board's cells.
#pragma once

#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/rules.h"
#include "engine/sudoku.h"

namespace kv {

// The board sizes a request may name.
bool isBoardSize(std::int64_t size);

// An integer from lo to hi: 5.0, "5" and true are refused.
bool readInRange(const nlohmann::json& v, std::int64_t lo, std::int64_t hi, std::int64_t& out);

// obj[key] must be a list of exactly `cells` integers from lo to hi.
bool readGrid(const nlohmann::json& obj, const char* key, std::int64_t lo, std::int64_t hi, std::size_t cells,
              Grid& out);

// The rules a request names for a board of `size`: "variant" (missing:
// classic) and the "regions" or "cages" it needs, read as a puzzle record reads
// them; false for wrong types or rules that cannot be played on that board.
bool readRules(const nlohmann::json& obj, std::int64_t size, Rules& out);

}  // namespace kv
