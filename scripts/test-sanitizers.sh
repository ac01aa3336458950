#!/usr/bin/env bash
# A second build with clang's AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/: the C++ tests run under it, then each libFuzzer target runs
# for a few seconds from its seed corpus in fuzz/corpus/. It builds only what
# it runs (the libraries, the tests, the fuzzers).
#   FUZZ_SECONDS=15 (default) sets each fuzzer's time.
#   scripts/test-sanitizers.sh build   only builds (CI runs it beside the browser tests)
#   scripts/test-sanitizers.sh run     only runs what an earlier build made
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
seconds=${FUZZ_SECONDS:-15}
if [[ $mode != run ]]; then
  scripts/install-deps.sh --test
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # -O1 with line tables only: reports keep their file and line, and the build
  # takes a fraction of an optimised one with full debug information.
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" \
    -DKAVRILON_BENCH=OFF -DKAVRILON_FUZZ=ON "-DCMAKE_CXX_FLAGS=$flags" >/dev/null
  cmake --build build-asan --target kv_tests crash_writer kv_fuzzers
fi
[[ $mode == build ]] && exit 0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# LibreOffice's check needs docx_sample and checks the writer's output, not
# memory; the plain build runs it.
(cd build-asan && ctest --output-on-failure -j2 -E '^docx_libreoffice$')
for name in json booklet batch paths; do
  # The corpus folder is only read: new inputs go to a scratch folder.
  work=$(mktemp -d)
  build-asan/fuzz/fuzz_$name -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build-asan/fuzz/crash-$name- "$work" fuzz/corpus/$name 2>&1 | tail -n 4
  rm -rf "$work"
done
