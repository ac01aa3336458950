// "/api/check" over a real socket: puzzles typed in by the user, with no, one
// and several solutions on each board size, and the bodies it refuses.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/check_routes.h"
#include "engine/rules.h"
#include "support.h"
#include "tests/engine_reference.h"

using kvtest::Server;
using nlohmann::json;

namespace {

const std::string kBad = "הלוח שנשלח לבדיקה לא תקין\n";
const std::string kRepeated = "אותה ספרה מופיעה פעמיים באותה שורה, עמודה או ריבוע\n";

const char* const kOne6 = "6 3 4 0 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 0 0 2 0; 0 2 0 0 0 0; 0 0 0 5 4 0";
const char* const kOne9 =
    "0 0 0 7 1 0 0 0 3; 0 0 3 0 0 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 0 0 0 7 8 6 0; 0 0 0 6 0 0 0 9 0;"
    "2 0 0 3 5 0 0 0 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0";

json body(std::int64_t size, const kv::Grid& g) { return {{"size", size}, {"grid", g}}; }

TEST(CheckRoute, CountsGradesAndSolves) {
  struct Case {
    std::int64_t size;
    kv::Grid grid;
    const char* reply;  // without the solution, which is compared apart
  };
  kv::Grid one6 = ref::parse(kOne6), one9 = ref::parse(kOne9);
  kv::Grid two6 = one6, two9 = one9;
  two6[0] = 0, two6[1] = 0, two6[2] = 0;  // three givens fewer: several ways
  two9[3] = 0, two9[4] = 0, two9[8] = 0, two9[13] = 0;
  // No repeats, and yet no solution: the first cell sees every digit but 6,
  // and 6 stands in its box.
  const kv::Grid none6 = ref::parse("0 0 0 1 2 3; 0 6 0 0 0 0; 4 0 0 0 0 0; 5 0 0 0 0 0; 0 0 0 0 0 0; 0 0 0 0 0 0");
  // 9 has no place in the bottom right box.
  kv::Grid none9(81, 0);
  none9[54] = 9, none9[67] = 9, none9[78] = 1, none9[79] = 2, none9[80] = 3;
  const Case cases[] = {
      {6, one6, R"({"solutions":1,"grade":3,"level":"hard"})"},
      {9, one9, R"({"solutions":1,"grade":4,"level":"expert"})"},
      {6, two6, R"({"solutions":2})"},
      {9, two9, R"({"solutions":2})"},
      {6, kv::Grid(36, 0), R"({"solutions":2})"},
      {9, kv::Grid(81, 0), R"({"solutions":2})"},
      {6, none6, R"({"solutions":0})"},
      {9, none9, R"({"solutions":0})"},
      // The youngest children's board: singles alone, always, so the givens
      // tell its two levels apart.
      {4, ref::parse("1 0 0 3; 0 3 1 2; 3 4 2 0; 2 0 0 4"), R"({"solutions":1,"grade":1,"level":"easy"})"},
      {4, ref::parse("1 0 0 0; 0 0 0 2; 3 0 0 0; 0 0 0 4"), R"({"solutions":1,"grade":1,"level":"medium"})"},
      {4, kv::Grid(16, 0), R"({"solutions":2})"},
  };
  Server s;
  for (const Case& c : cases) {
    auto r = s.post("/api/check", body(c.size, c.grid).dump());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    json j = json::parse(r.body);
    if (j["solutions"] == 1) {
      const kv::Grid want = kv::solve(kv::shapeForSize(c.size), c.grid);
      EXPECT_EQ(j["solution"], want);
      j.erase("solution");
    }
    EXPECT_EQ(j, json::parse(c.reply)) << r.body;
  }
  // Field order as written.
  auto r = s.post("/api/check", body(6, one6).dump());
  EXPECT_EQ(r.body.rfind(R"({"solutions":1,"grade":3,"level":"hard","solution":[)", 0), 0u) << r.body;
}

// A killer puzzle checks back as the level it was made for, judged by its
// killer grade, also with no givens at all; without its cages it has many
// solutions.
TEST(CheckRoute, AKillerPuzzleIsJudgedUnderItsCages) {
  Server s;
  int empty = 0;
  for (const auto& [size, level, seed] :
       {std::tuple{9, "expert", 3}, {6, "hard", 4}, {4, "medium", 1}, {4, "easy", 1}}) {
    const kv::Puzzle p = kv::generate(size, level, seed, "killer");
    json cages = json::array();
    for (const kv::Cage& c : p.Cages) cages.push_back({{"cells", c.Cells}, {"sum", c.Sum}});
    json req = body(size, p.Grid);
    req["variant"] = "killer";
    req["cages"] = cages;
    auto r = s.post("/api/check", req.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json j = json::parse(r.body);
    EXPECT_EQ(j["solutions"], 1) << level;
    EXPECT_EQ(j["level"], level) << level;
    EXPECT_EQ(j["solution"], p.Solution) << level;
    empty += p.Clues == 0;
    r = s.post("/api/check", body(size, p.Grid).dump());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body)["solutions"], 2) << level;
  }
  EXPECT_GE(empty, 1) << "one of them has no givens";
}

