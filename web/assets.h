// The pages, the board script and the pictures, embedded at build time.
#pragma once

#include <string_view>

namespace kv::assets {

extern const std::string_view mainTemplate;   // web/index.html
extern const std::string_view printTemplate;  // web/print.html
extern const std::string_view boardScript;    // web/board.js
extern const std::string_view emblemPng;      // web/emblem.png
extern const std::string_view logoWebp;       // web/logo.webp

}  // namespace kv::assets
