// The Windows platform layer, run under Windows or Wine: places from the
// environment and the shell, processes and their command lines (recorded by a
// stand-in msedge.exe), files with Hebrew names, and the secure random source.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/settings_file.h"
#include "base/json.h"
#include "http/server.h"
#include "output/pdf.h"
#include "platform/platform.h"
#include "platform/platform_windows.h"
#include "support.h"

namespace pf = kv::platform;
namespace win = kv::platform::win;

namespace {

std::wstring W(const std::string& s) { return win::widen(s); }

// GetModuleFileNameW with a null module gives the path of the running test program. The cut at the
// last separator drops that separator too, so callers add their own backslash before a file name.
std::string selfDir() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string p = win::narrow(self, n);
  return p.substr(0, p.find_last_of("\\/"));
}

// Deletes depth first, because RemoveDirectoryW only takes an empty folder. Results are ignored:
// this is clean-up, and a file that is still in use simply stays behind.
void removeTree(const std::wstring& dir) {
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = f.cFileName;
      // These two entries name the folder itself and its parent, so going into them would never
      // end or would delete outside the tree. In a do-while loop, continue still evaluates the
      // condition, so the search moves on to the next entry.
      if (name == L"." || name == L"..") continue;
      std::wstring p = dir + L"\\" + name;
      if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(p);
      } else {
        DeleteFileW(p.c_str());
      }
    } while (FindNextFileW(h, &f));
    // The search handle is closed before the folder is removed, since an open search can keep the
    // folder in place.
    FindClose(h);
  }
  RemoveDirectoryW(dir.c_str());
}

// A fresh folder whose name holds blanks and Hebrew, so every path a test
// builds in it has to survive UTF-16 and the command-line quoting.
struct Scratch {
  std::string path;
  Scratch() {
    // The process id keeps apart two test programs running at once, and the counter keeps apart
    // the folders of one run: process 1234 gets names ending in 1234-1, then 1234-2.
    static int n = 0;
    path = pf::tempDir() + "\\kv test סודוקו " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++n);
    CreateDirectoryW(W(path).c_str(), nullptr);
  }
  ~Scratch() { removeTree(W(path)); }
  std::string file(const std::string& name) const { return path + "\\" + name; }
};

// Sets environment variables for one test and puts the old values back.
struct EnvGuard {
  // Three states are kept for a variable: nullopt means it was not set, an empty string means it
  // was set to nothing, and otherwise its text. The destructor needs the difference to put back
  // exactly what was there.
  std::map<std::string, std::optional<std::wstring>> saved;
  void set(const std::string& name, const std::optional<std::string>& value) {
    std::wstring wname = W(name);
    // Only the first change of a name saves the old value. A test that sets a variable to 120000
    // and then unsets it must get back the value from before both steps, not 120000.
    if (!saved.count(name)) {
      // 32768 units hold the longest value that Windows allows a variable, with its closing NUL,
      // so one call is enough.
      wchar_t buf[32768];
      DWORD n = GetEnvironmentVariableW(wname.c_str(), buf, 32768);
      saved[name] = n ? std::optional<std::wstring>(std::wstring(buf, n)) : std::nullopt;
      // A length of 0 comes back both for a variable that is not set and for one that is empty;
      // the last error tells the two apart.
      if (!n && GetLastError() != ERROR_ENVVAR_NOT_FOUND) saved[name] = std::wstring();
    }
    // A null value deletes the variable. The widened temporary lives until the end of the full
    // expression, so its pointer is good for the whole call.
    SetEnvironmentVariableW(wname.c_str(), value ? W(*value).c_str() : nullptr);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved) SetEnvironmentVariableW(W(name).c_str(), value ? value->c_str() : nullptr);
  }
};

struct Call {
  std::map<std::string, std::string> info;  // cmd (raw), hidden, stdin, stdout, inherited
  std::vector<std::string> args;            // as the child's CommandLineToArgvW saw them
};

// A copy of the stand-in program at a chosen place; it logs every start.
struct Recorder {
  std::string exe;
  explicit Recorder(const std::string& path) : exe(path) {
    std::string dir = path.substr(0, path.find_last_of('\\'));
    EXPECT_FALSE(pf::makeDirs(dir));
    std::string fake = selfDir() + "\\fake_msedge.exe";
    EXPECT_TRUE(CopyFileW(W(fake).c_str(), W(exe).c_str(), FALSE)) << "missing " << fake;
  }
  std::string beside(const std::string& name) const { return exe.substr(0, exe.find_last_of('\\') + 1) + name; }

