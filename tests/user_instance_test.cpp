// One instance per user: the record, the claim, and the window's way in.
#include <gtest/gtest.h>

#include <string>

#include "app/user_instance.h"
#include "platform/platform.h"
#include "tests/support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Both have the shape the parser accepts: 48 lower-case hexadecimal digits, behind one slash in
// the base. The refused cases below are made by cutting, extending or altering them.
const std::string kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kBase = "/fedcba9876543210fedcba9876543210fedcba9876543210";

TEST(LaunchRecord, ReadsBackWhatItWritesAndRefusesAnythingUnsound) {
  const kv::LaunchRecord r{47825, kBase, kSecret, 4242};
  // Compared as exact text, so the alphabetical key order and the absence of spaces are part of
  // the expectation.
  EXPECT_EQ(kv::encodeRecord(r),
            "{\"base\":\"" + kBase + "\",\"pid\":4242,\"port\":47825,\"secret\":\"" + kSecret + "\"}");
  auto back = kv::parseRecord(kv::encodeRecord(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->port, 47825);
  EXPECT_EQ(back->base, kBase);
  EXPECT_EQ(back->secret, kSecret);
  EXPECT_EQ(back->pid, 4242u);

  // Each case below lacks a base or has a sound one, and is refused for the rest.
  const std::string b = "\"base\":\"" + kBase + "\",";
  const std::string s = "\"secret\":\"" + kSecret + "\"";
  // The control case: the same pieces with nothing wrong are accepted, so the refusals below come
  // from the altered field and not from how the text is put together.
  EXPECT_TRUE(kv::parseRecord("{" + b + "\"pid\":1,\"port\":47825," + s + "}"));
  // In turn: empty, no leading slash, one digit short, a trailing slash, a parent-folder step, and
  // a second slash in place of the first digit, which keeps the right length of 49.
  for (const std::string& base : {std::string(""), kBase.substr(1), "/" + kBase.substr(2), kBase + "/",
                                  "/../" + kSecret, "//" + kSecret.substr(1)}) {
    EXPECT_FALSE(kv::parseRecord("{\"base\":\"" + base + "\",\"pid\":1,\"port\":47825," + s + "}")) << base;
  }
  EXPECT_FALSE(kv::parseRecord("{\"base\":1,\"pid\":1,\"port\":47825," + s + "}"));
  EXPECT_FALSE(kv::parseRecord("{\"pid\":1,\"port\":47825," + s + "}"));
  // Covers text that is no object, missing fields, ports just outside 1 to 65535 or given as a
  // string, and pids that are not positive. The secrets are one digit short, one too long, or 48
  // characters ending in a capital or in an escaped quote, so length alone does not decide.
  for (std::string text : {
           std::string(""),
           std::string("{"),
           std::string("[]"),
           "{\"port\":47825," + s + "}",
           "{\"pid\":1," + s + "}",
           std::string("{\"pid\":1,\"port\":47825}"),
           "{\"pid\":1,\"port\":0," + s + "}",
           "{\"pid\":1,\"port\":65536," + s + "}",
           "{\"pid\":1,\"port\":\"47825\"," + s + "}",
           "{\"pid\":0,\"port\":47825," + s + "}",
           "{\"pid\":-1,\"port\":47825," + s + "}",
           "{\"pid\":1,\"port\":47825,\"secret\":\"" + kSecret.substr(1) + "\"}",
           "{\"pid\":1,\"port\":47825,\"secret\":\"" + kSecret + "0\"}",
           "{\"pid\":1,\"port\":47825,\"secret\":\"" + std::string(47, 'a') + "A\"}",
           "{\"pid\":1,\"port\":47825,\"secret\":\"" + std::string(47, 'a') + "\\\"\"}",
       }) {
    // Puts the sound base right behind the opening bracket, so that a missing base cannot be what
    // gets the text refused. The empty text and the lone brace are too short for it and stay as
    // they are.
    if (text.size() > 1) text.insert(1, b);
    EXPECT_FALSE(kv::parseRecord(text)) << text;
  }
}

TEST(LaunchRecord, TheWindowFileLeadsToTheLaunchAddress) {
  const kv::LaunchRecord r{50123, kBase, kSecret, 1};
  const std::string to = "http://127.0.0.1:50123" + kBase + "/?s=" + kSecret;
  EXPECT_EQ(kv::launchAddress(r), to);
  const std::string html = kv::windowFile(r);
  // Counting the plain address works because it holds no character that HTML or a script string
  // would need escaped.
  EXPECT_EQ(kvtest::count(html, to), 3u);  // the refresh, the link, the script
  EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"0;url=" + to + "\">"), std::string::npos);
}

