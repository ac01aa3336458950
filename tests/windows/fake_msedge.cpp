// A stand-in for msedge.exe (and for rundll32.exe) in the Windows tests. It
// appends what it was started with to calls.log beside itself, so a test can
// check the exact command line, the arguments as the child parsed them, the
// window request and the standard handles.
//   FAKE_EDGE_SLEEP_MS   wait this long before ending (for wait and kill)
//   FAKE_EDGE_PDF_BYTES  bytes written to the --print-to-pdf= path (default 2000)
//   FAKE_EDGE_EXIT       exit status
//   FAKE_EDGE_DEAF       with a DevTools pipe: never read it (only a kill ends it then)
// An argument --probe-handle=N asks whether handle N was inherited; with
// --remote-debugging-io-pipes=R,W it sends back what arrives on R through W
// until R ends.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>
#include <string>

static std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

static long envNumber(const wchar_t* name, long fallback) {
  wchar_t buf[32];
  DWORD n = GetEnvironmentVariableW(name, buf, 32);
  return n > 0 && n < 32 ? std::wcstol(buf, nullptr, 10) : fallback;
}

static std::wstring besideMe(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

static void writeFile(const std::wstring& path, const std::string& bytes, bool append) {
  HANDLE h = CreateFileW(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
  CloseHandle(h);
}

int main() {
  const wchar_t* raw = GetCommandLineW();
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(raw, &argc);

  STARTUPINFOW si{};
  si.cb = sizeof(si);
  GetStartupInfoW(&si);
  bool hidden = (si.dwFlags & STARTF_USESHOWWINDOW) && si.wShowWindow == SW_HIDE;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);

  // One record: a separator, key=value lines, "args", then the raw command line
  // and each argument, every one ended by NUL (they may hold line breaks).
  std::string rec = "\x1e";
  rec += std::string("hidden=") + (hidden ? "1" : "0") + "\n";
  rec += "stdin=" + std::to_string(in ? GetFileType(in) : 0) + "\n";
  rec += "stdout=" + std::to_string(out ? GetFileType(out) : 0) + "\n";
  std::wstring pdf;
  HANDLE pipeIn = nullptr, pipeOut = nullptr;
  for (int i = 0; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a.rfind(L"--probe-handle=", 0) == 0) {
      auto h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(std::wcstoll(a.c_str() + 15, nullptr, 10)));
      DWORD flags = 0;
      rec += std::string("inherited=") + (GetHandleInformation(h, &flags) ? "1" : "0") + "\n";
    }
    if (a.rfind(L"--print-to-pdf=", 0) == 0) pdf = a.substr(15);
    if (a.rfind(L"--remote-debugging-io-pipes=", 0) == 0) {
      wchar_t* comma = nullptr;
      pipeIn = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(std::wcstoll(a.c_str() + 28, &comma, 10)));
      if (comma && *comma == L',')
        pipeOut = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(std::wcstoll(comma + 1, nullptr, 10)));
    }
  }
  rec += "args\n" + utf8(raw) + '\0';
  for (int i = 0; i < argc; ++i) rec += utf8(argv[i]) + '\0';
  writeFile(besideMe(L"calls.log"), rec, true);

  if (!pdf.empty()) {
    long bytes = envNumber(L"FAKE_EDGE_PDF_BYTES", 2000);
    std::string body = "%PDF-1.4\n";
    body.resize(static_cast<std::size_t>(bytes < 0 ? 0 : bytes), '%');
    if (bytes > 0) writeFile(pdf, body, false);
  }
  if (pipeIn && pipeOut && !envNumber(L"FAKE_EDGE_DEAF", 0)) {
    char buf[4096];
    DWORD got = 0, put = 0;
    while (ReadFile(pipeIn, buf, sizeof buf, &got, nullptr) && got > 0) WriteFile(pipeOut, buf, got, &put, nullptr);
  }
  Sleep(static_cast<DWORD>(envNumber(L"FAKE_EDGE_SLEEP_MS", 0)));
  writeFile(besideMe(L"done.log"), "done\n", true);
  return static_cast<int>(envNumber(L"FAKE_EDGE_EXIT", 0));
}
