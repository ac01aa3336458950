// The records that cross the HTTP boundary, their JSON form and validation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "engine/puzzle.h"

namespace kv {

struct Booklet {
  std::string Title;
  std::int64_t PerPage = 0;
  bool Solutions = false;
  std::vector<Puzzle> Puzzles;
  // How the digits are shown on paper: the id of a symbol set of the
  // catalogue, for every board that can show it. The grids keep their digits
  // whatever the set.
  std::string Symbols = "digits";
  bool NameLine = false;   // a line for the child's name and the date on puzzle sheets
  bool ShowLevels = true;  // the level's name in each board's label
};

// What each board of the booklet shows: the booklet's symbols where the board
// can show them (the catalogue), digits otherwise; one set per board.
std::string_view boardSymbols(const Booklet& b, const Puzzle& p);

// The one text of every refused booklet.
inline constexpr const char* kBadBooklet = "הסודוקו לא תקין";
inline constexpr std::size_t kBookletLimit = 1 << 20;

ojson toJson(const Puzzle& p);  // every key, in field order
ojson toJson(const Booklet& b);
// Strict readers: unknown keys ignored, missing keys empty, wrong types refused.
bool fromJson(const nlohmann::json& j, Puzzle& out);
bool fromJson(const nlohmann::json& j, Booklet& out);

// The layouts a booklet may ask for: puzzles to a printed sheet, at most kMaxLayout.
inline constexpr std::int64_t kMaxLayout = 6;
bool validLayout(std::int64_t perPage);

[[nodiscard]] Error valid(const Booklet& b);
// One puzzle by the booklet's rules: a board's size, a known level id, digits
// in range and givens that agree with the solution.
[[nodiscard]] Error validPuzzle(const Puzzle& p);
// Reads the first JSON value of `text` (a request body read through
// kBookletLimit; whatever follows the value is ignored) and validates it.
[[nodiscard]] Error parseBooklet(std::string_view text, Booklet& out);

}  // namespace kv
