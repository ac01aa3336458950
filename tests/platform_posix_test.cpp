// The POSIX platform layer against the real system: the Documents folder from
// user-dirs.dirs, process start, wait and kill, and the file calls that must
// never replace or half-write a user's file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/support.h"

namespace {

namespace pf = kv::platform;

// A failed read shows up as a plain mismatch against "<missing>" instead of ending the test
// program.
std::string slurp(const std::string& path) { return pf::readFile(path).value_or("<missing>"); }

// The write returns an error or nothing, so ASSERT_FALSE means success. A failed assertion leaves
// only this helper; the calling test runs on.
void put(const std::string& path, const std::string& text) { ASSERT_FALSE(pf::writeFileAtomic(path, text)); }

// Permission bits without the file type, or -1 when the path cannot be examined.
int modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Sorted, because readdir promises no order. A folder that cannot be opened gives an empty list.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string n = e->d_name; n != "." && n != "..") out.push_back(n);
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Sets an environment variable for the life of the object.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. had_
    // tells a variable that was set but empty from one that was not set.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() { had_ ? (void)::setenv(name_, old_.c_str(), 1) : (void)::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name has to outlive the object; the tests pass literals.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(PosixDocuments, ReadsUserDirsInItsQuotingForms) {
  kvtest::TempDir dir;
  const std::string home = dir.file("home"), config = dir.file("config");
  ASSERT_FALSE(pf::makeDirs(config));
  EnvVar h("HOME", home), x("XDG_CONFIG_HOME", config);
  struct Case {
    std::string file, want;
  };
  // Each row is the whole text of user-dirs.dirs. $HOME expands with or without quotes, an
  // absolute path is taken as it is, and a commented line is passed over. A relative or empty
  // value, or no entry at all, gives Documents under home.
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home + "/Docs"},
      {"XDG_DOCUMENTS_DIR=$HOME/Plain\n", home + "/Plain"},
      {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/מסמכים\"\n", home + "/מסמכים"},
      {"# XDG_DOCUMENTS_DIR=\"/commented\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Second\"\n",
       home + "/Second"},
      // The XDG convention: a folder equal to home means "not set".
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"Relative\"\n", home + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"\"\n", home + "/Documents"},
      {"", home + "/Documents"},
  };
  for (const Case& c : cases) {
    put(config + "/user-dirs.dirs", c.file);
    EXPECT_EQ(pf::documentsDir(), c.want) << c.file;
  }
  // Having no file gives the same answer as an empty one.
  pf::removeFile(config + "/user-dirs.dirs");
  EXPECT_EQ(pf::documentsDir(), home + "/Documents");
}

TEST(PosixDocuments, ARelativeConfigHomeMeansTheDefaultOne) {
  kvtest::TempDir dir;
  const std::string home = dir.file("home");
  ASSERT_FALSE(pf::makeDirs(home + "/.config"));
  put(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/FromDefault\"\n");
  // The XDG rules have relative paths ignored, so both lookups below must go to .config under
  // home.
  EnvVar h("HOME", home), x("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(pf::documentsDir(), home + "/FromDefault");
  EXPECT_EQ(pf::settingsDir(), home + "/.config/Sudoku");
}

TEST(PosixProcess, ArgumentsArriveIntactAndTheExitIsAwaited) {
  kvtest::TempDir dir;
  // With sh -c the first argument after the script becomes $0, so the output path travels there
  // and "$@" starts at "two words". printf repeats its format for each argument, which turns the
  // empty one into the bare "||" in the expected text.
  const std::string out = dir.file("args");
  // The child sleeps before it writes: the file is whole only if the wait waited.
  const std::vector<std::string> args = {"-c",    "sleep 0.3; printf '%s|' \"$@\" > \"$0\"",
                                         out,     "two words",
                                         "",      "quote\"s and 'single'",
                                         "$HOME", "*",
                                         "עברית", "back\\slash"};
  pf::Child c;
  ASSERT_FALSE(pf::startProcess("/bin/sh", args, true, c));
  EXPECT_GT(c.handle, 0);
  pf::waitProcess(c);
  // Waiting releases the child and sets the handle back to 0, the value that means no process.
  EXPECT_EQ(c.handle, 0);
  EXPECT_EQ(slurp(out), "two words||quote\"s and 'single'|$HOME|*|עברית|back\\slash|");
}

// The batch request runs as many puzzles at once as this count: under taskset
// or a container's limit it is the processors the program may use, not the
// machine's.
TEST(PosixProcess, CountsOnlyTheProcessorsItMayRunOn) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(pf::usableProcessors(), static_cast<unsigned>(CPU_COUNT(&mine)));
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  unsigned pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = pf::usableProcessors();
  }).join();
  EXPECT_EQ(pinned, 1u);
}

