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

// The board catalogue as the pages read it, from the element
// <script type="application/json" id="catalogue">: the boards in the panel's
// order with their shape, levels, symbol sets, print scale and how they are
// typed in (null where they cannot be), the level names, the glyph tables and
// the layout of the solution sheets for each layout of the puzzles.
std::string catalogueJson();

// A page template with this run's token, the board catalogue, the pictures
// and the fixed texts in place.
std::string fill(const std::string& token, std::string_view tpl);

}  // namespace kv
