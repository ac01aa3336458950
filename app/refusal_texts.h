// How the program says in Hebrew why the disk refused a write, so that every
// message about a save names the same causes in the same words.
#pragma once

#include <string>

#include "base/error.h"

namespace kv {

// " כי הדיסק מלא" for a full disk, " כי אין הרשאה לכתוב בתיקייה <folder>" for
// a refusal of the system (no rights, a read-only medium, a protected
// folder), "" for anything else. It follows a sentence's verb: "לא הצלחנו
// לשמור את X" + reason + ".".
std::string refusalReason(const Error& e, const std::string& folder);

inline constexpr const char* kDiskFullReason = " כי הדיסק מלא";
// What the user can do about a full disk, after the sentence that names it.
inline constexpr const char* kFreeSomeSpace = " פנו מקום בדיסק ונסו שוב.";

}  // namespace kv
