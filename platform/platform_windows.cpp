// The platform layer on Windows. Everything above it speaks UTF-8; every call
// into Windows goes through the wide (UTF-16) API, converted right here, so a
// Hebrew folder name or user name never meets the ANSI code page.
#include "platform/platform_windows.h"
#include "platform/platform.h"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <system_error>
#include <thread>

namespace kv::platform {
namespace win {

std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string narrow(const wchar_t* w, std::size_t len) {
  if (len == 0) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

std::string narrow(const std::wstring& w) { return narrow(w.data(), w.size()); }

// The rules CommandLineToArgvW reads by: inside quotes, backslashes are literal
// except in front of a quote, where each pair becomes one backslash and an odd
// one escapes the quote. So double the backslashes that precede a quote or the
// closing quote, and escape the quotes themselves.
std::wstring quoteArg(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    if (c == L'"') {
      out.append(slashes * 2 + 1, L'\\');
    } else {
      out.append(slashes, L'\\');
    }
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

// The program's own name is read differently: everything up to the closing
// quote, with no escapes, and a path cannot hold a quote anyway.
std::wstring commandLine(const std::string& exe, const std::vector<std::string>& args) {
  std::wstring cmd = L"\"" + widen(exe) + L"\"";
  for (const auto& a : args) cmd += L" " + quoteArg(widen(a));
  return cmd;
}

namespace {
std::mutex shellMu;
ShellOpenFn shellOverride = nullptr;
}  // namespace

void setShellOpen(ShellOpenFn fn) {
  std::lock_guard<std::mutex> lock(shellMu);
  shellOverride = fn;
}

// FDD39AD0-238F-46AF-ADB4-6C85480369C7
const GUID kFolderDocuments = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

std::string documentsDirWith(KnownFolderFn known, TaskFreeFn release) {
  std::string dir;
  if (known && release) {
    PWSTR p = nullptr;
    if (known(kFolderDocuments, 0, nullptr, &p) == S_OK && p) dir = narrow(p, wcsnlen(p, 32768));
    // The shell may hand out a buffer even when it fails; it is ours to free.
    if (p) release(p);
  }
  if (dir.empty()) dir = join(getenv("USERPROFILE"), "Documents");
  return dir;
}

}  // namespace win

using win::narrow;
using win::widen;

namespace {

std::string errorText(const char* what, DWORD code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = buf ? narrow(buf, n) : std::string();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const bool denied = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_NETWORK_ACCESS_DENIED;
  const bool full = code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
  return (denied ? kDeniedMark
          : full ? kDiskFullMark
                 : "") +
         std::string(what) + ": " + (text.empty() ? "error" : text) + " (" + std::to_string(code) + ")";
}

Error lastError(const char* what) { return errorText(what, GetLastError()); }

// Paths longer than MAX_PATH work only in their \\?\ form, which Windows takes
// literally: so make it absolute and clean first. Short paths pass unchanged.
std::wstring wpath(const std::string& path) {
  std::wstring w = widen(path);
  if (w.size() < MAX_PATH - 12 || w.rfind(L"\\\\?\\", 0) == 0) return w;
  DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

bool isDirectory(const std::wstring& w) {
  DWORD a = GetFileAttributesW(w.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\a\b" -> "C:\a", "C:\a" -> "C:\", "a" -> "": the folder to create first.
std::string parentOf(std::string p) {
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  std::size_t cut = p.find_last_of("\\/");
  if (cut == std::string::npos) return {};
  if (cut == 2 && p[1] == ':') return p.substr(0, 3);
  return p.substr(0, cut);
}

bool writeAll(HANDLE h, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

// Creates `path` (never over an existing file) and writes it whole. A file
// that could not be written whole is removed again.
[[nodiscard]] Error createAndWrite(const std::string& path, const std::string& bytes, bool flush, DWORD* code,
                                   SECURITY_ATTRIBUTES* security = nullptr) {
  std::wstring w = wpath(path);
  HANDLE h = CreateFileW(w.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return errorText("create", *code);
  }
  // A reserved name such as NUL or CON opens a device: nothing would be saved,
  // yet every write would succeed.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return std::string("create: the name belongs to a device, not a file");
  }
  bool ok = writeAll(h, bytes) && (!flush || FlushFileBuffers(h));
  DWORD err = GetLastError();
  ok = CloseHandle(h) && ok;
  if (!ok) {
    DeleteFileW(w.c_str());
    return errorText("write", err ? err : GetLastError());
  }
  return {};
}

// A security descriptor whose access list grants the current user, and no one
// else, full access; it does not inherit the folder's entries.
class UserOnly {
 public:
  UserOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size ? size : 1);
    bool ok = size && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!ok) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    ok_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
          AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
          InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) &&
          SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    sa_ = {sizeof(sa_), &sd_, FALSE};
  }
  UserOnly(const UserOnly&) = delete;
  UserOnly& operator=(const UserOnly&) = delete;
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &sa_ : nullptr; }

 private:
  std::vector<char> user_, acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES sa_{};
  bool ok_ = false;
};

}  // namespace

namespace {

HMODULE systemLibrary(const wchar_t* dll) {
  HMODULE m = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return m ? m : LoadLibraryW(dll);  // systems without the search flag
}

template <class Fn>
Fn systemFunction(const wchar_t* dll, const char* name) {
  HMODULE m = systemLibrary(dll);
  return m ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(m, name))) : nullptr;
}

