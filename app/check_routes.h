// "/api/check": a puzzle typed in by the user: its number of solutions (up to
// two) and, for a proper one, its grade, level and solution.
#pragma once

#include <cstddef>

#include "http/message.h"

namespace kv {

// The most of a check request's body that is read: one grid of 81 digits fits
// many times over.
inline constexpr std::size_t kCheckLimit = 4096;

ApiHandler checkApi();
}  // namespace kv
