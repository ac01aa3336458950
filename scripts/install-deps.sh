#!/usr/bin/env bash
# Installs what the build, the program and the tests need, and nothing that is
# already there. Safe to run again: a machine that has everything takes a second.
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also the test tools (browser, LibreOffice, MinGW, Wine, ...)
set -euo pipefail
cd "$(dirname "$0")/.."

want=(cmake ninja-build g++ pkg-config patch nlohmann-json3-dev zlib1g-dev
      culmus fonts-liberation2 fonts-noto-color-emoji xdg-utils ca-certificates)
if [[ "${1:-}" == "--test" ]]; then
  want+=(libgtest-dev googletest libbenchmark-dev chromium
         poppler-utils libreoffice-writer-nogui curl
         g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
         librsvg2-bin webp python3
         clang libclang-rt-14-dev llvm clang-format clang-tidy unzip)
fi

# Node.js may come from elsewhere than Debian (its own npm then conflicts with
# Debian's), so it is asked for by command, not by package.
if [[ "${1:-}" == "--test" ]] && ! command -v npm >/dev/null; then want+=(nodejs npm); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# cpp-httplib: Debian's binary package ships a header that only declares (the
# definitions live in its Linux library), which MinGW cannot use. The source
# package of the same version carries the complete single header, so we take
# that one header for both builds. A private apt configuration adds the source
# list without touching the machine's own.
hdr=third_party/httplib/httplib.h
if [[ ! -s "$hdr" ]]; then
  ver=$(apt-cache policy libcpp-httplib-dev | awk '/Candidate:/ {print $2}')
  [[ -n "$ver" && "$ver" != "(none)" ]] || { apt-get update -qq; ver=$(apt-cache policy libcpp-httplib-dev | awk '/Candidate:/ {print $2}'); }
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/lists/partial" "$tmp/archives/partial" "$tmp/src"
  sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$tmp/src.sources"
  aptsrc=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$tmp/srcparts"
          -o Dir::State::Lists="$tmp/lists" -o Dir::Cache::Archives="$tmp/archives"
          -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
  mkdir -p "$tmp/srcparts" && mv "$tmp/src.sources" "$tmp/srcparts/debian.sources"
  apt-get "${aptsrc[@]}" update -qq
  (cd "$tmp/src" && apt-get "${aptsrc[@]}" source --download-only -qq "cpp-httplib=$ver")
  # The upstream tarball, then Debian's own patches (its security fixes).
  mkdir -p "$tmp/tree"
  tar -xf "$(ls "$tmp"/src/cpp-httplib_*.orig.tar.* | head -n 1)" -C "$tmp/tree" --strip-components=1
  tar -xf "$(ls "$tmp"/src/cpp-httplib_*.debian.tar.* | head -n 1)" -C "$tmp/tree"
  if [[ -f "$tmp/tree/debian/patches/series" ]]; then
    while read -r patchfile _; do
      [[ -z "$patchfile" || "$patchfile" == \#* ]] && continue
      patch -s -p1 -d "$tmp/tree" < "$tmp/tree/debian/patches/$patchfile"
    done < "$tmp/tree/debian/patches/series"
  fi
  f="$tmp/tree/httplib.h"
  mkdir -p "$(dirname "$hdr")"
  grep -q 'inline void ThreadPool::enqueue\|void enqueue(std::function<void()> fn) override' "$f" || { echo "httplib.h in the source package is not the complete header" >&2; exit 1; }
  cp "$f" "$hdr"
  echo "cpp-httplib $ver header placed at $hdr"
fi