  // Parses calls.log. A record starts with the byte 0x1E, then come lines of key=value up to a
  // line "args", then strings that each end in NUL: first the raw command line, then the
  // arguments. The header can be split at line ends, but the arguments cannot, since one of them
  // may hold a line break; a NUL can never be part of a command line. No log yet gives an empty
  // list.
  std::vector<Call> calls() const {
    std::vector<Call> out;
    std::string log = pf::readFile(beside("calls.log")).value_or("");
    std::size_t at = 0;
    while ((at = log.find('\x1e', at)) != std::string::npos) {
      std::size_t end = log.find('\x1e', at + 1);
      std::string rec = log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      // The next record's marker becomes the new position, so the search at the top of the loop
      // finds it at once. After the last record the position is the log's end and the loop stops.
      at = end == std::string::npos ? log.size() : end;
      Call c;
      std::size_t pos = 0, nl;
      while ((nl = rec.find('\n', pos)) != std::string::npos) {
        std::string line = rec.substr(pos, nl - pos);
        pos = nl + 1;
        if (line == "args") break;
        std::size_t eq = line.find('=');
        c.info[line.substr(0, eq)] = line.substr(eq + 1);
      }
      // Only strings closed by a NUL are taken. Two NULs in a row give an empty string, so an
      // empty argument keeps its place in the list.
      for (std::size_t z; (z = rec.find('\0', pos)) != std::string::npos; pos = z + 1)
        c.args.push_back(rec.substr(pos, z - pos));
      // The raw command line was logged in front of the arguments; it moves to info so that args
      // holds nothing but what the child parsed.
      if (!c.args.empty()) {
        c.info["cmd"] = c.args.front();
        c.args.erase(c.args.begin());
      }
      out.push_back(c);
    }
    return out;
  }
  // For programs started and forgotten: waits (generously) for the n-th start
  // to be logged and for that run to end.
  std::vector<Call> waitCalls(std::size_t n) const {
    // At most 1000 rounds of 20 ms, about 20 seconds. If time runs out, the calls logged so far
    // are returned and the caller's check of their number fails.
    for (int i = 0; i < 1000; ++i) {
      auto done = pf::readFile(beside("done.log")).value_or("");
      // A finished run counts as five bytes of done.log, so n = 2 waits for ten. Waiting for the
      // end and not just the start matters, because Windows will not delete a program file while
      // it runs, and the scratch folder has to go.
      if (done.size() >= n * 5) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return calls();
  }
};

// ---- text and command lines ---------------------------------------------------

TEST(WinText, Utf8AndUtf16RoundTrip) {
  const std::string hebrew = "סודוקו";  // six letters, twelve bytes
  // Counts UTF-16 units, one for each Hebrew letter; the emoji in the mixed path below needs two,
  // so that path shows that pairs are not split or lost.
  EXPECT_EQ(W(hebrew).size(), 6u);
  EXPECT_EQ(win::narrow(W(hebrew)), hebrew);
  const std::string mixed = "C:\\Users\\דנה כהן\\Documents\\a b\xF0\x9F\x98\x80.pdf";  // and a surrogate pair
  EXPECT_EQ(win::narrow(W(mixed)), mixed);
  EXPECT_EQ(W(""), L"");
  EXPECT_EQ(win::narrow(std::wstring()), "");
}

TEST(WinCommandLine, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"--no-first-run", L"--no-first-run"},
      {L"", L"\"\""},
      {L"a b", L"\"a b\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"C:\\dir\\", L"C:\\dir\\"},
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
      {L"tab\there", L"\"tab\there\""},
      {L"\\\\server\\share", L"\\\\server\\share"},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(win::quoteArg(arg), quoted) << win::narrow(arg);
  EXPECT_EQ(win::commandLine("C:\\Program Files\\x.exe", {"a b", "c"}), L"\"C:\\Program Files\\x.exe\" \"a b\" c");
}

// What the child actually receives is the proof: every awkward argument must
// arrive whole and unchanged.
TEST(WinProcess, ArgumentsReachTheChildUnchanged) {
  Scratch dir;
  Recorder fake(dir.file("bin dir\\fake.exe"));
  const std::vector<std::string> args = {
      "plain",
      "with blank",
      "",
      "quote\"inside",
      "trail\\",
      "C:\\Program Files\\x\\",
      "back\\\\\"quote",
      "tab\there",
      "line\nbreak",
      "עברית עם רווח",
      "a\\\\b",
      "\"",
      "\\\\server\\share\\x y",
      "--print-to-pdf=" + dir.file("סודוקו 1.pdf.kavrilon-tmp"),
  };
  pf::Child c;
  ASSERT_FALSE(pf::startProcess(fake.exe, args, false, c));
  // The log is complete only when the child has ended, so it is read after the wait. The wait also
  // sets the handle to 0, which marks the Child as finished.
  pf::waitProcess(c);
  EXPECT_EQ(c.handle, 0);
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  // By convention the program's path comes first in the command line, so the child sees it in
  // front of the arguments.
  std::vector<std::string> want = {fake.exe};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(calls[0].args, want);
  EXPECT_EQ(calls[0].info["cmd"], win::narrow(win::commandLine(fake.exe, args)));
  // The stand-in wrote its "PDF" at the path it was given.
  EXPECT_EQ(pf::fileSize(dir.file("סודוקו 1.pdf.kavrilon-tmp")), std::optional<std::uint64_t>(2000));
}

TEST(WinProcess, HiddenWindowAndNulStandardHandles) {
  Scratch dir;
  Recorder fake(dir.file("fake.exe"));
  // Each run is waited for before the next starts, so the log keeps their order: calls[0] is the
  // hidden one and calls[1] the visible one.
  for (bool hidden : {true, false}) {
    pf::Child c;
    ASSERT_FALSE(pf::startProcess(fake.exe, {}, hidden, c));
    pf::waitProcess(c);
  }
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].info["hidden"], "1");
  EXPECT_EQ(calls[1].info["hidden"], "0");
  for (auto& call : calls) {
    // NUL is a character device.
    EXPECT_EQ(call.info["stdin"], std::to_string(FILE_TYPE_CHAR));
    EXPECT_EQ(call.info["stdout"], std::to_string(FILE_TYPE_CHAR));
  }
}

// A browser that outlives us must not hold our handles (the listening socket
// above all), even inheritable ones.
TEST(WinProcess, ChildInheritsNoOtherHandle) {
  Scratch dir;
  Recorder fake(dir.file("fake.exe"));
  // The TRUE makes the event inheritable. With an ordinary handle the test would pass even if the
  // child were given every inheritable handle.
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE ev = CreateEventW(&sa, TRUE, FALSE, nullptr);
  ASSERT_NE(ev, nullptr);
  pf::Child c;
  ASSERT_FALSE(
      pf::startProcess(fake.exe, {"--probe-handle=" + std::to_string(reinterpret_cast<std::intptr_t>(ev))}, true, c));
  pf::waitProcess(c);
  // The event stays open until the child has ended; closed any earlier, it could be missing in the
  // child for the wrong reason.
  CloseHandle(ev);
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].info["inherited"], "0");
}

