// The few things the program needs from the operating system. Everything
// outside this folder is portable; paths and texts are UTF-8 here, and the
// Windows implementation converts to and from UTF-16 at its boundary.
#pragma once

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
std::string dataDir();       // the program's own data folder ("Sudoku"); not created
std::string settingsDir();   // the folder that holds settings.json ("Sudoku"); not created
std::string documentsDir();  // the user's Documents folder

// ---- processes --------------------------------------------------------------
struct Child {
  std::intptr_t handle = 0;  // pid on POSIX, process HANDLE on Windows
  std::intptr_t thread = 0;  // Windows only
};
// Starts exe with args (each one argument, never reparsed by a shell). Standard
// input is empty and output is discarded. `hidden` asks for no window.
[[nodiscard]] Error startProcess(const std::string& exe, const std::vector<std::string>& args, bool hidden, Child& out);
// Starts and forgets: the program never waits for it (and leaves no zombie).
[[nodiscard]] Error startDetached(const std::string& exe, const std::vector<std::string>& args, bool hidden);
void waitProcess(Child& c);  // blocks until it ends; releases the handle
// The two halves of waitProcess. Between them the process has ended but its
// handle (its pid on POSIX) is still ours, so a kill can never reach another
// process that reused it.
void awaitExit(const Child& c);
void releaseProcess(Child& c);
void killProcess(Child& c);  // failure ignored
// Arguments a browser engine needs on this platform besides the specified ones
// (POSIX: --no-sandbox when root, and the flags that keep it off the network).
std::vector<std::string> browserExtraArgs();

// Hands a file, folder or address to the system's URL handler; returns at once.
void openPath(const std::string& target);
// Opens an address in an application-mode browser window, else via openPath.
void openApp(const std::string& address);
// The window's arguments, the same on every platform (platform.cpp).
std::vector<std::string> appWindowArgs(const std::string& address);

// ---- files ------------------------------------------------------------------
std::optional<std::string> readFile(const std::string& path);
[[nodiscard]] Error makeDirs(const std::string& dir);  // with parents, 0755; an existing folder is fine
enum class PathState { Missing, Exists, Unknown };
PathState pathState(const std::string& path);
std::optional<std::uint64_t> fileSize(const std::string& path);
// Creates a new file (0644) and writes it whole; refuses when the name exists.
// `taken` is set when the failure was that the name already existed.
[[nodiscard]] Error writeNewFile(const std::string& path, const std::string& bytes, bool* taken = nullptr);
// Writes a file whole through a temporary file in the same folder, then renames it
// over the old one, so a crash never leaves a damaged file.
[[nodiscard]] Error writeFileAtomic(const std::string& path, const std::string& bytes);
// Moves a file to a name that must not exist yet; never replaces one.
[[nodiscard]] Error moveNoReplace(const std::string& from, const std::string& to, bool* taken = nullptr);
void removeFile(const std::string& path);  // failure ignored
// The names of the entries of a folder (no "." or ".."); empty when it cannot be read.
std::vector<std::string> listDir(const std::string& dir);
// The temporary name writeFileAtomic writes through for `path`, and whether a
// folder entry is such a name for the file called `name`.
std::string atomicTempPath(const std::string& path, unsigned long long process, unsigned long long n);
bool isAtomicTempOf(const std::string& entry, const std::string& name);

// ---- randomness -------------------------------------------------------------
bool secureRandom(void* buf, std::size_t n);

}  // namespace kv::platform
