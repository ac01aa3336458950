// Linux and other POSIX systems: what a Linux user expects in place of the
// Windows places and programs. The browser engine is the first Chromium-family
// browser on PATH, the URL handler is xdg-open, folders follow XDG.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace kv::platform {
namespace {

Error sysError(const std::string& what) {
  const bool denied = errno == EACCES || errno == EPERM || errno == EROFS;
  return (denied ? kDeniedMark : "") + what + ": " + std::strerror(errno);
}

std::string home() {
  std::string h = getenv("HOME");
  return h.empty() ? tempDir() : h;
}

// An XDG base folder: the variable when it holds an absolute path, else the default.
std::string xdgDir(const char* var, const char* fallback) {
  std::string v = getenv(var);
  if (!v.empty() && v[0] == '/') return v;
  return join(home(), fallback);
}

bool isExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string findOnPath(const std::string& name) {
  std::stringstream dirs(getenv("PATH"));
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = join(dir, name);
    if (isExecutable(candidate)) return candidate;
  }
  return "";
}

// fork + exec with a pipe that tells the parent whether exec succeeded.
[[nodiscard]] Error spawn(const std::string& exe, const std::vector<std::string>& args, pid_t& pid) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return sysError("pipe");
  pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return sysError("fork");
  }
  if (pid == 0) {
    ::close(fds[0]);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::setpgid(0, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execve(exe.c_str(), argv.data(), environ);
    int err = errno;
    (void)!::write(fds[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(fds[1]);
  int err = 0;
  ssize_t n;
  do n = ::read(fds[0], &err, sizeof err);
  while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n == sizeof err) {
    ::waitpid(pid, nullptr, 0);
    errno = err;
    return sysError("start " + exe);
  }
  return std::nullopt;
}

}  // namespace

std::string getenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

std::string tempDir() {
  std::string t = getenv("TMPDIR");
  return t.empty() ? "/tmp" : t;
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

std::string edgePath() {
  for (const char* name : {"microsoft-edge", "microsoft-edge-stable", "chromium", "chromium-browser", "google-chrome",
                           "google-chrome-stable"}) {
    std::string p = findOnPath(name);
    if (!p.empty()) return p;
  }
  return "";
}

std::string dataDir() { return join(xdgDir("XDG_CACHE_HOME", ".cache"), "Sudoku"); }
std::string settingsDir() { return join(xdgDir("XDG_CONFIG_HOME", ".config"), "Sudoku"); }

// The Documents folder from the user-dirs file (XDG_DOCUMENTS_DIR="$HOME/..."),
// else ~/Documents.
std::string documentsDir() {
  std::ifstream f(join(xdgDir("XDG_CONFIG_HOME", ".config"), "user-dirs.dirs"));
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    if (v.rfind("$HOME", 0) == 0) v = home() + v.substr(5);
    // A documents folder equal to home means "not set" in the XDG convention.
    if (!v.empty() && v[0] == '/' && v != home() && v != home() + "/") return v;
  }
  return join(home(), "Documents");
}

Error startProcess(const std::string& exe, const std::vector<std::string>& args, bool /*hidden*/, Child& out) {
  pid_t pid = 0;
  if (auto err = spawn(exe, args, pid)) return err;
  out.handle = pid;
  return std::nullopt;
}

Error startDetached(const std::string& exe, const std::vector<std::string>& args, bool hidden) {
  Child c;
  if (auto err = startProcess(exe, args, hidden, c)) return err;
  // Reap it when it ends so no zombie is left behind; the program never waits for it.
  std::thread([c]() mutable { waitProcess(c); }).detach();
  return std::nullopt;
}

void awaitExit(const Child& c) {
  if (c.handle <= 0) return;
  siginfo_t info;
  // WNOWAIT leaves the child unreaped, so its pid stays ours until released.
  while (::waitid(P_PID, static_cast<id_t>(c.handle), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

void releaseProcess(Child& c) {
  if (c.handle <= 0) return;
  while (::waitpid(static_cast<pid_t>(c.handle), nullptr, 0) < 0 && errno == EINTR) {
  }
  c.handle = 0;
}

void waitProcess(Child& c) {
  awaitExit(c);
  releaseProcess(c);
}

void killProcess(Child& c) {
  if (c.handle <= 0) return;
  // The whole group: a browser leaves helper processes that would hold the file.
  ::kill(-static_cast<pid_t>(c.handle), SIGKILL);
  ::kill(static_cast<pid_t>(c.handle), SIGKILL);
}

std::vector<std::string> browserExtraArgs() {
  std::vector<std::string> args;
  if (::geteuid() == 0) args.push_back("--no-sandbox");  // Chromium refuses to run as root otherwise
  for (const char* a : {"--disable-background-networking", "--disable-component-update", "--disable-sync",
                        "--disable-default-apps", "--disable-extensions", "--no-default-browser-check",
                        "--disable-features=MediaRouter,OptimizationHints,Translate"}) {
    args.push_back(a);
  }
  return args;
}

void openPath(const std::string& target) {
  std::string opener = findOnPath("xdg-open");
  // Nothing to report to: the user sees whether the file opened.
  if (!opener.empty()) (void)startDetached(opener, {target}, true);
}

// X11 and Wayland have no one way to ask without a library the program does
// not link; the main page fits its window to the screen's free area itself.
std::optional<WorkArea> workArea() { return std::nullopt; }

void openApp(const std::string& address) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> args = appWindowArgs(address, workArea());
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    if (succeeded(startDetached(browser, args, false))) return;
  }
  openPath(address);
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return s.str();
}

Error makeDirs(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  std::string part;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    part = dir.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return sysError("mkdir " + part);
  }
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "not a folder: " + dir;
  return std::nullopt;
}

PathState pathState(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return PathState::Exists;
  return errno == ENOENT ? PathState::Missing : PathState::Unknown;
}

std::optional<std::string> realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {
[[nodiscard]] Error writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return sysError("write");
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}
}  // namespace

