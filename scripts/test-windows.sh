#!/usr/bin/env bash
# Builds the Windows program and its tests with MinGW-w64 and runs them under
# Wine: the unit tests compiled for Windows, the Windows platform tests, and a
# smoke test of the real kavrilon.exe driven from Linux with curl. Ends with the
# line "N passed, N failed" (test cases, the smoke checks counted one by one).
#   scripts/test-windows.sh            build, then run
#   scripts/test-windows.sh --no-build run what build-windows/ holds
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
port=47825
started=$SECONDS

if [[ "${1:-}" != "--no-build" ]]; then
  scripts/build-windows.sh --tests || { echo "0 passed, 1 failed"; exit 1; }
fi
command -v wine >/dev/null || { echo "wine is missing: scripts/install-deps.sh --test" >&2; exit 1; }

# A Wine of our own: fresh prefix, and a home of its own so that the prefix's
# Documents never links to a real user's folder. The builtin browser launcher
# is off, so the program's "open the default browser" stays inside Wine.
scratch=$(mktemp -d)
export HOME=$scratch/home WINEPREFIX=$scratch/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winebrowser.exe=d;mscoree,mshtml="
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
wine_started=$SECONDS
wineboot -i >/dev/null 2>&1
wineserver -w

passed=0 failed=0
check() {  # check NAME CONDITION...: one smoke check
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED smoke: $name" >&2
  fi
}

# ---- unit tests ----------------------------------------------------------------
# Every test executable the Windows build made (build-windows.sh leaves out the
# few that drive Linux tools).
units=()
for f in build-windows/tests/*_test.exe; do [[ -f "$f" ]] && units+=("$(basename "$f" .exe)"); done
for t in "${units[@]}"; do
  t0=$SECONDS
  log=$scratch/$t.log
  (cd build-windows/tests && timeout 600 wine "$t.exe" --gtest_color=no) >"$log" 2>&1
  rc=$?
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
  ok=${ok:-0} bad=${bad:-0}
  # A crash or a time-out leaves no summary: count it as one failure.
  if [[ $rc -ne 0 && $bad -eq 0 ]]; then bad=1; fi
  passed=$((passed + ok)) failed=$((failed + bad))
  echo "$t: $ok passed, $bad failed ($((SECONDS - t0)) s)"
  if [[ $bad -ne 0 ]]; then grep -E '^\[  FAILED  \]|Failure|error' "$log" | head -n 40 >&2; fi
done

# ---- smoke test of kavrilon.exe ----------------------------------------------------
# The program's port is fixed. A Linux instance left by another run ends by
# itself within 50 s of its last call, so wait for it a little.
for _ in $(seq 1 70); do
  curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" || break
  sleep 1
done
if curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/"; then
  echo "something already listens on 127.0.0.1:$port; stop it first" >&2
  echo "$passed passed, $((failed + 1)) failed"
  exit 1
fi
smoke_started=$SECONDS
wine build-windows/kavrilon.exe >"$scratch/app.log" 2>&1 &
app_pid=$!
base=http://127.0.0.1:$port
for _ in $(seq 1 150); do
  curl -s -o /dev/null --max-time 1 "$base/" && break
  sleep 0.2
done

page=$(curl -s --max-time 5 "$base/")
token=$(printf '%s' "$page" | sed -n 's/.*const TOKEN="\([0-9a-f]*\)".*/\1/p' | head -n 1)
check "the page carries a 48-digit token" test "${#token}" -eq 48

# A second start finds the first one, opens a window on it and ends at once.
timeout 60 wine build-windows/kavrilon.exe >/dev/null 2>&1
check "a second start ends with status 0" test $? -eq 0
check "the first instance keeps serving" curl -sf -o /dev/null --max-time 5 -d '' -H "X-Token: $token" "$base/api/ping"

post() {  # post PATH BODY OUTFILE -> HTTP status
  curl -s -o "$3" -w '%{http_code}' --max-time 120 -X POST -H "X-Token: $token" \
    -H 'Content-Type: application/json' --data-binary "$2" "$base$1"
}
status=$(post /api/generate '{"size":9,"items":["easy","medium"],"seed":7}' "$scratch/puzzles.json")
check "/api/generate answers 200" test "$status" = 200
check "/api/generate answers two puzzles" python3 -c '
import json, sys
p = json.load(open(sys.argv[1]))
assert len(p) == 2 and all(len(x["grid"]) == 81 for x in p)' "$scratch/puzzles.json"

booklet=$(python3 -c '
import json, sys
print(json.dumps({"title": "חוברת בדיקה", "perPage": 2, "solutions": True,
                  "puzzles": json.load(open(sys.argv[1]))}, ensure_ascii=False))' "$scratch/puzzles.json" 2>/dev/null)
status=$(post /api/docx "$booklet" "$scratch/docx.json")
check "/api/docx answers 200" test "$status" = 200
docx_path=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["path"])' "$scratch/docx.json" 2>/dev/null)
unix_path=$(winepath -u "$docx_path" 2>/dev/null)
check "the Word file is in Documents\\סודוקו" grep -q 'Documents\\סודוקו\\' <<<"$docx_path"
check "the Word file is a zip package" sh -c "head -c 2 '$unix_path' | grep -q PK"

status=$(post /api/pdf "$booklet" "$scratch/pdf.txt")
check "/api/pdf without Edge answers 400" test "$status" = 400
check "/api/pdf gives the PDF message" grep -qF 'לא הצלחנו ליצור PDF. אפשר להשתמש בכפתור ההדפסה ולבחור "שמירה כ-PDF".' "$scratch/pdf.txt"

kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=

echo "smoke test took $((SECONDS - smoke_started)) s"
echo "wine run took $((SECONDS - wine_started)) s (build and run: $((SECONDS - started)) s)"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
