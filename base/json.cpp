#include "base/json.h"

#include <vector>

namespace kv {
namespace {

// Outside strings JSON text never holds <, >, & or the bytes of U+2028/U+2029,
// so escaping them anywhere in the text escapes them inside strings only.
void appendEscaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else out += c;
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

// Scans one JSON token of a scalar at t[i]; returns the index after it, or npos.
std::size_t scanString(std::string_view t, std::size_t i) {
  ++i;  // opening quote
  while (i < t.size()) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::string_view::npos;
    if (c == '\\') {
      if (++i >= t.size()) return std::string_view::npos;
      char e = t[i];
      if (e == 'u') {
        for (int k = 1; k <= 4; ++k)
          if (i + k >= t.size() || !isHex(t[i + k])) return std::string_view::npos;
        i += 4;
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return std::string_view::npos;
      }
    }
    ++i;
  }
  return std::string_view::npos;
}

std::size_t scanNumber(std::string_view t, std::size_t i) {
  auto digits = [&](std::size_t j) {
    std::size_t k = j;
    while (k < t.size() && isDigit(t[k])) ++k;
    return k;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size()) return std::string_view::npos;
  if (t[i] == '0') ++i;
  else if (isDigit(t[i])) i = digits(i);
  else return std::string_view::npos;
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

std::string jsonText(const nlohmann::json& v) { return writeText(v); }
std::string jsonText(const ojson& v) { return writeText(v); }

// An explicit stack instead of recursion: a body of 256 KiB of "[" must not
// exhaust the thread's stack.
std::optional<std::size_t> jsonValueEnd(std::string_view t) {
  constexpr auto npos = std::string_view::npos;
  std::vector<char> open;  // '{' or '['
  std::size_t i = skipSpace(t, 0);
  for (;;) {
    // Expect a value at i.
    if (i >= t.size()) return std::nullopt;
    char c = t[i];
    if (c == '{' || c == '[') {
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
    out.append(static_cast<std::size_t>(2 * d), ' ');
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
