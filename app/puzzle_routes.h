// "/api/puzzle": the puzzle that a printed code names, made again.
#pragma once

#include <cstddef>

#include "http/message.h"

namespace kv {

// A code and the JSON around it; a longer body is no code.
inline constexpr std::size_t kPuzzleLimit = 1024;

ApiHandler puzzleApi();

}  // namespace kv
