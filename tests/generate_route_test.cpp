// "/api/generate" over a real socket, and its handler on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/generate_routes.h"
#include "engine/generate.h"
#include "engine/puzzle_code.h"
#include "engine/rules.h"
#include "support.h"

using kvtest::Server;
using nlohmann::json;

namespace {

// The handler returns this text without the newline, as the last test here shows; the newline is
// there once the reply has come over the socket.
const std::string kBad = "בחרו כמה סודוקו ליצור (עד 60)\n";

// Joins the JSON by hand, with a comma before each element but the first: items("easy", 2) gives
// ["easy","easy"] and n = 0 gives []. The level is not escaped, so it must hold no quote or
// backslash.
std::string items(const std::string& level, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",\"" : "\"") + level + "\"";
  return s + "]";
}

// With exceptions switched off, a reply that is not JSON comes back as a discarded value, so the
// caller's next check fails instead of the test ending in a throw.
json parsed(const kvtest::HttpResult& r) { return json::parse(r.body, nullptr, false); }

// Zero stands for an empty cell, so the nonzero ones are the clues the player sees.
std::int64_t givens(const json& grid) {
  std::int64_t n = 0;
  for (const json& v : grid) n += v.get<std::int64_t>() != 0;
  return n;
}

TEST(GenerateRoute, SixBySixExpertBecomesHardWithItsSeed) {
  Server s;
  auto r = s.post("/api/generate", R"({"size":6,"items":["expert"],"seed":5})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  const json j = parsed(r);
  ASSERT_TRUE(j.is_array());
  // Stops the test here if the list is empty, because indexing a const array past its end is
  // undefined behaviour.
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["size"], 6);
  // The reply names the level the puzzle was made at, not the one asked for.
  EXPECT_EQ(j[0]["level"], "hard");
  EXPECT_EQ(j[0]["seed"], 5);
  EXPECT_EQ(j[0]["grid"].size(), 36u);
  EXPECT_EQ(j[0]["solution"].size(), 36u);
  EXPECT_EQ(j[0]["clues"], givens(j[0]["grid"]));
}

TEST(GenerateRoute, RepliesEveryKeyInFieldOrder) {
  Server s;
  auto r = s.post("/api/generate", R"({"size":6,"items":["easy"],"seed":1})");
  ASSERT_EQ(r.status, 200);
  // Made with the same size, level and seed as the request, so the reply can be foretold in full.
  // That works because equal arguments give equal puzzles.
  const kv::Puzzle p = kv::generateWithCode(6, "easy", 1);
  ASSERT_FALSE(p.Code.empty());
  // The raw text is compared because nlohmann::json sorts its keys when it parses, which would
  // hide a wrong order; ojson keeps the order of insertion.
  EXPECT_EQ(r.body, kv::jsonText(kv::ojson::array({kv::toJson(p)})) + "\n");
  // rfind with position 0 looks at the start of the text and nowhere else, so this is a test for a
  // prefix.
  EXPECT_EQ(r.body.rfind("[{\"size\":6,\"level\":\"easy\",\"grid\":[", 0), 0u) << r.body;
  const auto at = [&](const char* key) { return r.body.find(std::string("\"") + key + "\":"); };
  EXPECT_LT(at("grid"), at("solution"));
  EXPECT_LT(at("solution"), at("seed"));
  EXPECT_LT(at("seed"), at("clues"));
}

// A missing size, a null and an integer that fits no board all fall back to 9. A size of the wrong
// type, such as "6", 6.0 or true, is refused instead, as the list of bad bodies below shows.
TEST(GenerateRoute, SizeOfNoBoardMeansNine) {
  Server s;
  for (const char* body :
       {R"({"items":["easy","medium"]})", R"({"size":7,"items":["easy"]})", R"({"size":-6,"items":["easy"]})",
        R"({"size":null,"items":["easy"]})", R"({"size":-4,"items":["easy"]})", R"({"size":5,"items":["easy"]})"}) {
    auto r = s.post("/api/generate", body);
    ASSERT_EQ(r.status, 200) << body;
    for (const json& p : parsed(r)) {
      EXPECT_EQ(p["size"], 9) << body;
      EXPECT_EQ(p["grid"].size(), 81u) << body;
    }
  }
}

