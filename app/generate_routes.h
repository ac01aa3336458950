// "/api/generate": a batch of puzzles, made side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.h"

namespace kv {

// The most of a batch request's body that is read.
inline constexpr std::size_t kBatchLimit = 65536;

struct BatchRequest {
  std::int64_t Size = 0;
  std::vector<std::string> Items;
  std::int64_t Seed = 0;
  std::string Variant = "classic";  // an id of the catalogue's variants
};

// Reads the first JSON value of `text` (a body read through the batch limit;
// whatever follows the value is ignored) into `out`; false when it is not an
// object of the right types or names a variant that is not known.
[[nodiscard]] bool parseBatch(std::string_view text, BatchRequest& out);

// `parallel` is the number of logical processors, counted once at start.
ApiHandler generateApi(unsigned parallel);
}  // namespace kv