// shell32 and ole32 are loaded by name on first use, as the program would
// otherwise load them at every start.
struct Shell {
  win::ShellOpenFn open = systemFunction<win::ShellOpenFn>(L"shell32.dll", "ShellExecuteExW");
  HRESULT(WINAPI* init)
  (LPVOID, DWORD) = systemFunction<HRESULT(WINAPI*)(LPVOID, DWORD)>(L"ole32.dll", "CoInitializeEx");
  void(WINAPI* uninit)() = systemFunction<void(WINAPI*)()>(L"ole32.dll", "CoUninitialize");
};

const Shell& shell() {
  static const Shell s;
  return s;
}

}  // namespace

// ---- places -----------------------------------------------------------------

std::string getenv(const std::string& name) {
  std::wstring wname = widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return {};
    if (n < value.size()) return narrow(value.data(), n);
    value.resize(n);  // too small: n is the size needed, terminator included
  }
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::string dir = narrow(buf, n);
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  if (a.back() == '\\' || a.back() == '/') return a + b;
  return a + "\\" + b;
}

std::string edgePath() {
  for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LocalAppData"}) {
    std::string base = getenv(var);
    if (base.empty()) continue;
    std::string p = join(join(join(join(base, "Microsoft"), "Edge"), "Application"), "msedge.exe");
    if (pathState(p) == PathState::Exists) return p;
  }
  return {};
}

static std::string orTemp(const std::string& dir) { return dir.empty() ? tempDir() : dir; }

std::string dataDir() { return join(orTemp(getenv("LocalAppData")), "Sudoku"); }
std::string settingsDir() { return join(orTemp(getenv("AppData")), "Sudoku"); }
std::string machineSettingsPath() {
  std::string base = getenv("ProgramData");
  return base.empty() ? std::string() : join(join(base, "Kavrilon"), "settings.json");
}

// Loaded by name on first use, as the program would otherwise need shell32
// and ole32 at start even when the Documents folder is never asked for.
std::string documentsDir() {
  static const auto known = systemFunction<win::KnownFolderFn>(L"shell32.dll", "SHGetKnownFolderPath");
  static const auto release = systemFunction<win::TaskFreeFn>(L"ole32.dll", "CoTaskMemFree");
  return win::documentsDirWith(known, release);
}

// ---- processes --------------------------------------------------------------