// Size 4 is the youngest children's board, whose table has easy and medium
// only: any other id is easy there.
TEST(GenerateRoute, FourMeansTheFourByFourBoardWithItsOwnLevels) {
  Server s;
  auto r = s.post("/api/generate", R"({"size":4,"items":["easy","medium","hard","expert","x"],"seed":9})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json j = parsed(r);
  ASSERT_EQ(j.size(), 5u);
  const char* levels[] = {"easy", "medium", "easy", "easy", "easy"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(j[i]["size"], 4);
    EXPECT_EQ(j[i]["level"], levels[i]);
    EXPECT_EQ(j[i]["grid"].size(), 16u);
    EXPECT_EQ(j[i]["clues"], givens(j[i]["grid"]));
    // The clue count is exactly the table's minimum for the level used, so "hard", "expert" and
    // "x" are looked up here as easy.
    EXPECT_EQ(j[i]["clues"], kv::levels4().at(levels[i]).MinClues);
    // The step is added once per place in the list: the fifth item gets 9 + 4 * 104729 = 418925.
    EXPECT_EQ(j[i]["seed"], 9 + static_cast<std::int64_t>(i) * 104729);
  }
}

// No seed is sent, so counting starts at 0. An unknown id still takes up its index: the "easy"
// after "bogus" gets 2 * 104729 = 209458. Ids are matched with letter case, so "Hard" is unknown
// and becomes easy.
TEST(GenerateRoute, SeedsStepByTheItemIndexInRequestOrder) {
  Server s;
  auto r = s.post("/api/generate", R"({"items":["easy","bogus","easy","medium","Hard"]})");
  ASSERT_EQ(r.status, 200);
  const json j = parsed(r);
  ASSERT_EQ(j.size(), 5u);
  const char* levels[] = {"easy", "easy", "easy", "medium", "easy"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(j[i]["seed"], static_cast<std::int64_t>(i) * 104729);
    EXPECT_EQ(j[i]["level"], levels[i]);
  }
  EXPECT_NE(j[0]["grid"], j[2]["grid"]) << "repeated levels get their own puzzles";
}

TEST(GenerateRoute, SeedsWrapAroundAt64Bits) {
  Server s;
  auto r = s.post("/api/generate", R"({"size":6,"items":["easy","easy","easy"],"seed":9223372036854775807})");
  ASSERT_EQ(r.status, 200) << r.body;
  const json j = parsed(r);
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["seed"], INT64_MAX);
  // INT64_MAX + 1 wraps to INT64_MIN, which uses up one of the 104729 steps and leaves 104728.
  EXPECT_EQ(j[1]["seed"], INT64_MIN + 104728);
  EXPECT_EQ(j[2]["seed"], INT64_MIN + 2 * 104729 - 1);
  r = s.post("/api/generate", R"({"size":6,"items":["easy","easy"],"seed":-9223372036854775808})");
  ASSERT_EQ(r.status, 200) << r.body;
  // Starting from the lowest seed the sum stays in range, so nothing wraps here.
  EXPECT_EQ(parsed(r)[1]["seed"], INT64_MIN + 104729);
}

TEST(GenerateRoute, APuzzleSentBackWithItsSeedComesBackTheSame) {
  Server s;
  auto r = s.post("/api/generate", R"({"items":["easy","medium","hard"],"seed":77})");
  ASSERT_EQ(r.status, 200);
  for (const json& p : parsed(r)) {
    // Each puzzle goes back alone, at index 0, where no step is added to its seed. The third one
    // has 77 + 2 * 104729 = 209535 and must be made again from that number by itself.
    const json again = json{{"size", p["size"]}, {"items", json::array({p["level"]})}, {"seed", p["seed"]}};
    auto one = s.post("/api/generate", again.dump());
    ASSERT_EQ(one.status, 200);
    EXPECT_EQ(parsed(one)[0], p);
  }
}