TEST(PosixProcess, AKilledHungProcessEndsAtOnce) {
  pf::Child c;
  // The shell has one sleep in the background and one in the foreground, both far longer than the
  // ten seconds allowed below.
  ASSERT_FALSE(pf::startProcess("/bin/sh", {"-c", "sleep 60 & sleep 60; wait"}, true, c));
  const auto start = std::chrono::steady_clock::now();
  pf::killProcess(c);
  pf::waitProcess(c);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  pf::killProcess(c);  // after the release: nothing left to kill, and no harm done
}

// A child gets its standard descriptors and the ones passed to it, at the
// numbers asked, and nothing else of ours: not a descriptor left open
// without close-on-exec, not a socket. Passed ones may swap places.
TEST(PosixProcess, AChildHoldsOnlyWhatItIsGiven) {
  kvtest::TempDir dir;
  int leaked = ::open(dir.file("leaked").c_str(), O_RDWR | O_CREAT, 0600);  // no O_CLOEXEC
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  ASSERT_GE(leaked, 0);
  ASSERT_GE(sock, 0);
  // The child reads a line on fd 3 and answers it on fd 4, as a browser on a
  // debugging pipe does, after listing what it holds.
  const std::string list = dir.file("fds");
  const std::string script = "ls -l /proc/$$/fd > '" + list + "'; read line <&3; echo \"got $line\" >&4";
  // The pipe ends are placed crosswise on purpose: fromChild[1] goes to 4 and
  // toChild[0] to 3 whatever numbers they have here.
  pf::Child c;
  ASSERT_FALSE(pf::startProcess("/bin/sh", {"-c", script}, true, c, {{toChild[0], 3}, {fromChild[1], 4}}));
  ::close(toChild[0]);
  ::close(fromChild[1]);
  ASSERT_EQ(::write(toChild[1], "hello\n", 6), 6);
  char buf[64] = {};
  ssize_t n = ::read(fromChild[0], buf, sizeof buf - 1);
  pf::waitProcess(c);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0), "got hello\n");
  const std::string fds = slurp(list);
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("leaked"), std::string::npos) << fds;
  // Standard output is the listing's file while it runs, and the shell keeps
  // a copy of what it was (/dev/null) above 9; every other number is closed.
  std::istringstream lines(fds);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    count++;
    const std::string target = line.substr(arrow + 4);
    const int fd = std::atoi(line.substr(line.rfind(' ', arrow - 1) + 1).c_str());
    if (fd == 1)
      EXPECT_EQ(target, list) << line;
    else if (fd == 3 || fd == 4)
      EXPECT_EQ(target.rfind("pipe:", 0), 0u) << line;
    else
      EXPECT_EQ(target, "/dev/null") << line;
    EXPECT_TRUE(fd <= 4 || fd >= 10) << line;
  }
  EXPECT_EQ(count, 6) << fds;
  for (int fd : {leaked, sock, toChild[1], fromChild[0]}) ::close(fd);
}

TEST(PosixProcess, APassedDescriptorMustBeOneTheChildCanTake) {
  pf::Child c;
  EXPECT_TRUE(pf::startProcess("/bin/true", {}, true, c, {{0, 2}}));          // over standard error
  EXPECT_TRUE(pf::startProcess("/bin/true", {}, true, c, {{0, 3}, {1, 3}}));  // one number twice
  EXPECT_EQ(c.handle, 0);
}

TEST(PosixProcess, AMissingProgramIsAnError) {
  kvtest::TempDir dir;
  pf::Child c;
  // The failure has to come back from the start call itself, not later as an exit status, and it
  // leaves no handle to wait for.
  EXPECT_TRUE(pf::startProcess(dir.file("no-such-program"), {}, true, c));
  EXPECT_EQ(c.handle, 0);
  EXPECT_TRUE(pf::startDetached(dir.file("no-such-program"), {}, true));
}

