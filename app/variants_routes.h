// "/api/variants": copies of one puzzle that look different and are equally
// hard, for a class.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/puzzle.h"
#include "http/message.h"

namespace kv {

struct VariantsRequest {
  Puzzle Original;  // JSON key "puzzle"
  std::int64_t Count = 0;
  std::int64_t Seed = 0;
};

// With the original, a booklet holds at most 60 puzzles.
inline constexpr std::int64_t kMaxVariants = 59;
// One puzzle of 81 cells and a few numbers fit many times over.
inline constexpr std::size_t kVariantsLimit = 16384;

// Reads the first JSON value of `text` (a body read through kVariantsLimit)
// and checks it: the puzzle by the booklet's rules, 1 to kMaxVariants copies.
[[nodiscard]] Error parseVariants(std::string_view text, VariantsRequest& out);

ApiHandler variantsApi();

}  // namespace kv
