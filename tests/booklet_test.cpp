// The booklet records: their JSON form, the strict reader, `valid` and the
// 1 MiB body limit, first on records and request bodies, then over a socket.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "http/message.h"
#include "model/booklet.h"
#include "tests/support.h"

namespace {

using nlohmann::json;

// A complete 9x9, 6x6 or 4x4 grid (the rows of a Latin square, shifted by
// box); `valid` does not check sudoku rules, but a real grid keeps the fixture
// honest.
json solutionOf(int n) {
  // br and bc are the rows and columns of one box: 3x3 on a 9x9 board, 2x3 on 6x6 and 2x2 on 4x4.
  const int br = n == 9 ? 3 : 2, bc = n == 4 ? 2 : 3;
  json s = json::array();
  // Row r starts r % br * bc + r / br places into the digits. On 9x9, row 1 starts 3 places in, at
  // digit 4, and row 3 starts 1 place in, at digit 2, so no column or box repeats a digit. The
  // cells go into one flat list, row by row: cell (r, c) has index r * n + c.
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) s.push_back((r % br * bc + r / br + c) % n + 1);
  return s;
}

// The grid is a copy of the solution with the cells at k % 3 == 1 blanked, and `clues` counts the
// rest: 54 on 9x9, 24 on 6x6, 11 on 4x4. Cases below rely on this pattern: cell 0 is a given and
// cell 1 is empty.
json puzzleJson(int n = 9, const std::string& level = "easy") {
  json sol = solutionOf(n), grid = sol;
  int clues = 0;
  for (std::size_t k = 0; k < grid.size(); k++)
    if (k % 3 == 1)
      grid[k] = 0;
    else
      clues++;
  return {{"size", n}, {"level", level}, {"grid", grid}, {"solution", sol}, {"seed", 1200045}, {"clues", clues}};
}

// The boxes of a 9x9 board as jigsaw regions: N connected pieces of N cells.
json boxRegions() {
  // k / 27 is the band of three rows and k % 9 / 3 the stack of three columns. Cell 30 (row 3,
  // column 3) gives 1 * 3 + 1 = 4, the middle box.
  json r = json::array();
  for (int k = 0; k < 81; ++k) r.push_back(k / 27 * 3 + k % 9 / 3);
  return r;
}

// Turns the first puzzle into a jigsaw. That puzzle is 9x9 in a default booklet, so `regions`
// needs 81 entries, one region number per cell.
void jigsaw(json& b, const json& regions) {
  b["puzzles"][0]["variant"] = "jigsaw";
  b["puzzles"][0]["regions"] = regions;
}

// The first puzzle as killer with one cage over `cells`, its sum off by `off`.
void killer(json& b, std::vector<int> cells, int off) {
  json& p = b["puzzles"][0];
  // Starting from `off` makes the declared sum right when it is 0 and wrong by that amount
  // otherwise. Cells 0 and 1 hold digits 1 and 2, so off = 1 declares 4 instead of 3.
  int sum = off;
  // A cell past the board adds nothing to the sum. Indexing this non-const json list beyond its
  // end would grow it with nulls, which damages the solution and makes get<int> throw.
  for (int c : cells)
    if (c < 81) sum += p["solution"][std::size_t(c)].get<int>();
  p["variant"] = "killer";
  p["cages"] = json::array({{{"cells", cells}, {"sum", sum}}});
}

// Even positions are 9x9 and odd ones 6x6, so a default booklet has a 9x9 board at index 0 and a
// 6x6 board at index 1. The cases below pick their target by that index, and changing the order
// would change what they test.
json bookletJson(int count = 2) {
  json list = json::array();
  for (int i = 0; i < count; i++) list.push_back(puzzleJson(i % 2 ? 6 : 9));
  return {{"title", "חוברת"}, {"perPage", 4}, {"solutions", true}, {"puzzles", list}};
}

