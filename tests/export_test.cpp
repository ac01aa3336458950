// "/api/docx" and "/api/pdf" through real sockets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "support.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kSaveFailed = "לא הצלחנו לשמור את הקובץ. אולי הוא פתוח בתוכנה אחרת?";
const std::string kPdfFailed = "לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור \"שמירה כ-PDF\".";

// A valid board: a shifted pattern for the solution, every other cell given.
json puzzle(int n = 9) {
  json grid = json::array(), solution = json::array();
  int br = n == 6 ? 2 : 3;
  for (int r = 0; r < n; r++)
    for (int c = 0; c < n; c++) {
      int d = (r % br * 3 + r / br + c) % n + 1;
      solution.push_back(d);
      grid.push_back((r + c) % 2 == 0 ? d : 0);
    }
  return {{"size", n}, {"level", "easy"}, {"grid", grid}, {"solution", solution}, {"seed", 1}, {"clues", 41}};
}

std::string booklet(const std::string& title, int count = 1, int perPage = 1, bool solutions = false) {
  json b = {{"title", title}, {"perPage", perPage}, {"solutions", solutions}, {"puzzles", json::array()}};
  for (int i = 0; i < count; i++) b["puzzles"].push_back(puzzle());
  return b.dump();
}

struct Saved {
  std::string name, path;
};

Saved saved(const kvtest::HttpResult& r) {
  EXPECT_EQ(r.status, 200) << r.body;
  json j = json::parse(r.body, nullptr, false);
  if (!j.is_object() || !j["name"].is_string() || !j["path"].is_string()) {
    ADD_FAILURE() << r.body;
    return {};
  }
  // A map: keys in ascending order.
  EXPECT_EQ(r.body.find("{\"name\":"), 0u) << r.body;
  return {j["name"].get<std::string>(), j["path"].get<std::string>()};
}

std::string lastTitle(kv::App& app) {
  std::lock_guard<std::mutex> lk(app.mu);
  return app.last ? app.last->Title : "<none>";
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Export, WordTwiceGivesPlainNameThenCounter) {
  kvtest::Server s;
  const std::string folder = s.app().cfg.outputDir;
  Saved a = saved(s.post("/api/docx", booklet("  חוברת/שבת?  ")));
  EXPECT_EQ(a.name, "חוברת-שבת.docx");
  EXPECT_EQ(a.path, folder + "/" + a.name);
  Saved b = saved(s.post("/api/docx", booklet("חוברת-שבת")));
  EXPECT_EQ(b.name, "חוברת-שבת (2).docx");
  EXPECT_EQ(b.path, folder + "/" + b.name);

  // The file is the package, created 0644 in a folder created 0755.
  struct stat st;
  ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::ifstream f(a.path, std::ios::binary);
  std::string head(4, '\0');
  f.read(head.data(), 4);
  EXPECT_EQ(head, std::string("PK\3\4"));
  // The window's print page keeps its own booklet.
  EXPECT_EQ(lastTitle(s.app()), "<none>");
}

TEST(Export, EmptyTitleAndTheFreedPlainName) {
  kvtest::Server s;
  EXPECT_EQ(saved(s.post("/api/docx", booklet(""))).name, "סודוקו.docx");
  Saved second = saved(s.post("/api/docx", booklet(". / .")));
  EXPECT_EQ(second.name, "סודוקו (2).docx");
  fs::remove(s.app().cfg.outputDir + "/סודוקו.docx");
  EXPECT_EQ(saved(s.post("/api/docx", booklet(""))).name, "סודוקו.docx");
}

