#!/usr/bin/env bash
# The downloads as users and school admins meet them: builds dist/ with
# scripts/package.sh, signed with a throwaway certificate and time-stamped by a
# local time-stamp server, then
#   - verifies the signatures and time stamps of the three Windows files and of
#     the uninstaller the installer writes;
#   - the .deb: lintian (no error or warning), the desktop entry and the
#     AppStream data validated, installed with dpkg, started by its desktop
#     entry's command, its window's class under Xvfb, --version and --quit,
#     purged, nothing left;
#   - the per-user installer and the MSI, each silently in a fresh Wine prefix
#     through a table of steps: install, another build of the same version,
#     upgrade, downgrade (refused, then asked for), a program that will not end
#     (per-user installer), uninstall; most of them while the installed program
#     runs. Each step's exit code, the one Apps entry and its version, the
#     installed program's bytes, and whether the running program was ended.
# Ends with "N passed, N failed". Uses the program's port: run it in a network
# namespace of its own (scripts/test.sh does).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS
scratch=$(mktemp -d)
tsa_pid=
cleanup() {
  [[ -n "$tsa_pid" ]] && kill "$tsa_pid" 2>/dev/null
  WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0 failed=0
check() {  # check NAME COMMAND...: false when it failed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED packages: $name" >&2
    return 1
  fi
}
json_field() {  # json_field FILE KEY
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2" 2>/dev/null
}

# ---- signing: a certificate, and a time-stamp server on the loopback address ------
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kavrilon test signing" \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >/dev/null 2>&1
tsa=$scratch/tsa
mkdir -p "$tsa"
cat >"$tsa/tsa.cnf" <<EOF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $tsa/serial
signer_cert = $tsa/cert.pem
signer_key = $tsa/key.pem
certs = $tsa/cert.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
ess_cert_id_alg = sha256
[ req ]
distinguished_name = dn
[ dn ]
[ tsa_ext ]
basicConstraints = critical, CA:false
extendedKeyUsage = critical, timeStamping
keyUsage = critical, digitalSignature
EOF
echo 01 >"$tsa/serial"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kavrilon test time stamps" -config "$tsa/tsa.cnf" \
  -extensions tsa_ext -keyout "$tsa/key.pem" -out "$tsa/cert.pem" >/dev/null 2>&1
tsa_port=47990
python3 tests/timestamp_server.py "$tsa_port" "$tsa/tsa.cnf" &
tsa_pid=$!
for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$tsa_port/" && break; sleep 0.1; done
KAVRILON_SIGN_CERT=$scratch/cert.pem KAVRILON_SIGN_KEY=$scratch/key.pem \
  KAVRILON_TIMESTAMP_URL=http://127.0.0.1:$tsa_port/ scripts/package.sh >"$scratch/package.log" 2>&1 ||
  { cat "$scratch/package.log" >&2; echo "0 passed, 1 failed"; exit 1; }
kill "$tsa_pid" 2>/dev/null
tsa_pid=
version=$(sed -n 's/^project(kavrilon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ls -l dist

# ---- signatures -------------------------------------------------------------------
# Valid, by the test's certificate, with a time stamp of the test's server.
signed() {  # signed FILE
  local out
  out=$(osslsigncode verify -CAfile "$scratch/cert.pem" -TSA-CAfile "$tsa/cert.pem" -in "$1" 2>&1)
  grep -q '^Signature verification: ok' <<<"$out" && grep -q 'Timestamp Server Signature verification: ok' <<<"$out" &&
    ! grep -qi 'failed' <<<"$out"
}
for f in dist/kavrilon-$version-portable.exe dist/kavrilon-$version-setup.exe dist/kavrilon-$version-x64.msi; do
  check "signature and time stamp of $(basename "$f")" signed "$f"
done

# ---- Debian -----------------------------------------------------------------------
deb=dist/kavrilon_${version}_amd64.deb
lint=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ')
check "lintian finds no error or warning" test -z "$lint"
[[ -n "$lint" ]] && echo "$lint" >&2
dpkg-deb -x "$deb" "$scratch/deb"
check "the desktop entry is valid" desktop-file-validate "$scratch"/deb/usr/share/applications/*.desktop
metainfo=$(echo "$scratch"/deb/usr/share/metainfo/*.xml)
check "the AppStream data is valid, pedantic" sh -c "appstreamcli validate --pedantic --no-net '$metainfo' >/dev/null"
# With the network asked: the machine has none here, so the one finding allowed
# is an address that could not be resolved. The address itself must be https on
# a domain that can exist (not a reserved one).
homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")
net=$(appstreamcli validate --pedantic "$metainfo" 2>&1)
offline_only() {
  local findings
  findings=$(grep -E '^[EW]:' <<<"$net")
  [[ -z $(grep -v 'url-not-reachable' <<<"$findings") ]] &&
    { [[ -z $findings ]] || grep -q 'Could not resolve host' <<<"$net"; }
}
check "the AppStream data has no finding but unreachable addresses (no network here)" offline_only
check "the homepage is https on a domain that can exist: $homepage" sh -c \
  "echo '$homepage' | grep -Eq '^https://[a-z0-9.-]+\.[a-z]+(/|$)' &&
   ! echo '$homepage' | grep -Eq '^https://([^/]*\.)?(example(\.(com|net|org))?|invalid|test|localhost)(/|$)'"
id=$(basename "$metainfo" .metainfo.xml)
check "the AppStream data names the desktop entry, 4×4 and Hebrew" sh -c \
  "grep -q '<launchable type=\"desktop-id\">$id.desktop</launchable>' '$metainfo' &&
   grep -q '4×4' '$metainfo' && grep -q 'xml:lang=\"he\"' '$metainfo' && grep -q '<release version=\"$version\"' '$metainfo'"

answers() {  # answers PORT BASE SECRET: the program serves its page (asked a few times on a loaded machine)
  for _ in $(seq 1 6); do
    curl -sf --max-time 10 "http://127.0.0.1:$1$2/?s=$3" | grep -q '<meta name="token"' && return 0
    sleep 1
  done
  return 1
}

check "dpkg installs the package" sh -c "dpkg -i '$deb' >/dev/null"
desktop=/usr/share/applications/$id.desktop
check "the desktop entry and the icons are installed" \
  test -f "$desktop" -a -f /usr/share/icons/hicolor/48x48/apps/kavrilon.png -a -f /usr/share/man/man1/kavrilon.1.gz
# The entry's command, started as a menu would, for a user with a browser that
# only records the window it is asked for.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
home=$scratch/user
mkdir -p "$home/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> %s/windows.log\n' "$home" >"$home/bin/chromium"
chmod 0755 "$home/bin/chromium"
as_user() { (cd "$home" && env -i HOME="$home" PATH="$home/bin:/usr/bin:/bin" "$@"); }
check "kavrilon --version prints the version and starts nothing" sh -c \
  "test \"\$(cd '$home' && env -i HOME='$home' PATH='$home/bin:/usr/bin:/bin' $exec_line --version)\" = 'Kavrilon $version' &&
   ! test -e '$home/windows.log' && ! test -e '$home/.cache/Sudoku'"
as_user $exec_line >/dev/null 2>&1 &
launcher=$!
record=$home/.cache/Sudoku/instance.json
for _ in $(seq 1 300); do [[ -s "$record" ]] && break; sleep 0.1; done
check "the program of the package answers" answers "$(json_field "$record" port)" "$(json_field "$record" base)" "$(json_field "$record" secret)"
check "the program of the package opened its window" grep -q -- '--app=file://' "$home/windows.log"
# Docks link the window to the launcher by this class.
check "the window's class is the desktop entry's StartupWMClass" sh -c \
  "grep -q -- \"--class=\$(sed -n 's/^StartupWMClass=//p' '$desktop')\" '$home/windows.log'"
# Asked while the program runs as the launcher's child; the launcher reaps it
# as it ends, as a desktop's launcher would.
t0=$SECONDS
as_user $exec_line --quit &
quitter=$!
{ wait "$launcher"; } 2>/dev/null
wait "$quitter"
quit=$?
check "kavrilon --quit ends the running program" test "$quit" = 0 -a $((SECONDS - t0)) -lt 8
# The real window, under a virtual X server: its WM_CLASS names the class the
# desktop entry links to the launcher.
wm_class() {
  local display=:47 x wins
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  x=$!
  mkdir -p "$scratch/xuser"
  (cd "$scratch/xuser" && env -i HOME="$scratch/xuser" PATH=/usr/bin:/bin DISPLAY="$display" kavrilon >/dev/null 2>&1 &)
  local classes=
  for _ in $(seq 1 100); do
    wins=$(xwininfo -display "$display" -root -tree 2>/dev/null | awk '$1 ~ /^0x/ {print $1}')
    classes=$(for w in $wins; do xprop -display "$display" -id "$w" WM_CLASS 2>/dev/null; done)
    [[ $classes == *"\"$1\""* ]] && break
    sleep 0.2
  done
  env -i HOME="$scratch/xuser" PATH=/usr/bin:/bin kavrilon --quit
  { kill "$x" && wait "$x"; } 2>/dev/null  # the browser ends with its display
  [[ $classes == *"\"$1\""* ]] || { echo "  (the classes: $(sort -u <<<"$classes" | tr '\n' ' '))" >&2; return 1; }
}
check "the window's WM_CLASS (xprop under Xvfb) is the desktop entry's StartupWMClass" \
  wm_class "$(sed -n 's/^StartupWMClass=//p' "$desktop")"
check "dpkg purges the package" sh -c "dpkg --purge kavrilon >/dev/null"
check "nothing of the package is left" sh -c \
  "! dpkg -s kavrilon >/dev/null 2>&1 && ! test -e /usr/bin/kavrilon && ! test -e '$desktop' && ! test -e /usr/share/doc/kavrilon"

# ---- Windows, in a fresh Wine prefix -------------------------------------------------
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all HOME=$scratch/home
# No browser launcher and no menu files of the host: everything stays in the prefix.
export WINEDLLOVERRIDES="winebrowser.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine links the prefix's Desktop to this one, as on a user's machine.
mkdir -p "$HOME/Desktop"
wineboot -i >/dev/null 2>&1
# Without a display, Wine's null driver still gives programs their windows
# (the program's hidden one, by which installers ask it to end).
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
wineserver -p  # kept, so that each wine command below starts at once
users=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
local_app=$users/AppData/Local
roaming=$users/AppData/Roaming
programs_menu=$roaming/Microsoft/Windows/Start\ Menu/Programs
common_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
record=$local_app/Sudoku/instance.json

# Three programs to tell apart by their bytes: this build, another build of
# the same version and a newer version (the same program with other bytes at
# its end, which Windows does not read).
builds=$scratch/builds
for b in this rebuild newer; do
  mkdir -p "$builds/$b"
  cp "dist/kavrilon-$version-portable.exe" "$builds/$b/kavrilon.exe"
  cp build-windows/kavrilon.ico "$builds/$b/"
done
printf 'another build' >>"$builds/rebuild/kavrilon.exe"
printf 'a newer version' >>"$builds/newer/kavrilon.exe"
newer=$(echo "$version" | awk -F. '{print $1 "." $2 "." $3 + 1}')
hash() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }
nsis() {  # nsis BUILD VERSION: a per-user installer of that program
  makensis -V1 -DVERSION="$2" -DEXE="$builds/$1/kavrilon.exe" -DICON="$builds/$1/kavrilon.ico" \
    -DOUTFILE="$builds/$1/setup.exe" packaging/windows/kavrilon.nsi >/dev/null
}
nsis rebuild "$version" &
nsis newer "$newer" &
scripts/build-msi.sh "$version" "$builds/rebuild" "$builds/rebuild/kavrilon.msi" 2>/dev/null
scripts/build-msi.sh "$newer" "$builds/newer" "$builds/newer/kavrilon.msi" 2>/dev/null
wait
cp "dist/kavrilon-$version-setup.exe" "$builds/this/setup.exe"
cp "dist/kavrilon-$version-x64.msi" "$builds/this/kavrilon.msi"

# The installed program, started as the user would and left running.
app_job= app_unix=
start_app() {  # start_app EXE: true when it answers on its recorded port
  rm -f "$record" "$scratch/ended"
  (wine "$1" >/dev/null 2>&1; touch "$scratch/ended") &
  app_job=$!
  for _ in $(seq 1 300); do [[ -s "$record" ]] && break; sleep 0.1; done
  app_unix=$(pgrep -P "$app_job" | head -n 1)
  answers "$(json_field "$record" port)" "$(json_field "$record" base)" "$(json_field "$record" secret)"
}
# What the started program's "/api/state" says of the terms (through the
# window's own way in: the launch secret, its cookie and the page's token).
accepted_in_state() {
  local site=http://127.0.0.1:$(json_field "$record" port)$(json_field "$record" base) token
  token=$(curl -s --max-time 10 -c "$scratch/jar" "$site/?s=$(json_field "$record" secret)" |
    sed -n 's/.*<meta name="token" content="\([0-9a-f]*\)">.*/\1/p')
  curl -s --max-time 10 -b "$scratch/jar" -X POST -H "X-Token: $token" "$site/api/state" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["accepted"])' 2>/dev/null
}
ended() {  # the program started last has ended
  for _ in $(seq 1 30); do [[ -e "$scratch/ended" ]] && return 0; sleep 0.1; done
  return 1
}
# The registry's uninstall entries named Kavrilon: "COUNT VERSION".
apps_entry() {  # apps_entry HIVE
  local out
  out=$(wine reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | tr -d '\r')
  # An entry's values follow its key's line, in any order.
  awk 'function done() { if (ours) { n++; v = ver } ours = 0; ver = "" }
       /^HKEY/ { done(); next } /DisplayName.*Kavrilon/ { ours = 1 } /DisplayVersion/ { ver = $NF }
       END { done(); printf "%d %s\n", n, (n ? v : "-") }' <<<"$out"
}

