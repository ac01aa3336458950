#include "output/file_names.h"

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace kv {
namespace {

constexpr const char* kDefaultStem = "סודוקו";
constexpr std::size_t kMaxStem = 60;  // code points

// One character of the title: its code point and where its bytes lie. A byte
// that is not valid UTF-8 is a character of its own and is kept as it is.
struct Char {
  char32_t cp;
  std::size_t at, len;
};

std::vector<Char> decode(const std::string& s) {
  std::vector<Char> out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; k++) {
      unsigned char c = s[i + k];
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out.push_back({0xFFFD, i, 1});
      i++;
      continue;
    }
    out.push_back({cp, i, len});
    i += len;
  }
  return out;
}

// White space as Unicode defines it (the White_Space property).
bool isSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
  }
  return c >= 0x2000 && c <= 0x200A;
}

bool forbidden(char32_t c) {
  if (c < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
    case '?':
    case '*': return true;
  }
  return false;
}

template <class Pred>
void trim(std::vector<Char>& v, Pred pred) {
  std::size_t b = 0, e = v.size();
  while (b < e && pred(v[b].cp)) b++;
  while (e > b && pred(v[e - 1].cp)) e--;
  v = std::vector<Char>(v.begin() + b, v.begin() + e);
}

}  // namespace

std::string fileName(const std::string& title) {
  std::vector<Char> cs = decode(title);
  trim(cs, isSpace);
  std::vector<Char> kept;
  for (const Char& c : cs)
    if (!forbidden(c.cp)) kept.push_back(c);
  trim(kept, [](char32_t c) { return c == '.' || c == ' '; });
  if (kept.empty()) return kDefaultStem;
  // The cut comes last and is not trimmed again, so a stem may end in a blank.
  if (kept.size() > kMaxStem) kept.resize(kMaxStem);
  std::string out;
  for (const Char& c : kept) out.append(title, c.at, c.len);
  return out;
}

std::optional<std::string> uniquePath(const std::string& folder, const std::string& stem, const std::string& ext) {
  std::string candidate = platform::join(folder, stem + ext);
  for (int i = 2;; i++) {
    // Only a clear "no such entry" makes a name free; an error counts as taken.
    if (platform::pathState(candidate) == platform::PathState::Missing) return candidate;
    if (i > kMaxNames) return std::nullopt;
    candidate = platform::join(folder, stem + " (" + std::to_string(i) + ")" + ext);
  }
}

}  // namespace kv
