// "/api/print" keeps a booklet; "/print" draws the last one as A4 sheets.
#pragma once

#include <string>

#include "server/app.h"
#include "server/http.h"

namespace kv {

ApiHandler printApi(App& app);
Handler printPage(App& app, std::string filled);
}  // namespace kv