# A step of a table: runs COMMAND (a silent installer run) and checks its exit
# code, the Apps entries, the installed program's bytes and, when the program
# was started before, whether it was ended.
#   step NAME RUNNING EXIT ENTRY BUILD -- COMMAND...
#   RUNNING  yes: start the installed program first, and expect it ended;
#            stays: start it, and expect it still running; no: not started
#   EXIT     the exit code, or "failure" for any but 0
#   ENTRY    the Apps entries after it: "COUNT VERSION" ("0 -" for none)
#   BUILD    whose bytes the installed program has after it: this, rebuild,
#            newer, or none (no program there)
step() {
  local name=$1 running=$2 want_exit=$3 want_entry=$4 want_build=$5
  shift 6
  local was=
  [[ $running != no ]] && { start_app "$exe" || echo "($name: the program did not start)" >&2; }
  "$@" >/dev/null 2>&1
  local got=$?
  if [[ $want_exit == failure ]]; then
    check "$table: $name: fails" test "$got" != 0
  else
    check "$table: $name: exit code $want_exit" test "$got" = "$want_exit" || echo "  (exit code $got)" >&2
  fi
  local entry
  entry=$(apps_entry "$hive")
  check "$table: $name: Apps shows $want_entry" test "$entry" = "$want_entry" || echo "  (Apps shows: $entry)" >&2
  if [[ $want_build == none ]]; then
    check "$table: $name: no program left" test ! -e "$exe"
  else
    check "$table: $name: the program is the $want_build build" test "$(hash "$exe")" = "$(hash "$builds/$want_build/kavrilon.exe")"
  fi
  case $running in
    yes) check "$table: $name: the running program was ended" ended ;;
    stays) check "$table: $name: the running program was left running" sh -c "sleep 1; test ! -e '$scratch/ended'" ;;
  esac
  # Whatever still runs ends here, so that the next step starts clean.
  [[ $running != no && ! -e $scratch/ended ]] && { wine "$exe" --quit >/dev/null 2>&1; ended; }
}
# The uninstaller starts a copy of itself and ends; the copy does the work.
uninstall() {  # uninstall OPTIONS...
  wine "$installed/uninstall.exe" /S "$@" || return
  for _ in $(seq 1 100); do [[ -e "$installed/uninstall.exe" ]] || return 0; sleep 0.1; done
  return 1
}

