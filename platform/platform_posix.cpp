// Linux and other POSIX systems: what a Linux user expects in place of the
// Windows places and programs. The browser engine is the first Chromium-family
// browser on PATH, the URL handler is xdg-open, folders follow XDG.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace kv::platform {
namespace {

Error sysError(const std::string& what) {
  const int err = errno;
  const bool denied = err == EACCES || err == EPERM || err == EROFS;
  const bool full = err == ENOSPC || err == EDQUOT;
  return (denied ? kDeniedMark : full ? kDiskFullMark : "") + what + ": " + std::strerror(err);
}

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

// Closes every descriptor from `first` to `last`. Called between fork and
// exec, so only async-signal-safe calls: close_range where the kernel has it,
// else one close per number up to the limit read before the fork.
void closeFrom(int first, int last, int limit) {
  if (first > last) return;
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), static_cast<unsigned>(last), 0u) == 0) return;
#endif
  for (int fd = first; fd <= last && fd < limit; fd++) ::close(fd);
}

constexpr int kFirstPassed = 3;  // after standard input, output and error

// fork + exec with a pipe that tells the parent whether exec succeeded. The
// child keeps its standard descriptors (on /dev/null) and the ones passed,
// and nothing else: a browser that outlived us holding our listening socket
// would keep the port taken, and whatever it starts would hold the
// connection of the request that started it. `tied`: the kernel kills the
// child when the calling thread ends (Linux), also when the program is killed.
[[nodiscard]] Error spawn(const std::string& exe, const std::vector<std::string>& args,
                          const std::vector<PassedFd>& pass, pid_t& pid, bool tied = false) {
  int top = kFirstPassed - 1;  // the highest number the child keeps
  for (std::size_t i = 0; i < pass.size(); i++) {
    if (pass[i].at < kFirstPassed || pass[i].fd < 0) return std::string("start " + exe + ": bad descriptor");
    for (std::size_t k = 0; k < i; k++)
      if (pass[k].at == pass[i].at) return std::string("start " + exe + ": descriptor passed twice");
    top = std::max(top, pass[i].at);
  }
  // Everything the child needs is made before the fork: after it, in a
  // process with other threads, the child may not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(exe.c_str()));
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  rlimit files{};
  const int limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < (1u << 20)
                        ? static_cast<int>(files.rlim_cur)
                        : 1 << 20;
  std::vector<int> moved(pass.size(), -1);
  const pid_t parent = ::getpid();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return sysError("pipe");
  pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return sysError("fork");
  }
  if (pid == 0) {
#ifdef __linux__
    // Asked before anything else; a parent already gone by then is not ours.
    if (tied && (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)) ::_exit(127);
#else
    (void)tied;
    (void)parent;
#endif
    // Above every number the child keeps, first the report pipe, then each
    // passed descriptor, so that placing one never closes another.
    const int report = ::fcntl(fds[1], F_DUPFD_CLOEXEC, top + 1);
    for (std::size_t i = 0; i < pass.size(); i++) moved[i] = ::fcntl(pass[i].fd, F_DUPFD_CLOEXEC, top + 1);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    for (std::size_t i = 0; i < pass.size(); i++) ::dup2(moved[i], pass[i].at);  // dup2 clears close-on-exec
    for (int fd = kFirstPassed; fd <= top; fd++) {
      bool kept = false;
      for (const PassedFd& p : pass) kept = kept || p.at == fd;
      if (!kept) ::close(fd);
    }
    if (report > top) {
      closeFrom(top + 1, report - 1, limit);
      closeFrom(report + 1, INT32_MAX, limit);
    } else {
      closeFrom(top + 1, INT32_MAX, limit);
    }
    ::setpgid(0, 0);
    ::signal(SIGPIPE, SIG_DFL);  // ignored here (a gone client is an error, not a signal); a child expects the default
    ::execve(exe.c_str(), argv.data(), environ);
    int err = errno;
    (void)!::write(report, &err, sizeof err);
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
std::string machineSettingsPath() { return "/etc/kavrilon/settings.json"; }

// The Documents folder from the user-dirs file (XDG_DOCUMENTS_DIR="$HOME/..."),
// else ~/Documents.
std::string documentsDir() {
  std::stringstream f(readFile(join(xdgDir("XDG_CONFIG_HOME", ".config"), "user-dirs.dirs")).value_or(""));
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

Error startProcess(const std::string& exe, const std::vector<std::string>& args, bool /*hidden*/, Child& out,
                   const std::vector<PassedFd>& pass) {
  pid_t pid = 0;
  if (auto err = spawn(exe, args, pass, pid)) return err;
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

Error startPiped(const std::string& exe, std::vector<std::string> args, PipedChild& out) {
  // A write into the pipe of an engine that just died must be an error, not
  // the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  int commands[2], replies[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return sysError("pipe");
  if (::pipe2(replies, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return sysError("pipe");
  }
  args.push_back("--remote-debugging-pipe");
  pid_t pid = 0;
  Error e = spawn(exe, args, {{commands[0], kFirstPassed}, {replies[1], kFirstPassed + 1}}, pid, true);
  ::close(commands[0]);
  ::close(replies[1]);
  if (e) {
    ::close(commands[1]);
    ::close(replies[0]);
    return e;
  }
  out.child.handle = pid;
  out.toChild = commands[1];
  out.fromChild = replies[0];
  return std::nullopt;
}

Error pipeWrite(std::intptr_t pipe, const std::string& bytes) { return writeAll(static_cast<int>(pipe), bytes); }

bool pipeRead(std::intptr_t pipe, std::string& into) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(static_cast<int>(pipe), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }
}

void pipeClose(std::intptr_t& pipe) {
  if (pipe >= 0) ::close(static_cast<int>(pipe));
  pipe = -1;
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

Error openPath(const std::string& target) {
  std::string opener = findOnPath("xdg-open");
  if (opener.empty()) return std::string("no xdg-open");
  // Whether the file then opens the user sees for themselves.
  return startDetached(opener, {target}, true);
}

// X11 and Wayland have no one way to ask without a library the program does
// not link; the main page fits its window to the screen's free area itself.
std::optional<WorkArea> workArea() { return std::nullopt; }

Error openApp(const std::string& address) {
  std::string browser = edgePath();
  if (!browser.empty()) {
    std::vector<std::string> args = appWindowArgs(address, workArea());
    // The window's WM_CLASS, which the desktop entry's StartupWMClass names, so
    // that docks show it under Kavrilon's launcher rather than the browser's.
    args.push_back("--class=Kavrilon");
    if (::geteuid() == 0) args.push_back("--no-sandbox");
    if (succeeded(startDetached(browser, args, false))) return std::nullopt;
  }
  return openPath(address);
}

// A program started from a desktop menu has no terminal, so the text also goes
// to the desktop: a notification, else a dialog. Both are asked to show the
// text as it is (no markup).
void tellUser(const std::string& text) {
  const std::string line = "Kavrilon: " + text + "\n";
  (void)!::write(2, line.data(), line.size());
  if (std::string notify = findOnPath("notify-send"); !notify.empty()) {
    if (succeeded(startDetached(notify, {"--urgency=critical", "--app-name=Kavrilon", "Kavrilon", text}, true))) return;
  }
  if (std::string zenity = findOnPath("zenity"); !zenity.empty())
    (void)startDetached(zenity, {"--error", "--no-markup", "--title=Kavrilon", "--text=" + text}, false);
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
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

std::optional<std::uint64_t> freeSpace(const std::string& dir) {
  struct statvfs st;
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::size_t nameUnits(const std::string& name) { return name.size(); }

Error limitToOwnFileMode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return sysError("stat " + path);
  constexpr mode_t kOwnFileMode = 0644;
  if ((st.st_mode & 07777 & ~kOwnFileMode) == 0) return std::nullopt;
  if (::chmod(path.c_str(), st.st_mode & kOwnFileMode) != 0) return sysError("chmod " + path);
  return std::nullopt;
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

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

unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

bool processAlive(unsigned long pid) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void endOnRequest(void (*)()) {}

bool endProcess(unsigned long pid, std::chrono::milliseconds wait) {
  if (!processAlive(pid)) return true;
  constexpr auto kPoll = std::chrono::milliseconds(50);
  auto gone = [&](std::chrono::milliseconds within) {
    for (auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
      if (!processAlive(pid)) return true;
      std::this_thread::sleep_for(kPoll);
    }
    return !processAlive(pid);
  };
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (gone(wait)) return true;
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  return gone(wait);
}

void attachConsole() {}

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
