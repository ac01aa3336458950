#include "output/file_names.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kv {
namespace {

constexpr const char* kDefaultStem = "סודוקו";
constexpr std::size_t kMaxStem = 60;  // code points

// The most a stem may take of a file name (in the file system's units), so
// that the longest name a save writes still fits: the stem, a counter, the
// longer extension and the suffix of the file while it is written.
std::size_t stemBudget() {
  static const std::size_t budget =
      platform::kMaxNameUnits - platform::nameUnits(" (" + std::to_string(kMaxNames) + ").docx" + kPartSuffix);
  return budget;
}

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

// Windows opens a device instead of a file for these names, whatever follows
// the first full stop and whatever the letter case ("com1.txt", "NUL.tar",
// "Con .docx"): such a file can never be saved. Answers how many characters
// the device's name takes at the start of the stem, or 0.
std::size_t deviceNameLength(const std::vector<Char>& stem) {
  static const std::u32string devices[] = {U"con", U"prn", U"aux", U"nul", U"conin$", U"conout$"};
  std::u32string base;
  for (const Char& c : stem) {
    if (c.cp == '.') break;
    base += c.cp >= 'A' && c.cp <= 'Z' ? c.cp - 'A' + 'a' : c.cp;
  }
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (const std::u32string& d : devices)
    if (base == d) return base.size();
  // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits ¹ ² ³.
  if (base.size() != 4 || (base.compare(0, 3, U"com") != 0 && base.compare(0, 3, U"lpt") != 0)) return 0;
  const char32_t n = base[3];
  return (n >= '1' && n <= '9') || n == 0xB9 || n == 0xB2 || n == 0xB3 ? base.size() : 0;
}

bool separator(char32_t c) { return c == '/' || c == '\\' || c == '|'; }

// A separator between two characters that stay ("ג׳/ד׳", "1/2") keeps them
// apart as a hyphen rather than run them together; next to a blank, a full
// stop or another dropped character it goes like the rest.
bool keptApart(const std::vector<Char>& cs, std::size_t i) {
  auto stays = [&](std::size_t k) { return !forbidden(cs[k].cp) && !isSpace(cs[k].cp) && cs[k].cp != '.'; };
  return separator(cs[i].cp) && i > 0 && i + 1 < cs.size() && stays(i - 1) && stays(i + 1);
}

constexpr Char kHyphen = {'-', 0, 0};  // no bytes of the title: written as "-"

// Code points that belong to the character before them: combining marks
// (Hebrew points among them), variation selectors, the emoji skin tones and
// tag characters. A cut before one of them, or after a zero-width joiner,
// would split what the reader sees as one character.
bool joinsPrevious(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 ||
         c == 0x05C4 || c == 0x05C5 || c == 0x05C7 || (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) ||
         c == 0x0670 || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200D ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Whether a cut before cs[k] falls inside one character as the reader sees it.
bool insideCharacter(const std::vector<Char>& cs, std::size_t k) {
  if (k == 0 || k >= cs.size()) return false;
  if (joinsPrevious(cs[k].cp) || cs[k - 1].cp == 0x200D) return true;
  // Flags are pairs of regional indicators: an odd run before the cut ends in half a flag.
  std::size_t run = 0;
  while (run < k && regionalIndicator(cs[k - 1 - run].cp)) run++;
  return regionalIndicator(cs[k].cp) && run % 2 == 1;
}

// How many of the characters stay: at most kMaxStem code points and the
// budget of units (less `reserve`), cut between whole characters where a
// character is not itself longer than the whole.
std::size_t cutLength(const std::vector<Char>& cs, const std::string& title, std::size_t reserve) {
  std::size_t k = 0, used = 0;
  while (k < cs.size() && k < kMaxStem) {
    const std::size_t units = cs[k].len ? platform::nameUnits(title.substr(cs[k].at, cs[k].len)) : 1;
    if (used + units + reserve > stemBudget()) break;
    used += units;
    k++;
  }
  std::size_t whole = k;
  while (whole > 0 && insideCharacter(cs, whole)) whole--;
  return whole > 0 ? whole : k;
}

}  // namespace

std::string fileName(const std::string& title) {
  std::vector<Char> cs = decode(title);
  trim(cs, isSpace);
  std::vector<Char> kept;
  for (std::size_t i = 0; i < cs.size(); i++) {
    if (keptApart(cs, i) || !forbidden(cs[i].cp)) kept.push_back(keptApart(cs, i) ? kHyphen : cs[i]);
  }
  trim(kept, [](char32_t c) { return c == '.' || c == ' '; });
  if (kept.empty()) return kDefaultStem;
  // A device's name stays readable and becomes a file name by a mark after it
  // (a name of at most seven letters, so the cut below never reaches it).
  const std::size_t device = deviceNameLength(kept);
  // The cut comes last and is not trimmed again, so a stem may end in a blank.
  kept.resize(cutLength(kept, title, device ? 1 : 0));
  std::string out;
  for (std::size_t i = 0; i < kept.size(); i++) {
    if (device && i == device) out += '_';
    out += kept[i].len ? title.substr(kept[i].at, kept[i].len) : "-";
  }
  if (device == kept.size()) out += '_';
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
