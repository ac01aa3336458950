#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the page
# scripts (ESLint, node), the pages in a real chromium, the C++ tests under
# sanitizers with short fuzz runs, the Windows build and its tests under Wine,
# and the downloads installed and removed.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says how long the run has taken so far (also from the lanes that
# run in a shell of their own).
T0=$(date +%s)
stage() {
  local t=$(($(date +%s) - T0))
  echo "== $1 (at $((t / 60)) min $((t % 60)) s)"
}
export T0
export -f stage
# A failure in front ends the run; what runs behind it ends with it.
trap 'jobs -p | xargs -r kill 2>/dev/null' EXIT
stage "installing what is missing"
scripts/install-deps.sh --test
# The page scripts first, as they take seconds: ESLint on web/ (any finding
# fails the run) and the game's rules under node.
stage "page scripts and layers"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error && npm run lint && npm test)
scripts/check-layers.sh
stage "build"
cmake -S . -B build -G Ninja >/dev/null
# The program, the browser tests' server, the Word sample and the benchmarks.
# The C++ tests are built and run under the sanitizers, and for Windows under
# Wine; a third build of them here would cost minutes and find nothing more.
cmake --build build --target kavrilon kavrilon_test_server docx_sample \
  kavrilon_bench latency_bench check_bench http_load_bench
# clang-format first: it takes a second, and a layout slip should fail fast.
scripts/lint.sh build --format-only
# The browser tests and some C++ tests use the program's fixed port.
if curl -s -o /dev/null --max-time 1 http://127.0.0.1:47825/; then
  echo "something already listens on 127.0.0.1:47825; stop it first" >&2
  exit 1
fi
# Two lanes share the two cores from here. In front, the Word sample opened
# by LibreOffice and then the browser tests, which mostly wait on the page;
# behind them, at a lower priority so that they take only what the front
# leaves, clang-tidy, the sanitizer build and the Windows build, one after the
# other.
behind() {
  nice -n 15 scripts/lint.sh build --tidy-only >build-lint.log 2>&1 || { echo lint; return 1; }
  nice -n 15 scripts/test-sanitizers.sh build >build-asan.log 2>&1 || { echo asan; return 1; }
  nice -n 15 scripts/build-windows.sh --tests >build-windows.log 2>&1 || { echo windows; return 1; }
}
stage "browser tests; clang-tidy, sanitizer and Windows builds behind them"
behind >build-behind.log 2>&1 &
back=$!
(cd build && ctest --output-on-failure -R '^docx_libreoffice$')
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error && npm test)
stage "waiting for the builds behind"
if ! wait "$back"; then
  failed=$(cat build-behind.log)
  tail -n 60 "build-$failed.log"
  echo "the $failed step behind the tests failed" >&2
  exit 1
fi
tail -n 1 build-lint.log
# Two lanes again: the C++ tests under AddressSanitizer and UBSan with short
# fuzz runs (the only Linux run of the C++ tests); beside them, in a network of
# its own (both use the fixed port), the Windows program under Wine and then
# the downloads installed and removed.
stage "sanitizers and fuzzing; beside them Windows under Wine, then the packages"
wine_lane() {
  stage "Windows under Wine"
  scripts/test-windows.sh --no-build || return 1
  stage "packages: installers under Wine, the Debian package"
  scripts/test-packages.sh
}
export -f wine_lane
asan_failed=0 wine_failed=0
# A network of its own needs root and a system that allows it (some
# containers do not); without one the Windows lane waits for the port.
if [[ $EUID -eq 0 ]] && unshare -n true 2>/dev/null; then
  unshare -n bash -c 'ip link set lo up; wine_lane' >build-wine.log 2>&1 &
  wine=$!
  scripts/test-sanitizers.sh run || asan_failed=1
  wait "$wine" || wine_failed=1
else
  scripts/test-sanitizers.sh run || asan_failed=1
  wine_lane >build-wine.log 2>&1 || wine_failed=1
fi
cat build-wine.log
((asan_failed == 0)) || { echo "the sanitizer tests or a fuzzer failed" >&2; exit 1; }
((wine_failed == 0)) || { echo "the Windows tests or the packages failed" >&2; exit 1; }
stage "done"
