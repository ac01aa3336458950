// "/api/puzzle" over a real socket.
#include "app/puzzle_routes.h"

#include <gtest/gtest.h>

#include "engine/generate.h"
#include "engine/puzzle_code.h"
#include "engine/variants.h"
#include "model/booklet.h"
#include "support.h"

using kvtest::Server;
using nlohmann::json;

namespace {

const std::string kNoSuchCode = "אין סודוקו עם הקוד הזה: בדקו שהקוד הוקלד בדיוק כמו שהוא מודפס ליד הלוח\n";

std::string body(const json& code) { return json{{"code", code}}.dump(); }

TEST(PuzzleRoute, ACodeAnswersItsPuzzleAgain) {
  Server s;
  // A batch's puzzle and a copy of it: the reply is the record the batch
  // and the copies answered, byte for byte.
  auto made = s.post("/api/generate", R"({"size":9,"items":["easy","hard"],"seed":482109371})");
  ASSERT_EQ(made.status, 200) << made.body;
  const json batch = json::parse(made.body);
  for (const json& p : batch) {
    ASSERT_TRUE(p.contains("code")) << p.dump();
    auto r = s.post("/api/puzzle", body(p["code"]));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(r.body), p);
  }
  auto copies = s.post("/api/variants", json{{"puzzle", batch[1]}, {"count", 3}, {"seed", batch[1]["seed"]}}.dump());
  ASSERT_EQ(copies.status, 200) << copies.body;
  for (const json& c : json::parse(copies.body)) {
    ASSERT_TRUE(c.contains("code")) << c.dump();
    EXPECT_NE(c["code"], batch[1]["code"]);
    // Typed as a person reads it off the paper.
    std::string typed = c["code"].get<std::string>();
    for (char& ch : typed)
      if (ch == '-') ch = ' ';
    auto r = s.post("/api/puzzle", body(typed));
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(json::parse(r.body), c);
  }
}

TEST(PuzzleRoute, RefusesWhatNamesNoPuzzleInHebrew) {
  Server s;
  const std::string good = kv::generateWithCode(6, "medium", 9).Code;
  std::string typo = good;
  typo[0] = typo[0] == '6' ? '9' : '6';
  const std::string bodies[] = {
      "",
      "not json",
      "[]",
      "{}",
      body(nullptr),
      body(602),
      body(json::array({good})),
      body(""),
      body(typo),
      body(good + "1"),
      body(kv::writeCode({4, "x", "easy", 1})),  // no x on the 4x4 board
      // A good code that ends only after the route's limit.
      body(good).insert(1, std::string(kv::kPuzzleLimit, ' ')),
  };
  for (const std::string& b : bodies) {
    auto r = s.post("/api/puzzle", b);
    const kvtest::Refusal want = kvtest::refusalOf(b.size(), kv::kPuzzleLimit, kNoSuchCode);
    EXPECT_EQ(r.status, want.status) << b.substr(0, 80);
    EXPECT_EQ(r.body, want.body) << b.substr(0, 80);
  }
  EXPECT_EQ(s.post("/api/puzzle", body(good)).status, 200);
}

}  // namespace
