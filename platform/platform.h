// The few things the program needs from the operating system. Everything
// outside this folder is portable; paths and texts are UTF-8 here, and the
// Windows implementation converts to and from UTF-16 at its boundary.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kv::platform {

// ---- places -----------------------------------------------------------------
std::string getenv(const std::string& name);                   // "" when unset
std::string tempDir();                                         // the system's temporary folder
std::string join(const std::string& a, const std::string& b);  // with the platform separator
// Windows: msedge.exe under ProgramFiles(x86), ProgramFiles, LocalAppData.
// POSIX: the first Chromium-family browser on PATH. "" when none is found.
std::string edgePath();
std::string dataDir();      // the program's own data folder ("Sudoku"); not created
std::string settingsDir();  // the folder that holds settings.json ("Sudoku"); not created
// The machine-wide settings an administrator or a school's installer writes
// for every user: Windows %ProgramData%\Kavrilon\settings.json, POSIX
// /etc/kavrilon/settings.json.
std::string machineSettingsPath();
std::string documentsDir();  // the user's Documents folder

// ---- processes --------------------------------------------------------------
struct Child {
  std::intptr_t handle = 0;  // pid on POSIX, process HANDLE on Windows
  std::intptr_t thread = 0;  // Windows only
};
// A descriptor of ours that a child is given at a number of its choosing
// (POSIX: a pipe the child talks on as fd 3, for example).
struct PassedFd {
  int fd;  // ours
  int at;  // the child's
};
// Starts exe with args (each one argument, never reparsed by a shell). Standard
// input is empty and output is discarded. `hidden` asks for no window. The
// child gets nothing else of ours: no socket, no file, no pipe, except the
// descriptors in `pass` (POSIX only; on Windows it must be empty).
[[nodiscard]] Error startProcess(const std::string& exe, const std::vector<std::string>& args, bool hidden, Child& out,
                                 const std::vector<PassedFd>& pass = {});
// Starts and forgets: the program never waits for it (and leaves no zombie).
[[nodiscard]] Error startDetached(const std::string& exe, const std::vector<std::string>& args, bool hidden);
void waitProcess(Child& c);  // blocks until it ends; releases the handle
// The two halves of waitProcess. Between them the process has ended but its
// handle (its pid on POSIX) is still ours, so a kill can never reach another
// process that reused it.
void awaitExit(const Child& c);
void releaseProcess(Child& c);
void killProcess(Child& c);  // failure ignored
// A browser engine with its DevTools protocol on a pipe of its own: no port,
// no name, nothing another process could reach. The program writes commands
// to `toChild` and reads replies from `fromChild` (each message a JSON text
// ended by NUL).
struct PipedChild {
  Child child;
  std::intptr_t toChild = -1;
  std::intptr_t fromChild = -1;
};
// Starts exe with args and the pipe's switch added: POSIX passes the child's
// ends as its descriptors 3 (commands) and 4 (replies) with
// "--remote-debugging-pipe"; Windows passes two inherited handles named by
// "--remote-debugging-io-pipes=<read>,<write>". The child ends with the
// program, also when the program is killed: POSIX has the kernel kill it when
// the calling thread ends (so call this on a thread that outlives the child),
// and it sees the pipe close; Windows keeps it in a job object that kills its
// processes when the program's handle to the job goes away.
[[nodiscard]] Error startPiped(const std::string& exe, std::vector<std::string> args, PipedChild& out);
// Writes all of `bytes`; an error once the other end is gone.
[[nodiscard]] Error pipeWrite(std::intptr_t pipe, const std::string& bytes);
// Appends what arrives (blocking until something does); false at the end of
// the pipe or on an error.
bool pipeRead(std::intptr_t pipe, std::string& into);
void pipeClose(std::intptr_t& pipe);  // and sets it to -1

// Arguments a browser engine needs on this platform besides the specified ones
// (POSIX: --no-sandbox when root, and the flags that keep it off the network).
std::vector<std::string> browserExtraArgs();

// How many logical processors this process may run on: those of its
// affinity (a program started under taskset or a job's limits gets fewer than
// the machine has), never 0.
unsigned usableProcessors();

// This process's id, and whether the process with that id is still running.
unsigned long processId();
bool processAlive(unsigned long pid);

// Lets the system and installers ask this process to end: Windows, a hidden
// top-level window (class kEndWindowClass) that calls onEnd on WM_CLOSE and
// WM_ENDSESSION, which is what taskkill, the Restart Manager, logging off and
// the installers send; POSIX, nothing (SIGTERM already ends the process).
inline constexpr const char* kEndWindowClass = "KavrilonInstance";
void endOnRequest(void (*onEnd)());
// Asks the process `pid` to end (Windows: WM_CLOSE to its end window; POSIX:
// SIGTERM); when it is still there after `wait`, ends it outright. True when
// it is gone.
bool endProcess(unsigned long pid, std::chrono::milliseconds wait);
// Output of a command-line option reaches the console it was started from,
// also for the Windows program, which has no console of its own.
void attachConsole();