// n counts copies of `s`, not bytes: 80 copies of a two-byte Hebrew letter are 160 bytes, and 80
// four-byte characters are 320. This is how the title cases show that the limit of 80 counts
// characters.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Returns the parser's error, empty when the booklet was accepted, so EXPECT_FALSE on the result
// means success. `out`, if given, is overwritten even after a refusal, with whatever the parser
// left in the local record.
kv::Error readText(const std::string& text, kv::Booklet* out = nullptr) {
  // The body as the server hands it over: cut at the route's limit.
  kv::Booklet b;
  // substr keeps a shorter text whole. A longer one loses its tail, so a value whose last brace
  // lies past the limit reaches the parser unfinished.
  kv::Error e = kv::parseBooklet(text.substr(0, kv::kBookletLimit), b);
  if (out) *out = b;
  return e;
}

// Pads a booklet's JSON with spaces before its last brace so that the value
// ends after exactly `total` bytes.
std::string paddedTo(const json& booklet, std::size_t total) {
  std::string text = booklet.dump();
  // `total` must be at least the length of the dumped text. Otherwise the unsigned subtraction
  // wraps to a huge count and the string constructor throws.
  text.insert(text.size() - 1, std::string(total - text.size(), ' '));
  return text;
}

// One row of the table: `change` edits a fresh default booklet in place, and `accepted` says
// whether the result must pass. `name` is printed when a check on the row fails.
struct Case {
  const char* name;
  std::function<void(json&)> change;
  bool accepted;
};

