// The parts of the platform interface that read the same on every system.
#include "platform/platform.h"

#include <algorithm>
#include <cstring>

namespace kv::platform {

namespace {
constexpr long long kWindowWidth = 1280, kWindowHeight = 860;
}  // namespace

std::vector<std::string> appWindowArgs(const std::string& address, const std::optional<WorkArea>& area) {
  long long w = kWindowWidth, h = kWindowHeight;
  const bool small = area && area->width > 0 && area->height > 0 && (area->width < w || area->height < h);
  if (small) {
    w = std::min(w, area->width);
    h = std::min(h, area->height);
  }
  std::vector<std::string> args = {"--app=" + address,
                                   "--user-data-dir=" + join(dataDir(), "window"),
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--disable-features=Translate",
                                   "--window-size=" + std::to_string(w) + "," + std::to_string(h)};
  // A screen smaller than the window: the window takes the work area whole,
  // so that its bottom edge (where the make button sits) is on the screen.
  if (small) args.push_back("--window-position=" + std::to_string(area->x) + "," + std::to_string(area->y));
  return args;
}

// "<name>.tmp<process>-<n>": recognisable, so that what a killed save left
// can be told from anything else in the folder.
std::string atomicTempPath(const std::string& path, unsigned long long process, unsigned long long n) {
  return path + ".tmp" + std::to_string(process) + "-" + std::to_string(n);
}

namespace {
// The process named in a temporary name of `name`, or none when `entry` is no such name.
std::optional<unsigned long long> atomicTempProcess(const std::string& entry, const std::string& name) {
  const std::string head = name + ".tmp";
  if (entry.size() <= head.size() || entry.compare(0, head.size(), head) != 0) return std::nullopt;
  std::size_t dash = entry.find('-', head.size());
  auto number = [&](std::size_t from, std::size_t to) {
    return to > from && entry.find_first_not_of("0123456789", from) >= to;
  };
  if (dash == std::string::npos || !number(head.size(), dash) || !number(dash + 1, entry.size())) return std::nullopt;
  constexpr std::size_t kMaxProcessDigits = 19;  // more is no process id, and would not fit
  if (dash - head.size() > kMaxProcessDigits) return std::nullopt;
  return std::stoull(entry.substr(head.size(), dash - head.size()));
}
}  // namespace

bool isAtomicTempOf(const std::string& entry, const std::string& name) {
  return atomicTempProcess(entry, name).has_value();
}

void removeStaleTemps(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return;
  const std::string folder = path.substr(0, slash), name = path.substr(slash + 1);
  for (const std::string& entry : listDir(folder)) {
    auto process = atomicTempProcess(entry, name);
    // A save of another process that is still running (a second start
    // writing the window file) is left to finish.
    if (process && (*process == processId() || !processAlive(static_cast<unsigned long>(*process))))
      removeFile(join(folder, entry));
  }
}

bool isDenied(const Error& e) { return e && e->rfind(kDeniedMark, 0) == 0; }
bool isDiskFull(const Error& e) { return e && e->rfind(kDiskFullMark, 0) == 0; }

std::string fileUrl(const std::string& path) {
  std::string p = path;
#ifdef _WIN32
  for (char& c : p)
    if (c == '\\') c = '/';
  // "C:/a" -> "/C:/a" (file:///C:/a); "//server/share" -> "server/share"
  // (file://server/share), the server standing where a host stands.
  if (p.rfind("//", 0) == 0)
    p.erase(0, 2);
  else
    p.insert(0, "/");
#endif
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : p) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 (c != 0 && std::strchr("-._~/:", c) != nullptr);
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

}  // namespace kv::platform
