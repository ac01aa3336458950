// "/api/hint" over a real socket: the step it names for a board, and the
// bodies it refuses.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/hint_routes.h"
#include "engine/rules.h"
#include "engine/sudoku.h"
#include "support.h"
#include "tests/engine_reference.h"

using kvtest::Server;
using nlohmann::json;

namespace {

// One text answers every malformed or contradictory board, so these tests tell such refusals apart
// by the request and not by the reply.
const std::string kBad = "לא הצלחנו למצוא רמז\n";

// A 6×6 puzzle whose first step is the naked single 6 in cell 5.
const char* const kSingle = "1 0 2 3 4 0; 0 0 0 0 5 0; 5 1 6 4 0 0; 0 0 4 6 1 5; 0 2 0 0 0 0; 0 4 1 5 0 3";
// Needs a naked triple, claiming and a hidden pair before a hidden single opens.
const char* const kChain =
    "0 0 0 7 1 0 0 0 3; 0 0 3 0 9 2 6 7 0; 0 0 0 0 0 0 0 1 0; 0 0 4 1 2 7 8 6 5; 0 0 0 6 8 4 3 9 2;"
    "2 6 8 3 5 9 7 4 1; 8 0 9 0 0 0 0 0 0; 0 0 6 0 0 1 0 2 0; 5 0 0 0 4 0 0 0 0";
// The grader's techniques fill part of it, then need more.
const char* const kStuck =
    "1 0 0 9 0 0 0 2 4; 6 9 7 2 0 0 0 3 0; 0 0 0 0 5 0 0 0 0; 0 0 0 0 0 0 0 8 0; 3 7 0 0 0 5 0 4 6;"
    "0 2 8 0 1 0 0 0 0; 0 0 9 0 0 0 4 0 0; 0 0 0 4 6 0 0 7 0; 0 5 0 3 8 0 0 1 0";

// The fixed part of a request. The current board is kept out of it because the tests change that
// from one hint to the next.
struct Board {
  std::int64_t size;
  kv::Grid givens, solution;
};

// The text holds size * size digits, row by row, with 0 for an empty cell. The solution is worked
// out by the solver, so a new board needs no solution typed in.
Board board(std::int64_t size, const char* text) {
  const kv::Grid g = ref::parse(text);
  return {size, g, kv::solve(kv::shapeForSize(size), g)};
}

json body(const Board& b, const kv::Grid& current) {
  return {{"size", b.size}, {"givens", b.givens}, {"current", current}, {"solution", b.solution}};
}

// Uses EXPECT because ASSERT cannot stand in a function that returns a value. A reply that is not
// JSON gives a discarded value instead of a throw.
json hint(Server& s, const json& request) {
  auto r = s.post("/api/hint", request.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  return json::parse(r.body, nullptr, false);
}

// Keeps the order of the steps: eliminations come first and the placement they open comes last.
std::vector<std::string> techniques(const json& reply) {
  std::vector<std::string> out;
  for (const json& st : reply["steps"]) out.push_back(st["technique"]);
  return out;
}

TEST(HintRoute, ASingleIsNamedWithItsProofInFieldOrder) {
  Server s;
  const Board b = board(6, kSingle);
  auto r = s.post("/api/hint", body(b, b.givens).dump());
  ASSERT_EQ(r.status, 200) << r.body;
  // Cells count from 0 along the rows, so cell 5 ends the first row. Cells 0, 2, 3 and 4 hold 1,
  // 2, 3 and 4, and cell 23, in the same column, holds 5, which leaves 6. Boxes are two rows by
  // three columns, so this is box 1. The raw text is compared because parsing would lose the order
  // of the keys.
  EXPECT_EQ(r.body, R"({"technique":"nakedSingle","wrong":[],"steps":[{"technique":"nakedSingle","cell":5,"digit":6,)"
                    R"("digits":[],"cells":[0,2,3,4,23],"units":[{"kind":"row","index":0},{"kind":"column","index":5},)"
                    R"({"kind":"box","index":1}],"removals":[]}]})"
                    "\n");
}

// One board per technique (the same boards as the engine's own tests): the
// names the page reads, and a placement that agrees with the solution.
TEST(HintRoute, EveryTechniqueHasItsName) {
  struct Case {
    std::int64_t size;
    const char* board;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {6, kSingle, {"nakedSingle"}},
      {6, "3 4 5 1 2 6; 1 6 2 4 3 5; 6 1 0 0 5 0; 0 2 0 0 0 1; 0 3 1 0 0 0; 0 5 0 0 1 3", {"hiddenSingle"}},
      {6, "6 3 4 2 0 0; 0 0 0 0 0 0; 0 4 0 6 3 0; 3 0 6 0 2 0; 4 2 5 0 0 0; 1 6 3 5 4 2", {"claiming", "hiddenSingle"}},
      {9,
       "0 0 1 0 8 0 7 0 0; 7 2 0 5 3 4 0 6 1; 0 0 0 1 0 0 0 0 2; 1 0 3 9 0 0 0 2 4; 0 0 0 0 0 0 1 0 0;"
       "4 7 0 0 0 1 3 0 9; 6 1 0 0 0 0 2 0 0; 5 9 0 7 2 0 0 1 0; 2 3 7 0 1 0 5 0 0",
       {"pointing", "nakedSingle"}},
      {9,
       "5 0 3 6 7 1 0 8 0; 0 6 0 9 0 0 0 7 0; 0 0 7 3 0 2 1 0 0; 0 5 4 7 0 3 6 1 9; 7 3 0 5 0 0 4 2 8;"
       "9 0 0 0 0 0 5 3 7; 0 7 5 1 0 0 8 0 0; 0 0 0 0 0 7 0 5 0; 0 8 0 4 3 5 7 0 1",
       {"nakedPair", "hiddenSingle"}},
      {9,
       "7 0 8 0 0 6 2 0 0; 0 0 6 8 5 2 7 3 0; 0 2 0 0 4 7 6 8 0; 8 0 0 6 0 0 3 0 0; 0 1 0 5 7 8 4 6 0;"
       "0 0 7 0 0 3 5 0 8; 0 7 4 0 8 9 1 5 0; 0 8 0 0 6 0 9 0 0; 0 0 2 7 0 0 8 4 0",
       {"hiddenPair", "hiddenSingle"}},
      {9,
       "8 0 0 9 3 6 7 2 5; 0 0 5 7 8 2 9 1 4; 7 2 9 5 1 4 6 8 3; 0 5 0 0 0 7 4 0 0; 9 0 0 0 5 8 0 7 2;"
       "0 0 7 4 0 9 0 5 0; 5 9 3 0 7 1 2 4 0; 0 7 0 2 0 3 5 0 0; 0 0 2 0 0 5 0 0 7",
       {"xWing", "nakedSingle"}},
      {9,
       "3 2 1 0 5 0 8 6 7; 8 0 0 6 0 0 1 0 9; 6 0 0 0 0 8 5 0 2; 7 3 0 0 6 5 2 1 4; 4 0 6 0 0 0 7 5 3;"
       "5 1 2 0 7 0 6 9 8; 9 7 4 5 8 6 3 2 1; 2 0 0 0 0 1 4 7 6; 1 6 3 0 4 0 9 8 5",
       {"nakedTriple", "nakedSingle"}},
      {9, kChain, {"nakedTriple", "claiming", "hiddenPair", "hiddenSingle"}},
      {4, "1 0 0 0; 0 0 0 2; 3 0 0 0; 0 0 0 4", {"nakedSingle"}},
  };
  Server s;
  for (const Case& c : cases) {
    const Board b = board(c.size, c.board);
    const json j = hint(s, body(b, b.givens));
    // The reply's own technique is that of its first step, even when further steps are needed
    // before a digit can be placed.
    EXPECT_EQ(j["technique"], c.steps.front()) << c.board;
    EXPECT_EQ(techniques(j), c.steps) << c.board;
    const json& last = j["steps"].back();
    // The last step is the placement, so its cell is a valid index into the solution. Elimination
    // steps have cell -1 and must not be used this way.
    EXPECT_EQ(last["digit"], b.solution[last["cell"].get<std::size_t>()]) << c.board;
  }
}

TEST(HintRoute, AnEliminationNamesItsDigitUnitsAndRemovals) {
  Server s;
  const Board b = board(9, kChain);
  const json j = hint(s, body(b, b.givens));
  ASSERT_EQ(j["steps"].size(), 4u);
  // Cell -1 and digit 0 mean that the step places nothing. Cells 63, 64 and 67 of row 7 share the
  // digits 3, 4 and 7, so cell 69 loses its 4 and cell 71 its 4 and 7.
  EXPECT_EQ(j["steps"][0], json::parse(R"({"technique":"nakedTriple","cell":-1,"digit":0,"digits":[3,4,7],)"
                                       R"("cells":[63,64,67],"units":[{"kind":"row","index":7}],)"
                                       R"("removals":[{"cell":69,"digits":[4]},{"cell":71,"digits":[4,7]}]})"));
  // This step rests on the one before. With 4 gone from cells 69 and 71, and kept out of 66 and 67
  // by the 4 in row 8, row 7 has it left in 63 and 64 alone. Both lie in box 6, so the rest of
  // that box cannot hold a 4.
  EXPECT_EQ(j["steps"][1]["digit"], 4);
  EXPECT_EQ(j["steps"][1]["units"], json::parse(R"([{"kind":"row","index":7},{"kind":"box","index":6}])"));
  // Cell 60 is row 6, column 6, since 6 * 9 + 6 = 60.
  EXPECT_EQ(j["steps"][3]["cell"], 60);
  EXPECT_EQ(j["steps"][3]["units"], json::parse(R"([{"kind":"row","index":6}])"));
}

// A killer puzzle played to the end by the route's hints: the killer steps
// cross with their names, their cages as units and, where they add cages up,
// the sum they rest on.
TEST(HintRoute, KillerStepsNameTheirCagesAndSums) {
  const kv::Puzzle p = kv::generate(9, "hard", 21, "killer");
  json cages = json::array();
  for (const kv::Cage& c : p.Cages) cages.push_back({{"cells", c.Cells}, {"sum", c.Sum}});
  json req = {{"size", 9},           {"givens", p.Grid}, {"current", p.Grid}, {"solution", p.Solution},
              {"variant", "killer"}, {"cages", cages}};
  Server s;
  kv::Grid current = p.Grid;
  std::set<std::string> names, kinds;
  // Each round fills one cell, so the number of cells is enough rounds. The bound also ends the
  // loop if a hint names a cell that is already filled; the comparison after the loop then fails.
  for (std::size_t k = 0; k < current.size() && current != p.Solution; ++k) {
    req["current"] = current;
    const json j = hint(s, req);
    ASSERT_FALSE(j["steps"].empty()) << j.dump();
    for (const json& st : j["steps"]) {
      names.insert(st["technique"]);
      for (const json& u : st["units"]) {
        kinds.insert(u["kind"]);
        // A cage is named by its place in the list that was sent, so the request must keep the
        // order of the puzzle's cages.
        if (u["kind"] == "cage") EXPECT_LT(u["index"].get<std::size_t>(), p.Cages.size());
      }
      const bool adds = st["technique"] == "innie" || st["technique"] == "outie";
      // The key is left out for the other techniques and not sent as zero, so a reader has to test
      // for it.
      EXPECT_EQ(st.contains("sum"), adds) << st.dump();
    }
    const json& last = j["steps"].back();
    const auto cell = last["cell"].get<std::size_t>();
    // Checked before the digit goes in, since a wrong entry would make the next reply a list of
    // mistakes without steps.
    ASSERT_EQ(last["digit"], p.Solution[cell]);
    current[cell] = p.Solution[cell];
  }
  EXPECT_EQ(current, p.Solution);
  EXPECT_TRUE(names.count("cageDigits")) << "the cages speak";
  EXPECT_TRUE(kinds.count("cage"));
  for (const std::string& n : names)
    EXPECT_TRUE(std::set<std::string>({"nakedSingle", "hiddenSingle", "cageDigits", "innie", "outie", "cagePointing",
                                       "cageClaiming", "pointing", "claiming", "nakedPair", "hiddenPair"})
                    .count(n))
        << n;
  // A sum the solution does not make is refused like any other bad body.
  req["cages"][0]["sum"] = req["cages"][0]["sum"].get<int>() + 1;
  // The board is solved by now, so the raised sum is what makes this request bad: the cells of the
  // first cage no longer add up to it.
  auto r = s.post("/api/hint", req.dump());
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, kBad);
}

// X and jigsaw puzzles played to the end by the route's hints: the steps name
// diagonals and regions as units, and a board sent without its rules, or with
// rules of the wrong kind, is refused.
TEST(HintRoute, DiagonalsAndRegionsAreUnitsOfTheirSteps) {
  Server s;
  struct Case {
    const char* variant;
    const char* kind;
  };
  for (const Case& c : {Case{"x", "diagonal"}, Case{"jigsaw", "region"}}) {
    // Gathered over all three seeds: the variant's own unit has to turn up in at least one of the
    // puzzles, not in each.
    std::set<std::string> kinds;
    for (std::int64_t seed : {3, 4, 5}) {
      const kv::Puzzle p = kv::generate(9, "hard", seed, c.variant);
      json req = {
          {"size", 9}, {"givens", p.Grid}, {"current", p.Grid}, {"solution", p.Solution}, {"variant", c.variant}};
      // Regions are sent for a jigsaw alone; an x board that carries them is refused, as checked
      // below.
      if (!p.Regions.empty()) req["regions"] = p.Regions;
      kv::Grid current = p.Grid;
      for (std::size_t k = 0; k < current.size() && current != p.Solution; ++k) {
        req["current"] = current;
        const json j = hint(s, req);
        ASSERT_FALSE(j["steps"].empty()) << j.dump();
        for (const json& st : j["steps"])
          for (const json& u : st["units"]) {
            kinds.insert(u["kind"]);
            // In a jigsaw the regions take the place of the boxes, so no step may name a box
            // there, and an x board has no regions to name.
            EXPECT_NE(u["kind"], c.variant == std::string("x") ? "region" : "box") << st.dump();
          }
        const json& last = j["steps"].back();
        const auto cell = last["cell"].get<std::size_t>();
        ASSERT_EQ(last["digit"], p.Solution[cell]);
        current[cell] = p.Solution[cell];
      }
      EXPECT_EQ(current, p.Solution);
      if (c.variant == std::string("jigsaw")) {
        // Each bad request starts from a fresh copy of the good one, so a refusal comes from a
        // single change.
        json bad = req;
        bad.erase("regions");
        EXPECT_EQ(s.post("/api/hint", bad.dump()).status, 400) << "jigsaw without its regions";
        bad = req;
        bad["variant"] = "x";
        EXPECT_EQ(s.post("/api/hint", bad.dump()).status, 400) << "regions on an x board";
        bad = req;
        bad["regions"][0] = 8;
        EXPECT_EQ(s.post("/api/hint", bad.dump()).body, kBad) << "a region broken in two";
      } else {
        json bad = req;
        bad["variant"] = "diagonals";
        EXPECT_EQ(s.post("/api/hint", bad.dump()).body, kBad);
      }
    }
    EXPECT_TRUE(kinds.count(c.kind)) << c.variant;
  }
}

TEST(HintRoute, WrongEntriesComeFirstAndGivensAreNotEntries) {
  Server s;
  Board b = board(6, kSingle);
  // The puzzle with two of its givens left to the player, who has put them in.
  const kv::Grid entered = b.givens;
  // Cells 0 and 2 now count as the player's, while the solution and the entered board still hold
  // their digits.
  b.givens[0] = b.givens[2] = 0;
  kv::Grid current = entered;
  current[0] = 2;                      // the solution has 1 here
  current[1] = b.solution[1];          // right
  // Turns 1 to 5 into the next digit and 6 into 1, so the entry stays within 1 to 6 and yet
  // differs from the solution.
  current[6] = b.solution[6] % 6 + 1;  // wrong
  json j = hint(s, body(b, current));
  // Wrong cells are listed in rising order and no step is given while there are any. Cells 1 and 2
  // are the player's too, but right, so they are not listed.
  EXPECT_EQ(j, json::parse(R"({"technique":"wrong","wrong":[0,6],"steps":[]})"));
  // Whatever the current board holds at a given is not the player's.
  current = entered;
  // If this 6 were taken at its word, row 0 would already have its 6 and the single in cell 5
  // would be gone. The hint stays the same because the givens decide what a given cell holds.
  current[3] = 6;  // a given 3
  j = hint(s, body(b, current));
  EXPECT_EQ(j["technique"], "nakedSingle");
  EXPECT_EQ(j["steps"][0]["cell"], 5);
}

TEST(HintRoute, NoneWhenSolvedOrBeyondTheTechniques) {
  Server s;
  const Board stuck = board(9, kStuck);
  const json none = json::parse(R"({"technique":"none","wrong":[],"steps":[]})");
  EXPECT_EQ(hint(s, body(stuck, stuck.solution)), none);
  // Following the placements, each right, until the techniques run out.
  kv::Grid current = stuck.givens;
  int placed = 0;
  // Asks again after each placement. The check that the named cell is empty makes every round fill
  // a new one, so the loop must end.
  for (json j = hint(s, body(stuck, current)); j["technique"] != "none"; j = hint(s, body(stuck, current))) {
    ASSERT_FALSE(j["steps"].empty()) << j;
    const json& last = j["steps"].back();
    const auto cell = last["cell"].get<std::size_t>();
    ASSERT_EQ(current[cell], 0);
    ASSERT_EQ(last["digit"], stuck.solution[cell]);
    current[cell] = last["digit"];
    ++placed;
  }
  EXPECT_GT(placed, 10);
  // Without this, "none" could just mean that the board was solved, as in the first request of
  // this test.
  EXPECT_NE(current, stuck.solution);
}

TEST(HintRoute, RefusesEveryBadBodyWithItsOneText) {
  Server s;
  const Board b = board(6, kSingle);
  // Sets a key that is there or adds one that is not, so it also serves for the unknown key at the
  // end.
  auto with = [&](const char* key, const json& v) {
    json j = body(b, b.givens);
    j[key] = v;
    return j.dump();
  };
  auto without = [&](const char* key) {
    json j = body(b, b.givens);
    j.erase(key);
    return j.dump();
  };
  // The grid is copied into JSON first, because a kv::Grid could not hold the text, null, fraction
  // or boolean that some cases need.
  auto changed = [&](const kv::Grid& g, std::size_t i, const json& v) {
    json a = g;
    a[i] = v;
    return a;
  };
  kv::Grid clash = b.solution;
  // Both cells are in row 0, so the row keeps all its digits, but columns 0 and 1 now each hold
  // one twice. Digits in range are therefore not enough for a solution to be accepted.
  std::swap(clash[0], clash[1]);
  kv::Grid givenAgainst = b.givens;
  // A digit that is valid by itself, but the solution has 1 in this cell.
  givenAgainst[0] = 2;
  const std::string ok = body(b, b.givens).dump();
  const std::string bodies[] = {
      "",
      "not json",
      "{",
      "[]",
      "null",
      "{}",
      without("size"),
      without("givens"),
      without("current"),
      without("solution"),
      with("size", 7),
      with("size", 9),  // 36 cells for 81
      with("size", 4),  // 36 cells for 16
      with("size", 5),
      with("size", -6),
      with("size", "6"),
      with("size", 6.0),
      with("size", nullptr),
      with("size", 18446744073709551615ull),
      with("givens", nullptr),
      with("givens", "1 0 2"),
      with("current", json::array()),
      with("current", kv::Grid(35, 0)),
      with("current", kv::Grid(37, 0)),
      with("current", changed(b.givens, 1, 7)),
      with("current", changed(b.givens, 1, -1)),
      with("current", changed(b.givens, 1, 1.5)),
      with("current", changed(b.givens, 1, "1")),
      with("current", changed(b.givens, 1, nullptr)),
      with("current", changed(b.givens, 1, true)),
      with("givens", changed(b.givens, 1, 9223372036854775807)),
      with("solution", changed(b.solution, 4, 0)),
      with("solution", clash),
      with("givens", givenAgainst),
      // A good request that only ends after 16 KiB.
      ok.substr(0, 1) + std::string(16384, ' ') + ok.substr(1),
      "{\"size\":" + std::string(10000, '[') + std::string(10000, ']') + "}",
  };
  for (const std::string& text : bodies) {
    auto r = s.post("/api/hint", text);
    // The last two bodies are both longer than 16384 bytes, the nested one with over 20000, so
    // what is expected of them follows from their length.
    const kvtest::Refusal want = kvtest::refusalOf(text.size(), kv::kHintLimit, kBad);
    EXPECT_EQ(r.status, want.status) << text.substr(0, 120);
    EXPECT_EQ(r.body, want.body) << text.substr(0, 120);
  }
  // Keys it does not know are ignored, and so is what follows the value.
  auto r = s.post("/api/hint", with("notes", json::array({1, 2})) + " trailing");
  EXPECT_EQ(r.status, 200) << r.body;
}

TEST(HintRoute, StandsBehindTheGuard) {
  Server s;
  const Board b = board(6, kSingle);
  const std::string text = body(b, b.givens).dump();
  // Sent without the token, a body that is otherwise good gets 403. With the token the guard lets
  // the second request through, and it fails on its method instead.
  EXPECT_EQ(kvtest::request(s.port(), "POST", s.at("/api/hint"), text).status, 403);
  EXPECT_EQ(kvtest::request(s.port(), "GET", s.at("/api/hint"), "", {{"X-Token", s.token()}}).status, 405);
}

}  // namespace