namespace {

// Starts exe with NUL as its standard handles and, of our handles, only those
// and `passed`: a long-lived browser that inherited our listening socket
// would keep the port bound after we end. `job`: the child starts suspended,
// joins that job and only then runs, so not even its first child escapes it.
[[nodiscard]] Error launch(const std::string& exe, const std::vector<std::string>& args, bool hidden,
                           const std::vector<HANDLE>& passed, HANDLE job, Child& out) {
  std::wstring cmd = win::commandLine(exe, args);
  if (cmd.size() >= 32767) return std::string("command line too long");

  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                           0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return lastError("NUL");
  std::vector<HANDLE> inherited = {nul};
  inherited.insert(inherited.end(), passed.begin(), passed.end());

  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attrBuf(size ? size : 1);
  auto attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuf.data());
  bool haveList = size && InitializeProcThreadAttributeList(attrs, 1, 0, &size);
  if (haveList && !UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                             inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attrs);
    haveList = false;
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof(si);
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nul;
  if (hidden) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  if (haveList) si.lpAttributeList = attrs;
  DWORD flags =
      (haveList ? EXTENDED_STARTUPINFO_PRESENT : 0) | (hidden ? CREATE_NO_WINDOW : 0) | (job ? CREATE_SUSPENDED : 0);

  // A full path is given as the application name, so Windows never searches
  // for it; a bare name is looked up the usual way.
  std::wstring app = widen(exe);
  bool hasDir = app.find_first_of(L"\\/:") != std::wstring::npos;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(hasDir ? app.c_str() : nullptr, cmd.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                           &si.StartupInfo, &pi);
  DWORD err = GetLastError();
  if (haveList) DeleteProcThreadAttributeList(attrs);
  CloseHandle(nul);
  if (!ok) return errorText("start", err);
  if (job) {
    if (!AssignProcessToJobObject(job, pi.hProcess)) {
      err = GetLastError();
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return errorText("job", err);
    }
    ResumeThread(pi.hThread);
  }
  out.handle = reinterpret_cast<std::intptr_t>(pi.hProcess);
  out.thread = reinterpret_cast<std::intptr_t>(pi.hThread);
  return {};
}

// The job the PDF engine runs in. Its handle is never closed: Windows closes
// it when the program ends, however it ends, and the job then kills what is
// in it.
HANDLE engineJob() {
  static const HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    if (!j) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

// One anonymous pipe whose `childEnd` the child may inherit and whose other
// end stays ours alone.
[[nodiscard]] Error childPipe(bool childReads, HANDLE& childEnd, HANDLE& ours) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 0)) return lastError("pipe");
  childEnd = childReads ? read : write;
  ours = childReads ? write : read;
  SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);
  return {};
}

}  // namespace

Error startProcess(const std::string& exe, const std::vector<std::string>& args, bool hidden, Child& out,
                   const std::vector<PassedFd>& pass) {
  if (!pass.empty()) return std::string("passing descriptors is not supported here");
  return launch(exe, args, hidden, {}, nullptr, out);
}

Error startPiped(const std::string& exe, std::vector<std::string> args, PipedChild& out) {
  HANDLE job = engineJob();
  // Without the job a killed program would leave the engine running.
  if (!job) return lastError("job");
  HANDLE childIn = nullptr, commands = nullptr, childOut = nullptr, replies = nullptr;
  if (Error e = childPipe(true, childIn, commands)) return e;
  if (Error e = childPipe(false, childOut, replies)) {
    CloseHandle(childIn);
    CloseHandle(commands);
    return e;
  }
  auto number = [](HANDLE h) { return std::to_string(reinterpret_cast<std::uintptr_t>(h)); };
  args.push_back("--remote-debugging-io-pipes=" + number(childIn) + "," + number(childOut));
  args.push_back("--remote-debugging-pipe");
  Error e = launch(exe, args, true, {childIn, childOut}, job, out.child);
  CloseHandle(childIn);
  CloseHandle(childOut);
  if (e) {
    CloseHandle(commands);
    CloseHandle(replies);
    return e;
  }
  out.toChild = reinterpret_cast<std::intptr_t>(commands);
  out.fromChild = reinterpret_cast<std::intptr_t>(replies);
  return {};
}

