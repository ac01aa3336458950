#!/usr/bin/env bash
# Builds every download into dist/:
#   kavrilon-VERSION-portable.exe   the Windows program alone, to run from anywhere
#   kavrilon-VERSION-setup.exe      per-user installer (no administrator rights; /S silent)
#   kavrilon-VERSION-x64.msi        per-machine package for schools (msiexec /i ... /qn)
#   kavrilon_VERSION_amd64.deb      Debian and Ubuntu package
# The Windows files (and the uninstaller inside the installer) are signed when
# a certificate is given (see scripts/sign.sh):
#   KAVRILON_SIGN_CERT=cert.pem KAVRILON_SIGN_KEY=key.pem \
#   KAVRILON_TIMESTAMP_URL=http://timestamp.example/ scripts/package.sh
# without one they are left unsigned, and without a time-stamp server they are
# signed without a time stamp; the script says so.
# The program's identity, for a release to set:
#   KAVRILON_APP_ID      its desktop and AppStream id (default io.github.pelmorin.kavrilon)
#   KAVRILON_HOMEPAGE    its web page (default https://github.com/pelmorin/kavrilon)
#   KAVRILON_MAINTAINER  the Debian package's maintainer, "Name <address>"
#   KAVRILON_MAKER_URL   the maker's address, shown with the signatures and in
#                        Apps; none by default
#   SOURCE_DATE_EPOCH    the release date; by default the last commit's
# Needs what scripts/install-deps.sh --test installs; fetches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
version=$(sed -n 's/^project(kavrilon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
id=${KAVRILON_APP_ID:-io.github.pelmorin.kavrilon}
homepage=${KAVRILON_HOMEPAGE-https://github.com/pelmorin/kavrilon}
maintainer=${KAVRILON_MAINTAINER:-Pelmorin <pelmorin@users.noreply.github.com>}
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
release_date=$(date -u -d "@$epoch" +%F)
for tool in makensis wixl msibuild osslsigncode dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --test" >&2; exit 1; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf "$dist"
mkdir -p "$dist"

sign() { scripts/sign.sh "$1"; }

# ---- Windows --------------------------------------------------------------------
scripts/build-windows.sh >/dev/null
win=$stage/windows
mkdir -p "$win"
cp build-windows/kavrilon.exe build-windows/kavrilon.ico "$win/"
sign "$win/kavrilon.exe"  # the installers carry the signed program
cp "$win/kavrilon.exe" "$dist/kavrilon-$version-portable.exe"

# The uninstaller is signed as makensis builds it, before it goes into the
# installer; signing the installer alone would leave the uninstaller it writes
# with a broken signature entry.
nsis=(-V2 -DVERSION="$version" -DEXE="$win/kavrilon.exe" -DICON="$win/kavrilon.ico"
      -DOUTFILE="$dist/kavrilon-$version-setup.exe" -DSIGN="$root/scripts/sign.sh")
[[ -n "${KAVRILON_MAKER_URL:-}" ]] && nsis+=(-DURL="$KAVRILON_MAKER_URL")
makensis "${nsis[@]}" packaging/windows/kavrilon.nsi
sign "$dist/kavrilon-$version-setup.exe"

scripts/build-msi.sh "$version" "$win" "$dist/kavrilon-$version-x64.msi"
sign "$dist/kavrilon-$version-x64.msi"

# ---- Debian ---------------------------------------------------------------------
# The Linux build of the tests serves (it is a Release build); a fresh one is
# made only when there is none.
linux=build
[[ -f $linux/build.ninja ]] || cmake -S . -B $linux -G Ninja -DKAVRILON_TESTS=OFF -DKAVRILON_BENCH=OFF >/dev/null
cmake --build $linux --target kavrilon >/dev/null
deb=$stage/deb
install -D -m 0755 $linux/kavrilon "$deb/usr/bin/kavrilon"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$deb/usr/bin/kavrilon"
install -D -m 0644 packaging/linux/kavrilon.desktop "$deb/usr/share/applications/$id.desktop"
# A template filled with the build's settings; a line that names the homepage
# goes when there is none.
fill() {  # fill TEMPLATE
  local drop=()
  [[ -z "$homepage" ]] && drop=(-e '/@HOMEPAGE@/d')
  sed "${drop[@]}" -e "s|@HOMEPAGE@|$homepage|g" -e "s/@VERSION@/$version/g" -e "s|@ID@|$id|g" \
    -e "s|@MAINTAINER@|$maintainer|g" -e "s/@MONTH@/$(LC_ALL=C date -u -d "@$epoch" '+%B %Y')/g" "$1"
}
# packaging/changelog as AppStream releases or as a Debian changelog; its
# newest entry, the version being built, must have no date of its own.
releases() {  # releases appstream|debian
  awk -v fmt="$1" -v built="$version" -v today="$release_date" -v maint="$maintainer" \
    -v built_rfc="$(date -u -R -d "@$epoch")" '
    function esc(t) { gsub(/&/, "\\&amp;", t); gsub(/</, "\\&lt;", t); gsub(/>/, "\\&gt;", t); return t }
    function flush(  i, t, rfc, cmd) {
      if (ver == "") return
      if (fmt == "appstream") {
        printf "    <release version=\"%s\" date=\"%s\">\n      <description>\n        <ul>\n", ver, date
        for (i = 1; i <= n; i++) { t = note[i]; gsub(/\n/, " ", t); printf "          <li>%s</li>\n", esc(t) }
        printf "        </ul>\n      </description>\n    </release>\n"
      } else {
        rfc = built_rfc
        if (ver != built) { cmd = "date -u -R -d " date; cmd | getline rfc; close(cmd) }
        printf "%skavrilon (%s) unstable; urgency=medium\n\n", (entries++ ? "\n" : ""), ver
        for (i = 1; i <= n; i++) { t = note[i]; gsub(/\n/, "\n    ", t); printf "  * %s\n", t }
        printf "\n -- %s  %s\n", maint, rfc
      }
    }
    /^#/ || /^[ \t]*$/ { next }
    /^[0-9]/ {
      flush()
      if (ver == "" && ($1 != built || $2 != "")) { print "packaging/changelog: its newest entry must be " built ", undated" > "/dev/stderr"; exit 1 }
      ver = $1; date = ($2 != "" ? $2 : today); n = 0; next
    }
    /^- / { note[++n] = substr($0, 3); next }
    /^  / { sub(/^ +/, ""); note[n] = note[n] "\n" $0 }
    END { flush() }
  ' packaging/changelog
}
releases appstream >"$stage/releases.xml"
fill packaging/linux/kavrilon.metainfo.xml | sed -e "/@RELEASES@/{r $stage/releases.xml" -e 'd}' >"$stage/$id.metainfo.xml"
install -D -m 0644 "$stage/$id.metainfo.xml" "$deb/usr/share/metainfo/$id.metainfo.xml"
for size in 16 24 32 48 64 128 256 512; do
  install -D -m 0644 packaging/icons/kavrilon-$size.png "$deb/usr/share/icons/hicolor/${size}x$size/apps/kavrilon.png"
done
install -D -m 0644 web/emblem.svg "$deb/usr/share/icons/hicolor/scalable/apps/kavrilon.svg"
mkdir -p "$deb/usr/share/man/man1" "$deb/usr/share/doc/kavrilon"
fill packaging/linux/kavrilon.1 | gzip -9n >"$deb/usr/share/man/man1/kavrilon.1.gz"
fill packaging/linux/copyright >"$deb/usr/share/doc/kavrilon/copyright"
chmod 0644 "$deb/usr/share/doc/kavrilon/copyright"
releases debian | gzip -9n >"$deb/usr/share/doc/kavrilon/changelog.gz"

# The libraries the program links, as Debian names them.
mkdir -p "$stage/shlibs/debian"
printf 'Source: kavrilon\n\nPackage: kavrilon\nArchitecture: amd64\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$deb/usr/bin/kavrilon" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
mkdir -p "$deb/DEBIAN"
fill packaging/linux/control | sed -e "s/@DEPENDS@/$depends/" \
  -e "s/@SIZE@/$(du -sk --exclude=DEBIAN "$deb" | cut -f1)/" >"$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -exec md5sum {} + | sort -k 2) >"$deb/DEBIAN/md5sums"
chmod 0644 "$deb/DEBIAN/md5sums"
find "$deb" -type d -exec chmod 0755 {} +
dpkg-deb --root-owner-group --build -Zxz "$deb" "$dist/kavrilon_${version}_amd64.deb" >/dev/null

ls -l "$dist"
