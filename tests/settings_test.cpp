// The settings record and its file text: the exact indented layout, and a
// reader that keeps whatever it can.
#include <gtest/gtest.h>

#include <string>

#include "model/settings.h"

namespace {

TEST(Settings, EncodeWritesTheIndentedLayout) {
  struct Case {
    bool accepted;
    const char* draft;
    const char* want;
  };
  const Case cases[] = {
      {false, "", "{\n  \"accepted\": false\n}"},
      {true, "", "{\n  \"accepted\": true\n}"},
      {true, "7", "{\n  \"accepted\": true,\n  \"draft\": 7\n}"},
      {false, R"({"title":"<b>","puzzles":[1,{"a":[]}],"per":4})",
       "{\n  \"accepted\": false,\n  \"draft\": {\n    \"title\": \"\\u003cb\\u003e\",\n"
       "    \"puzzles\": [\n      1,\n      {\n        \"a\": []\n      }\n    ],\n    \"per\": 4\n  }\n}"},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::encodeSettings({c.accepted, c.draft}), c.want) << c.draft;
}

TEST(Settings, DecodeKeepsTheDraftKeysInTheirOrder) {
  const std::string draft = R"({"zeta":1,"alpha":{"y":2,"b":[3,"x"]},"mid":null})";
  const kv::Settings s = kv::decodeSettings(kv::encodeSettings({true, draft}));
  EXPECT_TRUE(s.Accepted);
  EXPECT_EQ(s.Draft, draft);
  // And again: the file written from what was read is the same file.
  EXPECT_EQ(kv::encodeSettings(kv::decodeSettings(kv::encodeSettings(s))), kv::encodeSettings(s));
}

TEST(Settings, DecodeKeepsEveryKeyItCanRead) {
  struct Case {
    const char* text;
    bool accepted;
    std::string draft;
  };
  const Case cases[] = {
      {"", false, ""},
      {"not json", false, ""},
      {"[true]", false, ""},
      {R"({"accepted":"yes","draft":[1]})", false, "[1]"},
      {R"({"accepted":true,"draft":null})", true, ""},
      {R"({"accepted":true,"other":1})", true, ""},
      {R"({"draft":"text"})", false, R"("text")"},
      {R"({"accepted":1,"draft":{"a":1}})", false, R"({"a":1})"},
  };
  for (const Case& c : cases) {
    const kv::Settings s = kv::decodeSettings(c.text);
    EXPECT_EQ(s.Accepted, c.accepted) << c.text;
    EXPECT_EQ(s.Draft, c.draft) << c.text;
  }
}

// Files damaged by hand or by another program: a value that cannot be read is
// skipped and the members after it are still read, so acceptance is not lost
// to a damaged draft in front of it.
TEST(Settings, DecodeSkipsADamagedValueAndReadsOn) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string text;
    bool accepted;
    std::string draft;
  };
  const Case cases[] = {
      {bom + R"({"accepted": true})", true, ""},
      {bom + "{\n  \"accepted\": true,\n  \"draft\": [1]\n}", true, "[1]"},
      {R"({"draft": "\ud800", "accepted": true})", true, ""},
      {R"({"draft": {"t": "\udc00x"}, "accepted": true})", true, ""},
      {"{\"draft\": \"\xff\xfe\", \"accepted\": true}", true, ""},
      {"{\"draft\": {\"t\": \"\xc3\"}, \"accepted\": true}", true, ""},
      {"{\"draft\": \"a\x01b\", \"accepted\": true}", true, ""},
      {R"({"draft": [1, 2,], "accepted": true})", true, ""},
      {R"({"draft": tru, "accepted": true})", true, ""},
      {R"({"draft": 1e999, "accepted": true})", true, ""},
      {"{\"dr\xff"
       "aft\": 1, \"accepted\": true}",
       true, ""},
      {R"({"accepted": true, "draft": {"a": })", true, ""},
      {R"({"accepted": tru, "draft": [2]})", false, "[2]"},
      {R"({"draft": "\ud800", "accepted": false})", false, ""},
  };
  for (const Case& c : cases) {
    const kv::Settings s = kv::decodeSettings(c.text);
    EXPECT_EQ(s.Accepted, c.accepted) << c.text;
    EXPECT_EQ(s.Draft, c.draft) << c.text;
  }
}

}  // namespace