// A typed-in x puzzle is counted and judged under its diagonals: the
// generator's puzzle checks back as its level, and without the diagonals it
// has more than one solution.
TEST(CheckRoute, AVariantIsCheckedUnderItsRules) {
  Server s;
  for (const char* variant : {"x", "jigsaw"})
    for (const char* level : {"easy", "hard"}) {
      const kv::Puzzle p = kv::generate(6, level, 17, variant);
      json req = body(6, p.Grid);
      req["variant"] = variant;
      if (!p.Regions.empty()) req["regions"] = p.Regions;
      auto r = s.post("/api/check", req.dump());
      ASSERT_EQ(r.status, 200) << r.body;
      const json j = json::parse(r.body);
      EXPECT_EQ(j["solutions"], 1);
      EXPECT_EQ(j["level"], level);
      EXPECT_EQ(j["solution"], p.Solution);
      if (std::string(variant) == "x") {
        EXPECT_EQ(json::parse(s.post("/api/check", body(6, p.Grid).dump()).body)["solutions"], 2);
      }
    }
  // A digit twice on a diagonal breaks the rules of x only.
  kv::Grid twice(36, 0);
  twice[0] = 3, twice[35] = 3;
  json req = body(6, twice);
  EXPECT_EQ(json::parse(s.post("/api/check", req.dump()).body)["solutions"], 2);
  req["variant"] = "x";
  auto r = s.post("/api/check", req.dump());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "אותה ספרה מופיעה פעמיים באותה שורה, עמודה, ריבוע או אלכסון\n");
  // A digit twice in a region, in cells of no common row, column or box.
  std::vector<std::int64_t> regions;
  for (int i = 0; i < 36; ++i) regions.push_back(i / 18 * 3 + i % 6 / 2);
  kv::Grid inRegion(36, 0);
  inRegion[2] = 4, inRegion[9] = 4;  // region 1, rows 0 and 1, boxes 0 and 1
  json jig = body(6, inRegion);
  EXPECT_EQ(json::parse(s.post("/api/check", jig.dump()).body)["solutions"], 2);
  jig["variant"] = "jigsaw";
  jig["regions"] = regions;
  EXPECT_EQ(s.post("/api/check", jig.dump()).body, "אותה ספרה מופיעה פעמיים באותה שורה, עמודה או אזור\n");
  req["variant"] = "jigsaw";
  EXPECT_EQ(s.post("/api/check", req.dump()).body, kBad) << "jigsaw without regions";
  req["variant"] = "x";
  req["size"] = 4;
  req["grid"] = kv::Grid(16, 0);
  EXPECT_EQ(s.post("/api/check", req.dump()).body, kBad) << "no x on 4x4";
}

TEST(CheckRoute, RefusesBadBodiesWithItsTexts) {
  Server s;
  const kv::Grid one6 = ref::parse(kOne6);
  auto with = [&](const char* key, const json& v) {
    json j = body(6, one6);
    j[key] = v;
    return j.dump();
  };
  auto changed = [&](std::size_t i, const json& v) {
    json a = one6;
    a[i] = v;
    return with("grid", a);
  };
  const std::string ok = body(6, one6).dump();
  const std::string bad[] = {
      "",
      "not json",
      "{",
      "[]",
      "null",
      "{}",
      R"({"grid":[]})",
      with("size", nullptr),
      with("size", 7),
      with("size", 4.0 + 5),
      with("size", "6"),
      with("size", 0),
      with("size", -9),
      with("size", 18446744073709551615ull),
      with("size", 9),  // 36 cells for 81
      with("grid", nullptr),
      with("grid", "6.4..."),
      with("grid", kv::Grid(35, 0)),
      with("grid", kv::Grid(37, 0)),
      with("grid", kv::Grid(81, 0)),
      changed(3, 7),
      changed(3, -1),
      changed(3, 1.5),
      changed(3, "1"),
      changed(3, true),
      changed(3, nullptr),
      ok.substr(0, 1) + std::string(5000, ' ') + ok.substr(1),
      "{\"size\":" + std::string(3000, '[') + std::string(3000, ']') + "}",
  };
  for (const std::string& text : bad) {
    auto r = s.post("/api/check", text);
    const kvtest::Refusal want = kvtest::refusalOf(text.size(), kv::kCheckLimit, kBad);
    EXPECT_EQ(r.status, want.status) << text.substr(0, 120);
    EXPECT_EQ(r.body, want.body) << text.substr(0, 120);
  }
  // Two equal givens in a row, a column, a box.
  for (auto [a, b] : {std::pair<std::size_t, std::size_t>{0, 5}, {1, 31}, {0, 8}}) {
    kv::Grid g(36, 0);
    g[a] = g[b] = 2;
    auto r = s.post("/api/check", body(6, g).dump());
    EXPECT_EQ(r.status, 400) << a << " " << b;
    EXPECT_EQ(r.body, kRepeated) << a << " " << b;
  }
  // Unknown keys are ignored.
  EXPECT_EQ(s.post("/api/check", with("title", "מהעיתון")).status, 200);
}

TEST(CheckRoute, StandsBehindTheGuard) {
  Server s;
  const std::string text = body(6, kv::Grid(36, 0)).dump();
  EXPECT_EQ(kvtest::request(s.port(), "POST", s.at("/api/check"), text).status, 403);
  EXPECT_EQ(kvtest::request(s.port(), "GET", s.at("/api/check"), "", {{"X-Token", s.token()}}).status, 405);
}

}  // namespace
