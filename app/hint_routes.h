// "/api/hint": the next step a player can take on the board of the game, with
// what proves it.
#pragma once

#include <cstddef>

#include "http/message.h"

namespace kv {

// The most of a hint request's body that is read: three grids of 81 small
// numbers fit many times over.
inline constexpr std::size_t kHintLimit = 16384;

ApiHandler hintApi();
}  // namespace kv
