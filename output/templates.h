// Filling the page templates.
#pragma once

#include <string>
#include <string_view>

#include "kavrilon_maker.h"
#include "kavrilon_version.h"

namespace kv {

inline constexpr const char* kProductTitle = "Kavrilon";
inline constexpr const char* kVersion = KAVRILON_VERSION;
// The maker's web address, a build setting; empty when there is none.
inline constexpr const char* kMakerUrl = KAVRILON_MAKER_URL;
// The credit line printed on every sheet: the program and its maker, then the
// maker's address when there is one.
extern const std::string kCreditText;

// A page template with this run's token, the board script, the pictures and
// the fixed texts in place.
std::string fill(const std::string& token, std::string_view tpl);

}  // namespace kv