// The table has two readers: the direct read test runs all the rows, and the socket test posts the
// refused ones. A row should break a single rule where it can, so that a refusal points to that
// rule; this is why several rows also adjust the grid or the sum.
const Case kCases[] = {
    {"unchanged", [](json&) {}, true},
    {"empty title", [](json& b) { b["title"] = ""; }, true},
    {"missing title", [](json& b) { b.erase("title"); }, true},
    {"title of 80 Hebrew letters", [](json& b) { b["title"] = repeat("א", 80); }, true},
    {"title of 81 Hebrew letters", [](json& b) { b["title"] = repeat("א", 81); }, false},
    {"title of 81 ASCII letters", [](json& b) { b["title"] = repeat("a", 81); }, false},
    {"title of 80 four-byte characters", [](json& b) { b["title"] = repeat("😀", 80); }, true},
    {"no puzzles", [](json& b) { b["puzzles"] = json::array(); }, false},
    {"missing puzzles", [](json& b) { b.erase("puzzles"); }, false},
    {"one puzzle", [](json& b) { b["puzzles"] = json::array({puzzleJson()}); }, true},
    {"60 puzzles",
     [](json& b) {
       b["puzzles"] = json::array();
       // 60 is the largest accepted count, and the next row's 61 the first one refused.
       for (int i = 0; i < 60; i++) b["puzzles"].push_back(puzzleJson());
     },
     true},
    {"61 puzzles",
     [](json& b) {
       b["puzzles"] = json::array();
       for (int i = 0; i < 61; i++) b["puzzles"].push_back(puzzleJson());
     },
     false},
    {"perPage 1", [](json& b) { b["perPage"] = 1; }, true},
    {"perPage 2", [](json& b) { b["perPage"] = 2; }, true},
    {"perPage 6", [](json& b) { b["perPage"] = 6; }, true},
    {"perPage 0", [](json& b) { b["perPage"] = 0; }, false},
    {"perPage 3", [](json& b) { b["perPage"] = 3; }, false},
    {"perPage 5", [](json& b) { b["perPage"] = 5; }, false},
    {"perPage 8", [](json& b) { b["perPage"] = 8; }, false},
    {"perPage 12", [](json& b) { b["perPage"] = 12; }, false},
    {"perPage -4", [](json& b) { b["perPage"] = -4; }, false},
    {"perPage missing", [](json& b) { b.erase("perPage"); }, false},
    {"solutions missing", [](json& b) { b.erase("solutions"); }, true},
    {"size 7", [](json& b) { b["puzzles"][0]["size"] = 7; }, false},
    {"size missing", [](json& b) { b["puzzles"][0].erase("size"); }, false},
    {"6x6 with 81 cells",
     [](json& b) {
       // The size stays 6, so both lists have 81 cells where 36 are due. Replacing both keeps them
       // in agreement with each other.
       b["puzzles"][1]["grid"] = puzzleJson(9)["grid"];
       b["puzzles"][1]["solution"] = solutionOf(9);
     },
     false},
    {"9x9 labelled 6", [](json& b) { b["puzzles"][0]["size"] = 6; }, false},
    {"a 4x4 board", [](json& b) { b["puzzles"].push_back(puzzleJson(4, "medium")); }, true},
    {"4x4 with a digit 5",
     [](json& b) {
       // The new board lands at index 2, after the two default ones.
       b["puzzles"].push_back(puzzleJson(4));
       b["puzzles"][2]["solution"][5] = 5;
     },
     false},
    {"6x6 labelled 4", [](json& b) { b["puzzles"][1]["size"] = 4; }, false},
    {"grid one cell short", [](json& b) { b["puzzles"][0]["grid"].erase(80); }, false},
    {"solution one cell short", [](json& b) { b["puzzles"][0]["solution"].erase(80); }, false},
    {"expert on 6x6", [](json& b) { b["puzzles"][1]["level"] = "expert"; }, true},
    {"level medium", [](json& b) { b["puzzles"][0]["level"] = "medium"; }, true},
    {"level hard", [](json& b) { b["puzzles"][0]["level"] = "hard"; }, true},
    {"level with a capital", [](json& b) { b["puzzles"][0]["level"] = "Easy"; }, false},
    {"empty level", [](json& b) { b["puzzles"][0]["level"] = ""; }, false},
    {"level missing", [](json& b) { b["puzzles"][0].erase("level"); }, false},
    {"empty cell whatever the solution", [](json& b) { b["puzzles"][0]["grid"][0] = 0; }, true},
    {"given differs from solution",
     [](json& b) {
       auto& p = b["puzzles"][0];
       // The result is another digit from 1 to 9 (here 1 becomes 2, and a 9 would wrap to 1), so
       // the given stays in range and the mismatch alone is at fault.
       p["grid"][0] = p["solution"][0].get<int>() % 9 + 1;
     },
     false},
    {"given of 7 on 6x6",
     [](json& b) {
       // Grid and solution change together, so they still agree. What remains wrong is a 7 on a
       // board whose digits end at 6.
       b["puzzles"][1]["grid"][0] = 7;
       b["puzzles"][1]["solution"][0] = 7;
     },
     false},
    {"negative given", [](json& b) { b["puzzles"][0]["grid"][1] = -1; }, false},
    {"solution digit 0",
     [](json& b) {
       auto& p = b["puzzles"][0];
       // The cell is left empty so that no given can disagree with the changed solution digit.
       p["grid"][1] = 0;
       p["solution"][1] = 0;
     },
     false},
    {"solution digit 10",
     [](json& b) {
       auto& p = b["puzzles"][0];
       p["grid"][1] = 0;
       p["solution"][1] = 10;
     },
     false},
    {"bad cell in the last puzzle",
     [](json& b) {
       // Index 35 is the last cell of the last puzzle, so this row passes only if the check runs
       // to the very end. The cell was a given (35 % 3 is 2), hence the blank in the grid as well.
       b["puzzles"][1]["solution"][35] = 0;
       b["puzzles"][1]["grid"][35] = 0;
     },
     false},
    {"clues disagree with the grid", [](json& b) { b["puzzles"][0]["clues"] = 3; }, true},
    {"seed and clues missing",
     [](json& b) {
       b["puzzles"][0].erase("seed");
       b["puzzles"][0].erase("clues");
     },
     true},
    {"unknown keys",
     [](json& b) {
       // The extra keys sit both on the booklet and inside a puzzle, since both levels must ignore
       // what they do not know.
       b["theme"] = {{"dark", true}};
       b["puzzles"][0]["note"] = "x";
     },
     true},
    // Types: a wrong JSON type fails the whole read.
    {"size as text", [](json& b) { b["puzzles"][0]["size"] = "9"; }, false},
    {"perPage as text", [](json& b) { b["perPage"] = "4"; }, false},
    {"perPage with a fraction", [](json& b) { b["perPage"] = 4.5; }, false},
    {"perPage written 4.0", [](json& b) { b["perPage"] = 4.0; }, false},
    {"seed with a fraction", [](json& b) { b["puzzles"][0]["seed"] = 1.5; }, false},
    {"seed past 64 bits", [](json& b) { b["puzzles"][0]["seed"] = 9223372036854775808ull; }, false},
    {"largest seed", [](json& b) { b["puzzles"][0]["seed"] = 9223372036854775807ll; }, true},
    {"negative seed", [](json& b) { b["puzzles"][0]["seed"] = -5; }, true},
    {"title as number", [](json& b) { b["title"] = 5; }, false},
    {"solutions as text", [](json& b) { b["solutions"] = "true"; }, false},
    {"solutions as number", [](json& b) { b["solutions"] = 1; }, false},
    {"puzzles as object",
     [](json& b) {
       // A braced list of pairs that start with a string becomes a json object, here with the
       // single key "0", not a list.
       b["puzzles"] = {{"0", puzzleJson()}};
     },
     false},
    {"puzzle as list", [](json& b) { b["puzzles"][0] = json::array({9}); }, false},
    {"grid as object", [](json& b) { b["puzzles"][0]["grid"] = json::object(); }, false},
    {"grid cell as text", [](json& b) { b["puzzles"][0]["grid"][0] = "5"; }, false},
    {"grid cell with a fraction", [](json& b) { b["puzzles"][0]["grid"][1] = 0.0; }, false},
    // A null member counts as missing; in a list, null is of the wrong type.
    {"grid cell null", [](json& b) { b["puzzles"][0]["grid"][1] = nullptr; }, false},
    {"solution cell null", [](json& b) { b["puzzles"][0]["solution"][1] = nullptr; }, false},
    {"puzzle null", [](json& b) { b["puzzles"][0] = nullptr; }, false},
    {"title null", [](json& b) { b["title"] = nullptr; }, true},
    {"level as number", [](json& b) { b["puzzles"][0]["level"] = 1; }, false},
    // How the digits are shown: any known set; a board that cannot show it
    // shows digits (see BookletSymbols), so mixed booklets pass.
    {"symbols digits", [](json& b) { b["symbols"] = "digits"; }, true},
    {"symbols letters on 9x9 and 6x6", [](json& b) { b["symbols"] = "letters"; }, true},
    {"symbols shapes on 6x6 only",
     [](json& b) {
       b["symbols"] = "shapes";
       // Replaces the 9x9 board, which leaves two 6x6 ones.
       b["puzzles"][0] = puzzleJson(6);
     },
     true},
    {"symbols shapes with a 9x9 board", [](json& b) { b["symbols"] = "shapes"; }, true},
    {"symbols shapes on 4x4 and 6x6",
     [](json& b) {
       b["symbols"] = "shapes";
       b["puzzles"] = json::array({puzzleJson(4), puzzleJson(6), puzzleJson(4, "medium")});
     },
     true},
    {"symbols letters on 4x4",
     [](json& b) {
       b["symbols"] = "letters";
       b["puzzles"] = json::array({puzzleJson(4)});
     },
     true},
    {"symbols shapes with a 9x9 board last",
     [](json& b) {
       b["symbols"] = "shapes";
       b["puzzles"] = json::array({puzzleJson(6), puzzleJson(6), puzzleJson(9)});
     },
     true},
    {"symbols unknown", [](json& b) { b["symbols"] = "emoji"; }, false},
    {"symbols with a capital", [](json& b) { b["symbols"] = "Letters"; }, false},
    {"symbols empty", [](json& b) { b["symbols"] = ""; }, false},
    {"symbols null", [](json& b) { b["symbols"] = nullptr; }, true},
    {"symbols as number", [](json& b) { b["symbols"] = 1; }, false},
    {"symbols as list", [](json& b) { b["symbols"] = json::array({"letters"}); }, false},
    {"name line on", [](json& b) { b["nameLine"] = true; }, true},
    {"name line as text", [](json& b) { b["nameLine"] = "true"; }, false},
    {"name line as number", [](json& b) { b["nameLine"] = 1; }, false},
    {"levels hidden", [](json& b) { b["showLevels"] = false; }, true},
    // Variants: the rules a board offers, and the regions or cages they need.
    {"variant x on 9x9", [](json& b) { b["puzzles"][0]["variant"] = "x"; }, true},
    {"variant x on 4x4",
     [](json& b) {
       b["puzzles"][0] = puzzleJson(4);
       b["puzzles"][0]["variant"] = "x";
     },
     false},
    {"variant unknown", [](json& b) { b["puzzles"][0]["variant"] = "X"; }, false},
    {"variant as number", [](json& b) { b["puzzles"][0]["variant"] = 1; }, false},
    {"jigsaw with the boxes as regions", [](json& b) { jigsaw(b, boxRegions()); }, true},
    {"jigsaw without regions", [](json& b) { b["puzzles"][0]["variant"] = "jigsaw"; }, false},
    {"jigsaw region of 10 cells and one of 8",
     [](json& b) {
       json r = boxRegions();
       // Cell 0 moves from region 0 to region 1, which leaves them with 8 and 10 cells.
       r[0] = 1;
       jigsaw(b, r);
     },
     false},
    {"jigsaw region in two pieces",
     [](json& b) {
       // The swap keeps nine cells in each region, so the count is right and the broken connection
       // is what must be noticed.
       json r = boxRegions();
       std::swap(r[0], r[80]);  // box 0 gets a far corner, box 8 a cell of box 0
       jigsaw(b, r);
     },
     false},
    {"regions on a classic board", [](json& b) { b["puzzles"][0]["regions"] = boxRegions(); }, false},
    {"killer with a right sum",
     [](json& b) {
       killer(b, {0, 1}, 0);
     },
     true},
    {"killer with a wrong sum",
     [](json& b) {
       killer(b, {0, 1}, 1);
     },
     false},
    {"killer cage in two pieces",
     [](json& b) {
       // Cells 0 and 2 hold 1 and 3, and the declared sum of 4 is right. They do not touch,
       // because cell 1 between them is not in the cage.
       killer(b, {0, 2}, 0);
     },
     false},
    {"killer cage off the board",
     [](json& b) {
       // Cell 80 is the last on the board and 81 the first index past it. The sum covers cell 80
       // alone.
       killer(b, {80, 81}, 0);
     },
     false},
    {"killer cage with a digit twice",
     [](json& b) {
       // The first nine cells are the whole of column 0 and already use all nine digits, so a
       // tenth must repeat one: cell 73 holds 1, as cell 0 does. The cells touch and the sum is
       // right.
       killer(b, {0, 9, 18, 27, 36, 45, 54, 63, 72, 73}, 0);
     },
     false},
    {"killer without cages", [](json& b) { b["puzzles"][0]["variant"] = "killer"; }, false},
    {"cages on a classic board",
     [](json& b) {
       // Cell 0 holds digit 1, so the cage itself adds up. It is refused because the puzzle has no
       // killer variant.
       b["puzzles"][0]["cages"] = json::array({{{"cells", {0}}, {"sum", 1}}});
     },
     false},
    {"cage as a list",
     [](json& b) {
       // Builds a correct killer first, so that the cage's JSON type is the one thing wrong after
       // the next line.
       killer(b, {0, 1}, 0);
       b["puzzles"][0]["cages"][0] = json::array({0, 1});
     },
     false},
    {"levels shown as text", [](json& b) { b["showLevels"] = "false"; }, false},
};

