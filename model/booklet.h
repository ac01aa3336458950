// The records that cross the HTTP boundary, their JSON form and validation.
#pragma once

#include <cstdint>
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
};

// The one text of every refused booklet.
inline constexpr const char* kBadBooklet = "הסודוקו לא תקין";
inline constexpr std::size_t kBookletLimit = 1 << 20;

ojson toJson(const Puzzle& p);  // every key, in field order
ojson toJson(const Booklet& b);
// Strict readers: unknown keys ignored, missing keys empty, wrong types refused.
bool fromJson(const nlohmann::json& j, Puzzle& out);
bool fromJson(const nlohmann::json& j, Booklet& out);

[[nodiscard]] Error valid(const Booklet& b);
// Reads the first JSON value of `text` (a request body read through
// kBookletLimit; whatever follows the value is ignored) and validates it.
[[nodiscard]] Error parseBooklet(std::string_view text, Booklet& out);

}  // namespace kv
