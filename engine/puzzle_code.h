// The code printed beside a board, which makes its puzzle again: a teacher
// reads it aloud or types it from the paper, on any keyboard layout, so it is
// digits only, grouped by hyphens ("9021-2345-6789-52"). It names the board,
// the variant, the level and the seed (and for a copy for a class, how far its
// seed lies from its original's), and ends with two check digits (ISO 7064
// MOD 97-10, over the generators' edition and the digits): a mistyped or
// swapped digit, a digit too many or too few, or a code of another edition
// name no puzzle rather than another one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/puzzle.h"

namespace kv {

// What a code names. `copy` is 0 for a puzzle as generated; for a copy, its
// seed less its original's (the copy is variants(original, 1, seed + copy)).
struct CodeParts {
  std::int64_t size = 9;
  std::string variant = "classic";
  std::string level;  // the level asked for (a variant's search may end below it)
  std::int64_t seed = 0;
  std::uint64_t copy = 0;

  bool operator==(const CodeParts&) const = default;
};

// The code of these parts; empty when they cannot be written (a size, variant
// or level no code has a digit for, a copy further than kMaxCopyDistance).
std::string writeCode(const CodeParts& parts);
// The parts a typed code names. Spaces, hyphens and the marks a copy from a
// page or a document brings along are skipped; anything else, a wrong check,
// or a field out of its range names nothing.
std::optional<CodeParts> readCode(std::string_view text);

// The edition of the generators that codes name, part of every code's check.
// A change to a generator or to the copies that makes another puzzle of the
// same seed raises it, so that the codes printed before name nothing rather
// than another puzzle (the test of printed codes fails on such a change).
inline constexpr int kCodeEdition = 3;

// A copy's seed lies at most this far from its original's (the copies of one
// puzzle are drawn from its own seed on).
inline constexpr std::uint64_t kMaxCopyDistance = 999'999'999;

// generate() of the variant with the code filled in, where the code makes the
// same puzzle: when the clock ended the search (before the level asked for),
// the puzzle is the best of the attempts made so far, which depends on the
// machine's speed, and it gets no code. The code names the level asked for
// and the variant the puzzle is (a variant that is not made gives a classic
// puzzle).
Puzzle generateWithCode(std::int64_t size, const std::string& level, std::int64_t seed,
                        std::string_view variant = "classic");
// The same with another budget (the tests use a zero budget: one attempt).
Puzzle generateWithCode(std::int64_t size, const std::string& level, std::int64_t seed, std::string_view variant,
                        std::chrono::steady_clock::duration budget);

// The code of `copy`, a copy of `original` by variants(): the original's code
// with the distance of their seeds; empty when the original has no code.
std::string copyCode(const Puzzle& original, const Puzzle& copy);

// The puzzle a code names, made again, with its code; none for a code that
// names nothing (a bad check, a variant the board does not offer, a level the
// board has not, a seed whose search does not reach the level, a copy that
// its original does not have).
std::optional<Puzzle> puzzleOfCode(std::string_view text);

}  // namespace kv
