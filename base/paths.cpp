#include "base/paths.h"

#include <algorithm>
#include <vector>

namespace kv {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume at the start of a path with backslashes: "C:" or "\\host\share".
std::size_t volumeLength(const std::string& p) {
  if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
  if (p.size() >= 5 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\' && p[2] != '.') {
    std::size_t host = p.find('\\', 2);
    if (host == std::string::npos || host == 2 || host + 1 >= p.size() || p[host + 1] == '\\') return 0;
    std::size_t share = p.find('\\', host + 1);
    return share == std::string::npos ? p.size() : share;
  }
  return 0;
}

std::string cleanWith(const std::string& vol, const std::string& rest, char sep) {
  bool rooted = !rest.empty() && rest[0] == sep;
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = rest.find(sep, i);
    if (j == std::string::npos) j = rest.size();
    std::string e = rest.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (!out.empty() && out.back() != "..")
        out.pop_back();
      else if (!rooted)
        out.push_back("..");
      continue;
    }
    out.push_back(e);
  }
  std::string s = vol;
  if (rooted) s += sep;
  // A relative Windows path whose first element looks like a drive ("a:" after
  // ".\") would turn into a drive-relative path once its ".\" is gone, and
  // mean another place when cleaned again; the ".\" stays to keep it relative.
  if (sep == '\\' && vol.empty() && !rooted && !out.empty() && volumeLength(out[0]) == 2) s += ".\\";
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k) s += sep;
    s += out[k];
  }
  if (out.empty() && !rooted) s += '.';
  return s;
}

std::string parentWith(const std::string& cleaned, std::size_t vol, char sep,
                       std::string (*clean)(const std::string&)) {
  std::size_t i = cleaned.rfind(sep);
  if (i == std::string::npos || i < vol) return cleaned.substr(0, vol) + ".";
  // Cleaned whole, volume included, so that the rules that look at the volume
  // read the parent as they read any path.
  return clean(cleaned.substr(0, i + 1));
}

}  // namespace

std::string cleanWindowsPath(const std::string& in) {
  std::string p = in;
  std::replace(p.begin(), p.end(), '/', '\\');
  std::size_t v = volumeLength(p);
  std::string vol = p.substr(0, v);
  std::string rest = p.substr(v);
  // A share with nothing after it stays as it is ("\\host\share").
  if (v > 2 && rest.empty()) return vol;
  return cleanWith(vol, rest, '\\');
}

std::string windowsParent(const std::string& cleaned) {
  std::size_t v = volumeLength(cleaned);
  return parentWith(cleaned, v, '\\', cleanWindowsPath);
}

std::string cleanPosixPath(const std::string& p) { return cleanWith("", p, '/'); }

std::string posixParent(const std::string& cleaned) { return parentWith(cleaned, 0, '/', cleanPosixPath); }

#ifdef _WIN32
std::string cleanPath(const std::string& p) { return cleanWindowsPath(p); }
std::string parentPath(const std::string& c) { return windowsParent(c); }
#else
std::string cleanPath(const std::string& p) { return cleanPosixPath(p); }
std::string parentPath(const std::string& c) { return posixParent(c); }
#endif

}  // namespace kv
