#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the C++
# tests, the page scripts (ESLint, node), the pages in a real chromium, the C++
# tests again under sanitizers with short fuzz runs, the
# Windows build under Wine, and the downloads installed and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says how long the run has taken so far.
stage() { echo "== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }
stage "installing what is missing"
scripts/install-deps.sh --test
# The page scripts first, as they take seconds: ESLint on web/ (any finding
# fails the run) and the game's rules under node.
stage "page scripts and layers"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm run lint && npm test)
scripts/check-layers.sh
stage "build"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build
# clang-format and clang-tidy; clang-tidy reads the build's compile commands.
stage "C++ style and fault checks"
scripts/lint.sh build
# The browser tests and some C++ tests use the program's fixed port.
if curl -s -o /dev/null --max-time 1 http://127.0.0.1:47825/; then
  echo "something already listens on 127.0.0.1:47825; stop it first" >&2
  exit 1
fi
stage "C++ tests"
(cd build && ctest --output-on-failure -j2)
# The sanitizer build needs the processors while the browser tests mostly wait
# on the page, so it runs beside them, at a lower priority than the browser.
stage "browser tests, with the sanitizer build beside them"
nice -n 15 scripts/test-sanitizers.sh build >build-asan.log 2>&1 &
asan=$!
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error && npm test)
# The C++ tests again under AddressSanitizer and UBSan, and short fuzz runs.
stage "sanitizers and fuzzing"
wait "$asan" || { tail -n 50 build-asan.log; echo "the sanitizer build failed" >&2; exit 1; }
scripts/test-sanitizers.sh run
stage "Windows build under Wine"
if [[ -x scripts/test-windows.sh ]]; then scripts/test-windows.sh; fi
# The downloads installed and removed as users and admins would; the installed
# programs use the preferred port, so the stage has a network of its own.
stage "packages: installers under Wine, the Debian package"
if [[ $EUID -eq 0 ]]; then
  unshare -n bash -c 'ip link set lo up; scripts/test-packages.sh'
else
  scripts/test-packages.sh
fi
stage "done"
