#include "engine/puzzle_code.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "engine/catalogue.h"
#include "engine/generate.h"
#include "engine/rules.h"
#include "engine/variants.h"

namespace kv {
namespace {

// The digits of the fields. They are the code's own and never change, so that
// a code printed today names the same puzzle after the catalogue grows: new
// variants and levels take digits that are still free.
constexpr std::array<std::pair<std::string_view, int>, 4> kVariantDigits{{
    {"classic", 0},
    {"x", 1},
    {"jigsaw", 2},
    {"killer", 3},
}};
// A copy's variant digit is its variant's plus this.
constexpr int kCopyMark = 5;
constexpr std::array<std::pair<std::string_view, int>, 4> kLevelDigits{{
    {"easy", 1},
    {"medium", 2},
    {"hard", 3},
    {"expert", 4},
}};

constexpr std::size_t kGroup = 4;         // digits between the printed hyphens
constexpr std::size_t kMostDigits = 48;   // far more than any code has
constexpr std::uint64_t kCheckBase = 97;  // ISO 7064 MOD 97-10

// A code rebuilt on a slow machine may take far longer than it took to make:
// the search ends at the same attempt, however long that takes, up to this.
constexpr auto kRebuildBudget = 10 * kGenerateBudget;

template <class Table>
int digitOf(const Table& t, std::string_view id) {
  for (const auto& [name, d] : t)
    if (name == id) return d;
  return -1;
}
template <class Table>
std::optional<std::string> idOf(const Table& t, int digit) {
  for (const auto& [name, d] : t)
    if (d == digit) return std::string(name);
  return std::nullopt;
}

// The check runs over the edition and the code's digits: a code of another
// edition always fails it (the editions differ by less than 97 times a power
// of ten, which 97 never divides).
std::uint64_t remainder97(std::string_view digits) {
  std::uint64_t r = 0;
  for (char c : std::to_string(kCodeEdition) + std::string(digits)) r = (r * 10 + std::uint64_t(c - '0')) % kCheckBase;
  return r;
}

// Marks that a code picks up when it is copied from a page, a PDF or a Word
// file, or typed with the keys beside the digits: spaces, dashes, the number
// sign and the marks of direction.
bool skipped(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'-' || c == U'#' || c == U'.' || c == U'_' || c == U'\u00A0' ||
         (c >= U'\u2000' && c <= U'\u2015') || c == U'\u2212' || (c >= U'\u202A' && c <= U'\u202F') ||
         (c >= U'\u2066' && c <= U'\u2069') || c == U'\uFEFF';
}

// The digits of a typed code; none when it holds anything else, or a broken
// UTF-8 sequence.
std::optional<std::string> digitsOf(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= '0' && b <= '9') {
      out += char(b);
      ++i;
      continue;
    }
    char32_t c = b;
    std::size_t len = 1;
    if (b >= 0x80) {
      len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
      if (len == 0 || i + len > text.size()) return std::nullopt;
      c = b & (0x3F >> (len - 1));
      for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(text[i + k]);
        if ((t & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (t & 0x3F);
      }
    }
    if (!skipped(c)) return std::nullopt;
    i += len;
  }
  if (out.size() > kMostDigits) return std::nullopt;
  return out;
}

// A whole number of decimal digits, as written: no sign, no leading zero
// (so that one puzzle has one code), within 64 bits.
std::optional<std::uint64_t> numberOf(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    const auto d = std::uint64_t(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::string writeCode(const CodeParts& parts) {
  const int variant = digitOf(kVariantDigits, parts.variant), level = digitOf(kLevelDigits, parts.level);
  if (!findBoard(parts.size) || parts.size > 9 || variant < 0 || level < 0 || parts.copy > kMaxCopyDistance) return "";
  std::string digits = std::to_string(parts.size);
  digits += char('0' + variant + (parts.copy ? kCopyMark : 0));
  digits += char('0' + level);
  if (parts.copy) {
    const std::string distance = std::to_string(parts.copy);
    digits += char('0' + distance.size());
    digits += distance;
  }
  // Negative seeds (only a caller of the API sends one) are written as their
  // 64-bit pattern.
  digits += std::to_string(static_cast<std::uint64_t>(parts.seed));
  const std::uint64_t check = kCheckBase + 1 - remainder97(digits + "00");
  digits += char('0' + check / 10);
  digits += char('0' + check % 10);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i && i % kGroup == 0) out += '-';
    out += digits[i];
  }
  return out;
}

std::optional<CodeParts> readCode(std::string_view text) {
  const std::optional<std::string> digits = digitsOf(text);
  // Board, variant, level, one digit of seed, two of check.
  if (!digits || digits->size() < 6 || remainder97(*digits) != 1) return std::nullopt;
  const std::string_view d(*digits);
  CodeParts parts;
  parts.size = d[0] - '0';
  const int variant = d[1] - '0';
  const auto v = idOf(kVariantDigits, variant % kCopyMark);
  const auto level = idOf(kLevelDigits, d[2] - '0');
  if (!findBoard(parts.size) || !v || !level) return std::nullopt;
  parts.variant = *v;
  parts.level = *level;
  std::size_t at = 3;
  const std::size_t end = d.size() - 2;
  if (variant >= kCopyMark) {
    const auto len = std::size_t(d[at] - '0');
    ++at;
    if (len == 0 || at + len >= end) return std::nullopt;
    const auto copy = numberOf(d.substr(at, len));
    if (!copy || *copy > kMaxCopyDistance) return std::nullopt;
    parts.copy = *copy;
    at += len;
  }
  const auto seed = numberOf(d.substr(at, end - at));
  if (!seed) return std::nullopt;
  parts.seed = static_cast<std::int64_t>(*seed);
  return parts;
}

namespace {

struct Search {
  Puzzle puzzle;
  std::string asked;  // the level the request resolves to
  bool byItself = false;
};

// generate(), and whether its search ended by itself rather than by the
// clock: at the first attempt of the level asked for, or, for a variant, after
// its fixed number of attempts. Only such a search ends at the same attempt
// again, on any machine; one that the clock ended kept the best attempt of
// as many as this machine made in time.
Search search(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant,
              std::chrono::steady_clock::duration budget) {
  const auto start = std::chrono::steady_clock::now();
  Search s{generate(size, level, seed, variant, budget), lookupLevel(size, level).row->ID};
  // The deadline is only looked at after an attempt that missed the level,
  // and passes only after the whole budget.
  s.byItself = s.puzzle.Level == s.asked || std::chrono::steady_clock::now() - start < budget;
  return s;
}

}  // namespace

Puzzle generateWithCode(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant) {
  return generateWithCode(size, level, seed, variant, kGenerateBudget);
}

Puzzle generateWithCode(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant,
                        std::chrono::steady_clock::duration budget) {
  Search s = search(size, level, seed, variant, budget);
  // The code names the level asked for: a search of a variant that missed it
  // still ends at the same attempt.
  if (s.byItself) s.puzzle.Code = writeCode({s.puzzle.Size, s.puzzle.Variant, s.asked, s.puzzle.Seed});
  return std::move(s.puzzle);
}

std::string copyCode(const Puzzle& original, const Puzzle& copy) {
  const std::optional<CodeParts> parts = readCode(original.Code);
  // The original's code has to be its own, not one copied from another
  // puzzle (its level is the one asked for, which the puzzle may have missed).
  if (!parts || parts->copy || parts->size != original.Size || parts->variant != original.Variant ||
      parts->seed != original.Seed)
    return "";
  CodeParts c = *parts;
  c.copy = static_cast<std::uint64_t>(copy.Seed) - static_cast<std::uint64_t>(original.Seed);
  if (c.copy == 0) return "";
  return writeCode(c);
}

std::optional<Puzzle> puzzleOfCode(std::string_view text) {
  const std::optional<CodeParts> parts = readCode(text);
  if (!parts) return std::nullopt;
  const BoardKind* board = findBoard(parts->size);
  const VariantKind* variant = findVariant(parts->variant);
  if (!board || !variant || !variant->offers(parts->size) || !board->offers(parts->level)) return std::nullopt;
  Search s = search(parts->size, parts->level, parts->seed, parts->variant, kRebuildBudget);
  // A search that the clock ended got no code, nor did a variant that is not
  // made (its puzzles are classic): this one was not printed by us.
  if (!s.byItself || s.puzzle.Variant != parts->variant) return std::nullopt;
  Puzzle p = std::move(s.puzzle);
  p.Code = writeCode({p.Size, p.Variant, parts->level, p.Seed});
  if (parts->copy == 0) return p;
  const auto seed = static_cast<std::int64_t>(static_cast<std::uint64_t>(p.Seed) + parts->copy);
  std::vector<Puzzle> copies = variants(p, 1, seed);
  // The copy of that seed is no copy of this puzzle (its form is the
  // original's, or changes the grade): the search moved on to the next seed.
  if (copies.empty() || copies[0].Seed != seed) return std::nullopt;
  return std::move(copies[0]);
}

}  // namespace kv