// Each row starts from its own new booklet, so no change leaks into the next one.
TEST(BookletRead, TableOfBooklets) {
  for (const Case& c : kCases) {
    json b = bookletJson();
    c.change(b);
    kv::Booklet got;
    kv::Error e = readText(b.dump(), &got);
    if (c.accepted) {
      EXPECT_FALSE(e) << c.name;
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the error. A failure here
      // ends the test and skips the remaining rows.
      ASSERT_TRUE(e) << c.name;
      EXPECT_EQ(*e, kv::kBadBooklet) << c.name;
    }
  }
}

TEST(BookletRead, ValidRefusesWhatTheReaderAccepts) {
  // `valid` alone, on records built in code: the reader is not what refuses.
  kv::Booklet b;
  ASSERT_FALSE(readText(bookletJson().dump(), &b));
  EXPECT_FALSE(kv::valid(b));
  // Each fault is put on a fresh copy of the accepted booklet, so that an earlier fault cannot be
  // what causes a later refusal.
  kv::Booklet t = b;
  t.Title = repeat("ש", 81);
  EXPECT_EQ(kv::valid(t), kv::kBadBooklet);
  t = b;
  t.PerPage = 3;
  EXPECT_EQ(kv::valid(t), kv::kBadBooklet);
  t = b;
  t.Puzzles[0].Solution[40] = 10;
  // An empty cell cannot disagree with the solution, which leaves the digit 10 as the reason for
  // the refusal.
  t.Puzzles[0].Grid[40] = 0;
  EXPECT_EQ(kv::valid(t), kv::kBadBooklet);
  t = b;
  t.Puzzles.clear();
  EXPECT_EQ(kv::valid(t), kv::kBadBooklet);
}