# The per-user installer.
table="per-user installer"
hive=HKCU
installed=$local_app/Programs/Kavrilon
exe=$installed/kavrilon.exe
step "install" no 0 "1 $version" this -- wine "$builds/this/setup.exe" /S
check "$table: install adds the Start-menu entry and the desktop shortcut" \
  test -f "$programs_menu/Kavrilon.lnk" -a -f "$users/Desktop/Kavrilon.lnk"
check "$table: the installed uninstaller is signed and time-stamped" signed "$installed/uninstall.exe"
check "$table: the installed program answers" start_app "$exe"
check "$table: the installed program made its data folder" test -d "$local_app/Sudoku"
wine "$exe" --quit >/dev/null 2>&1
step "another build of the same version, running" yes 0 "1 $version" rebuild -- wine "$builds/rebuild/setup.exe" /S
step "upgrade, running" yes 0 "1 $newer" newer -- wine "$builds/newer/setup.exe" /S
step "downgrade, refused, running" stays 3 "1 $newer" newer -- wine "$builds/this/setup.exe" /S
step "downgrade asked for, running" yes 0 "1 $version" this -- wine "$builds/this/setup.exe" /S /ALLOWDOWNGRADE
# A program that does not answer (stopped): the installer waits for it, then
# fails and leaves the installation as it was.
start_app "$exe" >/dev/null
kill -STOP "$app_unix" 2>/dev/null
step "a program that will not end" no 2 "1 $version" this -- wine "$builds/rebuild/setup.exe" /S
kill -CONT "$app_unix" 2>/dev/null
ended || wine "$exe" --quit >/dev/null 2>&1
# The user's own files, and another program's in the same folders.
mkdir -p "$roaming/Sudoku" "$local_app/Sudoku/window/Default" "$local_app/Sudoku/pdf"
echo '{"accepted": true}' >"$roaming/Sudoku/settings.json"
echo other >"$roaming/Sudoku/notes.txt"
echo other >"$local_app/Sudoku/notes.txt"
step "uninstall, running" yes 0 "0 -" none -- uninstall
check "$table: uninstall removes the program folder, the Start-menu entry and the desktop shortcut" sh -c \
  "! test -e '$installed' && ! test -e '$programs_menu/Kavrilon.lnk' && ! test -e '$users/Desktop/Kavrilon.lnk'"