// Hands a file, folder or address to the system's URL handler; returns at once.
// An error when there is no handler to hand it to (whether the handler then
// manages to open it is not known here).
[[nodiscard]] Error openPath(const std::string& target);
// Opens an address in an application-mode browser window, else via openPath.
[[nodiscard]] Error openApp(const std::string& address);
// Tells the user something went wrong where no page can say it: Windows, a
// message box (returns when it is closed); POSIX, the terminal, and a desktop
// notification or a dialog where the system has a program for one.
void tellUser(const std::string& text);
// The part of a screen that windows may take (without task bars), in the
// units a browser's --window-size takes.
struct WorkArea {
  long long x = 0, y = 0, width = 0, height = 0;
};
// Windows: the work area of the monitor under the mouse pointer, where the
// window is about to open. POSIX: none (the page fits itself to the screen).
std::optional<WorkArea> workArea();
// The window's arguments, the same on every platform (platform.cpp): 1280 by
// 860, or the work area's size and place where it is smaller.
std::vector<std::string> appWindowArgs(const std::string& address, const std::optional<WorkArea>& area);

// ---- files ------------------------------------------------------------------
// Whether an error of the file functions below means that the system refused
// access: no rights, a read-only medium, or a folder that Windows keeps from
// programs (Controlled Folder Access).
bool isDenied(const Error& e);
// How this layer marks such an error: its text starts with this.
inline constexpr const char* kDeniedMark = "access denied: ";
// Whether an error of the file functions below means that the disk (or the
// user's quota on it) is full.
bool isDiskFull(const Error& e);
inline constexpr const char* kDiskFullMark = "disk full: ";
// The bytes free for this user on the disk that holds `dir`; none when unknown.
std::optional<std::uint64_t> freeSpace(const std::string& dir);
// The longest file name (one element of a path) the system's file systems
// take, and the length of a name in the units they count it in: bytes of
// UTF-8 on POSIX, UTF-16 code units on Windows.
inline constexpr std::size_t kMaxNameUnits = 255;
std::size_t nameUnits(const std::string& name);
std::optional<std::string> readFile(const std::string& path);
[[nodiscard]] Error makeDirs(const std::string& dir);  // with parents, 0755; an existing folder is fine
enum class PathState { Missing, Exists, Unknown };
PathState pathState(const std::string& path);
// The path with every link (and, on Windows, junction) on its way resolved, as
// an absolute path; none when it cannot be resolved (it does not exist).
std::optional<std::string> realPath(const std::string& path);
std::optional<std::uint64_t> fileSize(const std::string& path);
// Creates a new file (0644) and writes it whole; refuses when the name exists.
// `taken` is set when the failure was that the name already existed.
[[nodiscard]] Error writeNewFile(const std::string& path, const std::string& bytes, bool* taken = nullptr);
// Writes a file whole through a temporary file in the same folder, then renames it
// over the old one, so a crash never leaves a damaged file.
[[nodiscard]] Error writeFileAtomic(const std::string& path, const std::string& bytes);
// As writeFileAtomic, for a file only this user may read: 0600 on POSIX, and
// on Windows an access list that names the user alone.
[[nodiscard]] Error writePrivateFile(const std::string& path, const std::string& bytes);
// Takes an exclusive lock on `path` (created if need be, readable by this user
// alone) and keeps it until the process ends. False when another process holds
// it, or when it cannot be taken at all.
bool lockForLife(const std::string& path);
// The file: address of a full path, its bytes escaped where an address needs it.
std::string fileUrl(const std::string& path);
// Gives a file that another program wrote (a browser writes 0666 less its
// umask) the permissions of a file this program creates: 0644 less the umask.
// Nothing to do on Windows.
[[nodiscard]] Error limitToOwnFileMode(const std::string& path);
// Moves a file to a name that must not exist yet; never replaces one.
[[nodiscard]] Error moveNoReplace(const std::string& from, const std::string& to, bool* taken = nullptr);
void removeFile(const std::string& path);  // failure ignored
// The names of the entries of a folder (no "." or ".."); empty when it cannot be read.
std::vector<std::string> listDir(const std::string& dir);
// The temporary name writeFileAtomic writes through for `path`, and whether a
// folder entry is such a name for the file called `name`.
std::string atomicTempPath(const std::string& path, unsigned long long process, unsigned long long n);
bool isAtomicTempOf(const std::string& entry, const std::string& name);
// Removes what saves of `path` through writeFileAtomic or writePrivateFile
// left when they were cut short (a kill, a crash): the temporary names of
// processes that no longer run.
void removeStaleTemps(const std::string& path);

// ---- randomness -------------------------------------------------------------
bool secureRandom(void* buf, std::size_t n);

}  // namespace kv::platform