TEST(BookletRead, FieldsArriveWhole) {
  json j = bookletJson();
  // Markup and the placeholder-like text must arrive untouched: reading does not escape or replace
  // anything in a title.
  j["title"] = "א</script>&__LOGO__";
  j["puzzles"][0]["seed"] = -77;
  j["puzzles"][0]["clues"] = 3;
  kv::Booklet b;
  ASSERT_FALSE(readText(j.dump(), &b));
  EXPECT_EQ(b.Title, "א</script>&__LOGO__");
  EXPECT_EQ(b.PerPage, 4);
  EXPECT_TRUE(b.Solutions);
  ASSERT_EQ(b.Puzzles.size(), 2u);
  // `p` refers into b.Puzzles, which the second read below replaces, so it must not be used after
  // that.
  const kv::Puzzle& p = b.Puzzles[0];
  EXPECT_EQ(p.Size, 9);
  EXPECT_EQ(p.Level, "easy");
  EXPECT_EQ(p.Seed, -77);
  EXPECT_EQ(p.Clues, 3);  // kept as sent, not recounted
  // Converting the vector to json compares the whole list, length included, with what was sent.
  EXPECT_EQ(json(p.Grid), j["puzzles"][0]["grid"]);
  EXPECT_EQ(json(p.Solution), j["puzzles"][0]["solution"]);
  EXPECT_EQ(b.Puzzles[1].Size, 6);
  EXPECT_EQ(b.Puzzles[1].Grid.size(), 36u);
  // What every booklet sent before these fields existed means.
  EXPECT_EQ(b.Symbols, "digits");
  EXPECT_FALSE(b.NameLine);
  EXPECT_TRUE(b.ShowLevels);

  // These values differ from the defaults checked above, so a field that the reader skipped would
  // show.
  j["symbols"] = "letters";
  j["nameLine"] = true;
  j["showLevels"] = false;
  ASSERT_FALSE(readText(j.dump(), &b));
  EXPECT_EQ(b.Symbols, "letters");
  EXPECT_TRUE(b.NameLine);
  EXPECT_FALSE(b.ShowLevels);
}

