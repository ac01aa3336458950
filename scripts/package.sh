#!/usr/bin/env bash
# Builds every download into dist/:
#   kavrilon-VERSION-portable.exe   the Windows program alone, to run from anywhere
#   kavrilon-VERSION-setup.exe      per-user installer (no administrator rights; /S silent)
#   kavrilon-VERSION-x64.msi        per-machine package for schools (msiexec /i ... /qn)
#   kavrilon_VERSION_amd64.deb      Debian and Ubuntu package
# The three Windows files are signed when a certificate is given:
#   KAVRILON_SIGN_CERT=cert.pem KAVRILON_SIGN_KEY=key.pem scripts/package.sh
# (a PEM certificate chain and its private key); without one they are left
# unsigned and the script says so. Needs what scripts/install-deps.sh --test
# installs; fetches nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
version=$(sed -n 's/^project(kavrilon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n "$version" ]] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
for tool in makensis wixl osslsigncode dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --test" >&2; exit 1; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
rm -rf "$dist"
mkdir -p "$dist"

# Authenticode signature with a SHA-256 digest; the file is replaced by its
# signed copy.
sign() {
  if [[ -z "${KAVRILON_SIGN_CERT:-}" || -z "${KAVRILON_SIGN_KEY:-}" ]]; then
    echo "not signed (no certificate given): $(basename "$1")"
    return 0
  fi
  osslsigncode sign -certs "$KAVRILON_SIGN_CERT" -key "$KAVRILON_SIGN_KEY" -h sha256 \
    -n "Kavrilon" -i "https://pelmorin.example" -in "$1" -out "$1.signed" >/dev/null
  mv "$1.signed" "$1"
  echo "signed: $(basename "$1")"
}

# ---- Windows --------------------------------------------------------------------
scripts/build-windows.sh >/dev/null
win=$stage/windows
mkdir -p "$win"
cp build-windows/kavrilon.exe build-windows/kavrilon.ico "$win/"
sign "$win/kavrilon.exe"  # the installers carry the signed program
cp "$win/kavrilon.exe" "$dist/kavrilon-$version-portable.exe"

makensis -V2 -DVERSION="$version" -DEXE="$win/kavrilon.exe" -DICON="$win/kavrilon.ico" \
  -DOUTFILE="$dist/kavrilon-$version-setup.exe" packaging/windows/kavrilon.nsi
sign "$dist/kavrilon-$version-setup.exe"

# wixl reads its sources relative to the working folder.
(cd "$win" && wixl -a x64 -D Version="$version" -D Exe=kavrilon.exe -D Icon=kavrilon.ico \
  -o "$dist/kavrilon-$version-x64.msi" "$root/packaging/windows/kavrilon.wxs")
sign "$dist/kavrilon-$version-x64.msi"

# ---- Debian ---------------------------------------------------------------------
# The Linux build of the tests serves (it is a Release build); a fresh one is
# made only when there is none.
linux=build
[[ -f $linux/build.ninja ]] || cmake -S . -B $linux -G Ninja -DKAVRILON_TESTS=OFF -DKAVRILON_BENCH=OFF >/dev/null
cmake --build $linux --target kavrilon >/dev/null
id=example.pelmorin.Kavrilon
deb=$stage/deb
install -D -m 0755 $linux/kavrilon "$deb/usr/bin/kavrilon"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$deb/usr/bin/kavrilon"
install -D -m 0644 packaging/linux/$id.desktop "$deb/usr/share/applications/$id.desktop"
sed "s/@VERSION@/$version/" packaging/linux/$id.metainfo.xml >"$stage/$id.metainfo.xml"
install -D -m 0644 "$stage/$id.metainfo.xml" "$deb/usr/share/metainfo/$id.metainfo.xml"
for size in 16 24 32 48 64 128 256 512; do
  install -D -m 0644 packaging/icons/kavrilon-$size.png "$deb/usr/share/icons/hicolor/${size}x$size/apps/kavrilon.png"
done
install -D -m 0644 web/emblem.svg "$deb/usr/share/icons/hicolor/scalable/apps/kavrilon.svg"
mkdir -p "$deb/usr/share/man/man1" "$deb/usr/share/doc/kavrilon"
sed "s/@VERSION@/$version/" packaging/linux/kavrilon.1 | gzip -9n >"$deb/usr/share/man/man1/kavrilon.1.gz"
install -m 0644 packaging/linux/copyright "$deb/usr/share/doc/kavrilon/copyright"
sed "s/@VERSION@/$version/" packaging/linux/changelog | gzip -9n >"$deb/usr/share/doc/kavrilon/changelog.gz"

# The libraries the program links, as Debian names them.
mkdir -p "$stage/shlibs/debian"
printf 'Source: kavrilon\n\nPackage: kavrilon\nArchitecture: amd64\n' >"$stage/shlibs/debian/control"
depends=$(cd "$stage/shlibs" && dpkg-shlibdeps -O "$deb/usr/bin/kavrilon" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
mkdir -p "$deb/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" \
  -e "s/@SIZE@/$(du -sk --exclude=DEBIAN "$deb" | cut -f1)/" packaging/linux/control >"$deb/DEBIAN/control"
(cd "$deb" && find usr -type f -exec md5sum {} + | sort -k 2) >"$deb/DEBIAN/md5sums"
chmod 0644 "$deb/DEBIAN/md5sums"
find "$deb" -type d -exec chmod 0755 {} +
dpkg-deb --root-owner-group --build -Zxz "$deb" "$dist/kavrilon_${version}_amd64.deb" >/dev/null

ls -l "$dist"
