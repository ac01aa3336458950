// The whole program's route table: every group of routes contributes its rows here.
#pragma once

#include <vector>

#include "app/app.h"
#include "http/router.h"

namespace kv {

std::vector<Route> routeTable(App& app);

}  // namespace kv