// A board never mixes two sets: the booklet's set where the board can show
// it, digits where it cannot (a 9x9 in a shapes booklet), whatever the order.
TEST(BookletSymbols, EachBoardShowsTheBookletsSetOrDigits) {
  kv::Booklet b;
  ASSERT_FALSE(readText(
      [] {
        // The 9x9 board stands between two that can show shapes, so a fallback that spread to its
        // neighbours would be caught.
        json j = bookletJson();
        j["symbols"] = "shapes";
        j["puzzles"] = json::array({puzzleJson(4), puzzleJson(9), puzzleJson(6)});
        return j.dump();
      }(),
      &b));
  EXPECT_EQ(kv::boardSymbols(b, b.Puzzles[0]), "shapes");
  EXPECT_EQ(kv::boardSymbols(b, b.Puzzles[1]), "digits");
  EXPECT_EQ(kv::boardSymbols(b, b.Puzzles[2]), "shapes");
  // Letters can be shown on all three sizes, so no board falls back to digits.
  b.Symbols = "letters";
  for (const kv::Puzzle& p : b.Puzzles) EXPECT_EQ(kv::boardSymbols(b, p), "letters") << p.Size;
}

// Some of these bodies fail as JSON, such as `{`. Others, such as `[]`, `null` and `42`, are
// complete JSON values that are not an object. Both kinds must give the same text.
TEST(BookletRead, BodiesThatAreNotOneBooklet) {
  const char* bodies[] = {
      "",   "   ",         "not json",         "{",          "{\"title\":\"x\",", "[]", "null",
      "42", "\"booklet\"", "{\"title\":\"x\"", "\xff\xfe{}",
  };
  for (const char* body : bodies) {
    kv::Error e = readText(body);
    ASSERT_TRUE(e) << body;
    EXPECT_EQ(*e, kv::kBadBooklet) << body;
  }
}

