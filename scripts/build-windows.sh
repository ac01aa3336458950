#!/usr/bin/env bash
# Cross-builds the Windows program on Linux: build-windows/kavrilon.exe, one
# static executable that needs no DLL beside it.
#   scripts/build-windows.sh           the program
#   scripts/build-windows.sh --tests   also the test executables (for Wine)
# Needs what scripts/install-deps.sh --test installs (MinGW-w64 posix, zlib for
# MinGW); fetches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
toolchain=$root/cmake/mingw-w64.cmake
jobs=${JOBS:-2}

tests=OFF
[[ "${1:-}" == "--tests" ]] && tests=ON

for tool in x86_64-w64-mingw32-g++-posix cmake ninja; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --test" >&2; exit 1; }
done
[[ -f /usr/x86_64-w64-mingw32/lib/libz.a ]] || { echo "missing zlib for MinGW (libz-mingw-w64-dev)" >&2; exit 1; }

# Header-only dependencies reach MinGW through a folder of links, so the host's
# /usr/include (glibc's headers) never enters the Windows build.
mkdir -p "$out/headers"
ln -sfn /usr/include/nlohmann "$out/headers/nlohmann"
# Boost (Beast and Asio, header-only) works with MinGW as it is.
ln -sfn /usr/include/boost "$out/headers/boost"

# GoogleTest for Windows, built once from Debian's source in /usr/src.
gtest=$out/_deps/gtest
if [[ "$tests" == ON && ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]]; then
  cmake -S /usr/src/googletest -B "$out/_deps/gtest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$out/_deps/gtest-build" -- -j"$jobs" >/dev/null
  cmake --install "$out/_deps/gtest-build" >/dev/null
fi

args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
      -DKAVRILON_HEADERS="$out/headers" -DKAVRILON_BENCH=OFF -DKAVRILON_TESTS=$tests)
[[ "$tests" == ON ]] && args+=(-DGTest_DIR="$gtest/lib/cmake/GTest")
cmake -S . -B "$out" -G Ninja "${args[@]}" >/dev/null

# Tests that drive Linux tools (shell scripts as browsers, chromium) stay on
# Linux; platform_windows_test covers those paths on Windows.
linux_only=" pdf_test pdf_engine_test export_test "

targets=(kavrilon)
if [[ "$tests" == ON ]]; then
  # Every test executable that CMake knows for this build, and the stand-in browser.
  while read -r t; do
    [[ "$linux_only" == *" $t "* ]] || targets+=("$t")
  done < <(cmake --build "$out" --target help | sed -n 's/^\([a-z0-9_]*_test\|fake_msedge\): .*/\1/p')
fi
cmake --build "$out" --target "${targets[@]}" -- -j"$jobs"
ls -l "$out/kavrilon.exe"
