#include "output/pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/platform.h"
#include "support.h"

namespace {

using namespace std::chrono_literals;

std::optional<std::string> slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A fake browser engine: a shell script that records its arguments, finds the
// file it was told to print to, and then does what `body` says with it ($out).
class FakeEngine : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  kv::PdfJob cfg;
  std::string final = dir.file("ספר שלי.pdf");

  // Sets the timeout back to 20s on every call, so a test that wants another limit has to set it
  // afterwards.
  void engine(const std::string& body) {
    cfg.browser = dir.file("engine.sh");
    cfg.dataDir = dir.file("data");
    cfg.timeout = 20s;
    // The stream is a temporary, closed at the end of this statement. The script is thus complete,
    // and no longer open for writing, when it is started; Linux refuses to run a file that is
    // still open for writing.
    std::ofstream(cfg.browser)
        << "#!/bin/sh\n"
           "printf '%s\\n' \"$@\" > '"
        << dir.file("args")
        << "'\n"
           "out=\n"
           "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) out=${a#--print-to-pdf=};; esac; done\n"
        << body << "\n";
    ASSERT_EQ(::chmod(cfg.browser.c_str(), 0755), 0);
  }
  // An empty file counts as existing: slurp gives an engaged optional holding no characters.
  bool exists(const std::string& path) { return slurp(path).has_value(); }
};

struct EngineCase {
  const char* what;
  std::string body;
  std::chrono::milliseconds timeout;
  std::optional<std::string> error;
  std::size_t finalSize;  // 0 = no final file
};

