// Filling the page templates, and the "/" page.
#pragma once

#include <string>
#include <string_view>

#include "server/app.h"
#include "server/http.h"

namespace kv {

inline constexpr const char* kProductTitle = "Kavrilon";
inline constexpr const char* kVersion = "1.0.0";
// The credit line printed on every sheet; the maker's web address is a setting.
extern const std::string kCreditText;

std::string fill(const App& app, std::string_view tpl);
Handler mainPage(std::string filled);  // "/" row
}  // namespace kv
