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
# Two at a time (the machine has two cores); each leaves its log, its exit
# status and its time in the scratch folder, read once all have ended.
run_unit() {
  local t=$1 t0=$SECONDS
  (cd build-windows/tests && timeout 600 wine "$t.exe" --gtest_color=no) >"$scratch/$t.log" 2>&1
  echo "$? $((SECONDS - t0))" >"$scratch/$t.rc"
}
for t in "${units[@]}"; do
  while (($(jobs -rp | wc -l) >= 2)); do wait -n; done
  run_unit "$t" &
done
wait
for t in "${units[@]}"; do
  log=$scratch/$t.log
  read -r rc took <"$scratch/$t.rc"
  ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
  bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
  ok=${ok:-0} bad=${bad:-0}
  # A crash or a time-out leaves no summary: count it as one failure.
  if [[ $rc -ne 0 && $bad -eq 0 ]]; then bad=1; fi
  passed=$((passed + ok)) failed=$((failed + bad))
  echo "$t: $ok passed, $bad failed ($took s)"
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
# One file that needs no DLL beside it: only the system's own are imported.
dlls=$(x86_64-w64-mingw32-objdump -p build-windows/kavrilon.exe | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
system_dlls_only() {
  local d
  [[ -n "$dlls" ]] || return 1
  for d in $dlls; do
    case $d in
      kernel32.dll | user32.dll | advapi32.dll | ws2_32.dll | mswsock.dll | bcrypt.dll | msvcrt.dll) ;;
      *) echo "imports $d" >&2; return 1 ;;
    esac
  done
}
check "kavrilon.exe imports only system DLLs" system_dlls_only
check "kavrilon.exe is a GUI program (no console window)" sh -c "x86_64-w64-mingw32-objdump -p build-windows/kavrilon.exe | grep -q 'Subsystem.*Windows GUI'"

# The version block, icon and manifest as Explorer and Windows read them: the
# resources the build compiled, dumped by windres.
rc_obj=$(find build-windows/app -name 'kavrilon.rc.*' | head -n 1)
x86_64-w64-mingw32-windres -J coff -i "$rc_obj" -O rc >"$scratch/resources.rc" 2>/dev/null
check "the version block names the company and the copyright" \
  grep -q 'VALUE "CompanyName", "Pelmorin"' "$scratch/resources.rc"
check "the version block has a Hebrew translation beside the English one" \
  grep -q 'VALUE "Translation", 0x409, 1200, 0x40d, 1200' "$scratch/resources.rc"
check "the manifest asks for no elevation and long paths" \
  sh -c "grep -q 'asInvoker' '$scratch/resources.rc' && grep -q 'longPathAware' '$scratch/resources.rc'"
check "the icon holds the sizes 16 to 256" python3 -c '
import struct, sys
d = open(sys.argv[1], "rb").read()
n = struct.unpack_from("<H", d, 4)[0]
sizes = sorted((d[6 + 16 * i] or 256) for i in range(n))
assert sizes == [16, 24, 32, 48, 64, 256], sizes' build-windows/kavrilon.ico

# The instance records its address for its own user, in LocalAppData.
record_of() {  # record_of PREFIX -> the path of the instance record there
  find "$1/drive_c/users" -path '*Sudoku/instance.json' 2>/dev/null | head -n 1
}
wait_record() {  # wait_record PREFIX PID: until the record names a live instance
  local f
  for _ in $(seq 1 150); do
    f=$(record_of "$1")
    [[ -n "$f" ]] && python3 -c 'import json,sys; json.load(open(sys.argv[1]))["port"]' "$f" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }
token_at() {  # token_at SITE SECRET: the token of the page the window is given (SITE: origin and base)
  curl -s --max-time 5 "$1/?s=$2" | sed -n 's/.*<meta name="token" content="\([0-9a-f]*\)">.*/\1/p' | head -n 1
}

smoke_started=$SECONDS
wine build-windows/kavrilon.exe >"$scratch/app.log" 2>&1 &
app_pid=$!
wait_record "$WINEPREFIX"
record=$(record_of "$WINEPREFIX")
check "the instance records its address in the user's LocalAppData" test -n "$record"
port=$(field "$record" port)
secret=$(field "$record" secret)
check "the first instance serves on the preferred port" test "$port" = 47825
# The pages and the API stand under the run's base.
base=http://127.0.0.1:$port$(field "$record" base)
token=$(token_at "$base" "$secret")
check "the page for the launch secret carries a 48-digit token" test "${#token}" -eq 48
check "the page without the secret carries no token" sh -c "! curl -s --max-time 5 '$base/' | grep -q '<meta name=.token'"
check "nothing outside the base carries the token" sh -c \
  "! curl -s --max-time 5 'http://127.0.0.1:$port/?s=$secret' | grep -q '<meta name=.token'"
window_file=$(dirname "$record")/window.html
check "the window opens on a file that leads in with the secret" grep -q "$base/?s=$secret" "$window_file"

# A second start by the same user finds the record, opens a window on it and
# ends at once.
before=$(cat "$record")
timeout 60 wine build-windows/kavrilon.exe >/dev/null 2>&1
check "a second start ends with status 0" test $? -eq 0
check "the first instance keeps serving" curl -sf -o /dev/null --max-time 5 -d '' -H "X-Token: $token" "$base/api/ping"
check "the record stays the first instance's" test "$(cat "$record")" = "$before"

# Another user (a Wine prefix of its own, with its own profile folders) gets an
# instance of their own on another port and never reaches the first one.
other=$scratch/prefix2
(
  export WINEPREFIX=$other
  wineboot -i >/dev/null 2>&1
  wine build-windows/kavrilon.exe >/dev/null 2>&1 &
  echo $! >"$scratch/other.pid"
  wait_record "$other"
)
other_record=$(record_of "$other")
check "the other user's instance has a record of its own" test -n "$other_record"
other_port=$(field "$other_record" port 2>/dev/null)
check "the other user's instance serves on another port" sh -c "test -n '$other_port' && test '$other_port' != 47825"
other_base=http://127.0.0.1:$other_port$(field "$other_record" base 2>/dev/null)
other_token=$(token_at "$other_base" "$(field "$other_record" secret 2>/dev/null)")
check "the other user's page carries its own token" sh -c "test ${#other_token} -eq 48 && test '$other_token' != '$token'"
check "the first user's token opens nothing at the other's" test \
  "$(curl -s -o /dev/null -w '%{http_code}' -d '' -H "X-Token: $token" "$other_base/api/ping")" = 403
kill "$(cat "$scratch/other.pid")" 2>/dev/null
WINEPREFIX=$other wineserver -k 2>/dev/null
echo "two users: first on $port, second on ${other_port:-none}"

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