check "$table: a silent uninstall keeps the user's own settings and profiles" \
  test -f "$roaming/Sudoku/settings.json" -a -d "$local_app/Sudoku/window"
wine "$builds/this/setup.exe" /S >/dev/null 2>&1
# Run in place (_?=), so that it has finished when it returns.
check "$table: uninstall /REMOVESETTINGS succeeds" \
  wine "$installed/uninstall.exe" /S /REMOVESETTINGS "_?=$(winepath -w "$installed" 2>/dev/null)"
left=$(cd "$users/AppData" && find Roaming/Sudoku Local/Sudoku | sort | tr '\n' ' ')
check "$table: uninstall /REMOVESETTINGS removes only the program's own files" \
  test "$left" = "Local/Sudoku Local/Sudoku/notes.txt Roaming/Sudoku Roaming/Sudoku/notes.txt " ||
  echo "  (left in the data folders: $left)" >&2

# The per-machine package.
table="MSI"
hive=HKLM
installed=$WINEPREFIX/drive_c/Program\ Files/Kavrilon
exe=$installed/kavrilon.exe
terms=$WINEPREFIX/drive_c/ProgramData/Kavrilon/settings.json
step "install" no 0 "1 $version" this -- wine msiexec /i "$builds/this/kavrilon.msi" /qn
check "$table: without ACCEPT_TERMS=1 the terms stay each user's to accept" test ! -e "$terms"
# Wine's msi puts an all-users shortcut in the installing user's menu.
check "$table: install adds the Start-menu entry" sh -c "test -f '$common_menu/Kavrilon.lnk' || test -f '$programs_menu/Kavrilon.lnk'"
rm -f "$roaming/Sudoku/settings.json"  # a user who never accepted the terms
check "$table: the installed program answers" start_app "$exe"
check "$table: without ACCEPT_TERMS=1 the program asks its user for the terms" test "$(accepted_in_state)" = False
wine "$exe" --quit >/dev/null 2>&1
check "$table: Apps knows where it is installed" sh -c \
  "wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall' /s 2>/dev/null | grep -q 'InstallLocation.*Kavrilon'"
