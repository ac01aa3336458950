// The JSON writing rules: escaping, key order, raw values.
#include <gtest/gtest.h>

#include "base/json.h"

using namespace kv;

TEST(JsonText, EscapesHtmlAndLineSeparatorsInsideStrings) {
  ojson v;
  v["title"] = "</script> & <b>\u2028x\u2029";
  v["n"] = 5;
  EXPECT_EQ(jsonText(v), R"({"title":"\u003c/script\u003e \u0026 \u003cb\u003e\u2028x\u2029","n":5})");
}

// Insertion order survives in ojson, while nlohmann::json sorts its keys, so name comes out before
// path though it was set second.
TEST(JsonText, RecordsKeepFieldOrderAndMapsSortKeys) {
  ojson rec;
  rec["size"] = 9;
  rec["level"] = "easy";
  nlohmann::json map;
  map["path"] = "p";
  map["name"] = "n";
  EXPECT_EQ(jsonText(rec), R"({"size":9,"level":"easy"})");
  EXPECT_EQ(jsonText(map), R"({"name":"n","path":"p"})");
}

// The end is the offset just past the value, leading blanks included: two blanks plus the six
// characters of [1, 2] give 8. Text after the value is ignored; a broken or unfinished value gives
// nullopt.
TEST(JsonValueEnd, FindsTheEndOfTheFirstValue) {
  struct Case {
    std::string text;
    std::optional<std::size_t> end;
  } cases[] = {
      {"{}", 2},
      {"  [1, 2] trailing", 8},
      {"\"a\\u00e9\\\"\" x", 11},
      {"-0.5e+3,", 7},
      {"true false", 4},
      {"{\"a\":[{\"b\":null}]}", 18},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"{", std::nullopt},
      {"{\"a\" 1}", std::nullopt},
      {"[1,]", std::nullopt},
      {"01", 1},  // a number ends at the leading zero, like any reader of a stream
      {"\"tab\there\"", std::nullopt},
      {"\"\\x\"", std::nullopt},
      {"nul", std::nullopt},
      {"{'a':1}", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(jsonValueEnd(c.text), c.end) << c.text;
}

TEST(JsonValueEnd, DeepNestingDoesNotExhaustTheStack) {
  // One call per open bracket would need 200000 nested stack frames here.
  std::string deep(200000, '[');
  EXPECT_EQ(jsonValueEnd(deep), std::nullopt);
  EXPECT_EQ(jsonValueEnd(deep + std::string(200000, ']')), 400000u);
}

TEST(RawJson, CompactKeepsTokensAndIndentLaysOutByLevel) {
  std::string raw = "{ \"a\" : [ 1.50 , {\"b\" : \"x <y>\"} , [ ] , { } ], \"c\":\"sp ace\" }";
  EXPECT_EQ(rawCompact(raw), R"({"a":[1.50,{"b":"x \u003cy\u003e"},[],{}],"c":"sp ace"})");
  // Level 1 puts the keys at four blanks and the closing brace at two; the opening brace gets
  // none, as it continues a line.
  EXPECT_EQ(rawIndent(raw, 1),
            "{\n    \"a\": [\n      1.50,\n      {\n        \"b\": \"x \\u003cy\\u003e\"\n      },\n"
            "      [],\n      {}\n    ],\n    \"c\": \"sp ace\"\n  }");
  EXPECT_EQ(rawIndent("7", 1), "7");
}
