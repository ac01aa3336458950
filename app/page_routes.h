// The two pages: "/" (the main page) and "/print" with "/api/print", which
// keeps the booklet that "/print" then draws as A4 sheets.
#pragma once

#include <string>

#include "app/app.h"
#include "http/message.h"

namespace kv {

Handler mainPage(std::string filled);  // "/" row; also every unknown path (404)
ApiHandler printApi(App& app);
Handler printPage(App& app, std::string filled);

}  // namespace kv
