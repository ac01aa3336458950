// "/api/hint": the next step a player can take on the board of the game, with
// what proves it.
#pragma once

#include "http/message.h"

namespace kv {

ApiHandler hintApi();
}  // namespace kv