TEST(GenerateRoute, AVariantIsMadeUnderItsRulesAndWithoutOneItIsClassic) {
  Server s;
  for (const char* variant : {"x", "jigsaw", "killer"}) {
    const json req = {{"size", 6}, {"items", {"easy", "hard"}}, {"seed", 12}, {"variant", variant}};
    auto r = s.post("/api/generate", req.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    const json list = parsed(r);
    ASSERT_EQ(list.size(), 2u);
    for (std::size_t i = 0; i < list.size(); ++i) {
      kv::Puzzle p;
      ASSERT_TRUE(kv::fromJson(list[i], p));
      EXPECT_EQ(p.Variant, variant);
      // Comparing the JSON of both covers every field that is sent, the cages and regions among
      // them.
      EXPECT_EQ(kv::toJson(p),
                kv::toJson(kv::generateWithCode(6, i == 0 ? "easy" : "hard", 12 + std::int64_t(i) * 104729, variant)));
      EXPECT_FALSE(kv::validPuzzle(p).has_value());
      // Solutions are counted under the puzzle's own rules, because the grid of a variant may have
      // more than one solution when its extra rules are left out.
      EXPECT_EQ(kv::countSolutions(kv::rulesOf(p), p.Grid), 1);
      EXPECT_EQ(p.Regions.empty(), p.Variant != "jigsaw");
      EXPECT_EQ(p.Cages.empty(), p.Variant != "killer");
    }
  }
  for (const char* body : {R"({"items":["easy"],"seed":4})", R"({"items":["easy"],"seed":4,"variant":"classic"})",
                           R"({"items":["easy"],"seed":4,"variant":null})"}) {
    auto r = s.post("/api/generate", body);
    ASSERT_EQ(r.status, 200) << body;
    EXPECT_EQ(parsed(r)[0]["variant"], "classic");
    // A missing variant, "classic" and null must all lead to the grid that the plain generator
    // makes for the same seed.
    EXPECT_EQ(parsed(r)[0]["grid"], json(kv::generate(9, "easy", 4).Grid));
  }
}

TEST(GenerateRoute, UnknownKeysAreIgnored) {
  Server s;
  // The seed comes after an unknown key holding a nested object and list, so it is found only if
  // whole values are skipped. The text after the closing brace has no effect.
  auto r = s.post("/api/generate", R"({"title":"x","items":["easy"],"extra":{"a":[1,2.5,null]},"seed":3} trailing)");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(parsed(r)[0]["seed"], 3);
}

TEST(GenerateRoute, RefusesEveryBadBodyWithItsOneText) {
  Server s;
  std::string longPad(70000, ' ');
  const std::string bodies[] = {
      "",
      "not json",
      "{",
      "[]",
      "\"easy\"",
      "null",
      "{}",
      R"({"items":[]})",
      R"({"items":null})",
      "{\"items\":" + items("easy", 61) + "}",
      R"({"items":"easy"})",
      R"({"items":{"0":"easy"}})",
      R"({"items":[1]})",
      R"({"items":[null],"seed":5})",
      R"({"items":["medium",null],"seed":5})",
      R"({"size":"6","items":["easy"]})",
      R"({"size":6.0,"items":["easy"]})",
      R"({"size":6.5,"items":["easy"]})",
      R"({"size":true,"items":["easy"]})",
      R"({"seed":"5","items":["easy"]})",
      R"({"seed":5.0,"items":["easy"]})",
      R"({"seed":1e3,"items":["easy"]})",
      R"({"seed":9223372036854775808,"items":["easy"]})",
      R"({"seed":-9223372036854775809,"items":["easy"]})",
      R"({"items":["easy"],"variant":"diagonal"})",
      R"({"items":["easy"],"variant":"X"})",
      R"({"items":["easy"],"variant":7})",
      R"({"items":["easy"],"variant":["x"]})",
      // Offered on no such board.
      R"({"size":4,"items":["easy"],"variant":"x"})",
      // A valid request that only ends after 64 KiB.
      "{\"items\":[\"easy\"]," + longPad + "\"seed\":1}",
      // Deep nesting, within the limit, where a list is wanted.
      "{\"items\":" + std::string(30000, '[') + std::string(30000, ']') + "}",
  };
  for (const std::string& body : bodies) {
    auto r = s.post("/api/generate", body);
    // The expected answer depends on the length as well: the padded body is over 70000 bytes and
    // is refused for its size, although its JSON is good.
    const kvtest::Refusal want = kvtest::refusalOf(body.size(), kv::kBatchLimit, kBad);
    EXPECT_EQ(r.status, want.status) << body.substr(0, 80);
    EXPECT_EQ(r.body, want.body) << body.substr(0, 80);
  }
}

TEST(GenerateRoute, SixtyItemsSucceedAndSoDoesAValueEndingJustInsideTheLimit) {
  Server s;
  // Sixty is the largest count accepted; 61 items are among the bad bodies above.
  auto r = s.post("/api/generate", "{\"size\":6,\"items\":" + items("medium", 60) + "}");
  ASSERT_EQ(r.status, 200);
  const json j = parsed(r);
  ASSERT_EQ(j.size(), 60u);
  for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(j[i]["seed"], static_cast<std::int64_t>(i) * 104729);
  // Padding inside the value up to exactly 65536 bytes.
  std::string body = "{\"size\":6,\"items\":[\"easy\"]}";
  // The blanks go in after the opening brace, so the value itself ends at the last byte. The text
  // is 27 bytes long, which makes 65509 blanks.
  body.insert(1, std::string(65536 - body.size(), ' '));
  ASSERT_EQ(body.size(), 65536u);
  r = s.post("/api/generate", body);
  EXPECT_EQ(r.status, 200) << r.body;
  // One byte more is refused from its length.
  body.insert(1, " ");
  r = s.post("/api/generate", body);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, std::string(kv::kTooLargeText) + "\n");
}

