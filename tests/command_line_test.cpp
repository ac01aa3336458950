// The program's options: printed answers, and ending this user's running
// instance the way the installers ask for it.
#include "app/command_line.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <thread>

#include "app/user_instance.h"
#include "kavrilon_version.h"
#include "platform/platform.h"
#include "support.h"

namespace {

struct Outcome {
  int status = 0;
  std::string out, err;
};
Outcome run(const std::string& option, const std::string& dataDir) {
  Outcome o;
  o.status = kv::runOption(option, dataDir, o.out, o.err);
  return o;
}

}  // namespace

TEST(CommandLine, PrintsAndEndsWithoutStartingAnything) {
  kvtest::TempDir d;
  const std::string dir = d.file("Sudoku");
  Outcome version = run("--version", dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("Kavrilon ") + KAVRILON_VERSION + "\n");
  Outcome help = run("--help", dir);
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--version", "--help", "--quit"}) EXPECT_NE(help.out.find(option), std::string::npos);
  Outcome unknown = run("--frobnicate", dir);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.out.empty());
  EXPECT_NE(unknown.err.find("--frobnicate"), std::string::npos);
  // None of them claims the user's instance, makes a record or opens a window.
  EXPECT_EQ(kv::platform::pathState(dir), kv::platform::PathState::Missing);
}

TEST(CommandLine, QuitWithNothingRunningIsDone) {
  kvtest::TempDir d;
  const std::string dir = d.file("Sudoku");
  EXPECT_EQ(run("--quit", dir).status, 0);
  // Where the program never ran (an installer asks anyway), nothing is made.
  EXPECT_EQ(kv::platform::pathState(dir), kv::platform::PathState::Missing);
  ASSERT_FALSE(kv::platform::makeDirs(dir));
  EXPECT_EQ(run("--quit", dir).status, 0);
}

#ifndef _WIN32
// endProcess asks first and ends outright only what does not listen. The
// child is reaped beside it, as the parent of a real instance would.
TEST(CommandLine, EndProcessAsksThenEndsOutright) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool deaf;  // ignores the request to end
  } cases[] = {
      {"a process that ends when asked", {"-c", "exec sleep 30"}, false},
      {"a process that ignores the request", {"-c", "trap '' TERM; exec sleep 30"}, true},
  };
  constexpr auto wait = std::chrono::milliseconds(300);
  for (const Case& c : cases) {
    kv::platform::Child child;
    ASSERT_FALSE(kv::platform::startProcess("/bin/sh", c.args, true, child)) << c.what;
    const auto pid = static_cast<unsigned long>(child.handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the trap is set
    std::thread reaper([&] { kv::platform::waitProcess(child); });
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(kv::platform::endProcess(pid, wait)) << c.what;
    const auto took = std::chrono::steady_clock::now() - t0;
    reaper.join();
    EXPECT_FALSE(kv::platform::processAlive(pid)) << c.what;
    if (c.deaf)
      EXPECT_GE(took, wait) << c.what;
    else
      EXPECT_LT(took, wait) << c.what;
  }
}

// --quit ends the process that holds this user's claim and is named by the
// record, and no other.
TEST(CommandLine, QuitEndsTheUsersRunningInstance) {
  kvtest::TempDir d;
  const std::string dir = d.file("Sudoku");
  // A stand-in instance: a child that holds the claim's lock for its life.
  ASSERT_FALSE(kv::platform::makeDirs(dir));
  kv::platform::Child child;
  // The lock is taken on the shell's descriptor, which sleep then keeps.
  ASSERT_FALSE(kv::platform::startProcess(
      "/bin/sh", {"-c", "exec 9>\"$0\" && flock -x 9 && exec sleep 30", kv::lockPath(dir)}, true, child));
  const auto pid = static_cast<unsigned long>(child.handle);
  ASSERT_FALSE(kv::writeRecord(dir, {47825, "/" + std::string(48, 'b'), std::string(48, 'a'), pid}));
  std::thread reaper([&] { kv::platform::waitProcess(child); });
  for (int i = 0; i < 100 && !kv::runningInstance(dir, std::chrono::milliseconds(0)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the lock is taken
  EXPECT_EQ(run("--quit", dir).status, 0);
  reaper.join();
  EXPECT_FALSE(kv::platform::processAlive(pid));
}
#endif