// The engine's pipe: what is written comes back through the child's
// descriptors 3 and 4, the child holds no other descriptor of ours (a
// socket of the test, open without close-on-exec meanwhile), and it is told the pipe's
// switch.
TEST(PosixProcess, APipedChildGetsItsPipeAndNothingElse) {
  kvtest::TempDir dir;
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);  // inheritable, unless the start closes it
  ASSERT_GE(listener, 0);
  const std::string args = dir.file("args");
  pf::PipedChild c;
  ASSERT_FALSE(pf::startPiped("/bin/sh", {"-c", "echo \"$1\" > \"$0\"; exec cat <&3 >&4", args}, c));
  ASSERT_FALSE(pf::pipeWrite(c.toChild, std::string("{\"id\":1}\0", 9)));
  std::string got;
  while (got.size() < 9 && pf::pipeRead(c.fromChild, got)) {
  }
  EXPECT_EQ(got, std::string("{\"id\":1}\0", 9));
  // cat runs now, with what the child was given.
  EXPECT_EQ(namesIn("/proc/" + std::to_string(c.child.handle) + "/fd"),
            (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  pf::pipeClose(c.toChild);  // the child sees the end of its input and ends
  EXPECT_FALSE(pf::pipeRead(c.fromChild, got));
  pf::waitProcess(c.child);
  pf::pipeClose(c.fromChild);
  EXPECT_EQ(c.fromChild, -1);
  EXPECT_EQ(slurp(args), "--remote-debugging-pipe\n");
  ::close(listener);
}

// The kernel ends a piped child when the thread that started it ends, as
// it does when the program is killed.
TEST(PosixProcess, APipedChildEndsWithTheThreadThatStartedIt) {
  pf::PipedChild c;
  std::thread([&] { ASSERT_FALSE(pf::startPiped("/bin/sleep", {"60"}, c)); }).join();
  const auto start = std::chrono::steady_clock::now();
  pf::waitProcess(c.child);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  pf::pipeClose(c.toChild);
  pf::pipeClose(c.fromChild);
}

TEST(PosixFiles, MoveNoReplaceNeverReplaces) {
  kvtest::TempDir dir;
  const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
  put(a, "from");
  put(b, "mine");
  bool taken = false;
  EXPECT_TRUE(pf::moveNoReplace(a, b, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(slurp(a), "from");
  EXPECT_EQ(slurp(b), "mine");

  EXPECT_FALSE(pf::moveNoReplace(a, c, &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(slurp(c), "from");
  EXPECT_EQ(pf::pathState(a), pf::PathState::Missing);

  // Set to true beforehand, so that false afterwards proves the call wrote it even though it
  // failed.
  taken = true;
  EXPECT_TRUE(pf::moveNoReplace(dir.file("gone"), dir.file("d"), &taken));
  EXPECT_FALSE(taken);  // a missing source is a failure, not a taken name
  // The failed move created nothing at d.
  EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"b", "c"}));
}

TEST(PosixFiles, WriteNewFileRefusesATakenName) {
  kvtest::TempDir dir;
  const std::string f = dir.file("new.docx");
  // Starts as true to show that a success clears it.
  bool taken = true;
  ASSERT_FALSE(pf::writeNewFile(f, "first", &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(slurp(f), "first");
  // 0644 has none of the 0022 bits, so both sides come to 0644 under a umask of 022 or 002 alike.
  EXPECT_EQ(modeOf(f) & 0777 & ~0022, 0644 & ~0022);  // 0644 less the umask's usual bits

  EXPECT_TRUE(pf::writeNewFile(f, "second", &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(slurp(f), "first");

  // A missing parent folder is an error of its own kind, which must not send a caller looking for
  // the next free name.
  EXPECT_TRUE(pf::writeNewFile(dir.file("no/folder.docx"), "x", &taken));
  EXPECT_FALSE(taken);
}

TEST(PosixFiles, WriteFileAtomicReplacesWholeAndLeavesNoTemporary) {
  kvtest::TempDir dir;
  const std::string f = dir.file("settings.json");
  // The long text comes first: if the second write merely overwrote the start, the rest of the
  // 100000 letters would still be there.
  ASSERT_FALSE(pf::writeFileAtomic(f, std::string(100000, 'a')));
  ASSERT_FALSE(pf::writeFileAtomic(f, "short"));
  EXPECT_EQ(slurp(f), "short");
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"settings.json"});
  // A failed write must not leave a temporary file behind either.
  EXPECT_TRUE(pf::writeFileAtomic(dir.file("no/settings.json"), "x"));
  EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"settings.json"});
}

TEST(PosixFiles, MakeDirsMakesParentsAndRefusesAFileInTheWay) {
  kvtest::TempDir dir;
  const std::string deep = dir.file("a/b c/ד");
  ASSERT_FALSE(pf::makeDirs(deep));
  ASSERT_FALSE(pf::makeDirs(deep));  // an existing folder is fine
  ASSERT_FALSE(pf::makeDirs(deep + "/"));
  EXPECT_EQ(modeOf(dir.file("a")) & 0700, 0700);
  EXPECT_EQ(pf::pathState(deep), pf::PathState::Exists);
  // An empty path counts as nothing to make, hence success.
  EXPECT_FALSE(pf::makeDirs(""));

  put(dir.file("file"), "x");
  // A plain file is refused both as the folder itself and as a parent of it.
  EXPECT_TRUE(pf::makeDirs(dir.file("file")));
  EXPECT_TRUE(pf::makeDirs(dir.file("file/sub")));
}

}  // namespace