TEST(UserInstance, OneClaimPerDataFolder) {
  kvtest::TempDir a, b;
  const std::string dirA = a.file("Sudoku"), dirB = b.file("Sudoku");
  EXPECT_TRUE(kv::claimUser(dirA));  // creates the folder it needs
  // The first claim still stands after its call has returned, and it shuts out even the process
  // that made it.
  EXPECT_FALSE(kv::claimUser(dirA));
  EXPECT_TRUE(kv::claimUser(dirB));  // another user's folder is another claim
}

TEST(UserInstance, TheRecordIsForItsUserAlone) {
  kvtest::TempDir d;
  const std::string dir = d.file("Sudoku");
  // writeRecord returns something false on success, so ASSERT_FALSE here means the record was
  // written.
  ASSERT_FALSE(kv::writeRecord(dir, {47825, kBase, kSecret, 7}));
  ASSERT_FALSE(kv::writeRecord(dir, {50000, kBase, kSecret, 8}));  // replaced whole
  // An unreadable file becomes "" and fails the comparison instead of throwing.
  EXPECT_EQ(kv::platform::readFile(kv::recordPath(dir)).value_or(""), kv::encodeRecord({50000, kBase, kSecret, 8}));
  // Nothing but the record is left in the folder (no temporary file).
  EXPECT_EQ(kv::platform::listDir(dir), std::vector<std::string>{"instance.json"});
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(kv::recordPath(dir).c_str(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing to
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

#ifndef _WIN32
// A record whose process is gone is no instance; one whose process lives is.
// (Our parent stands in for a running instance.)
TEST(UserInstance, FindsOnlyALiveInstance) {
  kvtest::TempDir d;
  const std::string dir = d.file("Sudoku");
  EXPECT_FALSE(kv::runningInstance(dir, std::chrono::milliseconds(0)));  // no record

  kv::platform::Child gone;
  ASSERT_FALSE(kv::platform::startProcess("/bin/true", {}, true, gone));
  const auto deadPid = static_cast<unsigned long>(gone.handle);
  // An exited child keeps its process id until it is waited for, so the check for a dead process
  // must come after this.
  kv::platform::waitProcess(gone);
  EXPECT_FALSE(kv::platform::processAlive(deadPid));
  ASSERT_FALSE(kv::writeRecord(dir, {47825, kBase, kSecret, deadPid}));
  EXPECT_FALSE(kv::runningInstance(dir, std::chrono::milliseconds(100)));

  // Its own record is not another instance.
  ASSERT_FALSE(kv::writeRecord(dir, {47825, kBase, kSecret, kv::platform::processId()}));
  // This process is alive, so a check for life alone would wrongly report it as found.
  EXPECT_FALSE(kv::runningInstance(dir, std::chrono::milliseconds(0)));

  const auto parent = static_cast<unsigned long>(::getppid());
  // A precondition: without a living parent the search below would prove nothing.
  ASSERT_TRUE(kv::platform::processAlive(parent));
  ASSERT_FALSE(kv::writeRecord(dir, {50001, kBase, kSecret, parent}));
  auto found = kv::runningInstance(dir, std::chrono::milliseconds(0));
  ASSERT_TRUE(found);
  // The earlier records held 47825, so this port shows that the latest one was read.
  EXPECT_EQ(found->port, 50001);
}

TEST(UserInstance, TheWindowFileIsAnAddressOfTheUsersOwnFile) {
  EXPECT_EQ(kv::platform::fileUrl("/home/a b/.cache/Sudoku/window.html"),
            "file:///home/a%20b/.cache/Sudoku/window.html");
  // Each Hebrew letter is two UTF-8 bytes and so two escapes. A bare #, ? or % would be read as
  // the start of a fragment, a query or an escape.
  EXPECT_EQ(kv::platform::fileUrl("/home/דנה/x#?%.html"), "file:///home/%D7%93%D7%A0%D7%94/x%23%3F%25.html");
}
#else
TEST(UserInstance, TheWindowFileIsAnAddressOfTheUsersOwnFile) {
  EXPECT_EQ(kv::platform::fileUrl("C:\\Users\\a b\\AppData\\Local\\Sudoku\\window.html"),
            "file:///C:/Users/a%20b/AppData/Local/Sudoku/window.html");
  EXPECT_EQ(kv::platform::fileUrl("C:\\Users\\דנה\\x#.html"), "file:///C:/Users/%D7%93%D7%A0%D7%94/x%23.html");
  // In a network path the server name takes the host's place, so two slashes precede it, where a
  // drive letter has three.
  EXPECT_EQ(kv::platform::fileUrl("\\\\server\\share\\w.html"), "file://server/share/w.html");
}
#endif

}  // namespace
