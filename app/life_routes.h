// "/api/life": the window's line to the program, which the page holds open for
// as long as it lives.
#pragma once

#include <chrono>

#include "app/app.h"
#include "http/message.h"

namespace kv {

// How often a byte goes down the line.
inline constexpr std::chrono::seconds kLifeBeat{30};

// Browsers slow down or stop the timers of a hidden, minimized or frozen page
// (a ping every 10 s stops about a minute after the window is minimized), but
// they keep its connections open, and close them the moment the window closes
// or the browser ends. So the program counts the lines open (App::windows),
// never ends by itself while one is, and counts its idle time from the moment
// the last one closes; and the page knows at once when the program is gone.
ApiHandler lifeApi(App& app);

}  // namespace kv
