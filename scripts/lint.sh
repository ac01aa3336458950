#!/usr/bin/env bash
# The C++ style and fault checks; any finding fails the run.
#   clang-format: the layout of .clang-format, on every .cpp and .h of ours.
#   clang-tidy:   the checks of .clang-tidy, on the program's sources that the
#                 build compiles here (headers through the sources that include them).
# clang-tidy reads the build's compile_commands.json and its generated headers,
# so run it after a build: scripts/lint.sh [build folder, default build].
#   --format-only / --tidy-only after the folder: one of the two (CI runs
#   clang-format at once and clang-tidy behind the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
only=${2:-}
if [[ ! -f $build/compile_commands.json ]]; then
  echo "no $build/compile_commands.json: build first" >&2
  exit 1
fi

# Our files only: the build folders are not tracked.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [[ $only != --tidy-only ]]; then
  clang-format --dry-run --Werror "${files[@]}"
  [[ $only == --format-only ]] && { echo "lint: ${#files[@]} files formatted"; exit 0; }
fi

# The program's sources of this platform's build (the Windows files are checked
# by the Windows build's own warnings). The tests are left out: each pulls in
# GoogleTest and costs clang-tidy several times a program source, and what
# they test is already checked here.
root=$(pwd)
sources=()
for f in "${files[@]}"; do
  [[ $f == *.cpp && $f != tests/* && $f != fuzz/* ]] && grep -qF "\"file\": \"$root/$f\"" "$build/compile_commands.json" && sources+=("$f")
done
# Two at a time, as CI has two cores; xargs fails when any run finds something.
printf '%s\0' "${sources[@]}" |
  xargs -0 -P2 -n1 clang-tidy -p "$build" --quiet 2> >(grep -v ' warnings\? generated\.$' >&2)
echo "lint: ${#sources[@]} sources checked by clang-tidy, no findings"