TEST(WinProcess, KillEndsARunningChild) {
  Scratch dir;
  Recorder fake(dir.file("fake.exe"));
  EnvGuard env;
  // Two minutes is far longer than the test takes, so the child can only be gone early because it
  // was killed.
  env.set("FAKE_EDGE_SLEEP_MS", "120000");
  pf::Child c;
  ASSERT_FALSE(pf::startProcess(fake.exe, {}, true, c));
  // The child got its own copy of the environment when it was created, so clearing the variable
  // here does not shorten its sleep.
  env.set("FAKE_EDGE_SLEEP_MS", std::nullopt);
  // Waits up to 5 seconds for the start to be logged. Killed sooner, the child might leave no
  // record, and the count of one below would fail.
  for (int i = 0; i < 500 && fake.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  pf::killProcess(c);
  pf::waitProcess(c);
  EXPECT_EQ(c.handle, 0);
  EXPECT_EQ(fake.calls().size(), 1u);
  // Killed in its sleep: it never reached its last line.
  EXPECT_EQ(pf::pathState(fake.beside("done.log")), pf::PathState::Missing);
}

// The engine's pipe: two handles that the child alone inherits, named on its
// command line; what is written comes back through them, and the end of our
// side ends the child's.
TEST(WinProcess, APipedChildTalksOverItsTwoHandles) {
  Scratch dir;
  Recorder fake(dir.file("fake.exe"));
  pf::PipedChild c;
  ASSERT_FALSE(pf::startPiped(fake.exe, {"--headless=new"}, c));
  // The length is given because the text ends in a NUL that belongs to the message: eight
  // characters and the NUL make nine. Without it the string would stop before the NUL.
  const std::string message("{\"id\":1}\0", 9);
  ASSERT_FALSE(pf::pipeWrite(c.toChild, message));
  std::string got;
  // A pipe may hand over a message in pieces, and pipeRead appends each to what is there, so the
  // loop reads until the length is reached. It also stops when the pipe ends, and the comparison
  // then shows what was missing.
  while (got.size() < message.size() && pf::pipeRead(c.fromChild, got)) {
  }
  EXPECT_EQ(got, message);
  // This close must come before the next read. The child ends when its input does, and only then
  // does the read report the end; with our side still open, both would wait for each other.
  pf::pipeClose(c.toChild);
  EXPECT_FALSE(pf::pipeRead(c.fromChild, got));
  pf::waitProcess(c.child);
  pf::pipeClose(c.fromChild);
  auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The program, the caller's one argument, and two that startPiped adds: the one that carries the
  // handles and the one that turns the pipe on. The handle numbers differ from run to run, so only
  // the start of that argument is compared.
  ASSERT_EQ(calls[0].args.size(), 4u);
  EXPECT_EQ(calls[0].args[1], "--headless=new");
  EXPECT_EQ(calls[0].args[2].rfind("--remote-debugging-io-pipes=", 0), 0u);
  EXPECT_EQ(calls[0].args[3], "--remote-debugging-pipe");
  EXPECT_EQ(calls[0].info["hidden"], "1");
}

// Run by the test below in a process of its own: starts a piped child that
// never reads its pipe, says the child's id, and waits to be killed.
TEST(WinProcess, PipedChildHelper) {
  // In an ordinary run the variable is not set and the test skips itself; it does its work only in
  // the process that the next test starts.
  const std::string out = pf::getenv("KV_PIPED_HELPER_OUT");
  if (out.empty()) GTEST_SKIP() << "run by APipedChildEndsWithAKilledProgram";
  pf::PipedChild c;
  ASSERT_FALSE(pf::startPiped(pf::getenv("KV_PIPED_HELPER_EXE"), {}, c));
  // Written in one step, so the test that polls for this file never reads half a number.
  ASSERT_FALSE(pf::writeFileAtomic(out, std::to_string(GetProcessId(reinterpret_cast<HANDLE>(c.child.handle)))));
  // Longer than the other test needs, but not endless: if nothing kills this process, it still
  // ends by itself.
  Sleep(120000);
}

// A program killed outright takes its engine with it: the job it runs in
// kills it when the program's handle to the job goes with the program.
TEST(WinProcess, APipedChildEndsWithAKilledProgram) {
  Scratch dir;
  Recorder fake(dir.file("fake.exe"));
  EnvGuard env;
  // A child that read its pipe would also end when the pipe closes. Deaf and asleep, it can only
  // be ended by the job, which is what the test has to prove.
  env.set("FAKE_EDGE_DEAF", "1");
  env.set("FAKE_EDGE_SLEEP_MS", "120000");
  env.set("KV_PIPED_HELPER_EXE", fake.exe);
  env.set("KV_PIPED_HELPER_OUT", dir.file("child"));
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  pf::Child helper;
  // The test program starts itself again, with a filter that lets only the helper run.
  ASSERT_FALSE(pf::startProcess(win::narrow(self, n), {"--gtest_filter=WinProcess.PipedChildHelper"}, true, helper));
  // The helper has its own copy by now. Cleared here, the variable cannot make this process take
  // itself for the helper.
  env.set("KV_PIPED_HELPER_OUT", std::nullopt);
  std::optional<std::string> id;
  // Polls for up to 10 seconds; the file appears once the helper has started its child.
  for (int i = 0; i < 1000 && !(id = pf::readFile(dir.file("child"))); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(id) << "the helper started no child";
  // Opened while the child is alive. The handle keeps pointing at this very process after it ends,
  // whereas the id alone could by then belong to another one.
  HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(*id)));
  ASSERT_NE(child, nullptr);
  // A wait of 0 ms only asks for the state, and a timeout means still running. Without this check,
  // a child that had ended early would pass for one ended by the job.
  EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it runs while the helper does";
  pf::killProcess(helper);
  pf::waitProcess(helper);
  EXPECT_EQ(WaitForSingleObject(child, 10000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the child outlived the program";
  CloseHandle(child);
}

TEST(WinProcess, MissingProgramIsAnError) {
  Scratch dir;
  pf::Child c;
  // A failed start gives an error with a text in it and leaves the handle at 0, so there is
  // nothing to wait for or close. The detached start must report the failure too, since openApp
  // can turn to the default browser only if it learns of it.
  auto err = pf::startProcess(dir.file("nothing.exe"), {"x"}, true, c);
  ASSERT_TRUE(err);
  EXPECT_FALSE(err->empty());
  EXPECT_EQ(c.handle, 0);
  EXPECT_TRUE(pf::startDetached(dir.file("nothing.exe"), {}, true));
}

// ---- places -------------------------------------------------------------------

TEST(WinPlaces, GetenvReadsUnicodeAndTellsUnsetFromSet) {
  EnvGuard env;
  env.set("KV_TEST_VALUE", "C:\\משתמש\\x");
  EXPECT_EQ(pf::getenv("KV_TEST_VALUE"), "C:\\משתמש\\x");
  EXPECT_EQ(pf::getenv("kv_test_value"), "C:\\משתמש\\x");  // names ignore case on Windows
  // Long enough to overrun a small fixed buffer, so a value cut short would show.
  std::string longValue(5000, 'x');
  env.set("KV_TEST_VALUE", longValue);
  EXPECT_EQ(pf::getenv("KV_TEST_VALUE"), longValue);
  env.set("KV_TEST_VALUE", std::nullopt);
  // A variable that is not set reads as an empty string and not as an error; PipedChildHelper
  // relies on this to skip itself.
  EXPECT_EQ(pf::getenv("KV_TEST_VALUE"), "");
}

// One backslash goes between the parts, none is added where the folder already ends in one, and an
// empty folder gives the bare name, not a path from the drive's root. The temp folder comes
// without a closing backslash, so other tests can append "\\Sudoku" to it.
TEST(WinPlaces, JoinUsesTheBackslash) {
  EXPECT_EQ(pf::join("C:\\a", "b"), "C:\\a\\b");
  EXPECT_EQ(pf::join("C:\\", "b"), "C:\\b");
  EXPECT_EQ(pf::join("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(pf::join("", "Documents"), "Documents");
  std::string t = pf::tempDir();
  ASSERT_FALSE(t.empty());
  EXPECT_NE(t.back(), '\\');
  EXPECT_EQ(pf::pathState(t), pf::PathState::Exists);
}

// One row of the table. The short keys name the three roots the test makes; want is such a key,
// and the full path is built from it in the loop.
struct EdgeCase {
  const char* name;
  std::vector<std::string> installed;  // of "x86", "pf", "local"
  std::vector<std::string> unset;      // variables left unset ("" = set but empty: see below)
  std::vector<std::string> empty;      // variables set to an empty value
  const char* want;                    // "x86", "pf", "local" or "" for none
};

TEST(WinPlaces, EdgePathLooksInTheThreePlacesInOrder) {
  const EdgeCase cases[] = {
      {"x86 unset, only under ProgramFiles", {"pf"}, {"ProgramFiles(x86)"}, {}, "pf"},
      {"only per-user under LocalAppData", {"local"}, {}, {}, "local"},
      {"everywhere: x86 first", {"x86", "pf", "local"}, {}, {}, "x86"},
      {"ProgramFiles before LocalAppData", {"pf", "local"}, {}, {}, "pf"},
      {"empty variables are skipped", {"local"}, {}, {"ProgramFiles(x86)", "ProgramFiles"}, "local"},
      {"nowhere", {}, {}, {}, ""},
      {"all unset", {"x86", "pf", "local"}, {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}, {}, ""},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Made anew for each row, so one row's files cannot be found by the next. The environment is
    // declared after the folder and so is restored before the folder is deleted.
    Scratch dir;
    EnvGuard env;
    std::map<std::string, std::string> var = {
        {"x86", "ProgramFiles(x86)"}, {"pf", "ProgramFiles"}, {"local", "LocalAppData"}};
    std::map<std::string, std::string> root;
    for (auto& [key, name] : var) {
      root[key] = dir.file(key + " root");
      ASSERT_FALSE(pf::makeDirs(root[key]));
      env.set(name, root[key]);
    }
    // The files are put in place while all three roots are known, and only then are variables
    // removed or emptied. In the row "all unset" all three files therefore exist, and still none
    // may be found.
    for (const auto& key : tc.installed) {
      std::string app = root[key] + "\\Microsoft\\Edge\\Application";
      ASSERT_FALSE(pf::makeDirs(app));
      ASSERT_FALSE(pf::writeNewFile(app + "\\msedge.exe", "MZ"));
    }
    for (const auto& name : tc.unset) env.set(name, std::nullopt);
    for (const auto& name : tc.empty) env.set(name, "");
    // The first character tells whether a place is expected: for "" it is the closing NUL, and the
    // wanted path is empty.
    std::string want = *tc.want ? root[tc.want] + "\\Microsoft\\Edge\\Application\\msedge.exe" : "";
    EXPECT_EQ(pf::edgePath(), want);
  }
}

TEST(WinPlaces, EdgePathTestsExistenceOnly) {
  Scratch dir;
  EnvGuard env;
  env.set("ProgramFiles(x86)", std::nullopt);
  env.set("ProgramFiles", dir.path);
  env.set("LocalAppData", std::nullopt);
  // A folder of that name is enough for edgePath, which does not ask whether it is a program.
  // OpenAppFallsBackWhenEdgeCannotStart uses this to get an Edge that is found but does not start.
  ASSERT_FALSE(pf::makeDirs(dir.file("Microsoft\\Edge\\Application\\msedge.exe")));  // a folder
  EXPECT_EQ(pf::edgePath(), dir.file("Microsoft\\Edge\\Application\\msedge.exe"));
}

TEST(WinPlaces, DataAndSettingsFoldersFallBackToTemp) {
  EnvGuard env;
  env.set("LocalAppData", "C:\\Users\\דנה\\AppData\\Local");
  // The closing backslash is on purpose: the result below must still have just one before Sudoku.
  env.set("AppData", "C:\\Users\\דנה\\AppData\\Roaming\\");
  EXPECT_EQ(pf::dataDir(), "C:\\Users\\דנה\\AppData\\Local\\Sudoku");
  EXPECT_EQ(pf::settingsDir(), "C:\\Users\\דנה\\AppData\\Roaming\\Sudoku");
  // Not set and set to nothing must both lead to the temp folder; an empty value taken as it is
  // would give a path without a drive.
  for (std::optional<std::string> gone : {std::optional<std::string>(), std::optional<std::string>("")}) {
    env.set("LocalAppData", gone);
    env.set("AppData", gone);
    EXPECT_EQ(pf::dataDir(), pf::tempDir() + "\\Sudoku");
    EXPECT_EQ(pf::settingsDir(), pf::tempDir() + "\\Sudoku");
  }
}

// ---- the Documents folder -------------------------------------------------------

int released = 0;
// The latest buffer given out by shellBuffer. countingFree compares against it, so freeing another
// pointer fails the test, and the count shows a buffer that is freed twice or never.
void* lastBuffer = nullptr;
void WINAPI countingFree(LPVOID p) {
  ++released;
  EXPECT_EQ(p, lastBuffer);
  CoTaskMemFree(p);
}
PWSTR shellBuffer(const std::wstring& text) {
  auto* p = static_cast<PWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = L'\0';
  lastBuffer = p;
  return p;
}
HRESULT WINAPI knownHebrew(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* out) {
  // FOLDERID_Documents, flags 0 and no token, as asked.
  const GUID docs = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
  // A wrong question gets an error, so the caller falls back to the user profile and the first row
  // of the table fails.
  if (!IsEqualGUID(id, docs) || flags != 0 || token != nullptr) return E_INVALIDARG;
  *out = shellBuffer(L"D:\\מסמכים של דנה");
  return S_OK;
}
HRESULT WINAPI knownFails(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* out) {
  *out = nullptr;
  return E_FAIL;
}
// The shell's contract lets the caller free the buffer even when the call fails. The text in it
// must not be used, but the buffer must still be freed once.
HRESULT WINAPI knownFailsWithBuffer(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* out) {
  *out = shellBuffer(L"X:\\ignored");
  return E_FAIL;
}
HRESULT WINAPI knownEmpty(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* out) {
  *out = shellBuffer(L"");
  return S_OK;
}
// Longer than the 32768 units that are read, so the result must be cut there instead of running
// on; the buffer is freed as usual.
HRESULT WINAPI knownHuge(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR* out) {
  *out = shellBuffer(std::wstring(40000, L'd'));
  return S_OK;
}

TEST(WinDocuments, KnownFolderFirstThenUserProfile) {
  EnvGuard env;
  env.set("USERPROFILE", "C:\\Users\\דנה");
  struct {
    const char* name;
    win::KnownFolderFn known;
    std::string want;
    int frees;
  } cases[] = {
      {"the shell's answer", knownHebrew, "D:\\מסמכים של דנה", 1},
      {"shell fails", knownFails, "C:\\Users\\דנה\\Documents", 0},
      {"shell fails but hands a buffer", knownFailsWithBuffer, "C:\\Users\\דנה\\Documents", 1},
      {"shell answers empty", knownEmpty, "C:\\Users\\דנה\\Documents", 1},
      {"no shell function", nullptr, "C:\\Users\\דנה\\Documents", 0},
      {"read up to 32768 units", knownHuge, std::string(32768, 'd'), 1},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    released = 0;
    EXPECT_EQ(win::documentsDirWith(tc.known, countingFree), tc.want);
    EXPECT_EQ(released, tc.frees);
  }
  env.set("USERPROFILE", std::nullopt);
  // With neither the shell nor a profile to go by, what is left is the relative name, just as join
  // gives for an empty folder.
  EXPECT_EQ(win::documentsDirWith(knownFails, countingFree), "Documents");
}

TEST(WinDocuments, RealShellAnswersAndIgnoresUserProfile) {
  EnvGuard env;
  env.set("USERPROFILE", "Q:\\nowhere");
  std::string docs = pf::documentsDir();
  // Must stop the test, not just note a failure: substr(1, 2) throws on an empty string.
  ASSERT_GE(docs.size(), 3u);
  EXPECT_EQ(docs.substr(1, 2), ":\\") << docs;
  EXPECT_EQ(docs.find("Q:\\nowhere"), std::string::npos) << docs;
  EXPECT_EQ(pf::documentsDir(), docs);
}

// ---- the window and the URL handler ----------------------------------------------

// What the shell was asked to open: a recorder in place of ShellExecuteExW.
struct ShellCall {
  std::string file, verb;
  int show = 0;
  ULONG mask = 0;
};
// Guards shellCalls, so the recorder may be called from a thread other than the test's. The
// condition variable wakes a test that is waiting in waitShell.
std::mutex shellMu;
std::condition_variable shellCv;
std::vector<ShellCall> shellCalls;

// Copies the texts out at once, because the structure and its strings belong to the caller and may
// be gone after the return. The verb may be null, which is recorded as empty. TRUE reports
// success, so the caller sees no reason to try something else.
BOOL WINAPI recordShell(SHELLEXECUTEINFOW* info) {
  std::lock_guard<std::mutex> lock(shellMu);
  shellCalls.push_back(
      {win::narrow(info->lpFile), info->lpVerb ? win::narrow(info->lpVerb) : "", info->nShow, info->fMask});
  shellCv.notify_all();
  return TRUE;
}

// Waits until at least n calls are recorded, or 10 seconds, and returns a copy made under the
// lock. After a timeout the list is short and the caller's check fails; with n = 0 it returns at
// once with what is there.
std::vector<ShellCall> waitShell(std::size_t n) {
  std::unique_lock<std::mutex> lock(shellMu);
  shellCv.wait_for(lock, std::chrono::seconds(10), [&] { return shellCalls.size() >= n; });
  return shellCalls;
}

// Points the three places where Edge is looked for into the scratch folder and puts the recorder
// in place of the shell. No Edge exists until a test installs one under Program Files, so the same
// fixture serves both the start of Edge and the fallback. The list of calls is shared by all tests
// and is cleared for each.
struct Launch : ::testing::Test {
  Scratch dir;
  EnvGuard env;
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(shellMu);
      shellCalls.clear();
    }
    win::setShellOpen(recordShell);
    env.set("ProgramFiles(x86)", std::nullopt);
    env.set("ProgramFiles", dir.file("Program Files"));
    env.set("LocalAppData", dir.file("Local"));
  }
  void TearDown() override { win::setShellOpen(nullptr); }
};

// The shell's own "open", as a double click in Explorer, with the path whole in
// UTF-16: Hebrew and Cyrillic together, which no ANSI code page holds.
TEST_F(Launch, OpenPathAsksTheShellToOpenTheTarget) {
  const std::string targets[] = {"C:\\Users\\Dana Cohen\\Documents\\Sudoku\\booklet 1.docx",
                                 "C:\\Users\\Дана\\Documents\\סודוקו\\חוברת 1.docx", "http://127.0.0.1:47825/"};
  for (std::size_t i = 0; i < std::size(targets); i++) {
    (void)pf::openPath(targets[i]);
    // Calls add up over the loop, so round i waits for i + 1 of them and looks at the last.
    auto calls = waitShell(i + 1);
    ASSERT_EQ(calls.size(), i + 1);
    EXPECT_EQ(calls[i].file, targets[i]);
    EXPECT_EQ(calls[i].verb, "open");
    EXPECT_EQ(calls[i].show, SW_SHOWNORMAL);
    // With this flag the shell shows no error box, which would otherwise wait for someone to click
    // it.
    EXPECT_TRUE(calls[i].mask & SEE_MASK_FLAG_NO_UI);
  }
}

TEST_F(Launch, OpenAppStartsEdgeWithItsWindowProfile) {
  Recorder edge(dir.file("Program Files\\Microsoft\\Edge\\Application\\msedge.exe"));
  (void)pf::openApp("http://127.0.0.1:47825/");
  auto calls = edge.waitCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  const std::string profile = dir.file("Local\\Sudoku\\window");
  // The size asked for: 1280 by 860, or the work area of the screen where it
  // is smaller, at its corner.
  const std::optional<pf::WorkArea> area = pf::workArea();
  if (area) {
    EXPECT_GT(area->width, 0);
    EXPECT_GT(area->height, 0);
  }
  // The same rule as the table in platform_test.cpp, worked out for the screen at hand. A work
  // area of 1366 by 728 is small by its height alone and gives 1280,728 with a position; one of
  // 1920 by 1040 gives 1280,860 and none.
  const bool small = area && area->width > 0 && area->height > 0 && (area->width < 1280 || area->height < 860);
  std::string size = "--window-size=" + std::to_string(small ? std::min(1280LL, area->width) : 1280) + "," +
                     std::to_string(small ? std::min(860LL, area->height) : 860);
  std::vector<std::string> want = {edge.exe,
                                   "--app=http://127.0.0.1:47825/",
                                   "--user-data-dir=" + profile,
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-features=Translate",
                                   size};
  if (small) {
    want.push_back("--window-position=" + std::to_string(area->x) + "," + std::to_string(area->y));
    // size goes at the end of the raw command line below, so the position is added to it there as
    // well, after a blank.
    size += " " + want.back();
  }
  EXPECT_EQ(calls[0].args, want);
  // The scratch folder's blanks force the two paths into quotes.
  EXPECT_EQ(calls[0].info["cmd"], "\"" + edge.exe + "\" --app=http://127.0.0.1:47825/ \"--user-data-dir=" + profile +
                                      "\" --no-first-run --no-default-browser-check --disable-features=Translate " +
                                      size);
  EXPECT_EQ(calls[0].info["hidden"], "0");
  EXPECT_TRUE(pf::browserExtraArgs().empty());
  // Edge was started, so the shell must not have been asked as well; two windows would open.
  EXPECT_TRUE(waitShell(0).empty());
}

// No Recorder is made here, so none of the three places holds an Edge and the address goes to the
// shell unchanged.
TEST_F(Launch, OpenAppWithoutEdgeAsksTheDefaultBrowser) {
  (void)pf::openApp("file:///C:/Users/x/AppData/Local/Sudoku/window.html");
  auto calls = waitShell(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, "file:///C:/Users/x/AppData/Local/Sudoku/window.html");
}

TEST_F(Launch, OpenAppFallsBackWhenEdgeCannotStart) {
  // Something is there, so edgePath finds it, but it is no program.
  ASSERT_FALSE(pf::makeDirs(dir.file("Program Files\\Microsoft\\Edge\\Application\\msedge.exe")));
  (void)pf::openApp("http://127.0.0.1:47825/");
  auto calls = waitShell(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, "http://127.0.0.1:47825/");
}

// ---- the shell's places and routes on Windows ------------------------------------

TEST(WinShell, SettingsAndOutputFolders) {
  Scratch dir;
  EnvGuard env;
  env.set("AppData", dir.file("Roaming"));
  EXPECT_EQ(kv::settingsPath(), dir.file("Roaming\\Sudoku\\settings.json"));
  kv::Settings s;
  s.Accepted = true;
  ASSERT_FALSE(kv::saveSettings(kv::settingsPath(), s));  // creates Roaming\Sudoku
  EXPECT_TRUE(kv::loadSettings(kv::settingsPath()).Accepted);
  // With both variables gone, settings and data end up in the same folder under temp.
  env.set("AppData", std::nullopt);
  env.set("LocalAppData", std::nullopt);
  EXPECT_EQ(kv::settingsPath(), pf::tempDir() + "\\Sudoku\\settings.json");
  EXPECT_EQ(pf::dataDir(), pf::tempDir() + "\\Sudoku");
  EXPECT_EQ(kv::outputDir(), pf::documentsDir() + "\\סודוקו");
}

// The port is how a second start finds the first: it must not be shared.
TEST(WinShell, ASecondServerCannotTakeThePort) {
  kv::HttpServer first, second;
  // Port 0 lets the system choose a free port, so the test cannot clash with a running program. On
  // Windows a socket option can let two sockets bind the same port, which is why the refusal is
  // checked.
  ASSERT_TRUE(first.bind(0));
  EXPECT_FALSE(second.bind(first.port()));
}

struct WinOpen : Launch {};

TEST_F(WinOpen, OpensTheFolderOrAnEntryDirectlyInIt) {
  kv::Config cfg;
  cfg.outputDir = dir.file("Documents\\סודוקו");
  kvtest::Server s(cfg);
  const std::string folder = cfg.outputDir;
  std::string slashed = folder;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string lowerDrive = folder;
  lowerDrive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerDrive[0])));
  // Extra separators, forward slashes, "." and ".." are resolved before the path is judged:
  // sub\..\b.docx is fine, sub\a.docx lies too deep. The folder סודוקו2 begins with the right
  // name, so a plain comparison of prefixes would let it in. Also refused are network paths, even
  // one that leads back to this folder, relative paths, and a drive letter in the other case.
  struct Case {
    std::string path;    // "-" = a body that is not JSON, "" = {}
    std::string target;  // "" = refused
  } cases[] = {
      {"", folder},
      {"-", folder},
      {folder + "\\חוברת.docx", folder + "\\חוברת.docx"},
      {slashed + "/a b.pdf", folder + "\\a b.pdf"},
      {folder + "\\\\sub\\", folder + "\\sub"},
      {folder + "\\sub\\..\\b.docx", folder + "\\b.docx"},
      {folder + "\\.", folder},
      {folder + "\\sub\\a.docx", ""},
      {folder + "\\..\\x.docx", ""},
      {folder + "\\..\\סודוקו2\\x.docx", ""},
      {lowerDrive + "\\a.docx", ""},
      {"\\\\server\\share\\a.docx", ""},
      {"\\\\127.0.0.1\\c$" + folder.substr(2) + "\\a.docx", ""},
      {"a.docx", ""},
      {"C:a.docx", ""},
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    std::string body = c.path == "-"    ? "not json"
                       : c.path.empty() ? "{}"
                                        : "{\"path\":" + kv::jsonText(nlohmann::json(c.path)) + "}";
    auto r = s.post("/api/open", body);
    // What the folder holds comes once the first request has made the folder.
    if (pf::pathState(folder + "\\sub") == pf::PathState::Missing) {
      ASSERT_FALSE(pf::makeDirs(folder + "\\sub"));
      for (const char* name : {"\\חוברת.docx", "\\a b.pdf", "\\b.docx"})
        ASSERT_FALSE(pf::writeNewFile(folder + name, "x"));
    }
    if (c.target.empty()) {
      // All refusals read the same, whatever the cause.
      EXPECT_EQ(r.status, 400) << c.path;
      EXPECT_EQ(r.body, "forbidden\n") << c.path;
    } else {
      EXPECT_EQ(r.status, 200) << c.path;
      expected.push_back(c.target);
    }
  }
  // Refused paths add nothing to expected, so a call made for one of them makes the two lists
  // differ.
  auto calls = waitShell(expected.size());
  std::vector<std::string> opened;
  for (auto& call : calls) {
    EXPECT_EQ(call.verb, "open");
    opened.push_back(call.file);
  }
  // Both lists are sorted because the calls need not arrive in the order of the requests. Repeats
  // count: the folder itself is expected three times.
  std::sort(opened.begin(), opened.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(opened, expected);
  EXPECT_EQ(pf::pathState(folder), pf::PathState::Exists) << "created before it is opened";
}