Error writeNewFile(const std::string& path, const std::string& bytes, bool* taken) {
  if (taken) *taken = false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (taken) *taken = errno == EEXIST;
    return sysError("create " + path);
  }
  Error err = writeAll(fd, bytes);
  if (::close(fd) != 0 && !err) err = sysError("close " + path);
  if (err) ::unlink(path.c_str());  // never leave a half-written file under the user's name
  return err;
}

Error writeFileAtomic(const std::string& path, const std::string& bytes) {
  std::string tmp = atomicTempPath(path, static_cast<unsigned long long>(::getpid()),
                                   std::hash<std::thread::id>{}(std::this_thread::get_id()));
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return sysError("create " + tmp);
  Error err = writeAll(fd, bytes);
  if (!err && ::fsync(fd) != 0) err = sysError("fsync " + tmp);
  if (::close(fd) != 0 && !err) err = sysError("close " + tmp);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = sysError("rename " + path);
  if (err) ::unlink(tmp.c_str());
  return err;
}

Error writePrivateFile(const std::string& path, const std::string& bytes) {
  std::string tmp = atomicTempPath(path, static_cast<unsigned long long>(::getpid()),
                                   std::hash<std::thread::id>{}(std::this_thread::get_id()));
  ::unlink(tmp.c_str());  // O_EXCL below: never write through a name someone else made
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return sysError("create " + tmp);
  Error err = ::fchmod(fd, 0600) == 0 ? writeAll(fd, bytes) : sysError("chmod " + tmp);
  if (!err && ::fsync(fd) != 0) err = sysError("fsync " + tmp);
  if (::close(fd) != 0 && !err) err = sysError("close " + tmp);
  if (!err && ::rename(tmp.c_str(), path.c_str()) != 0) err = sysError("rename " + path);
  if (err) ::unlink(tmp.c_str());
  return err;
}

bool lockForLife(const std::string& path) {
  // Close-on-exec, so a browser we start never inherits the lock and keeps it
  // after we end.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open: the lock ends with the process
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

bool processAlive(unsigned long pid) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

Error moveNoReplace(const std::string& from, const std::string& to, bool* taken) {
  if (taken) *taken = false;
  // link() fails when the target exists, so nothing is ever replaced. File
  // systems without hard links (FAT, exFAT) get a rename that refuses to replace.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return std::nullopt;
  }
  // ENOTSUP and EOPNOTSUPP are one value on Linux but two on other systems.
  if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP) {  // NOLINT(misc-redundant-expression)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
  }
  if (taken) *taken = errno == EEXIST;
  return sysError("move to " + to);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(d);
  return names;
}

bool secureRandom(void* buf, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buf);
  while (n > 0) {
    ssize_t got = ::getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace kv::platform
