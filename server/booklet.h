// The records that cross the HTTP boundary, their JSON form and validation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/puzzle.h"
#include "server/http.h"
#include "server/json.h"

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

ojson toJson(const Puzzle& p);   // every key, in field order
ojson toJson(const Booklet& b);
// Strict readers: unknown keys ignored, missing keys empty, wrong types refused.
bool fromJson(const nlohmann::json& j, Puzzle& out);
bool fromJson(const nlohmann::json& j, Booklet& out);

Error valid(const Booklet& b);
// Reads one JSON value from the body (1 MiB limit) and validates it.
Error readBooklet(Request& r, Booklet& out);

}  // namespace kv