# No reboot (3010) for the installing user's own running program.
step "another build of the same version, running, terms accepted for the machine" yes 0 "1 $version" rebuild -- \
  wine msiexec /i "$builds/rebuild/kavrilon.msi" /qn ACCEPT_TERMS=1
check "$table: ACCEPT_TERMS=1 writes the machine-wide settings" \
  test "$(tr -d ' \n' <"$terms" 2>/dev/null)" = '{"accepted":true}'
start_app "$exe" >/dev/null
check "$table: with ACCEPT_TERMS=1 the program takes the terms as accepted for that user" \
  test "$(accepted_in_state)" = True
wine "$exe" --quit >/dev/null 2>&1
step "upgrade, running" yes 0 "1 $newer" newer -- wine msiexec /i "$builds/newer/kavrilon.msi" /qn
check "$table: the upgrade keeps the terms accepted" test -f "$terms"
# (Windows answers 1603; Wine's msiexec another code.)
step "downgrade, refused" no failure "1 $newer" newer -- wine msiexec /i "$builds/this/kavrilon.msi" /qn
step "downgrade asked for" no 0 "1 $version" this -- wine msiexec /i "$builds/this/kavrilon.msi" /qn ALLOWDOWNGRADE=1
step "uninstall, running" yes 0 "0 -" none -- wine msiexec /x "$builds/this/kavrilon.msi" /qn
check "$table: uninstall removes the Start-menu entry and the machine-wide settings" \
  sh -c "! test -e '$common_menu/Kavrilon.lnk' && ! test -e '$programs_menu/Kavrilon.lnk' && ! test -e '$terms'"

echo "packages test took $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
