// The settings routes over real sockets: "/api/state", "/api/draft",
// "/api/accept" and the settings file behind them, and "/api/open".
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/settings_file.h"
#include "app/settings_routes.h"
#include "platform/platform.h"
#include "support.h"

using kvtest::Server;

namespace {
std::string slurp(const std::string& path) { return kv::platform::readFile(path).value_or("<missing>"); }
void put(const std::string& path, const std::string& text) {
  // Through the platform, so that a Hebrew name is the same file on Windows
  // (a narrow std::ofstream path there means the ANSI code page, not UTF-8).
  ASSERT_FALSE(kv::platform::makeDirs(path.substr(0, path.rfind('/'))));
  ASSERT_FALSE(kv::platform::writeFileAtomic(path, text));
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
    EXPECT_EQ(s.post("/api/draft", body).status, body.size() > kv::kDraftLimit ? 413 : 400) << body.size();
  }
  EXPECT_NE(s.post("/api/state").body.find("\"draft\":[1]"), std::string::npos);
  // A value is taken whatever follows it within the limit; a body longer than
  // the limit is refused from its length, however early its value ends.
  EXPECT_EQ(s.post("/api/draft", "[2]" + std::string(kv::kDraftLimit - 3, ' ')).status, 200);
  EXPECT_EQ(s.post("/api/draft", "[3]" + std::string(kv::kDraftLimit - 2, ' ')).status, 413);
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
      // A damaged draft costs only itself: the terms read before it stay.
      {"{\"accepted\": true, \"draft\": {\"cut", true, ""},
      {"{\n  \"accepted\": true,\n  \"draft\": [\"a\\udc00b\"]\n}", true, ""},
      {"{\"accepted\": true, \"draft\": [\"\xC0\xAF\"]}", true, ""},
      {"{\"accepted\": true, \"draft\": {\"n\": 1e999999}}", true, ""},
      {"{\"accepted\": true, \"draft\": " + std::string(33, '[') + std::string(33, ']') + "}", true, ""},
      // Files of an older version could hold any depth; it is skipped, not recursed into.
      {"{\"accepted\": true, \"draft\": " + std::string(200000, '[') + std::string(200000, ']') + "}", true, ""},
      {"{\"accepted\": true, \"draft\": [1, 2.50, \"x\"], \"accepted\": 7}", true, "[1,2.50,\"x\"]"},
      {"{\"accepted\": true, \"draft\": null}", true, ""},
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

// Drafts that could not be read back are refused at the door, so the terms and
// the last good draft survive a restart whatever the page sends.
TEST(Settings, UnreadableDraftsAreRefusedAndNothingIsLost) {
  kvtest::TempDir d;
  kv::Config cfg;
  cfg.settingsPath = d.file("config/settings.json");
  cfg.outputDir = d.file("out");
  cfg.dataDir = d.file("data");
  const std::string good = "{\"title\":\"\xF0\x9F\x98\x80 \\ud83d\\ude00\",\"n\":[1e308,-0.5,1e-999999]}";
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"lone low surrogate", "{\"title\":\"a\\udc00b\"}"},
      {"high surrogate at the end", "{\"title\":\"a\\ud83d\"}"},
      {"high surrogate before a letter", "{\"title\":\"\\ud83dx\"}"},
      {"high surrogate before a high one", "{\"title\":\"\\ud83d\\ud83d\"}"},
      {"invalid byte", "{\"title\":\"a\xFF\"}"},
      {"overlong slash", "{\"title\":\"\xC0\xAF\"}"},
      {"encoded surrogate", "{\"title\":\"\xED\xA0\x80\"}"},
      {"cut sequence", "{\"title\":\"\xE2\x82\"}"},
      {"beyond U+10FFFF", "{\"title\":\"\xF4\x90\x80\x80\"}"},
      {"invalid byte in a key", "{\"\xFE\":1}"},
      {"number beyond a double", "{\"n\":1e999999}"},
      {"negative number beyond a double", "[-1e309]"},
      {"integer of 400 digits", "[" + std::string(400, '9') + "]"},
      {"33 levels", std::string(33, '[') + std::string(33, ']')},
      {"deep objects",
       [] {
         std::string t;
         for (int i = 0; i < 40; ++i) t += "{\"a\":";
         return t + "1" + std::string(40, '}');
       }()},
      {"250 KiB of nesting", std::string(128000, '[') + std::string(128000, ']')},
  };
  {
    Server s(cfg);
    ASSERT_EQ(s.post("/api/accept").status, 200);
    ASSERT_EQ(s.post("/api/draft", good).status, 200);
    for (const Case& c : cases) {
      auto r = s.post("/api/draft", c.body);
      EXPECT_EQ(r.status, 400) << c.name;
      EXPECT_EQ(r.body.substr(0, 6), "draft ") << c.name << ": " << r.body;
    }
  }
  // The nesting cap itself is fine.
  const std::string deepest = std::string(32, '[') + std::string(32, ']');
  Server again(cfg);
  auto st = again.post("/api/state");
  EXPECT_NE(st.body.find("\"accepted\":true,\"draft\":" + good + ","), std::string::npos) << st.body;
  EXPECT_EQ(again.post("/api/draft", deepest).status, 200);
  EXPECT_EQ(kv::loadSettings(cfg.settingsPath).Draft, deepest);
}

