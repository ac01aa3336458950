// The system's JSON writing rules in one place: <, >, & and U+2028, U+2029 are
// written as \u escapes inside strings (so JSON can sit inside an HTML script
// element), records keep their field order (ordered_json), replies built as maps
// keep ascending key order (json).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kv {

using ojson = nlohmann::ordered_json;

// Compact text by the rules above.
std::string jsonText(const nlohmann::json& v);
std::string jsonText(const ojson& v);

// Reads the integer member `key` of the object `obj` into `out`: a missing key
// or null leaves `out` as it is; 5.0, 1e2, "5" and values beyond 64 signed
// bits are refused (false).
[[nodiscard]] bool readInt(const nlohmann::json& obj, const char* key, std::int64_t& out);

inline constexpr std::size_t kAnyDepth = SIZE_MAX;

// Raw JSON held unparsed (the page's draft). `jsonValueEnd` finds where the
// first JSON value of `text` ends (after leading white space), validating it;
// none when the text holds no complete, well-formed value. Well-formed is
// strict, so that whatever passes reads back the same anywhere: valid UTF-8,
// surrogate escapes only in pairs, no number beyond a double's range, and
// containers nested at most `maxDepth` deep. It never recurses.
std::optional<std::size_t> jsonValueEnd(std::string_view text, std::size_t maxDepth = kAnyDepth);
// The first JSON value of `text`, parsed, as the request readers take it:
// none when `jsonValueEnd` finds no complete value; whatever follows is not read.
std::optional<nlohmann::json> firstJsonValue(std::string_view text);
// Walks the members of the object at the start of `text` (after a byte-order
// mark, if any) in order, handing each key (as written between its quotes) and
// its raw value to `each`. A key or value that is not well-formed is passed
// over loosely (to its closing quote or bracket) and handed on as it stands,
// so the members after it are still read; the walk stops where the object's
// own shape breaks. True when the whole object scanned as well-formed. Values
// of any depth are skipped over without recursion.
bool rawMembers(std::string_view text, const std::function<void(std::string_view key, std::string_view value)>& each);
// Rewrites one well-formed raw value without insignificant white space, keeping
// every token as written and escaping <, >, &, U+2028, U+2029 in strings.
std::string rawCompact(std::string_view raw);
// The same value laid out with two spaces per level, starting at `depth`
// (the first line is not indented; nested lines are).
std::string rawIndent(std::string_view raw, int depth);

}  // namespace kv
