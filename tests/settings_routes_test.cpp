// The settings routes over real sockets: "/api/state", "/api/draft",
// "/api/accept" and the settings file behind them, and "/api/open".
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/settings_file.h"
#include "platform/platform.h"
#include "support.h"

using kvtest::Server;

namespace {
std::string slurp(const std::string& path) { return kv::platform::readFile(path).value_or("<missing>"); }
void put(const std::string& path, const std::string& text) {
  ASSERT_FALSE(kv::platform::makeDirs(path.substr(0, path.rfind('/'))));
  std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(Settings, StateDraftAndAcceptWriteTheExactFile) {
  Server s;
  const std::string file = s.app().cfg.settingsPath;
  auto st = s.post("/api/state");
  ASSERT_EQ(st.status, 200);
  EXPECT_EQ(st.body, "{\"accepted\":false,\"draft\":null,\"folder\":" +
                         kv::jsonText(nlohmann::json(s.app().cfg.outputDir)) + "}\n");

  EXPECT_EQ(s.post("/api/accept").body, "true\n");
  EXPECT_EQ(slurp(file), "{\n  \"accepted\": true\n}");

  auto d = s.post("/api/draft", " { \"title\" : \"a<b\",\n \"counts\": [1, 2.50, {}] , \"x\":null } trailing");
  EXPECT_EQ(d.status, 200);
  EXPECT_EQ(d.body, "true\n");
  EXPECT_EQ(slurp(file),
            "{\n  \"accepted\": true,\n  \"draft\": {\n    \"title\": \"a\\u003cb\",\n    \"counts\": [\n"
            "      1,\n      2.50,\n      {}\n    ],\n    \"x\": null\n  }\n}");
  st = s.post("/api/state");
  EXPECT_NE(st.body.find("\"draft\":{\"title\":\"a\\u003cb\",\"counts\":[1,2.50,{}],\"x\":null}"), std::string::npos)
      << st.body;
#ifndef _WIN32  // permission bits are a POSIX notion
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
#endif
}

TEST(Settings, BadDraftBodiesAreRefusedAndKeepTheDraft) {
  Server s;
  ASSERT_EQ(s.post("/api/draft", "[1]").status, 200);
  std::string big = "\"" + std::string(262144, 'a') + "\"";
  for (const std::string& body : {std::string(), std::string("not json"), std::string("{\"a\":"), big}) {
    EXPECT_EQ(s.post("/api/draft", body).status, 400) << body.size();
  }
  // A value that ends within the limit is taken whatever follows it.
  EXPECT_EQ(s.post("/api/draft", "[2]" + std::string(300000, ' ')).status, 200);
  EXPECT_NE(s.post("/api/state").body.find("\"draft\":[2]"), std::string::npos);
}

TEST(Settings, LoadIsForgivingAndTheNextSaveRepairs) {
  kvtest::TempDir d;
  std::string f = d.file("s.json");
  struct Case {
    std::string text;
    bool accepted;
    std::string draft;
  } cases[] = {
      {"{\"accepted\": \"yes\", \"draft\": {\"b\": 1, \"a\": [true]}}", false, "{\"b\":1,\"a\":[true]}"},
      {"{\"accepted\": true, \"draft\": {\"cut", false, ""},
      {"{\"accepted\": true, \"other\": 5}", true, ""},
      {"[true]", false, ""},
      {"", false, ""},
  };
  for (auto& c : cases) {
    put(f, c.text);
    auto got = kv::loadSettings(f);
    EXPECT_EQ(got.Accepted, c.accepted) << c.text;
    EXPECT_EQ(got.Draft, c.draft) << c.text;
  }
  EXPECT_FALSE(kv::loadSettings(d.file("missing.json")).Accepted);
}

TEST(Settings, AFailedSaveAnswersTheHebrewTextAndKeepsMemory) {
  kvtest::TempDir d;
  put(d.file("blocker"), "a file where the folder should be");
  kv::Config cfg;
  cfg.settingsPath = d.file("blocker/settings.json");
  Server s(cfg);
  auto r = s.post("/api/accept");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "לא הצלחנו לשמור את ההגדרות\n");
  EXPECT_NE(s.post("/api/state").body.find("\"accepted\":true"), std::string::npos);
}

TEST(Settings, OverlappingSavesLeaveTheNewestDraft) {
  Server s;
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i) ts.emplace_back([&, i] { s.post("/api/draft", "[" + std::to_string(i) + "]"); });
  for (auto& t : ts) t.join();
  std::string held = s.app().settings.Draft;
  EXPECT_EQ(kv::loadSettings(s.app().cfg.settingsPath).Draft, held);
}

// The URL handler is xdg-open here; the Windows tests cover rundll32.
#ifndef _WIN32
class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fake URL handler first on PATH records what it was asked to open.
    bin = dir.file("bin");
    ASSERT_FALSE(kv::platform::makeDirs(bin));
    log = dir.file("opened.log");
    put(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    oldPath = getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
  // What the handler was asked to open, once `count` starts have landed, in order.
  std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      std::ifstream f(log);
      for (std::string l; std::getline(f, l);) lines.push_back(l);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  kvtest::TempDir dir;
  std::string bin, log, oldPath;
};

TEST_F(OpenTest, OpensTheFolderOrAnEntryDirectlyInIt) {
  Server s;
  std::string folder = s.app().cfg.outputDir;
  struct Case {
    std::string body;
    std::string target;  // "" = refused
  } cases[] = {
      {"{}", folder},
      {"not json", folder},
      {"{\"path\": 5}", folder},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/a.docx")) + "}", folder + "/a.docx"},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "//sub/")) + "}", folder + "/sub"},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/sub/a.docx")) + "}", ""},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/../x.docx")) + "}", ""},
      {"{\"path\": \"a.docx\"}", ""},
      {"{\"path\": \"/etc/passwd\"}", ""},
  };
  std::vector<std::string> expected;
  for (auto& c : cases) {
    auto r = s.post("/api/open", c.body);
    if (c.target.empty()) {
      EXPECT_EQ(r.status, 400) << c.body;
      EXPECT_EQ(r.body, "forbidden\n");
    } else {
      EXPECT_EQ(r.status, 200) << c.body;
      EXPECT_EQ(r.body, "true\n");
      expected.push_back(c.target);
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened(expected.size()), expected);
  struct stat info;
  EXPECT_EQ(stat(folder.c_str(), &info), 0) << "the folder is created before it is opened";
}

TEST_F(OpenTest, AnOverLimitBodyOpensTheFolder) {
  Server s;
  std::string folder = s.app().cfg.outputDir;
  std::string body = "{\"path\": " + kv::jsonText(nlohmann::json(folder + "/a.docx")) + ", \"pad\": \"" +
                     std::string(5000, 'x') + "\"}";
  EXPECT_EQ(s.post("/api/open", body).status, 200);
  EXPECT_EQ(opened(1), std::vector<std::string>{folder});
}
#endif  // _WIN32
