// The one error type: a text, or none. Nothing is thrown across a boundary.
#pragma once

#include <optional>
#include <string>

namespace kv {

// Set on failure, empty on success, so `if (Error e = f()) return e;` reads as
// "if f failed". Every function that returns one is [[nodiscard]].
using Error = std::optional<std::string>;

// For the call sites that act on success.
inline bool succeeded(const Error& e) { return !e.has_value(); }

}  // namespace kv
