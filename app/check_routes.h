// "/api/check": a puzzle typed in by the user: its number of solutions (up to
// two) and, for a proper one, its grade, level and solution.
#pragma once

#include "http/message.h"

namespace kv {

ApiHandler checkApi();
}  // namespace kv