// ---- PDF through the browser engine, with the stand-in as Edge --------------------

struct WinPdf : ::testing::Test {
  Scratch dir;
  EnvGuard env;
  // Held by pointer because a Recorder copies its program as it is made, and SetUp is where the
  // path is chosen.
  std::unique_ptr<Recorder> edge;
  kv::PdfJob cfg;
  std::string final;
  void SetUp() override {
    edge = std::make_unique<Recorder>(dir.file("Program Files\\Microsoft\\Edge\\Application\\msedge.exe"));
    cfg.browser = edge->exe;
    cfg.dataDir = dir.file("Local\\Sudoku");
    cfg.timeout = std::chrono::seconds(30);
    ASSERT_FALSE(pf::makeDirs(dir.file("Documents\\סודוקו")));
    final = dir.file("Documents\\סודוקו\\חוברת של דנה (1).pdf");
  }
};

TEST_F(WinPdf, EightArgumentsHiddenAndTheFileMoved) {
  const std::string address = "http://127.0.0.1:47825/print?k=0123abc";
  // makePDF may change the path it is given, so it gets a copy; here the name is free and must
  // come back as it was.
  std::string path = final;
  ASSERT_FALSE(kv::makePDF(cfg, address, path));
  EXPECT_EQ(path, final);
  auto calls = edge->calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].args.size(), 9u);
  // The page's address is not known beforehand, so it is taken off the list and checked by itself;
  // the program and its other seven arguments are compared exactly.
  const std::string page = calls[0].args.back();
  calls[0].args.pop_back();
  EXPECT_EQ(calls[0].args,
            (std::vector<std::string>{edge->exe, "--headless=new", "--disable-gpu", "--no-first-run",
                                      "--no-pdf-header-footer", "--user-data-dir=" + dir.file("Local\\Sudoku\\pdf"),
                                      "--virtual-time-budget=4000", "--print-to-pdf=" + final + ".kavrilon-tmp"}));
  // The key is not on the command line: the engine gets a page of this
  // user's that forwards to it, gone once the print is done.
  EXPECT_EQ(page.rfind("file:///", 0), 0u) << page;
  EXPECT_EQ(page.find("0123abc"), std::string::npos) << page;
  EXPECT_EQ(pf::listDir(dir.file("Local\\Sudoku")), std::vector<std::string>{});
  EXPECT_EQ(calls[0].info["hidden"], "1");
  EXPECT_EQ(calls[0].info["stdin"], std::to_string(FILE_TYPE_CHAR));
  EXPECT_EQ(pf::fileSize(final), std::optional<std::uint64_t>(2000));
  EXPECT_EQ(pf::pathState(final + ".kavrilon-tmp"), pf::PathState::Missing);
}