TEST(BookletRead, OneValueIsReadAndWhatFollowsIsNot) {
  EXPECT_FALSE(readText(bookletJson().dump() + "  trailing words"));
  EXPECT_FALSE(readText("\n\t " + bookletJson().dump()));
}

TEST(BookletRead, ValueMustEndWithinOneMebibyte) {
  const json b = bookletJson();
  // Here the closing brace is the last byte that readText keeps. With one more space, in the next
  // check, the brace is cut off and the value never ends.
  EXPECT_FALSE(readText(paddedTo(b, kv::kBookletLimit)));
  EXPECT_EQ(readText(paddedTo(b, kv::kBookletLimit + 1)), kv::kBadBooklet);
  // A value that ends inside the limit is read even when the body goes on.
  EXPECT_FALSE(readText(paddedTo(b, kv::kBookletLimit - 10) + std::string(100, ' ')));
}

TEST(BookletRead, FailedReadLeavesTheTargetAlone) {
  kv::Booklet b;
  b.Title = "keep";
  b.PerPage = 2;
  json j = bookletJson();
  j["perPage"] = 3;
  // Calls the parser directly, because readText would hide the effect behind its own local record.
  // A perPage of 3 has the right type and is refused for its value, so the parser may write to its
  // target only after validation has passed.
  EXPECT_TRUE(kv::parseBooklet(j.dump(), b));
  EXPECT_EQ(b.Title, "keep");
  EXPECT_EQ(b.PerPage, 2);
  EXPECT_TRUE(b.Puzzles.empty());
}

TEST(BookletJson, KeysInFieldOrderAndHtmlSafeStrings) {
  kv::Booklet b;
  b.Title = "</script>&\u2028";
  b.PerPage = 1;
  b.Solutions = false;
  kv::Puzzle p;
  p.Size = 6;
  p.Level = "expert";
  p.Grid.assign(36, 0);
  // The given 4 does not match the solution's 1, yet the record is written as it stands: toJson
  // does not validate.
  p.Grid[0] = 4;
  for (int k = 0; k < 36; k++) p.Solution.push_back(k % 6 + 1);
  p.Seed = 100000;
  p.Clues = 1;
  b.Puzzles.push_back(p);
  std::string grid = "[4", sol = "[1";
  for (int k = 1; k < 36; k++) {
    grid += ",0";
    sol += ",";
    sol += std::to_string(k % 6 + 1);
  }
  grid += "]";
  sol += "]";
  EXPECT_EQ(kv::jsonText(kv::toJson(b)),
            "{\"title\":\"\\u003c/script\\u003e\\u0026\\u2028\",\"perPage\":1,\"solutions\":false,"
            "\"puzzles\":[{\"size\":6,\"level\":\"expert\",\"grid\":" +
                grid + ",\"solution\":" + sol +
                ",\"seed\":100000,\"clues\":1,\"variant\":\"classic\"}],\"symbols\":\"digits\",\"nameLine\":false,"
                "\"showLevels\":true}");
}

// Default records would be refused by `valid`, but they can still be written. Empty lists appear
// as [] and not as null.
TEST(BookletJson, EmptyRecordsWriteEveryKey) {
  EXPECT_EQ(kv::jsonText(kv::toJson(kv::Booklet{})),
            "{\"title\":\"\",\"perPage\":0,\"solutions\":false,\"puzzles\":[],\"symbols\":\"digits\","
            "\"nameLine\":false,\"showLevels\":true}");
  EXPECT_EQ(kv::jsonText(kv::toJson(kv::Puzzle{})),
            "{\"size\":0,\"level\":\"\",\"grid\":[],\"solution\":[],\"seed\":0,\"clues\":0,\"variant\":\"classic\"}");
}