// The indented file carries each line's depth in spaces, so the nesting cap is
// what keeps it linear in the body: the worst draft within the limit, numbers
// at the deepest level, writes a file of a bounded multiple of the body.
TEST(Settings, TheLargestDraftMakesABoundedFile) {
  Server s;
  const std::size_t limit = 256 * 1024;
  std::string body(31, '[');
  body += "[0";
  while (body.size() + 2 + 32 < limit) body += ",0";
  body += std::string(32, ']');
  ASSERT_EQ(s.post("/api/draft", body).status, 200);
  auto size = kv::platform::fileSize(s.app().cfg.settingsPath);
  ASSERT_TRUE(size);
  std::printf("largest settings.json: %llu bytes from a %zu byte draft\n", static_cast<unsigned long long>(*size),
              body.size());
  EXPECT_LT(*size, 36 * limit);
  EXPECT_EQ(kv::loadSettings(s.app().cfg.settingsPath).Draft, body);
}

// A run killed mid-save leaves its temporary files; the next start removes
// those, and only those, in its own folders: beside settings.json, beside the
// launch record and the window file, and the saves cut short in the output
// folder. A save of a process that still runs (a second start writing the
// window file) is left alone.
TEST(Settings, StartRemovesOnlyItsOwnStaleTemporaryFiles) {
  kvtest::TempDir d;
  kv::Config cfg;
  cfg.settingsPath = d.file("config/settings.json");
  cfg.outputDir = d.file("out");
  cfg.dataDir = d.file("data");
  // No process can have this id (POSIX ids stay below 2^31; Windows has none so high).
  const std::string dead = "4000000000";
#ifdef _WIN32
  const std::string live = "";
#else
  const std::string live = std::to_string(getppid());
#endif
  std::vector<std::string> gone = {"config/settings.json.tmp" + dead + "-456",
                                   "config/settings.json.tmp" + dead + "-18446744073709551615",
                                   "data/instance.json.tmp" + dead + "-1",
                                   "data/window.html.tmp" + dead + "-2",
                                   "data/window.html.tmp" + std::to_string(kv::platform::processId()) + "-3",
                                   "out/a.docx.kavrilon-tmp",
                                   "out/סודוקו (2).pdf.kavrilon-tmp"};
  std::vector<std::string> kept = {"config/settings.json.tmp", "config/settings.json.tmpx-1",
                                   "config/settings.json.tmp1-", "config/other.json.tmp1-2", "config/notes.txt",
                                   "data/instance.json", "data/instance.lock", "data/window.html.tmp", "out/a.docx",
                                   "out/notes.kavrilon-tmp", "out/a.docx.kavrilon-tmp.txt", "data/a.docx.kavrilon-tmp",
                                   // a browser's downloads in progress
                                   "out/a.docx.part", "out/סודוקו (2).pdf.part"};
  if (!live.empty()) kept.push_back("data/window.html.tmp" + live + "-4");
  for (const auto& f : gone) put(d.file(f), "x");
  for (const auto& f : kept) put(d.file(f), "x");
  for (const auto& f : gone) ASSERT_EQ(kv::platform::pathState(d.file(f)), kv::platform::PathState::Exists) << f;
  Server s(cfg);
  ASSERT_EQ(s.post("/api/ping").status, 200);  // serving, so that the stop below is heard
  for (const auto& f : gone) EXPECT_EQ(kv::platform::pathState(d.file(f)), kv::platform::PathState::Missing) << f;
  for (const auto& f : kept) EXPECT_EQ(kv::platform::pathState(d.file(f)), kv::platform::PathState::Exists) << f;
}

