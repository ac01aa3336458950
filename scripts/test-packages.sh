#!/usr/bin/env bash
# The downloads as users and school admins meet them: builds dist/ with
# scripts/package.sh, signed with a throwaway certificate, then
#   - verifies the three Windows signatures;
#   - the .deb: lintian (no error or warning), the desktop entry and the
#     AppStream data validated, installed with dpkg, started by its desktop
#     entry's command, purged, nothing left;
#   - the per-user installer and the MSI, each silently installed into a fresh
#     Wine prefix, the installed program started and answering, the Start-menu
#     entry there, then silently uninstalled with nothing of ours left but the
#     user's own settings (a silent uninstall keeps them); an MSI of a newer
#     version replaces the older one.
# Ends with "N passed, N failed". Uses the program's port: run it in a network
# namespace of its own (scripts/test.sh does).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS
scratch=$(mktemp -d)
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
  WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

passed=0 failed=0
check() {  # check NAME COMMAND...
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED packages: $name" >&2
  fi
}

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Kavrilon test signing" \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >/dev/null 2>&1
KAVRILON_SIGN_CERT=$scratch/cert.pem KAVRILON_SIGN_KEY=$scratch/key.pem scripts/package.sh >"$scratch/package.log" 2>&1 ||
  { cat "$scratch/package.log" >&2; echo "0 passed, 1 failed"; exit 1; }
