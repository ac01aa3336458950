// Windows-only pieces of the platform layer that its tests reach directly: the
// UTF-16 conversions, the command-line quoting and two seams (the shell's
// open call and the known-folder call) that let a test watch what is asked.
#pragma once
#ifdef _WIN32

#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>

namespace kv::platform::win {

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
std::string narrow(const wchar_t* utf16, std::size_t n);

// One argument quoted so that CommandLineToArgvW (and the C runtime) give it
// back unchanged: blanks, quotes, backslashes before quotes, empty text.
std::wstring quoteArg(const std::wstring& arg);
// The whole command line: the program first, then every argument.
std::wstring commandLine(const std::string& exe, const std::vector<std::string>& args);

// How openPath hands a target to the shell: ShellExecuteExW with the verb
// "open", as Explorer does on a double click. A test puts a recorder in its
// place; null restores the real one (loaded from shell32.dll on first use).
using ShellOpenFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
void setShellOpen(ShellOpenFn fn);

// The Documents folder asked of the given shell function (freeing its buffer
// with `release`), else USERPROFILE\Documents. documentsDir() passes the real
// pair, loaded by name on first use.
using KnownFolderFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using TaskFreeFn = void(WINAPI*)(LPVOID);
std::string documentsDirWith(KnownFolderFn known, TaskFreeFn release);

}  // namespace kv::platform::win

#endif
