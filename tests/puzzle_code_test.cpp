#include "engine/puzzle_code.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "engine/generate.h"
#include "engine/variants.h"

namespace {

using kv::CodeParts;

[[maybe_unused]] const bool kInit = (kv::initEngine(), true);

std::string digitsOnly(const std::string& code) {
  std::string out;
  for (char c : code)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

void expectSame(const kv::Puzzle& a, const kv::Puzzle& b, const std::string& what) {
  EXPECT_EQ(a.Size, b.Size) << what;
  EXPECT_EQ(a.Level, b.Level) << what;
  EXPECT_EQ(a.Grid, b.Grid) << what;
  EXPECT_EQ(a.Solution, b.Solution) << what;
  EXPECT_EQ(a.Seed, b.Seed) << what;
  EXPECT_EQ(a.Clues, b.Clues) << what;
  EXPECT_EQ(a.Variant, b.Variant) << what;
  EXPECT_EQ(a.Regions, b.Regions) << what;
  EXPECT_EQ(a.Cages, b.Cages) << what;
  EXPECT_EQ(a.Code, b.Code) << what;
}

TEST(PuzzleCode, PartsComeBackFromTheirCode) {
  struct Case {
    CodeParts parts;
    const char* code;  // as printed; empty where only the round trip is checked
  };
  const Case cases[] = {
      {{9, "classic", "medium", 482109371}, ""},
      {{9, "classic", "easy", 0}, ""},
      {{6, "classic", "hard", 999999999}, ""},
      {{4, "classic", "medium", 1000006283}, ""},
      {{9, "x", "expert", 12}, ""},
      {{6, "jigsaw", "easy", 7}, ""},
      {{4, "killer", "easy", 123456}, ""},
      // Copies: the distance from the original's seed, one digit or nine.
      {{9, "classic", "hard", 482109371, 1}, ""},
      {{6, "killer", "medium", 5, 999999999}, ""},
      // Seeds that only a caller of the API sends: negative, the extremes.
      {{9, "classic", "easy", -7}, ""},
      {{9, "classic", "easy", INT64_MIN}, ""},
      {{9, "classic", "easy", INT64_MAX}, ""},
  };
  std::set<std::string> codes;
  for (const Case& c : cases) {
    const std::string code = kv::writeCode(c.parts);
    ASSERT_FALSE(code.empty()) << c.parts.seed;
    EXPECT_TRUE(codes.insert(code).second) << code << ": two parts, one code";
    const auto back = kv::readCode(code);
    ASSERT_TRUE(back) << code;
    EXPECT_EQ(*back, c.parts) << code;
    // Digits only, in hyphenated groups of four; the board's size first.
    for (std::size_t i = 0; i < code.size(); ++i) EXPECT_EQ(code[i] == '-', i % 5 == 4) << code;
    EXPECT_EQ(code[0], char('0' + c.parts.size)) << code;
  }
  // Printed codes stay valid: the format is fixed. A classic 9x9 of a
  // nine-digit seed reads aloud in fourteen digits.
  EXPECT_EQ(kv::writeCode({9, "classic", "medium", 482109371}), "9024-8210-9371-75");
}

TEST(PuzzleCode, TypedAsPeopleCopyIt) {
  const std::string code = kv::writeCode({9, "classic", "hard", 482109371});
  const std::string d = digitsOnly(code);
  for (const std::string& typed : {d, " " + code + " ", "#" + code, "\u200F" + code + "\u200E",
                                   d.substr(0, 4) + " " + d.substr(4, 4) + "\u00A0" + d.substr(8),
                                   d.substr(0, 7) + "\u2011" + d.substr(7), d.substr(0, 5) + "." + d.substr(5)}) {
    const auto parts = kv::readCode(typed);
    ASSERT_TRUE(parts) << typed;
    EXPECT_EQ(parts->seed, 482109371) << typed;
  }
}

TEST(PuzzleCode, ATypoNamesNothing) {
  const std::string d = digitsOnly(kv::writeCode({9, "classic", "hard", 482109371}));
  ASSERT_TRUE(kv::readCode(d));
  // Every digit mistyped, every two neighbours swapped, every digit left out
  // or typed twice.
  for (std::size_t i = 0; i < d.size(); ++i) {
    for (char c = '0'; c <= '9'; ++c) {
      if (c == d[i]) continue;
      std::string t = d;
      t[i] = c;
      EXPECT_FALSE(kv::readCode(t)) << t;
    }
    if (i + 1 < d.size() && d[i] != d[i + 1]) {
      std::string t = d;
      std::swap(t[i], t[i + 1]);
      EXPECT_FALSE(kv::readCode(t)) << t;
    }
    EXPECT_FALSE(kv::readCode(std::string(d).erase(i, 1))) << i;
    EXPECT_FALSE(kv::readCode(std::string(d).insert(i, 1, d[i]))) << i;
  }
  // Not codes at all: letters (a code has none in any layout), other
  // punctuation, broken UTF-8, too short, too long, fields out of range.
  const std::string bad[] = {
      "",
      "-",
      "12",
      "abcd-efgh",
      d + "x",
      "O" + d.substr(1),
      d.substr(0, 6) + "/" + d.substr(6),
      d.substr(0, 6) + "\xD7" + d.substr(6),
      d.substr(0, 6) + "\xE2\x80" + d.substr(6),
      std::string(60, '1'),
      // A board of 5, a variant digit 4, a level digit 0, a seed with a
      // leading zero: each with a right check.
      "5021",
      "9421",
      "9001",
      "90201",
  };
  auto withCheck = [](std::string digits, int edition = kv::kCodeEdition) {
    std::uint64_t r = 0;
    for (char c : std::to_string(edition) + digits + "00") r = (r * 10 + std::uint64_t(c - '0')) % 97;
    const std::uint64_t check = 98 - r;
    return digits + char('0' + check / 10) + char('0' + check % 10);
  };
  for (std::string b : bad) {
    if (b.size() <= 5 && b.find_first_not_of("0123456789") == std::string::npos) b = withCheck(b);
    EXPECT_FALSE(kv::readCode(b)) << b;
  }
  // The check itself: a good one reads; one of an edition before or after
  // this one (another program's generators) does not.
  EXPECT_TRUE(kv::readCode(withCheck("9021")));
  EXPECT_TRUE(kv::readCode(withCheck(d.substr(0, d.size() - 2))));
  for (int edition : {kv::kCodeEdition - 1, kv::kCodeEdition + 1, kv::kCodeEdition + 10})
    EXPECT_FALSE(kv::readCode(withCheck(d.substr(0, d.size() - 2), edition))) << edition;
  // Parts that no code can name are not written.
  EXPECT_EQ(kv::writeCode({5, "classic", "easy", 1}), "");
  EXPECT_EQ(kv::writeCode({9, "sudoku", "easy", 1}), "");
  EXPECT_EQ(kv::writeCode({9, "classic", "Easy", 1}), "");
  EXPECT_EQ(kv::writeCode({9, "classic", "easy", 1, kv::kMaxCopyDistance + 1}), "");
}

TEST(PuzzleCode, ACodeMakesTheSamePuzzle) {
  for (const kv::BoardKind& b : kv::kBoards)
    for (std::string_view level : b.levels) {
      if (level.empty()) continue;
      for (std::int64_t seed : {1, 482109371, -3}) {
        const kv::Puzzle p = kv::generateWithCode(b.shape.N, std::string(level), seed);
        const std::string what = std::to_string(b.shape.N) + " " + std::string(level) + " " + std::to_string(seed);
        ASSERT_FALSE(p.Code.empty()) << what;
        const auto again = kv::puzzleOfCode(p.Code);
        ASSERT_TRUE(again) << what;
        expectSame(*again, p, what);
      }
    }
}

TEST(PuzzleCode, ACodeMakesTheSameVariantPuzzleAndItsCopies) {
  for (const kv::BoardKind& b : kv::kBoards)
    for (const kv::VariantKind& v : kv::kVariants) {
      if (!v.offers(b.shape.N)) continue;
      for (std::string_view level : b.levels) {
        if (level.empty()) continue;
        const std::string what = std::to_string(b.shape.N) + " " + std::string(v.id) + " " + std::string(level);
        const kv::Puzzle p = kv::generateWithCode(b.shape.N, std::string(level), 11, v.id);
        if (p.Code.empty()) {
          // Only a search that ran out of time has none.
          EXPECT_NE(p.Level, level) << what;
          continue;
        }
        // A variant that is not made yet gives a classic puzzle, and its code says so.
        EXPECT_EQ(kv::readCode(p.Code)->variant, p.Variant) << what;
        const auto again = kv::puzzleOfCode(p.Code);
        ASSERT_TRUE(again) << what;
        expectSame(*again, p, what);
        for (const kv::Puzzle& c : kv::variants(p, 2, p.Seed)) {
          const auto copy = kv::puzzleOfCode(c.Code);
          ASSERT_TRUE(copy) << what << " copy " << c.Code;
          expectSame(*copy, c, what + " copy");
        }
      }
    }
}

// Codes printed on paper name the same puzzle on every machine and every
// build (this table passes on Linux and, built with MinGW, under Wine): the
// givens each code makes, and its regions (jigsaw) or cages (killer).
TEST(PuzzleCode, PrintedCodesMakeTheirPuzzlesOnEveryMachine) {
  struct Golden {
    const char* code;
    const char* grid;
    const char* regions;  // or the cages, as sum:cells
  };
  const Golden golden[] = {
      {"9024-8210-9371-75", "002090600350000090090014000600003702020060010507900006000230070070000023003050100", ""},
      {"9521-1482-1093-7120", "006010900000067005500000067020600570700020009015004020160000004400390000007040200", ""},
      {"6037-732", "512000000000050001600050000000000324", ""},
      {"6531-1777-7", "000000634000040300005040000162000000", ""},
      {"9134-2426-1", "406000200000006480000540090000710900008000700007028000030091000041600000009000301", ""},
      {"9631-1424-243", "000000053006097408003000000010700006030802040600009080000000800302470500940000000", ""},
      {"6229-0210-15", "060102200300040500005010001005502030", "000033001133222113422113425555444455"},
      {"6721-1902-1029", "030004102000000463654000000605300040", "002444002224012254011154331155333355"},
      {"9043-1337-02", "019200000800070006070900080000102457000000000752403000040005010300010002000007860", ""},
      {"9324-8210-9371-22", "000000000000000000000000200000080700000000010000000000000000000000000000000050000",
       "12:0,1,9 19:2,3,4,5 23:6,15,16 12:7,8,17 23:10,11,20,21 16:12,13,14,22 13:18,27 12:19,28,37 21:23,31,32,40 "
       "17:24,25,33,34 7:26,35 13:29,30 18:36,45,54 19:38,46,47,56 17:39,48,49,50 14:41,42,51 10:43,44 14:52,53 "
       "23:55,63,64,72 15:57,65,66,75 26:58,59,68,69 14:60,61,70 15:62,71,80 18:67,76,77 7:73,74 7:78,79"},
      {"4317-728", "0001000000000000", "7:0,4 6:1,2 4:3,7 3:5,6 3:8,12 9:9,10,11 8:13,14,15"},
      {"4222-0248-7", "0000430230240000", "0003203322132111"},
      {"6113-198", "006400034600450310061042005160003200", ""},
      {"6328-45", "000000000000000000030000000000000000",
       "6:0,1,2 12:3,4,9 9:5,10,11 17:6,7,8,13 6:12 4:14 10:15,20,21 10:16,17,22 14:18,24,30,31 11:19,25,26,32 "
       "12:23,29,35 8:27,33 7:28,34"},
      {"9241-2345-8", "005091020000000000007006090000002900013000480006300000030100200000000000050970600",
       "111111222000001222300041252330441255334444458333375458666775558667777888666677888"},
      {"4015-97", "1004341003212003", ""},
  };
  auto text = [](const std::vector<std::int64_t>& v) {
    std::string s;
    for (auto d : v) s += char('0' + d);
    return s;
  };
  auto cages = [](const std::vector<kv::Cage>& list) {
    std::string s;
    for (const kv::Cage& c : list) {
      s += (s.empty() ? "" : " ") + std::to_string(c.Sum) + ":";
      for (std::size_t k = 0; k < c.Cells.size(); ++k) s += (k ? "," : "") + std::to_string(c.Cells[k]);
    }
    return s;
  };
  for (const Golden& g : golden) {
    const auto p = kv::puzzleOfCode(g.code);
    ASSERT_TRUE(p) << g.code;
    // Where a generator now makes another puzzle, the codes on paper would
    // name it: raise kCodeEdition, so that they name nothing, and write this
    // table anew.
    EXPECT_EQ(text(p->Grid), g.grid) << g.code << ": another puzzle for a printed code";
    EXPECT_EQ(p->Variant == "killer" ? cages(p->Cages) : text(p->Regions), g.regions) << g.code;
    EXPECT_EQ(p->Code, g.code);
  }
}

TEST(PuzzleCode, ASearchThatTheClockEndedGetsNoCode) {
  // With no time, the search makes one attempt; one that misses the level is
  // what a faster machine would have searched past, and gets no code.
  int missed = 0, reached = 0;
  for (std::int64_t seed = 0; seed < 40 && (missed == 0 || reached == 0); ++seed) {
    const kv::Puzzle p = kv::generateWithCode(9, "expert", seed, "classic", std::chrono::seconds(0));
    if (p.Level != "expert") {
      ++missed;
      EXPECT_EQ(p.Code, "") << seed;
      // Its parts with the level it is name another search, which is not it.
      const auto other = kv::puzzleOfCode(kv::writeCode({9, "classic", "expert", seed}));
      ASSERT_TRUE(other) << seed;
      EXPECT_NE(other->Grid, p.Grid) << seed;
    } else {
      ++reached;
      const auto again = kv::puzzleOfCode(p.Code);
      ASSERT_TRUE(again) << seed;
      EXPECT_EQ(again->Grid, p.Grid) << seed;
    }
  }
  EXPECT_GT(missed, 0);
  EXPECT_GT(reached, 0);
}

TEST(PuzzleCode, ACopysCodeMakesTheCopy) {
  for (auto [size, level] : {std::pair{9, "hard"}, std::pair{6, "medium"}, std::pair{4, "easy"}}) {
    const kv::Puzzle p = kv::generateWithCode(size, level, 77);
    const std::vector<kv::Puzzle> copies = kv::variants(p, 6, p.Seed);
    ASSERT_EQ(copies.size(), 6u);
    std::set<std::string> codes{p.Code};
    for (const kv::Puzzle& c : copies) {
      ASSERT_FALSE(c.Code.empty()) << size;
      EXPECT_TRUE(codes.insert(c.Code).second) << c.Code;
      const auto parts = kv::readCode(c.Code);
      ASSERT_TRUE(parts);
      EXPECT_EQ(parts->copy, std::uint64_t(c.Seed - p.Seed));
      const auto again = kv::puzzleOfCode(c.Code);
      ASSERT_TRUE(again) << c.Code;
      expectSame(*again, c, c.Code);
    }
  }
  // A copy of a puzzle without a code (typed in), or whose code is another
  // puzzle's, has none either.
  kv::Puzzle typed = kv::generate(9, "easy", 5);
  typed.Seed = 0;
  EXPECT_EQ(kv::variants(typed, 1, 1)[0].Code, "");
  kv::Puzzle borrowed = kv::generateWithCode(9, "easy", 5);
  borrowed.Code = kv::generateWithCode(9, "easy", 6).Code;
  EXPECT_EQ(kv::variants(borrowed, 1, 6)[0].Code, "");
  // A distance whose seed names the original's own form: the original has
  // no copy there, so the code names nothing.
  const kv::Puzzle small = kv::generateWithCode(4, "easy", 3);
  std::uint64_t at = 1;
  while (kv::variants(small, 1, small.Seed + std::int64_t(at))[0].Seed == small.Seed + std::int64_t(at)) ++at;
  ASSERT_LT(at, 1000u);
  CodeParts parts = *kv::readCode(small.Code);
  parts.copy = at;
  EXPECT_FALSE(kv::puzzleOfCode(kv::writeCode(parts)));
}

TEST(PuzzleCode, CodesOfNoPuzzle) {
  // Right checks, but nothing we make: no x on the 4x4 board, no expert on
  // 6x6, a code of a puzzle as typed.
  EXPECT_FALSE(kv::puzzleOfCode(kv::writeCode({4, "x", "easy", 1})));
  EXPECT_FALSE(kv::puzzleOfCode(kv::writeCode({6, "classic", "expert", 1})));
  EXPECT_FALSE(kv::puzzleOfCode(kv::writeCode({4, "classic", "hard", 1})));
  EXPECT_FALSE(kv::puzzleOfCode("not a code"));
}

}  // namespace
