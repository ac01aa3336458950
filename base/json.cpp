#include "base/json.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace kv {
namespace {

// Outside strings JSON text never holds <, >, & or the bytes of U+2028/U+2029,
// so escaping them anywhere in the text escapes them inside strings only.
void appendEscaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else
      out += c;
  }
}

template <class J>
std::string writeText(const J& v) {
  std::string dumped = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size() + 16);
  appendEscaped(out, dumped);
  return out;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned hexValue(std::string_view t, std::size_t i) {
  unsigned v = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    char c = t[k];
    v = v * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// The length of the well-formed UTF-8 sequence whose lead byte (0x80 or more)
// is t[i], or 0: overlong forms, encoded surrogates and code points beyond
// U+10FFFF are refused, as every strict reader refuses them.
std::size_t utf8Length(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF)
    n = 2;
  else if (c == 0xE0)
    n = 3, lo = 0xA0;
  else if (c == 0xED)
    n = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF)
    n = 3;
  else if (c == 0xF0)
    n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3)
    n = 4;
  else if (c == 0xF4)
    n = 4, hi = 0x8F;
  else
    return 0;
  if (i + n > t.size()) return 0;
  const auto c1 = static_cast<unsigned char>(t[i + 1]);
  if (c1 < lo || c1 > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// A \u escape at t[i] (the backslash): its four hex digits, and for a high
// surrogate the low one that must follow. Returns the index after it, or npos.
std::size_t scanUnicodeEscape(std::string_view t, std::size_t i) {
  constexpr auto npos = std::string_view::npos;
  auto hex4 = [&](std::size_t at) {
    if (at + 4 > t.size()) return false;
    for (std::size_t k = at; k < at + 4; ++k)
      if (!isHex(t[k])) return false;
    return true;
  };
  if (!hex4(i + 2)) return npos;
  unsigned v = hexValue(t, i + 2);
  if (v >= 0xDC00 && v <= 0xDFFF) return npos;  // a low surrogate alone
  if (v < 0xD800 || v > 0xDBFF) return i + 6;
  if (i + 8 > t.size() || t[i + 6] != '\\' || t[i + 7] != 'u' || !hex4(i + 8)) return npos;
  unsigned low = hexValue(t, i + 8);
  return low >= 0xDC00 && low <= 0xDFFF ? i + 12 : npos;
}

// Scans one JSON string at t[i] (the opening quote); returns the index after
// it, or npos. Only strings that any strict reader takes back pass: valid
// UTF-8, and surrogate escapes only in pairs.
std::size_t scanString(std::string_view t, std::size_t i) {
  constexpr auto npos = std::string_view::npos;
  ++i;  // opening quote
  while (i < t.size()) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return npos;
    if (c >= 0x80) {
      std::size_t n = utf8Length(t, i);
      if (n == 0) return npos;
      i += n;
    } else if (c == '\\') {
      if (i + 1 >= t.size()) return npos;
      char e = t[i + 1];
      if (e == 'u') {
        i = scanUnicodeEscape(t, i);
        if (i == npos) return npos;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return npos;
      } else {
        i += 2;
      }
    } else {
      ++i;
    }
  }
  return npos;
}

// A number at t[i]; returns the index after it, or npos. A number too large
// for a double (1e999999) is refused: readers take it as infinity, or not at all.
std::size_t scanNumber(std::string_view t, std::size_t i) {
  auto digits = [&](std::size_t j) {
    std::size_t k = j;
    while (k < t.size() && isDigit(t[k])) ++k;
    return k;
  };
  const std::size_t start = i;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '0')
    ++i;
  else if (isDigit(t[i]))
    i = digits(i);
  else
    return std::string_view::npos;
  if (i < t.size() && t[i] == '.') {
    std::size_t k = digits(i + 1);
    if (k == i + 1) return std::string_view::npos;
    i = k;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t k = digits(i);
    if (k == i) return std::string_view::npos;
    i = k;
  }
  // The program sets no locale, so strtod reads the "C" form, as JSON writes it.
  const std::string token(t.substr(start, i - start));
  if (std::isinf(std::strtod(token.c_str(), nullptr))) return std::string_view::npos;
  return i;
}

std::size_t scanLiteral(std::string_view t, std::size_t i) {
  for (std::string_view w : {"true", "false", "null"})
    if (t.substr(i, w.size()) == w) return i + w.size();
  return std::string_view::npos;
}

std::size_t skipSpace(std::string_view t, std::size_t i) {
  while (i < t.size() && isSpace(t[i])) ++i;
  return i;
}

// A member's key and colon at t[i]; returns where its value starts, or npos.
std::size_t skipKey(std::string_view t, std::size_t i) {
  if (i >= t.size() || t[i] != '"') return std::string_view::npos;
  i = scanString(t, i);
  if (i == std::string_view::npos) return i;
  i = skipSpace(t, i);
  if (i >= t.size() || t[i] != ':') return std::string_view::npos;
  return skipSpace(t, i + 1);
}

}  // namespace

bool readInt(const nlohmann::json& obj, const char* key, std::int64_t& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (!it->is_number_integer()) return false;
  out = it->get<std::int64_t>();
  return true;
}

std::string jsonText(const nlohmann::json& v) { return writeText(v); }
std::string jsonText(const ojson& v) { return writeText(v); }

