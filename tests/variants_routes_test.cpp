// "/api/variants" over a real socket.
#include <gtest/gtest.h>

#include <set>

#include "app/variants_routes.h"
#include "engine/generate.h"
#include "engine/variants.h"
#include "model/booklet.h"
#include "support.h"

using kvtest::Server;
using nlohmann::json;

namespace {

// The refusal text that the bad-body test hands to refusalOf for each of its bodies; its 59
// matches the highest count accepted below.
const std::string kBad = "בחרו כמה עותקים ליצור (עד 59)\n";

// Goes through the serialised text and back, so the tests hold a plain json value they can edit
// key by key.
json puzzle(std::int64_t size, const char* level, std::int64_t seed) {
  return json::parse(kv::jsonText(kv::toJson(kv::generate(size, level, seed))));
}

// Count and seed are json rather than integers, so a test can also send "3", 3.0 or 1.5 in their
// place.
std::string request(const json& p, const json& count, const json& seed) {
  return json{{"puzzle", p}, {"count", count}, {"seed", seed}}.dump();
}

TEST(VariantsRoute, AnswersTheCopiesAsPuzzleRecords) {
  Server s;
  for (auto [size, level] : {std::pair{9, "expert"}, std::pair{6, "medium"}, std::pair{4, "easy"}}) {
    const json p = puzzle(size, level, 12);
    auto r = s.post("/api/variants", request(p, 30, 4));
    // Stops here on a refusal, because the body parsed further down would then not be an array of
    // puzzles.
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // Exactly the engine's copies, written as the batch writes its puzzles.
    kv::Puzzle original;
    ASSERT_TRUE(kv::fromJson(p, original));
    kv::ojson want = kv::ojson::array();
    for (const kv::Puzzle& c : kv::variants(original, 30, 4)) want.push_back(kv::toJson(c));
    // Compares text, not parsed values, so key order, spacing and the final newline all count.
    EXPECT_EQ(r.body, kv::jsonText(want) + "\n");
    const json j = json::parse(r.body);
    ASSERT_EQ(j.size(), 30u);
    // Both sets start with the original's own value, so 30 distinct copies bring each to 31; one
    // repeat, or a copy equal to the original, leaves it at 30 or less.
    std::set<json> grids{p["grid"]}, seeds{p["seed"]};
    for (const json& c : j) {
      EXPECT_EQ(c["size"], size);
      EXPECT_EQ(c["level"], level);
      seeds.insert(c["seed"]);
      EXPECT_EQ(c["clues"], p["clues"]);
      grids.insert(c["grid"]);
    }
    EXPECT_EQ(grids.size(), 31u) << "every copy unlike the others and the original";
    EXPECT_EQ(seeds.size(), 31u) << "every copy with a code of its own";
  }
}

TEST(VariantsRoute, OneToFiftyNineCopies) {
  Server s;
  const json p = puzzle(6, "easy", 3);
  // The two ends of the accepted range; 0 and 60 are among the refused bodies below.
  for (int n : {1, 59}) {
    auto r = s.post("/api/variants", request(p, n, 0));
    ASSERT_EQ(r.status, 200) << n;
    EXPECT_EQ(json::parse(r.body).size(), static_cast<std::size_t>(n));
  }
  // Without a seed the copies are drawn with seed 0; unknown keys are ignored.
  json noSeed{{"puzzle", p}, {"count", 2}, {"title", "x"}};
  // This unknown key sits inside the puzzle, while "title" sits beside it, so both levels are
  // covered.
  noSeed["puzzle"]["symbols"] = "letters";
  auto a = s.post("/api/variants", noSeed.dump()), b = s.post("/api/variants", request(p, 2, 0));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.body, b.body);
}

TEST(VariantsRoute, RefusesEveryBadBodyWithItsOneText) {
  Server s;
  const json p = puzzle(9, "hard", 5);
  // Changes one key in a fresh copy of the good puzzle and keeps count 3 and seed 1 valid, so the
  // edit alone must cause the refusal.
  auto edited = [&](const char* key, const json& v) {
    json q = p;
    q[key] = v;
    return request(q, 3, 1);
  };
  json shortGrid = p["grid"];
  // Leaves 80 cells for a size that needs 81.
  shortGrid.erase(shortGrid.size() - 1);
  json againstSolution = p["grid"];
  // Gives a digit from 1 to 9 that always differs from the solution's: 4 becomes 5, and 9 wraps to
  // 1.
  againstSolution[0] = p["solution"][0].get<int>() % 9 + 1;
  const std::string bodies[] = {
      "",
      "not json",
      "[]",
      "null",
      "{}",
      R"({"count":3})",
      json{{"puzzle", nullptr}, {"count", 3}}.dump(),
      json{{"puzzle", json::array()}, {"count", 3}}.dump(),
      json{{"puzzle", p}}.dump(),  // no count
      request(p, 0, 1),
      request(p, 60, 1),
      request(p, -1, 1),
      request(p, "3", 1),
      request(p, 3.0, 1),
      request(p, 3.5, 1),
      request(p, 18446744073709551615ull, 1),
      request(p, 3, "1"),
      request(p, 3, 1.5),
      edited("size", 7),
      edited("size", 6),  // 81 cells for 36
      edited("size", "9"),
      edited("level", "Hard"),
      edited("level", ""),
      edited("grid", shortGrid),
      edited("grid", againstSolution),
      edited("solution", json::array()),
      // A good request that ends only after 16 KiB.
      request(p, 3, 1).insert(1, std::string(kv::kVariantsLimit, ' ')),
  };
  for (const std::string& body : bodies) {
    auto r = s.post("/api/variants", body);
    // The expected answer is worked out from each body's length, since the last body exceeds the
    // limit while the others are judged on content.
    const kvtest::Refusal want = kvtest::refusalOf(body.size(), kv::kVariantsLimit, kBad);
    EXPECT_EQ(r.status, want.status) << body.substr(0, 120);
    EXPECT_EQ(r.body, want.body) << body.substr(0, 120);
  }
}

}  // namespace