// A draft that cannot be written is refused with the Hebrew text, for the page
// to show and try again; the terms are accepted all the same (the user is
// told that they will be asked again). Memory keeps both either way.
TEST(Settings, AFailedSaveIsSaidAndKeepsMemory) {
  kvtest::TempDir d;
  put(d.file("blocker"), "a file where the folder should be");
  kv::Config cfg;
  cfg.settingsPath = d.file("blocker/settings.json");
  Server s(cfg);
  auto r = s.post("/api/accept");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(nlohmann::json::parse(r.body),
            (nlohmann::json{
                {"saved", false},
                {"notice", "לא הצלחנו לשמור את ההסכמה לתנאי השימוש, ולכן נשאל עליה שוב בפעם הבאה שהתוכנה תיפתח."}}));
  auto draft = s.post("/api/draft", "{\"title\": \"x\"}");
  EXPECT_EQ(draft.status, 400);
  EXPECT_EQ(draft.body, "לא הצלחנו לשמור את ההגדרות\n");
  const std::string state = s.post("/api/state").body;
  EXPECT_NE(state.find("\"accepted\":true"), std::string::npos);
  EXPECT_NE(state.find("\"draft\":{\"title\":\"x\"}"), std::string::npos);
  EXPECT_FALSE(kv::platform::readFile(cfg.settingsPath));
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
      {"{}", folder},  // made first, when it does not exist yet
      {"not json", folder},
      {"{\"path\": 5}", folder},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/a.docx")) + "}", folder + "/a.docx"},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "//sub/")) + "}", folder + "/sub"},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/sub/a.docx")) + "}", ""},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/../x.docx")) + "}", ""},
      {"{\"path\": \"a.docx\"}", ""},
      {"{\"path\": \"/etc/passwd\"}", ""},
      // The opener would stop at the NUL and open the folder's parent.
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/..\0x")) + "}", ""},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/a\x01.docx")) + "}", ""},
      {"{\"path\": " + kv::jsonText(nlohmann::json(folder + "/a\n.docx")) + "}", ""},
  };
  std::vector<std::string> expected;
  for (auto& c : cases) {
    auto r = s.post("/api/open", c.body);
    // What the folder holds comes once the folder is there.
    if (kv::platform::pathState(folder + "/sub") == kv::platform::PathState::Missing) {
      ASSERT_FALSE(kv::platform::makeDirs(folder + "/sub"));
      put(folder + "/a.docx", "x");
    }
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
}

// A saved file that was moved or deleted since is said to be gone, by name,
// and nothing is handed to the opener; with no opener at all the page hears
// that too.
TEST_F(OpenTest, AFileThatIsGoneOrNoOpenerIsSaid) {
  Server s;
  const std::string folder = s.app().cfg.outputDir;
  ASSERT_FALSE(kv::platform::makeDirs(folder));
  const auto r = s.post("/api/open", "{\"path\": " + kv::jsonText(nlohmann::json(folder + "/ספר (2).docx")) + "}");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "הקובץ \u2068ספר (2).docx\u2069 כבר לא נמצא בתיקייה. ייתכן שהוא הועבר או נמחק.\n");
  EXPECT_EQ(s.post("/api/open", "{}").status, 200);
  EXPECT_EQ(opened(1), std::vector<std::string>{folder});
  setenv("PATH", dir.file("empty").c_str(), 1);
  const auto none = s.post("/api/open", "{}");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.body, "לא נמצאה במחשב תוכנה שפותחת קבצים ותיקיות.\n");
}