version=$(sed -n 's/^project(kavrilon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ls -l dist

# ---- signatures -------------------------------------------------------------------
for f in dist/kavrilon-$version-portable.exe dist/kavrilon-$version-setup.exe dist/kavrilon-$version-x64.msi; do
  check "signature of $(basename "$f")" sh -c "osslsigncode verify -CAfile '$scratch/cert.pem' -in '$f' >/dev/null 2>&1"
done

# ---- Debian -----------------------------------------------------------------------
deb=dist/kavrilon_${version}_amd64.deb
lint=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ')
check "lintian finds no error or warning" test -z "$lint"
[[ -n "$lint" ]] && echo "$lint" >&2
dpkg-deb -x "$deb" "$scratch/deb"
check "the desktop entry is valid" desktop-file-validate "$scratch"/deb/usr/share/applications/*.desktop
check "the AppStream data is valid" sh -c "appstreamcli validate --no-net '$scratch'/deb/usr/share/metainfo/*.xml >/dev/null"

# True when the program on PORT serves its page for SECRET. A loaded machine
# (CI runs the sanitizer tests beside this) can keep a first reply waiting, so
# it is asked a few times.
answers() {  # answers PORT SECRET
  for _ in $(seq 1 6); do
    curl -sf --max-time 10 "http://127.0.0.1:$1/?s=$2" | grep -q '<meta name="token"' && return 0
    sleep 1
  done
  return 1
}

check "dpkg installs the package" sh -c "dpkg -i '$deb' >/dev/null"
desktop=/usr/share/applications/example.pelmorin.Kavrilon.desktop
check "the desktop entry and the icons are installed" \
  test -f "$desktop" -a -f /usr/share/icons/hicolor/48x48/apps/kavrilon.png -a -f /usr/share/man/man1/kavrilon.1.gz
# The entry's command, started as a menu would, for a user with a browser that
# only records the window it is asked for.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
home=$scratch/user
mkdir -p "$home/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> %s/windows.log\n' "$home" >"$home/bin/chromium"
chmod 0755 "$home/bin/chromium"
(cd "$home" && env -i HOME="$home" PATH="$home/bin:/usr/bin:/bin" $exec_line >/dev/null 2>&1) &
app_pid=$!
record=$home/.cache/Sudoku/instance.json
for _ in $(seq 1 300); do [[ -s "$record" ]] && break; sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$record" 2>/dev/null)
secret=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["secret"])' "$record" 2>/dev/null)
check "the program of the package answers" answers "$port" "$secret"
check "the program of the package opened its window" grep -q -- '--app=file://' "$home/windows.log"
# The record names the program's own process (the one started above may be a shell).
kill "$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$record" 2>/dev/null)" 2>/dev/null
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=
check "dpkg purges the package" sh -c "dpkg --purge kavrilon >/dev/null"
check "nothing of the package is left" sh -c \
  "! dpkg -s kavrilon >/dev/null 2>&1 && ! test -e /usr/bin/kavrilon && ! test -e '$desktop' && ! test -e /usr/share/doc/kavrilon"

# ---- Windows, in a fresh Wine prefix -------------------------------------------------
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all HOME=$scratch/home
# No browser launcher and no menu files of the host: everything stays in the prefix.
export WINEDLLOVERRIDES="winebrowser.exe=d;winemenubuilder.exe=d;mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
wineboot -i >/dev/null 2>&1
wineserver -w
users=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
local_app=$users/AppData/Local
roaming=$users/AppData/Roaming
programs_menu=$roaming/Microsoft/Windows/Start\ Menu/Programs
common_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs

run_installed() {  # run_installed EXE: starts it, true when it answers on its recorded port
  local rec=$local_app/Sudoku/instance.json
  rm -f "$rec"
  wine "$1" >/dev/null 2>&1 &
  app_pid=$!
  for _ in $(seq 1 300); do [[ -s "$rec" ]] && break; sleep 0.2; done
  local p s
  p=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["port"])' "$rec" 2>/dev/null)
  s=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["secret"])' "$rec" 2>/dev/null)
  answers "$p" "$s"
  local ok=$?
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=
  # The program's Windows process ends with its Wine host.
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  return $ok
}
uninstall_key() {  # uninstall_key HIVE: the registry's uninstall entries named Kavrilon
  wine reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | grep -c 'DisplayName.*Kavrilon'
}

# The per-user installer.
wine "dist/kavrilon-$version-setup.exe" /S >/dev/null 2>&1
wineserver -w
installed=$local_app/Programs/Kavrilon
check "the installer puts the program in the user's Programs folder" test -f "$installed/kavrilon.exe"
check "the installer adds the Start-menu entry" test -f "$programs_menu/Kavrilon.lnk"
check "the installer adds an entry in Apps" test "$(uninstall_key HKCU)" = 1
check "the program the installer put there answers" run_installed "$installed/kavrilon.exe"
check "the installed program made its data folder" test -d "$local_app/Sudoku"
wine "$installed/uninstall.exe" /S >/dev/null 2>&1
wineserver -w
# The uninstaller runs a copy of itself from the temporary folder; wait for it.
for _ in $(seq 1 50); do [[ -e "$installed" ]] || break; sleep 0.2; done
check "the silent uninstall removes the program folder" test ! -e "$installed"
check "the silent uninstall removes the Start-menu entry and the desktop shortcut" \
  sh -c "! test -e '$programs_menu/Kavrilon.lnk' && ! find '$users' -name 'Kavrilon.lnk' | grep -q ."
check "the silent uninstall removes the Apps entry" test "$(uninstall_key HKCU)" = 0
check "the silent uninstall keeps the user's own settings and profiles" test -d "$local_app/Sudoku"

# The per-machine package, then a newer one over it.
wine msiexec /i "dist/kavrilon-$version-x64.msi" /qn >/dev/null 2>&1
wineserver -w
machine=$WINEPREFIX/drive_c/Program\ Files/Kavrilon
check "msiexec /i /qn puts the program in Program Files" test -f "$machine/kavrilon.exe"
# Wine's msi puts an all-users shortcut in the installing user's menu.
check "msiexec /i /qn adds the Start-menu entry" sh -c "test -f '$common_menu/Kavrilon.lnk' || test -f '$programs_menu/Kavrilon.lnk'"
check "msiexec /i /qn adds one entry in Apps" test "$(uninstall_key HKLM)" = 1
check "the program installed for the machine answers" run_installed "$machine/kavrilon.exe"
newer=$(echo "$version" | awk -F. '{print $1 "." $2 "." $3 + 1}')
mkdir -p "$scratch/newer"
cp "dist/kavrilon-$version-portable.exe" "$scratch/newer/kavrilon.exe"
cp build-windows/kavrilon.ico "$scratch/newer/"
(cd "$scratch/newer" && wixl -a x64 -D Version="$newer" -D Exe=kavrilon.exe -D Icon=kavrilon.ico \
  -o newer.msi "$root/packaging/windows/kavrilon.wxs" 2>/dev/null)
wine msiexec /i "$scratch/newer/newer.msi" /qn >/dev/null 2>&1
wineserver -w
check "a newer MSI replaces the older one" sh -c "test '$(uninstall_key HKLM)' = 1 &&
  wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall' /s 2>/dev/null | grep -q 'DisplayVersion.*$newer'"
wine msiexec /x "$scratch/newer/newer.msi" /qn >/dev/null 2>&1
wineserver -w
check "msiexec /x /qn removes the program" test ! -e "$machine/kavrilon.exe"
check "msiexec /x /qn removes the Start-menu entry and the Apps entry" \
  sh -c "! test -e '$common_menu/Kavrilon.lnk' && ! test -e '$programs_menu/Kavrilon.lnk' && test '$(uninstall_key HKLM)' = 0"

echo "packages test took $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
