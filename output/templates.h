// Filling the page templates.
#pragma once

#include <string>
#include <string_view>

#include "kavrilon_version.h"

namespace kv {

inline constexpr const char* kProductTitle = "Kavrilon";
inline constexpr const char* kVersion = KAVRILON_VERSION;
// The credit line printed on every sheet; the maker's web address is a setting.
extern const std::string kCreditText;

// A page template with this run's token, the board script, the pictures and
// the fixed texts in place.
std::string fill(const std::string& token, std::string_view tpl);

}  // namespace kv