// An explicit stack instead of recursion: a body of 256 KiB of "[" must not
// exhaust the thread's stack.
std::optional<std::size_t> jsonValueEnd(std::string_view t, std::size_t maxDepth) {
  constexpr auto npos = std::string_view::npos;
  std::vector<char> open;  // '{' or '['
  std::size_t i = skipSpace(t, 0);
  for (;;) {
    // Expect a value at i.
    if (i >= t.size()) return std::nullopt;
    char c = t[i];
    if (c == '{' || c == '[') {
      if (open.size() >= maxDepth) return std::nullopt;
      open.push_back(c);
      i = skipSpace(t, i + 1);
      if (i < t.size() && t[i] == (c == '{' ? '}' : ']')) {
        open.pop_back();
        ++i;
      } else {
        if (c == '{' && (i = skipKey(t, i)) == npos) return std::nullopt;
        continue;  // the first member's value
      }
    } else {
      std::size_t e = c == '"' ? scanString(t, i) : (c == '-' || isDigit(c)) ? scanNumber(t, i) : scanLiteral(t, i);
      if (e == npos) return std::nullopt;
      i = e;
    }
    // After a value: close containers or move to the next member.
    for (;;) {
      if (open.empty()) return i;
      i = skipSpace(t, i);
      if (i >= t.size()) return std::nullopt;
      char close = open.back() == '{' ? '}' : ']';
      if (t[i] == close) {
        open.pop_back();
        ++i;
        continue;
      }
      if (t[i] != ',') return std::nullopt;
      i = skipSpace(t, i + 1);
      if (open.back() == '{' && (i = skipKey(t, i)) == npos) return std::nullopt;
      break;
    }
  }
}

std::optional<nlohmann::json> firstJsonValue(std::string_view text) {
  const auto end = jsonValueEnd(text);
  if (!end) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(text.substr(0, *end), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

namespace {

// Where a damaged value that starts at t[i] ends, read loosely: strings to their
// closing quote whatever bytes they hold, containers to their matching close,
// anything else to the next separator. npos when the text ends first.
std::size_t looseValueEnd(std::string_view t, std::size_t i) {
  constexpr auto npos = std::string_view::npos;
  std::size_t depth = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '"') {
      for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
      if (i >= t.size()) return npos;
      if (depth == 0) return i + 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || isSpace(c))) {
      return i;
    }
  }
  return npos;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool rawMembers(std::string_view t, const std::function<void(std::string_view, std::string_view)>& each) {
  constexpr auto npos = std::string_view::npos;
  if (t.substr(0, kByteOrderMark.size()) == kByteOrderMark) t.remove_prefix(kByteOrderMark.size());
  bool whole = true;
  std::size_t i = skipSpace(t, 0);
  if (i >= t.size() || t[i] != '{') return false;
  i = skipSpace(t, i + 1);
  if (i < t.size() && t[i] == '}') return true;
  for (;;) {
    // A damaged key or value is passed over loosely, so that the members after
    // it are still read; the damaged value itself is handed on as it stands.
    if (i >= t.size() || t[i] != '"') return false;
    std::size_t keyEnd = scanString(t, i);
    if (keyEnd == npos) {
      whole = false;
      keyEnd = looseValueEnd(t, i);
      if (keyEnd == npos) return false;
    }
    const std::string_view key = t.substr(i + 1, keyEnd - i - 2);
    i = skipSpace(t, keyEnd);
    if (i >= t.size() || t[i] != ':') return false;
    i = skipSpace(t, i + 1);
    std::size_t end = npos;
    if (auto len = jsonValueEnd(t.substr(i), kAnyDepth)) {
      end = i + *len;
    } else {
      whole = false;
      end = looseValueEnd(t, i);
      if (end == npos || end == i) return false;
    }
    each(key, t.substr(i, end - i));
    i = skipSpace(t, end);
    if (i < t.size() && t[i] == '}') return whole;
    if (i >= t.size() || t[i] != ',') return false;
    i = skipSpace(t, i + 1);
  }
}

std::string rawCompact(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (isSpace(c)) continue;
    if (c != '"') {
      out += c;
      continue;
    }
    std::size_t end = scanString(raw, i);
    if (end == std::string_view::npos) end = raw.size();
    appendEscaped(out, raw.substr(i, end - i));
    i = end - 1;
  }
  return out;
}

std::string rawIndent(std::string_view raw, int depth) {
  std::string c = rawCompact(raw), out;
  auto newline = [&](int d) {
    out += '\n';
    out.append(static_cast<std::size_t>(d) * 2, ' ');
  };
  for (std::size_t i = 0; i < c.size(); ++i) {
    char ch = c[i];
    if (ch == '"') {
      std::size_t end = scanString(c, i);
      if (end == std::string_view::npos) end = c.size();
      out.append(c, i, end - i);
      i = end - 1;
    } else if (ch == '{' || ch == '[') {
      out += ch;
      char close = ch == '{' ? '}' : ']';
      if (i + 1 < c.size() && c[i + 1] == close) {  // empty stays {} or []
        out += close;
        ++i;
      } else {
        newline(++depth);
      }
    } else if (ch == '}' || ch == ']') {
      newline(--depth);
      out += ch;
    } else if (ch == ',') {
      out += ch;
      newline(depth);
    } else if (ch == ':') {
      out += ": ";
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace kv