// A body past the route's limit is refused from its length and opens nothing;
// the next good one opens as always.
TEST_F(OpenTest, AnOverLimitBodyOpensNothing) {
  Server s;
  std::string folder = s.app().cfg.outputDir;
  std::string body = "{\"path\": " + kv::jsonText(nlohmann::json(folder + "/a.docx")) + ", \"pad\": \"" +
                     std::string(5000, 'x') + "\"}";
  EXPECT_EQ(s.post("/api/open", body).status, 413);
  EXPECT_EQ(s.post("/api/open", "{\"path\": " + kv::jsonText(nlohmann::json(folder)) + "}").status, 200);
  EXPECT_EQ(opened(1), std::vector<std::string>{folder});
}

// An entry of the output folder that is a link leads where its real path
// does: out of the folder it is refused, within it it opens.
TEST_F(OpenTest, ALinkOutOfTheFolderIsRefused) {
  Server s;
  const std::string folder = s.app().cfg.outputDir;
  ASSERT_FALSE(kv::platform::makeDirs(folder + "/sub"));
  put(folder + "/a.docx", "x");
  const std::string outside = dir.file("secret.txt");
  put(outside, "x");
  ASSERT_EQ(symlink("/etc", (folder + "/etc").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (folder + "/secret.docx").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/a.docx").c_str(), (folder + "/same.docx").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/sub").c_str(), (folder + "/sub-link").c_str()), 0);
  auto open = [&](const std::string& name) {
    return s.post("/api/open", "{\"path\": " + kv::jsonText(nlohmann::json(folder + "/" + name)) + "}");
  };
  for (const char* name : {"etc", "secret.docx"}) {
    const auto r = open(name);
    EXPECT_EQ(r.status, 400) << name;
    EXPECT_EQ(r.body, "forbidden\n") << name;
  }
  for (const char* name : {"same.docx", "sub-link"}) EXPECT_EQ(open(name).status, 200) << name;
  EXPECT_EQ(opened(2), (std::vector<std::string>{folder + "/same.docx", folder + "/sub-link"}));
}
#endif  // _WIN32

// A school accepts the terms once for the machine; each user's own acceptance
// still counts where the machine's file says nothing or cannot be read.
TEST(Settings, TheMachineWideAcceptanceCountsForEveryUser) {
  struct Case {
    const char* what;
    const char* machine;  // nullptr: no machine file
    const char* user;     // nullptr: no settings.json of the user
    bool accepted;
  } cases[] = {
      {"nothing anywhere", nullptr, nullptr, false},
      {"accepted for the machine", "{\"accepted\": true}", nullptr, true},
      {"refused for the machine", "{\"accepted\": false}", nullptr, false},
      {"a machine file that is not JSON", "accepted", nullptr, false},
      {"a machine file with a string", "{\"accepted\": \"yes\"}", nullptr, false},
      {"the user's own acceptance", "{\"accepted\": false}", "{\"accepted\": true}", true},
  };
  for (const Case& c : cases) {
    kvtest::TempDir d;
    kv::Config cfg;
    cfg.settingsPath = d.file("config/settings.json");
    cfg.machineSettingsPath = d.file("machine/settings.json");
    if (c.machine) put(cfg.machineSettingsPath, c.machine);
    if (c.user) put(cfg.settingsPath, c.user);
    Server s(cfg);
    auto state = nlohmann::json::parse(s.post("/api/state").body, nullptr, false);
    ASSERT_TRUE(state.is_object()) << c.what;
    EXPECT_EQ(state["accepted"], c.accepted) << c.what;
    // The machine's file is read, never written.
    EXPECT_EQ(slurp(cfg.machineSettingsPath), c.machine ? c.machine : "<missing>") << c.what;
  }
}