TEST_F(FakeEngine, OutcomesByTheFileLeft) {
  // The line between failure and success runs between 999 and 1000 bytes, and the exit status does
  // not count. In the last case exec puts sleep in the shell's own process, so that killing the
  // engine ends the sleep too.
  const EngineCase cases[] = {
      {"writes nothing", "exit 0", 20s, "no pdf", 0},
      {"writes 999 bytes", "head -c 999 /dev/zero > \"$out\"", 20s, "no pdf", 0},
      {"writes exactly 1000 bytes", "head -c 1000 /dev/zero > \"$out\"", 20s, std::nullopt, 1000},
      {"fails but leaves a PDF", "head -c 2000 /dev/zero > \"$out\"; exit 3", 20s, std::nullopt, 2000},
      {"never ends", "head -c 5000 /dev/zero > \"$out\"; exec sleep 30", 1s, "timeout", 0},
  };
  for (const EngineCase& c : cases) {
    engine(c.body);
    cfg.timeout = c.timeout;
    // makePDF takes the path by reference and may change it, so each round gets a new copy.
    std::string path = final;
    EXPECT_EQ(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=t", path), c.error) << c.what;
    EXPECT_EQ(path, final) << c.what;
    auto got = slurp(final);
    EXPECT_EQ(got ? got->size() : 0, c.finalSize) << c.what;
    // Whatever happened, no temporary file is left beside the user's files.
    EXPECT_FALSE(exists(final + ".kavrilon-tmp")) << c.what;
    // Otherwise this round's PDF would occupy the name in the next round.
    kv::platform::removeFile(final);
  }
}

// The engine writes its file 0666 less its umask; the PDF gets what a Word
// file gets (0644 less the umask), and never more than the engine gave.
TEST_F(FakeEngine, ThePdfHasTheModeOfAWordFile) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const struct {
    const char* what;
    std::string body;
    mode_t want;
  } cases[] = {
      {"an engine under umask 000", "umask 000; head -c 1000 /dev/zero > \"$out\"", 0644 & ~mask},
      {"an engine that keeps it private", "head -c 1000 /dev/zero > \"$out\"; chmod 600 \"$out\"", 0600 & ~mask},
  };
  for (const auto& c : cases) {
    engine(c.body);
    std::string path = final;
    ASSERT_FALSE(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=t", path)) << c.what;
    struct stat st;
    ASSERT_EQ(::stat(final.c_str(), &st), 0) << c.what;
    EXPECT_EQ(st.st_mode & 07777, c.want) << c.what;
    kv::platform::removeFile(final);
  }
}

// The address (with its key) never stands on the command line: the last
// argument is a page of this user's alone that goes on to it, and that page
// is gone when the call returns.
TEST_F(FakeEngine, ArgumentsInOrderAPageThatForwardsLast) {
  engine("head -c 1000 /dev/zero > \"$out\"; for a in \"$@\"; do last=$a; done; cp \"${last#file://}\" '" +
         dir.file("page") + "'; stat -c %a \"${last#file://}\" > '" + dir.file("mode") + "'");
  std::string path = final;
  const std::string address = "http://127.0.0.1:47825/print?k=abc&x=</script>";
  ASSERT_EQ(kv::makePDF(cfg, address, path), std::nullopt);
  std::vector<std::string> want = {
      "--headless=new",
      "--disable-gpu",
      "--no-first-run",
      "--no-pdf-header-footer",
      "--user-data-dir=" + kv::platform::join(cfg.dataDir, "pdf"),
      "--virtual-time-budget=4000",
      // Blanks and Hebrew letters stay inside the one argument.
      "--print-to-pdf=" + final + ".kavrilon-tmp",
  };
  for (const std::string& a : kv::platform::browserExtraArgs()) want.push_back(a);
  std::string lines;
  for (const std::string& a : want) lines += a + "\n";
  const std::string got = slurp(dir.file("args")).value_or("");
  ASSERT_EQ(got.substr(0, lines.size()), lines);
  const std::string page = got.substr(lines.size());
  const std::string head = "file://" + cfg.dataDir + "/print-";
  EXPECT_EQ(page.rfind(head, 0), 0u) << page;
  EXPECT_EQ(page.find("k=abc"), std::string::npos) << page;
  EXPECT_EQ(slurp(dir.file("mode")), "600\n");
  EXPECT_EQ(slurp(dir.file("page")),
            "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<script>location.replace("
            "\"http://127.0.0.1:47825/print?k=abc\\u0026x=\\u003c/script\\u003e\")</script>\n");
  EXPECT_FALSE(exists(page.substr(7, page.size() - 8)));
  EXPECT_EQ(kv::pdfArgs(cfg, "A", "B").back(), "A");
}

TEST_F(FakeEngine, NoEngineStartsNothing) {
  engine("head -c 1000 /dev/zero > \"$out\"");
  cfg.browser = "";
  std::string path = final;
  EXPECT_EQ(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=t", path), "no edge");
  // The script writes this file first of all, so its absence shows that no engine ran.
  EXPECT_FALSE(exists(dir.file("args")));
  EXPECT_FALSE(exists(final));
}

TEST_F(FakeEngine, EngineThatCannotStart) {
  engine("exit 0");
  cfg.browser = dir.file("no such engine");
  std::string path = final;
  EXPECT_NE(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=t", path), std::nullopt);
  EXPECT_FALSE(exists(final));
  EXPECT_FALSE(exists(final + ".kavrilon-tmp"));
}

// A file of the chosen name appears while the engine runs: it is never
// replaced; the PDF takes the next free name, or the call fails.
TEST_F(FakeEngine, NameTakenMeanwhile) {
  // Stripping the suffix from $out gives the final name, so the engine itself creates the rival
  // file there.
  engine("head -c 1000 /dev/zero > \"$out\"; echo theirs > \"${out%.kavrilon-tmp}\"");
  const std::string second = dir.file("ספר שלי (2).pdf");
  std::string path = final;
  ASSERT_EQ(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=t", path, [&] { return std::optional<std::string>(second); }),
            std::nullopt);
  EXPECT_EQ(path, second);
  EXPECT_EQ(slurp(final), "theirs\n");
  EXPECT_EQ(slurp(second)->size(), 1000u);
  EXPECT_FALSE(exists(final + ".kavrilon-tmp"));

  kv::platform::removeFile(final);
  // The first call left the second name in path.
  path = final;
  EXPECT_NE(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=t", path, [] { return std::optional<std::string>(); }),
            std::nullopt);
  EXPECT_EQ(slurp(final), "theirs\n");
  EXPECT_FALSE(exists(final + ".kavrilon-tmp"));
}

}  // namespace

// A run killed during a one-shot print leaves its forwarding page, whose key
// died with it; the next start clears them, and nothing else of the folder.
TEST(StaleForwarders, OnlyTheForwardingPagesGo) {
  kvtest::TempDir dir;
  const std::string data = dir.file("data");
  ASSERT_FALSE(kv::platform::makeDirs(data));
  const std::vector<std::pair<std::string, bool>> files = {
      {"print-0123456789abcdef01234567.html", true},
      {"print-0123456789abcdef0123456.html", false},   // a digit short
      {"print-0123456789abcdef0123456X.html", false},  // not a key
      {"print-0123456789abcdef01234567.htm", false},
      {"window.html", false},
      {"settings.json", false},
  };
  for (const auto& [name, stale] : files) std::ofstream(kv::platform::join(data, name)) << "x";
  kv::removeStaleForwarders(data);
  for (const auto& [name, stale] : files)
    EXPECT_EQ(kv::platform::pathState(kv::platform::join(data, name)) == kv::platform::PathState::Exists, !stale)
        << name;
}