Error pipeWrite(std::intptr_t pipe, const std::string& bytes) {
  if (!writeAll(reinterpret_cast<HANDLE>(pipe), bytes)) return lastError("pipe write");
  return {};
}

bool pipeRead(std::intptr_t pipe, std::string& into) {
  char buf[1 << 16];
  DWORD got = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(pipe), buf, sizeof buf, &got, nullptr) || got == 0) return false;
  into.append(buf, got);
  return true;
}

void pipeClose(std::intptr_t& pipe) {
  if (pipe != -1) CloseHandle(reinterpret_cast<HANDLE>(pipe));
  pipe = -1;
}

Error startDetached(const std::string& exe, const std::vector<std::string>& args, bool hidden) {
  Child c;
  if (Error e = startProcess(exe, args, hidden, c)) return e;
  // Closing our handles lets Windows forget the process when it ends.
  CloseHandle(reinterpret_cast<HANDLE>(c.thread));
  CloseHandle(reinterpret_cast<HANDLE>(c.handle));
  return {};
}

void awaitExit(const Child& c) {
  if (c.handle) WaitForSingleObject(reinterpret_cast<HANDLE>(c.handle), INFINITE);
}

void releaseProcess(Child& c) {
  if (c.handle) CloseHandle(reinterpret_cast<HANDLE>(c.handle));
  if (c.thread) CloseHandle(reinterpret_cast<HANDLE>(c.thread));
  c.handle = c.thread = 0;
}

void waitProcess(Child& c) {
  awaitExit(c);
  releaseProcess(c);
}

void killProcess(Child& c) {
  if (c.handle) TerminateProcess(reinterpret_cast<HANDLE>(c.handle), 1);
}

std::vector<std::string> browserExtraArgs() { return {}; }

// The shell opens an address in the default browser, a file with the program
// its type belongs to and a folder in Explorer, with the Unicode path whole.
// It runs on a thread of its own, which the shell's handlers need set up for
// COM, so the caller returns at once.
Error openPath(const std::string& target) {
  win::ShellOpenFn open;
  {
    std::lock_guard<std::mutex> lock(win::shellMu);
    open = win::shellOverride;
  }
  if (!open) open = shell().open;
  if (!open) return std::string("no shell");
  try {
    std::thread([open, w = widen(target)] {
      const Shell& sh = shell();
      bool com = sh.init && SUCCEEDED(sh.init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
      SHELLEXECUTEINFOW info{};
      info.cbSize = sizeof(info);
      // No error box from the shell: there is no one to answer it, and the
      // user sees whether the file opened.
      info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
      info.lpVerb = L"open";
      info.lpFile = w.c_str();
      info.nShow = SW_SHOWNORMAL;
      open(&info);
      if (com && sh.uninit) sh.uninit();
    }).detach();
  } catch (const std::system_error&) {  // no thread to be had: nothing opens, as when the shell fails
    return std::string("no thread");
  }
  return {};
}

// The program is aware of each monitor's scale, so the work area comes in
// pixels; the browser takes its window's size in units of 96 per inch.
std::optional<WorkArea> workArea() {
  POINT at{};
  if (!GetCursorPos(&at)) at = POINT{0, 0};
  HMONITOR m = MonitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!m || !GetMonitorInfoW(m, &mi)) return std::nullopt;
  using DpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const DpiFn dpiForMonitor = systemFunction<DpiFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT dx = 96, dy = 96;
  if (!dpiForMonitor || dpiForMonitor(m, 0 /* MDT_EFFECTIVE_DPI */, &dx, &dy) != S_OK || !dx || !dy) dx = dy = 96;
  const RECT& r = mi.rcWork;
  auto units = [](long v, UINT dpi) { return static_cast<long long>(v) * 96 / dpi; };
  return WorkArea{units(r.left, dx), units(r.top, dy), units(r.right - r.left, dx), units(r.bottom - r.top, dy)};
}

