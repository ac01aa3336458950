// Kills at random moments: a child that keeps saving settings and Word files
// is killed (SIGKILL) again and again; every file under a final name must be
// whole, and the next start must leave no temporary file behind.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "app/settings_file.h"
#include "base/json.h"
#include "platform/platform.h"
#include "support.h"

// Each round starts the writer with its standard output on a pipe, waits for its first bytes
// there, sleeps a random time and kills it. The rounds share one settings path and one output
// folder, so later children start on whatever earlier kills left. Both folders are then examined
// as they lie, before a new server runs on them, because that start removes the leftovers being
// counted. Word files are judged from their raw bytes with zlib alone, and a last listing checks
// what remains.
extern char** environ;

namespace {

// Reads a little-endian number from its last byte down: 50 4b 01 02 gives 0x02014b50. The caller
// must keep at + bytes within the string, and bytes at 4 or less.
std::uint32_t le(const std::string& z, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(z[at + k]);
  return v;
}

// A zip is complete when its end record, central directory and every entry's
// inflated bytes and CRC agree.
bool wholeZip(const std::string& z) {
  if (z.size() < 22) return false;
  // The end record is taken to be the last 22 bytes, so an archive with a trailing comment is
  // refused.
  const std::size_t end = z.size() - 22;
  if (le(z, end, 4) != 0x06054b50u) return false;
  std::size_t cd = le(z, end + 16, 4), count = le(z, end + 10, 2);
  if (cd + le(z, end + 12, 4) != end || count == 0) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (cd + 46 > end || le(z, cd, 4) != 0x02014b50u) return false;
    const std::uint32_t crc = le(z, cd + 16, 4), packed = le(z, cd + 20, 4), size = le(z, cd + 24, 4);
    const std::size_t local = le(z, cd + 42, 4);
    if (local + 30 > z.size() || le(z, local, 4) != 0x04034b50u) return false;
    // Name and extra lengths come from the local header, as its extra field may differ in length
    // from the central one.
    const std::size_t data = local + 30 + le(z, local + 26, 2) + le(z, local + 28, 2);
    if (data + packed > z.size()) return false;
    std::string out(size, '\0');
    if (le(z, cd + 10, 2) == 8) {
      z_stream s{};
      // Negative window bits mean raw deflate, which is how zip stores it, without zlib's header
      // and checksum.
      if (inflateInit2(&s, -15) != Z_OK) return false;
      s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data() + data));
      s.avail_in = packed;
      s.next_out = reinterpret_cast<Bytef*>(out.data());
      s.avail_out = size;
      int rc = inflate(&s, Z_FINISH);
      inflateEnd(&s);
      if (rc != Z_STREAM_END || s.total_out != size) return false;
    } else {
      out = z.substr(data, packed);
    }
    if (crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != crc) return false;
    cd += 46 + le(z, cd + 28, 2) + le(z, cd + 30, 2) + le(z, cd + 32, 2);
  }
  return true;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(Crash, KillsMidSaveLeaveWholeFilesAndNoDebris) {
  kvtest::TempDir d;
  const std::string settings = d.file("config/settings.json"), out = d.file("out");
  std::mt19937 rng(12345);
  const int kKills = 100;
  int cut = 0;
  for (int k = 0; k < kKills; ++k) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipe[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipe[0]);
    const char* argv[] = {CRASH_WRITER, settings.c_str(), out.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, CRASH_WRITER, &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipe[1]);
    char buf[8];
    // The parent's write end is already closed, so a child that exits early gives end of file and
    // a failure here, not a hang.
    ASSERT_GT(::read(pipe[0], buf, sizeof buf), 0) << "the writer never got ready";
    ::close(pipe[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 30000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Adds 1 only for death by a signal; a writer that returned an error code by itself adds 0 and
    // fails the count below.
    cut += WIFSIGNALED(status);
  }
  EXPECT_EQ(cut, kKills);

  // Before the next start: whatever carries a final name is whole.
  int debris = 0, words = 0;
  for (const std::string& name : kv::platform::listDir(d.file("config"))) {
    if (name == "settings.json") continue;
    ++debris;
  }
  for (const std::string& name : kv::platform::listDir(out)) {
    if (endsWith(name, ".docx")) {
      ++words;
      // An unreadable file becomes an empty string, which fails the 22-byte minimum.
      EXPECT_TRUE(wholeZip(kv::platform::readFile(out + "/" + name).value_or(""))) << name;
    } else {
      EXPECT_TRUE(endsWith(name, ".docx.kavrilon-tmp")) << name;
      ++debris;
    }
  }
  const std::string text = kv::platform::readFile(settings).value_or("");
  EXPECT_EQ(kv::jsonValueEnd(text), text.size());
  kv::Settings s = kv::loadSettings(settings);
  // The writer posts its acceptance and a first draft before saying it is ready, so both must be
  // present whichever later save was cut.
  EXPECT_TRUE(s.Accepted);
  EXPECT_NE(s.Draft.find("\"round\":"), std::string::npos);
  std::printf("%d kills, %d Word files, %d temporary files left before the next start\n", kKills, words, debris);

  // The next start clears them.
  {
    kv::Config cfg;
    cfg.settingsPath = settings;
    cfg.outputDir = out;
    cfg.dataDir = d.file("data");
    // The inner block ends this server's life before the folders are listed.
    kvtest::Server again(cfg);
    EXPECT_EQ(again.post("/api/ping").status, 200);  // serving, so that the stop is heard
  }
  EXPECT_EQ(kv::platform::listDir(d.file("config")), std::vector<std::string>{"settings.json"});
  for (const std::string& name : kv::platform::listDir(out)) EXPECT_TRUE(endsWith(name, ".docx")) << name;
}
#endif  // _WIN32