// What counts is the file and not the exit code: 999 bytes are no PDF, 1000 are, and 3000 bytes
// count even when the engine exits with 3. In none of the cases may the temporary file remain.
TEST_F(WinPdf, OutcomesByTheFileLeft) {
  struct {
    const char* what;
    const char* bytes;
    const char* exit;
    kv::Error want;
    std::uint64_t finalSize;  // 0 = no final file
  } cases[] = {
      {"writes nothing", "0", "0", "no pdf", 0},
      {"writes 999 bytes", "999", "0", "no pdf", 0},
      {"writes exactly 1000 bytes", "1000", "0", std::nullopt, 1000},
      {"fails but leaves a PDF", "3000", "3", std::nullopt, 3000},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    env.set("FAKE_EDGE_PDF_BYTES", tc.bytes);
    env.set("FAKE_EDGE_EXIT", tc.exit);
    std::string path = final;
    EXPECT_EQ(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=x", path), tc.want);
    EXPECT_EQ(pf::fileSize(final), tc.finalSize ? std::optional<std::uint64_t>(tc.finalSize) : std::nullopt);
    EXPECT_EQ(pf::pathState(final + ".kavrilon-tmp"), pf::PathState::Missing);
    // Frees the name for the next case, which would otherwise find this case's file there.
    pf::removeFile(final);
  }
}

TEST_F(WinPdf, AnEngineThatHangsIsKilled) {
  env.set("FAKE_EDGE_SLEEP_MS", "120000");
  cfg.timeout = std::chrono::milliseconds(1500);
  std::string path = final;
  EXPECT_EQ(kv::makePDF(cfg, "http://127.0.0.1:1/print?k=x", path), kv::Error("timeout"));
  EXPECT_EQ(pf::pathState(final), pf::PathState::Missing);
  // Killed in its sleep: it never reached its last line.
  EXPECT_EQ(edge->calls().size(), 1u);
  EXPECT_EQ(pf::pathState(edge->beside("done.log")), pf::PathState::Missing);
}

// ---- files ------------------------------------------------------------------------

TEST(WinFiles, NewFilesNeverReplaceOldOnes) {
  Scratch dir;
  const std::string p = dir.file("חוברת (2).docx");
  // Starts as true so that the check below proves that a successful write sets it to false, and
  // does not just leave it alone.
  bool taken = true;
  ASSERT_FALSE(pf::writeNewFile(p, "first", &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(pf::readFile(p), std::optional<std::string>("first"));
  auto err = pf::writeNewFile(p, "second", &taken);
  EXPECT_TRUE(err);
  EXPECT_TRUE(taken);
  EXPECT_EQ(pf::readFile(p), std::optional<std::string>("first"));
  // A missing folder is a failure, but not a taken name.
  EXPECT_TRUE(pf::writeNewFile(dir.file("no such\\x.docx"), "x", &taken));
  EXPECT_FALSE(taken);
  // NUL in any folder is the null device: writing there would save nothing.
  EXPECT_TRUE(pf::writeNewFile(dir.file("nul"), "lost", &taken));
  EXPECT_TRUE(pf::writeFileAtomic(dir.file("nul"), "lost"));
}

// A refused move must lose neither file: the old one keeps its content and the new one stays under
// its temporary name. Once the name is free, the same move succeeds, which shows that the first
// attempt did no harm to the source.
TEST(WinFiles, MoveNoReplaceKeepsBothFilesWhenTheNameIsTaken) {
  Scratch dir;
  const std::string from = dir.file("a.pdf.kavrilon-tmp"), to = dir.file("סודוקו.pdf");
  ASSERT_FALSE(pf::writeNewFile(from, "new"));
  ASSERT_FALSE(pf::writeNewFile(to, "old"));
  bool taken = false;
  EXPECT_TRUE(pf::moveNoReplace(from, to, &taken));
  EXPECT_TRUE(taken);
  EXPECT_EQ(pf::readFile(to), std::optional<std::string>("old"));
  EXPECT_EQ(pf::readFile(from), std::optional<std::string>("new"));
  pf::removeFile(to);
  EXPECT_FALSE(pf::moveNoReplace(from, to, &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(pf::readFile(to), std::optional<std::string>("new"));
  EXPECT_EQ(pf::pathState(from), pf::PathState::Missing);
}

TEST(WinFiles, AtomicWriteReplacesAndLeavesNothingBehind) {
  Scratch dir;
  const std::string p = dir.file("settings.json");
  ASSERT_FALSE(pf::writeFileAtomic(p, "{\n  \"accepted\": false\n}"));
  ASSERT_FALSE(pf::writeFileAtomic(p, "{\n  \"accepted\": true\n}"));
  EXPECT_EQ(pf::readFile(p), std::optional<std::string>("{\n  \"accepted\": true\n}"));
  // Two saves at once both succeed; the file is one of them, whole.
  std::vector<std::thread> savers;
  // Sized before the threads start, so each writes to a slot of its own without a lock and nothing
  // is moved under them.
  std::vector<kv::Error> errs(8);
  for (int i = 0; i < 8; ++i)
    savers.emplace_back([&, i] { errs[i] = pf::writeFileAtomic(p, std::string(10000, static_cast<char>('a' + i))); });
  for (auto& t : savers) t.join();
  for (auto& e : errs) EXPECT_FALSE(e) << *e;
  auto got = pf::readFile(p);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 10000u);
  // Each writer used a single letter, so any other character would mean that two saves were mixed.
  EXPECT_EQ(got->find_first_not_of((*got)[0]), std::string::npos);
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW(W(dir.path + "\\*").c_str(), &f);
  int entries = 0;
  // Counts the names that do not begin with a dot, which leaves out "." and "..". One entry is
  // settings.json alone, so no temporary file was left by any of the ten writes.
  do entries += f.cFileName[0] != L'.';
  while (FindNextFileW(h, &f));
  FindClose(h);
  EXPECT_EQ(entries, 1);
  // The folder is not made on the way; a caller has to make it first.
  EXPECT_TRUE(pf::writeFileAtomic(dir.file("missing folder\\settings.json"), "{}"));
}

TEST(WinFiles, MakeDirsCreatesParentsAndRefusesAFileInTheWay) {
  Scratch dir;
  // Three missing levels at once, and a forward slash among the backslashes.
  const std::string deep = dir.file("מסמכים\\סודוקו\\a b/c");
  EXPECT_FALSE(pf::makeDirs(deep));
  EXPECT_EQ(pf::pathState(deep), pf::PathState::Exists);
  EXPECT_FALSE(pf::makeDirs(deep));  // again: fine
  EXPECT_FALSE(pf::makeDirs(deep + "\\"));
  ASSERT_FALSE(pf::writeNewFile(dir.file("plain"), "x"));
  // A file of that name is an error although something exists there, unlike a folder, for which a
  // second call succeeds.
  EXPECT_TRUE(pf::makeDirs(dir.file("plain")));
  EXPECT_TRUE(pf::makeDirs(dir.file("plain\\below")));
}

TEST(WinFiles, StateSizeReadAndRemove) {
  Scratch dir;
  const std::string p = dir.file("קובץ.bin");
  EXPECT_EQ(pf::pathState(p), pf::PathState::Missing);
  EXPECT_EQ(pf::pathState(dir.file("no\\such\\x")), pf::PathState::Missing);
  EXPECT_FALSE(pf::readFile(p));
  EXPECT_FALSE(pf::fileSize(p));
  std::string bytes(200000, '\0');
  // Steps of 7 run through all 256 byte values before they repeat, as 7 and 256 share no factor.
  // NUL, line ends and Ctrl-Z are thus among them, and a read or write in text mode would change
  // the size or the content.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_FALSE(pf::writeNewFile(p, bytes));
  EXPECT_EQ(pf::pathState(p), pf::PathState::Exists);
  EXPECT_EQ(pf::fileSize(p), std::optional<std::uint64_t>(200000));
  EXPECT_EQ(pf::readFile(p), std::optional<std::string>(bytes));
  ASSERT_FALSE(pf::writeNewFile(dir.file("empty"), ""));
  // An empty file reads as an empty string, not as nullopt, which stands for a file that could not
  // be read.
  EXPECT_EQ(pf::readFile(dir.file("empty")), std::optional<std::string>(""));
  pf::removeFile(p);
  EXPECT_EQ(pf::pathState(p), pf::PathState::Missing);
  pf::removeFile(p);  // already gone: no harm
}

// A long title in a deep Documents folder can pass the old 260-character limit.
TEST(WinFiles, PathsLongerThanMaxPath) {
  Scratch dir;
  std::string folder = dir.path;
  while (folder.size() < 300) folder += "\\תיקייה ארוכה מאוד מאוד";
  ASSERT_FALSE(pf::makeDirs(folder));
  const std::string p = folder + "\\" + std::string(100, 'x') + ".docx";
  // The loop above counts UTF-8 bytes, while MAX_PATH counts UTF-16 units. One round adds 42 bytes
  // but only 23 units, so 300 bytes alone would not pass the limit; the hundred x's do, and this
  // line makes sure of it.
  ASSERT_GT(W(p).size(), static_cast<std::size_t>(MAX_PATH));
  ASSERT_FALSE(pf::writeNewFile(p, "long"));
  EXPECT_EQ(pf::pathState(p), pf::PathState::Exists);
  EXPECT_EQ(pf::fileSize(p), std::optional<std::uint64_t>(4));
  ASSERT_FALSE(pf::moveNoReplace(p, p + ".moved"));
  EXPECT_EQ(pf::readFile(p + ".moved"), std::optional<std::string>("long"));
  ASSERT_FALSE(pf::writeFileAtomic(p, "again"));
  EXPECT_EQ(pf::readFile(p), std::optional<std::string>("again"));
}

// ---- randomness -------------------------------------------------------------------

TEST(WinRandom, FillsEveryByteAndNeverRepeats) {
  // Filled with zeros, so a part that was never written would show up as a difference from random
  // data: the two buffers must differ and all byte values must occur.
  std::vector<unsigned char> a(4096, 0), b(4096, 0);
  ASSERT_TRUE(pf::secureRandom(a.data(), a.size()));
  ASSERT_TRUE(pf::secureRandom(b.data(), b.size()));
  EXPECT_NE(a, b);
  // Every byte value turns up in 4096 random bytes (missing one: p < 1e-5).
  std::vector<bool> seen(256);
  for (auto v : a) seen[v] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
  // Asking for nothing succeeds, even with a null pointer.
  EXPECT_TRUE(pf::secureRandom(nullptr, 0));
}

}  // namespace

#endif  // _WIN32