TEST(Export, NoNameLeftFailsAndOverwritesNothing) {
  kvtest::Server s;
  const std::string folder = s.app().cfg.outputDir;
  fs::create_directories(folder);
  std::ofstream(folder + "/x.docx") << "mine";
  for (int i = 2; i <= 999; i++) std::ofstream(folder + "/x (" + std::to_string(i) + ").docx") << "mine";
  auto r = s.post("/api/docx", booklet("x"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, kSaveFailed + "\n");
  for (const char* name : {"/x.docx", "/x (999).docx"}) {
    std::ifstream f(folder + name);
    std::string got((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(got, "mine") << name;
  }
}

TEST(Export, PdfWithoutEngineFailsWithItsMessageAndNoFile) {
  kvtest::Server s;  // no browser engine configured
  auto r = s.post("/api/pdf", booklet("ללא"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, kPdfFailed + "\n");
  EXPECT_EQ(listing(s.app().cfg.outputDir), std::vector<std::string>{});
  EXPECT_EQ(lastTitle(s.app()), "<none>");
}

TEST(Export, RefusedBookletChangesNothing) {
  kvtest::Server s;
  ASSERT_EQ(s.post("/api/print", booklet("first")).status, 200);
  saved(s.post("/api/docx", booklet("first")));
  for (const char* path : {"/api/docx", "/api/pdf"}) {
    auto r = s.post(path, booklet("second", 1, 3));  // 3 to a page is no layout
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, std::string("הסודוקו לא תקין\n"));
  }
  EXPECT_EQ(lastTitle(s.app()), "first");
  EXPECT_EQ(listing(s.app().cfg.outputDir), std::vector<std::string>{"first.docx"});
}

TEST(Export, FolderThatCannotBeMade) {
  kvtest::TempDir d;
  std::ofstream(d.file("file")) << "x";
  kv::Config cfg;
  cfg.outputDir = d.file("file/סודוקו");  // under a plain file
  kvtest::Server s(cfg);
  auto r = s.post("/api/docx", booklet("t"));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "לא הצלחנו ליצור את התיקייה " + cfg.outputDir + "\n");
}

// A folder the system refuses (sysfs refuses even root, as a protected or
// read-only Documents folder refuses the user): the message says so and names
// the folder, for the folder itself and for the file in it.
TEST(Export, RefusedFolderIsNamedInTheMessage) {
  if (kv::platform::pathState("/sys/kernel") != kv::platform::PathState::Exists) GTEST_SKIP() << "no sysfs";
  for (const std::string folder : {"/sys", "/sys/סודוקו"}) {
    kv::Config cfg;
    cfg.outputDir = folder;
    kvtest::Server s(cfg);
    for (const char* kind : {"/api/docx", "/api/pdf"}) {
      auto r = s.post(kind, booklet("t"));
      EXPECT_EQ(r.status, 400) << kind;
      EXPECT_EQ(r.body, "אין לתוכנה הרשאה לשמור בתיקייה " + folder + ". ייתכן שהתיקייה מוגנת או לקריאה בלבד.\n")
          << kind << " " << folder;
    }
  }
}

// Titles that are device names on Windows ("com1.txt", "NUL.tar") are saved
// like any other.
TEST(Export, DeviceNameTitlesAreSaved) {
  kvtest::Server s;
  EXPECT_EQ(saved(s.post("/api/docx", booklet("com1.txt"))).name, "com1_.txt.docx");
  EXPECT_EQ(saved(s.post("/api/docx", booklet("NUL.tar"))).name, "NUL_.tar.docx");
}

// A stand-in one-shot engine: it reads the page it was pointed at (a file),
// notes that file's mode, and fetches the address the page forwards to.
std::string forwardingEngine(const kvtest::TempDir& d, const std::string& before = "") {
  return "#!/bin/sh\n"
         "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; addr=$a; done\n"
         "printf '%s\\n' \"$*\" > " +
         d.file("args") +
         "\n"
         "f=${addr#file://}\n"
         "stat -c %a \"$f\" > " +
         d.file("mode") +
         "\n"
         "printf %s \"$f\" > " +
         d.file("page") +
         "\n"
         "to=$(sed -n 's/.*location.replace(\"\\([^\"]*\\)\").*/\\1/p' \"$f\")\n"
         "echo \"$to\" > " +
         d.file("to") + "\n" + before + "exec curl -s -o \"$out\" \"$to\"\n";
}

// A command line can be read by every user of the machine: the one-shot
// engine's carries neither the API token nor the job's key, only the name of
// a page that this user alone may read, which leads on to the job's key; and
// the key opens nothing once the job is done.
TEST(Export, NoKeyOnTheOneShotEnginesCommandLine) {
  kvtest::TempDir d;
  kv::Config cfg;
  cfg.browser = d.file("engine.sh");
  cfg.warmPdf = false;
  std::ofstream(cfg.browser) << forwardingEngine(d);
  ::chmod(cfg.browser.c_str(), 0755);
  kvtest::Server s(cfg);
  Saved f = saved(s.post("/api/pdf", booklet("מפתח")));
  EXPECT_EQ(f.name, "מפתח.pdf");
  const std::string args = kv::platform::readFile(d.file("args")).value_or("");
  const std::string to = kv::platform::readFile(d.file("to")).value_or("");
  EXPECT_EQ(args.find(s.token()), std::string::npos) << args;
  EXPECT_EQ(args.find("k="), std::string::npos) << args;
  EXPECT_EQ(kv::platform::readFile(d.file("mode")), std::optional<std::string>("600\n"));
  const std::string mark = s.app().site() + "/print?k=";
  ASSERT_EQ(to.rfind(mark, 0), 0u) << to;
  const std::string key = to.substr(mark.size(), 48);
  EXPECT_NE(key, s.token());
  // The page it printed is the booklet's.
  EXPECT_NE(kv::platform::readFile(f.path).value_or("").find("\"title\":\"מפתח\""), std::string::npos);
  EXPECT_EQ(s.get("/print?k=" + key).status, 403);
  // The forwarding page is gone with its job.
  const std::string page = kv::platform::readFile(d.file("page")).value_or("");
  EXPECT_NE(page, "");
  EXPECT_EQ(kv::platform::pathState(page), kv::platform::PathState::Missing) << page;
}

// A stand-in engine that prints a fixed file: enough to see the naming of the
// PDF path, which tests the extension as part of the name. It cannot speak
// over the DevTools pipe (it ends at once), so every save here is the warm
// engine's failure and the one-shot print after it.
TEST(Export, PdfAndWordOfOneTitleCountSeparately) {
  kvtest::TempDir d;
  kv::Config cfg;
  cfg.browser = d.file("engine.sh");
  std::ofstream(cfg.browser)
      << "#!/bin/sh\n"
         "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done\n"
         "head -c 1500 /dev/zero > \"$out\"\n";
  ::chmod(cfg.browser.c_str(), 0755);
  kvtest::Server s(cfg);
  EXPECT_EQ(saved(s.post("/api/docx", booklet("ספר"))).name, "ספר.docx");
  EXPECT_EQ(saved(s.post("/api/pdf", booklet("ספר"))).name, "ספר.pdf");
  EXPECT_EQ(saved(s.post("/api/pdf", booklet("ספר"))).name, "ספר (2).pdf");
  EXPECT_EQ(saved(s.post("/api/docx", booklet("ספר"))).name, "ספר (2).docx");
  EXPECT_EQ(listing(s.app().cfg.outputDir),
            (std::vector<std::string>{"ספר (2).docx", "ספר (2).pdf", "ספר.docx", "ספר.pdf"}));
}

// Two PDF saves and a print at once: each file holds its own booklet, and the
// window's print page the one it printed, although all go through the one
// "/print" page. This engine waits a little (so the others arrive meanwhile),
// then fetches the page it was given.
TEST(Export, ConcurrentPdfSavesEachPrintTheirOwnBooklet) {
  kvtest::TempDir d;
  kv::Config cfg;
  cfg.browser = d.file("engine.sh");
  cfg.warmPdf = false;
  std::ofstream(cfg.browser) << forwardingEngine(d, "sleep 1\n");
  ::chmod(cfg.browser.c_str(), 0755);
  kvtest::Server s(cfg);
  kvtest::HttpResult first, second;
  std::thread a([&] { first = s.post("/api/pdf", booklet("ראשון")); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::thread b([&] { second = s.post("/api/pdf", booklet("שני")); });
  ASSERT_EQ(s.post("/api/print", booklet("חלון")).status, 200);
  a.join();
  b.join();
  for (auto [r, title] : {std::pair{&first, "ראשון"}, std::pair{&second, "שני"}}) {
    Saved f = saved(*r);
    EXPECT_EQ(f.name, std::string(title) + ".pdf");
    std::ifstream in(f.path, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(page.find("\"title\":\"" + std::string(title) + "\""), std::string::npos) << title;
  }
  EXPECT_EQ(lastTitle(s.app()), "חלון");
}

// The real thing: Chromium loads "/print" from this server and prints it.
TEST(Export, RealBrowserPrintsEveryPage) {
  // The engine the program itself would use; the test setup installs chromium.
  const std::string browser = kv::platform::edgePath();
  ASSERT_NE(browser, "") << "no Chromium-family browser on PATH";
  kv::Config cfg;
  cfg.browser = browser;
  kvtest::Server s(cfg);
  Saved pdf = saved(s.post("/api/pdf", booklet("שבע", 7, 2, true)));
  ASSERT_EQ(pdf.name, "שבע.pdf");
  // 7 at 2 to a page: 4 puzzle pages; solutions 6 to a page: 2 more.
  std::string cmd = "pdfinfo '" + pdf.path + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string info;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) info += buf;
  ::pclose(p);
  EXPECT_NE(info.find("Pages:           6\n"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  EXPECT_EQ(listing(s.app().cfg.outputDir), std::vector<std::string>{"שבע.pdf"});
}

}  // namespace