TEST(GenerateRoute, OtherRequestsAreServedWhileABatchRuns) {
  Server s;
  // The flag is atomic because both threads use it. The batch result needs no lock: it is written
  // before the flag is set and read after the join.
  std::atomic<bool> done{false};
  kvtest::HttpResult batch;
  std::thread t([&] {
    batch = s.post("/api/generate", "{\"items\":" + items("expert", 60) + "}");
    done = true;
  });
  int answeredDuring = 0;
  while (!done) {
    auto r = s.post("/api/ping");
    // EXPECT and not ASSERT inside this loop: an early return would destroy a thread that is still
    // joinable, which ends the process.
    EXPECT_EQ(r.status, 200);
    // The flag is read again after the reply, so a ping counts only if it was answered before the
    // batch was seen to finish.
    if (!done) ++answeredDuring;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  t.join();
  ASSERT_EQ(batch.status, 200);
  EXPECT_EQ(parsed(batch).size(), 60u);
  EXPECT_GT(answeredDuring, 0);
}

// The handler alone: the same batch gives the same list whatever the number of
// workers, so the slots never depend on the order in which tasks finish.
TEST(GenerateHandler, ResultsDoNotDependOnTheNumberOfWorkers) {
  // Calls the handler without a server. The false in the body says that it was not cut at the
  // limit.
  auto run = [](unsigned parallel) {
    kv::Request req;
    req.method = "POST";
    req.readBody = [](std::size_t) {
      return kv::Body{R"({"items":["hard","easy","medium","expert","easy","hard","medium"],"seed":-3})", false};
    };
    kv::Response w;
    EXPECT_FALSE(kv::generateApi(parallel)(req, w).has_value());
    return w.body;
  };
  const std::string one = run(1);
  // Zero workers must work too, and 16 is more than the seven items.
  EXPECT_EQ(run(0), one);
  EXPECT_EQ(run(3), one);
  EXPECT_EQ(run(16), one);
  const json j = json::parse(one);
  ASSERT_EQ(j.size(), 7u);
  EXPECT_EQ(j[3]["level"], "expert");
  // A negative seed steps upwards like any other: -3 + 6 * 104729 = 628371.
  EXPECT_EQ(j[6]["seed"], -3 + 6 * 104729);
}

TEST(GenerateHandler, ABodyCutAtTheLimitIsRefused) {
  kv::Request req;
  req.readBody = [](std::size_t limit) {
    EXPECT_EQ(limit, 65536u);
    // The true marks the body as cut. The handler must then return its error and leave the
    // response body empty.
    return kv::Body{std::string("{\"items\":[\"easy\"") + std::string(100, ' '), true};
  };
  kv::Response w;
  const kv::Error e = kv::generateApi(2)(req, w);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, "בחרו כמה סודוקו ליצור (עד 60)");
  EXPECT_TRUE(w.body.empty());
}

}  // namespace