Error openApp(const std::string& address) {
  std::string edge = edgePath();
  if (!edge.empty()) {
    if (succeeded(startDetached(edge, appWindowArgs(address, workArea()), false))) return {};
  }
  return openPath(address);
}

// Right to left, as the text is Hebrew; the box waits for the user.
void tellUser(const std::string& text) {
  MessageBoxW(nullptr, widen(text).c_str(), L"Kavrilon",
              MB_OK | MB_ICONERROR | MB_RTLREADING | MB_RIGHT | MB_SETFOREGROUND);
}

// ---- files ------------------------------------------------------------------

std::optional<std::string> readFile(const std::string& path) {
  HANDLE h = CreateFileW(wpath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) data.reserve(static_cast<std::size_t>(size.QuadPart));
  char buf[1 << 16];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buf, sizeof(buf), &got, nullptr)) && got > 0) data.append(buf, got);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return data;
}

Error makeDirs(const std::string& dir) {
  if (dir.empty()) return {};
  std::wstring w = wpath(dir);
  if (isDirectory(w)) return {};
  if (CreateDirectoryW(w.c_str(), nullptr)) return {};
  DWORD err = GetLastError();
  if (err == ERROR_PATH_NOT_FOUND) {
    std::string parent = parentOf(dir);
    if (!parent.empty() && parent != dir) {
      if (Error e = makeDirs(parent)) return e;
      if (CreateDirectoryW(w.c_str(), nullptr)) return {};
      err = GetLastError();
    }
  }
  // Another task may have made it meanwhile; a file of that name is an error.
  if (err == ERROR_ALREADY_EXISTS && isDirectory(w)) return {};
  return errorText("create folder", err);
}

PathState pathState(const std::string& path) {
  if (GetFileAttributesW(wpath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return PathState::Exists;
  DWORD err = GetLastError();
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_INVALID_NAME)
    return PathState::Missing;
  return PathState::Unknown;
}

std::optional<std::string> realPath(const std::string& path) {
  // Opening the entry itself (a folder needs backup semantics) follows every
  // link and junction; the handle then knows the final path.
  HANDLE h = CreateFileW(wpath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  if (n >= buf.size()) {
    buf.resize(n);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) return std::nullopt;
  buf.resize(n);
  // The answer is in the long form: \\?\C:\... or \\?\UNC\server\share\...
  if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0)
    buf = L"\\\\" + buf.substr(8);
  else if (buf.rfind(L"\\\\?\\", 0) == 0)
    buf = buf.substr(4);
  return narrow(buf);
}

std::optional<std::uint64_t> freeSpace(const std::string& dir) {
  ULARGE_INTEGER free{};
  if (!GetDiskFreeSpaceExW(wpath(dir).c_str(), &free, nullptr, nullptr)) return std::nullopt;
  return free.QuadPart;
}

std::size_t nameUnits(const std::string& name) { return widen(name).size(); }

Error limitToOwnFileMode(const std::string&) { return {}; }

std::optional<std::uint64_t> fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(wpath(path).c_str(), GetFileExInfoStandard, &d)) return std::nullopt;
  return (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

Error writeNewFile(const std::string& path, const std::string& bytes, bool* taken) {
  DWORD code = 0;
  Error e = createAndWrite(path, bytes, false, &code);
  if (taken) *taken = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
  return e;
}

Error writeFileAtomic(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::string tmp = atomicTempPath(path, GetCurrentProcessId(), ++counter);
  DWORD code = 0;
  if (Error e = createAndWrite(tmp, bytes, true, &code)) return e;
  std::wstring from = wpath(tmp), to = wpath(path);
  // Two saves may meet here; while one replaces the file the other can be
  // refused for a moment, so it tries again briefly.
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    DWORD err = GetLastError();
    if (attempt < 20 && (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION)) {
      Sleep(10);
      continue;
    }
    DeleteFileW(from.c_str());
    return errorText("replace", err);
  }
}

