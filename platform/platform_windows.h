// Windows-only pieces of the platform layer that its tests reach directly: the
// UTF-16 conversions, the command-line quoting and two seams (the URL handler
// and the known-folder call) that let a test watch what would be started.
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
// After windows.h, which it needs.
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

// The program that openPath starts: rundll32.exe from the system folder, never
// one found in the working folder. A test points it elsewhere; "" restores it.
void setUrlHandler(const std::string& exe);
std::string urlHandler();
// Its first argument: "url.dll,FileProtocolHandler", or shell32's Unicode
// "shell32.dll,ShellExec_RunDLL" for a target the ANSI code page cannot hold.
std::string urlHandlerEntry(const std::string& target);

// The Documents folder asked of the given shell function (freeing its buffer
// with `release`), else USERPROFILE\Documents. documentsDir() passes the real
// pair, loaded by name on first use.
using KnownFolderFn = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
using TaskFreeFn = void(WINAPI*)(LPVOID);
std::string documentsDirWith(KnownFolderFn known, TaskFreeFn release);

}  // namespace kv::platform::win

#endif
