// "/api/generate": a batch of puzzles, made side by side.
#pragma once

#include "server/http.h"

namespace kv {

// `parallel` is the number of logical processors, counted once at start.
ApiHandler generateApi(unsigned parallel);
}  // namespace kv