Error writePrivateFile(const std::string& path, const std::string& bytes) {
  UserOnly security;
  // Without an access list of its own the file would be as open as its
  // folder; better no file than one that others may read.
  if (!security.attributes()) return lastError("access list");
  static std::atomic<unsigned> counter{0};
  std::string tmp = atomicTempPath(path, GetCurrentProcessId(), ++counter);
  DWORD code = 0;
  if (Error e = createAndWrite(tmp, bytes, true, &code, security.attributes())) return e;
  if (MoveFileExW(wpath(tmp).c_str(), wpath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  DWORD err = GetLastError();
  DeleteFileW(wpath(tmp).c_str());
  return errorText("replace", err);
}

bool lockForLife(const std::string& path) {
  UserOnly security;
  // Opened for no one else to share: a second opener is refused until this
  // process ends and Windows closes the handle. Not inherited by children.
  HANDLE h = CreateFileW(wpath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, security.attributes(), OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h != INVALID_HANDLE_VALUE;  // the handle stays open: the lock ends with the process
}

unsigned usableProcessors() {
  DWORD_PTR mine = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &system) && mine)
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(mine)));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned long processId() { return GetCurrentProcessId(); }

bool processAlive(unsigned long pid) {
  if (pid == 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to open
  bool alive = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return alive;
}

namespace {

void (*endRequested)() = nullptr;

LRESULT CALLBACK endWindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_QUERYENDSESSION: return TRUE;  // settings.json is written on every change: nothing to hold the session for
    case WM_ENDSESSION:
      if (wp) endRequested();
      return 0;
    case WM_CLOSE: endRequested(); return 0;
    default: return DefWindowProcW(w, msg, wp, lp);
  }
}

BOOL CALLBACK closeEndWindow(HWND w, LPARAM pid) {
  wchar_t name[64];
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == static_cast<DWORD>(pid) && GetClassNameW(w, name, 64) > 0 && widen(kEndWindowClass) == name)
    PostMessageW(w, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void endOnRequest(void (*onEnd)()) {
  endRequested = onEnd;
  std::thread([] {
    const std::wstring cls = widen(kEndWindowClass);
    WNDCLASSW wc{};
    wc.lpfnWndProc = endWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls.c_str();
    RegisterClassW(&wc);
    // Top-level (a message-only window gets no session messages) and never shown.
    HWND w = CreateWindowExW(WS_EX_TOOLWINDOW, cls.c_str(), L"Kavrilon", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                             wc.hInstance, nullptr);
    if (!w) return;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  }).detach();
}

bool endProcess(unsigned long pid, std::chrono::milliseconds wait) {
  HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!p) return !processAlive(pid);
  EnumWindows(closeEndWindow, static_cast<LPARAM>(pid));
  const auto ms = static_cast<DWORD>(wait.count());
  bool gone = WaitForSingleObject(p, ms) == WAIT_OBJECT_0;
  // One that does not answer (hung, or a version without the window) is
  // ended outright: its settings are already on disk.
  if (!gone && TerminateProcess(p, 0)) gone = WaitForSingleObject(p, ms) == WAIT_OBJECT_0;
  CloseHandle(p);
  return gone;
}

void attachConsole() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) return;  // redirected to a file or a pipe
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  (void)freopen("CONOUT$", "w", stdout);
  (void)freopen("CONOUT$", "w", stderr);
}

Error moveNoReplace(const std::string& from, const std::string& to, bool* taken) {
  bool ok = MoveFileExW(wpath(from).c_str(), wpath(to).c_str(), 0);
  DWORD err = ok ? 0 : GetLastError();
  if (taken) *taken = err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
  if (ok) return {};
  return errorText("move", err);
}

void removeFile(const std::string& path) { DeleteFileW(wpath(path).c_str()); }

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wpath(join(dir, "*")).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string n = narrow(found.cFileName, wcsnlen(found.cFileName, MAX_PATH));
    if (n != "." && n != "..") names.push_back(std::move(n));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

// ---- randomness -------------------------------------------------------------

bool secureRandom(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 20));
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    p += chunk;
    n -= chunk;
  }
  return true;
}

}  // namespace kv::platform
