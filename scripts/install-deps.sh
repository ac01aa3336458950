#!/usr/bin/env bash
# Installs what the build, the program and the tests need, and nothing that is
# already there. Safe to run again: a machine that has everything takes a second.
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also the test tools (browser, LibreOffice, MinGW, Wine, ...)
set -euo pipefail
cd "$(dirname "$0")/.."

want=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libboost1.74-dev zlib1g-dev
      culmus fonts-liberation2 fonts-noto-color-emoji xdg-utils ca-certificates)
if [[ "${1:-}" == "--test" ]]; then
  want+=(libgtest-dev googletest libbenchmark-dev chromium
         poppler-utils libreoffice-writer-nogui curl
         g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
         librsvg2-bin webp python3
         clang libclang-rt-14-dev llvm clang-format clang-tidy unzip
         nsis wixl msitools osslsigncode openssl lintian desktop-file-utils appstream dpkg-dev
         iproute2 sgt-puzzles qqwing xvfb x11-utils)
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
