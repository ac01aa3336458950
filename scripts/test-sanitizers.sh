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
# Each fuzzer uses one core: two run at a time, each with its own log, read
# once both have ended. Any finding fails the run.
fuzz() {
  # The corpus folder is only read: new inputs go to a scratch folder.
  local work
  work=$(mktemp -d)
  local status=0
  build-asan/fuzz/fuzz_"$1" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="build-asan/fuzz/crash-$1-" "$work" "fuzz/corpus/$1" >"build-asan/fuzz/$1.log" 2>&1 || status=$?
  rm -rf "$work"
  return $status
}
failed=0
for pair in "json booklet" "batch paths" "http code"; do
  read -r -a names <<<"$pair"
  pids=()
  for name in "${names[@]}"; do
    fuzz "$name" &
    pids+=($!)
  done
  for i in "${!names[@]}"; do
    name=${names[$i]}
    if wait "${pids[$i]}"; then
      log=build-asan/fuzz/$name.log
      echo "fuzz_$name: $(awk '/stat::number_of_executed_units/ {print $2}' "$log") runs," \
        "coverage $(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2), no finding"
    else
      failed=1
      tail -n 60 "build-asan/fuzz/$name.log"
      echo "fuzz_$name found a fault: build-asan/fuzz/crash-$name-*" >&2
    fi
  done
done
exit $failed
