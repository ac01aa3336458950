// "/api/generate": a batch of puzzles, made side by side.
#pragma once

#include "http/message.h"

namespace kv {

// `parallel` is the number of logical processors, counted once at start.
ApiHandler generateApi(unsigned parallel);
}  // namespace kv