TEST(BookletJson, WrittenBookletReadsBackTheSame) {
  kv::Booklet a;
  // Five puzzles alternate 9x9 and 6x6. The settings below differ from their defaults, so a key
  // lost in writing would come back as a default and change the second text.
  json j = bookletJson(5);
  j["title"] = "כותרת עם \"מרכאות\" ו-<תגית>";
  j["symbols"] = "letters";
  j["nameLine"] = true;
  j["showLevels"] = false;
  ASSERT_FALSE(readText(j.dump(), &a));
  kv::Booklet b;
  ASSERT_FALSE(readText(kv::jsonText(kv::toJson(a)), &b));
  EXPECT_EQ(kv::jsonText(kv::toJson(a)), kv::jsonText(kv::toJson(b)));
  // Comparing the two written forms cannot reveal a title already damaged by the first read, so it
  // is also checked against the source.
  EXPECT_EQ(b.Title, j["title"].get<std::string>());
}

// Over a socket, through the guard: every bad booklet is 400 with the one
// text, and the booklet kept before stays the last one.
TEST(BookletHttp, RefusalsKeepTheLastBooklet) {
  kvtest::Server s;
  json good = bookletJson();
  good["title"] = "נשמר";
  ASSERT_EQ(s.post("/api/print", good.dump()).status, 200);
  std::shared_ptr<const kv::Booklet> kept;
  {
    // The lock is held just for the copy. The guard takes the same mutex for each API request it
    // lets through, so posting while holding it would block the request and this test with it.
    std::lock_guard<std::mutex> lock(s.app().mu);
    kept = s.app().last;
  }
  // Without a kept booklet, the comparisons below would pass by matching null with null.
  ASSERT_TRUE(kept);

  std::vector<std::pair<std::string, std::string>> bodies;
  for (const Case& c : kCases) {
    if (c.accepted) continue;
    json b = bookletJson();
    c.change(b);
    bodies.emplace_back(c.name, b.dump());
  }
  bodies.emplace_back("not json", "{]");
  bodies.emplace_back("empty body", "");
  // A body past the limit is refused from its declared length, as too large.
  struct Refusal {
    std::string name, body;
    int status;
    std::string text;
  };
  std::vector<Refusal> refusals;
  for (auto& [name, body] : bodies) refusals.push_back({name, body, 400, kv::kBadBooklet});
  // One byte past the limit gives 413 here, while the same text passed to readText gives the
  // bad-booklet error: over HTTP the length check comes before the parser.
  refusals.push_back({"value past 1 MiB", paddedTo(bookletJson(), kv::kBookletLimit + 1), 413, kv::kTooLargeText});
  refusals.push_back({"body of 3 MiB", paddedTo(bookletJson(), 3 * kv::kBookletLimit), 413, kv::kTooLargeText});

  for (const auto& c : refusals) {
    kvtest::HttpResult r = s.post("/api/print", c.body);
    EXPECT_EQ(r.status, c.status) << c.name;
    // The expected body ends with a line break that is not part of the error text itself.
    EXPECT_EQ(r.body, c.text + "\n") << c.name;
    std::lock_guard<std::mutex> lock(s.app().mu);
    // Compares pointers, not contents: the kept object must still be the same one, so replacing it
    // with an equal copy would fail too.
    EXPECT_EQ(s.app().last, kept) << c.name;
  }
}

// The limit is inclusive: a body of exactly 1048576 bytes is printed, and one byte more is
// refused.
TEST(BookletHttp, LimitHoldsOverTheSocket) {
  kvtest::Server s;
  EXPECT_EQ(s.post("/api/print", paddedTo(bookletJson(), kv::kBookletLimit)).status, 200);
  EXPECT_EQ(s.post("/api/print", paddedTo(bookletJson(), kv::kBookletLimit + 1)).status, 413);
}

}  // namespace
