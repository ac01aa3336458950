// The board catalogue: each board's facts agree with the engine that serves
// it (its level table, its geometry, its glyphs), and the glyph and level
// look-ups answer for every set and id.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/catalogue.h"
#include "engine/generate.h"
#include "engine/geometry.h"

namespace {

TEST(Catalogue, EachBoardOffersExactlyTheLevelsOfItsTable) {
  kv::initEngine();
  for (const kv::BoardKind& b : kv::kBoards) {
    std::set<std::string> offered, table;
    for (std::string_view l : b.levels)
      if (!l.empty()) offered.emplace(l);
    for (const auto& [id, row] : kv::levelsFor(b.shape)) {
      table.insert(id);
      EXPECT_EQ(row.Name, kv::levelName(id)) << b.shape.N << " " << id;
    }
    EXPECT_EQ(offered, table) << b.shape.N;
    EXPECT_TRUE(b.offers("easy")) << b.shape.N;  // the fallback of every request
    for (const std::string& id : offered) EXPECT_TRUE(kv::levelNames().count(id)) << id;
  }
}

TEST(Catalogue, BoardsAreWhatTheirShapesAndSetsAllow) {
  std::set<std::int64_t> sizes;
  for (const kv::BoardKind& b : kv::kBoards) {
    const kv::Shape s = b.shape;
    EXPECT_TRUE(sizes.insert(s.N).second) << "two boards of size " << s.N;
    EXPECT_EQ(s.BR * s.BC, s.N) << s.N;
    EXPECT_EQ(s.N % s.BR, 0) << s.N;
    EXPECT_LE(s.N, std::int64_t(kv::kMaxDigits));
    EXPECT_GT(b.printScale, 0);
    EXPECT_LE(b.printScale, 1);
    EXPECT_TRUE(b.shows(kv::kDigits)) << s.N;  // what a board shows when it cannot show the booklet's set
    for (std::string_view set : b.symbols) {
      if (set.empty()) continue;
      const kv::SymbolSet* found = kv::findSymbols(set);
      ASSERT_TRUE(found) << set;
      EXPECT_GE(found->size(), s.N) << set << " on " << s.N;  // a glyph for every digit
    }
    EXPECT_EQ(kv::boardOfSize(s.N)->N, s.N);
    EXPECT_EQ(kv::withSide(s.N, [](auto n) { return int(decltype(n)::value); }), s.N);
  }
  static_assert(kv::geo<4>.BR == kv::kShape4.BR && kv::geo<4>.BC == kv::kShape4.BC);
  static_assert(kv::geo<6>.BR == kv::kShape6.BR && kv::geo<6>.BC == kv::kShape6.BC);
  // Any other size is the first board, 9x9.
  for (std::int64_t size : {0, 3, 5, 7, 16, -4}) {
    EXPECT_FALSE(kv::boardOfSize(size)) << size;
    EXPECT_EQ(kv::shapeForSize(size).N, 9) << size;
    EXPECT_EQ(kv::withSide(size, [](auto n) { return int(decltype(n)::value); }), 9) << size;
  }
}

TEST(Catalogue, ABoardShowsTheBookletsSetWhereItCanAndDigitsElsewhere) {
  EXPECT_EQ(kv::symbolsFor(9, "shapes"), "digits");
  EXPECT_EQ(kv::symbolsFor(6, "shapes"), "shapes");
  EXPECT_EQ(kv::symbolsFor(4, "shapes"), "shapes");
  EXPECT_EQ(kv::symbolsFor(9, "letters"), "letters");
  EXPECT_EQ(kv::symbolsFor(4, "letters"), "letters");
  EXPECT_EQ(kv::symbolsFor(9, "emoji"), "digits");
}

TEST(Catalogue, EachSetShowsDigitsOneToItsSize) {
  const struct {
    const char* set;
    std::int64_t digit;
    const char* shown;
  } cases[] = {
      {"digits", 1, "1"},      {"digits", 9, "9"},      {"letters", 1, "א"},     {"letters", 4, "ד"},
      {"letters", 6, "ו"},     {"letters", 9, "ט"},     {"shapes", 1, "\u25CF"}, {"shapes", 2, "\u25A0"},
      {"shapes", 3, "\u25B2"}, {"shapes", 4, "\u2665"}, {"shapes", 6, "\u2663"}, {"shapes", 7, "7"},
      {"unknown", 5, "5"},     {"letters", 0, "0"},     {"digits", 10, "10"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::glyph(c.set, c.digit), c.shown) << c.set << " " << c.digit;
  // Every glyph of a set is different, so no two digits look alike.
  for (const kv::SymbolSet& set : kv::kSymbolSets) {
    std::set<std::string_view> seen(set.glyphs.begin(), set.glyphs.begin() + set.size());
    EXPECT_EQ(std::int64_t(seen.size()), set.size()) << set.id;
  }
  EXPECT_EQ(kv::findSymbols("digits")->size(), 9);
  EXPECT_EQ(kv::findSymbols("letters")->size(), 9);
  EXPECT_EQ(kv::findSymbols("shapes")->size(), 6);
  EXPECT_EQ(kv::levelName("expert"), "מומחה");
  EXPECT_EQ(kv::levelName("Expert"), "Expert");
}

}  // namespace
