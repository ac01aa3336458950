#!/usr/bin/env bash
# scripts/sign.sh FILE [NAME]: signs one Windows file in place (Authenticode,
# SHA-256 digest; NAME is how its messages call it), for
# scripts/package.sh and for makensis, which signs the uninstaller with it as
# it builds the installer. Reads:
#   KAVRILON_SIGN_CERT, KAVRILON_SIGN_KEY  a PEM certificate chain and its key;
#                                           without them the file stays unsigned
#   KAVRILON_TIMESTAMP_URL                  an RFC 3161 time-stamp server; with it
#                                           the signature stays valid after the
#                                           certificate expires
#   KAVRILON_MAKER_URL                      the maker's address, shown with the
#                                           signature; none when empty
set -euo pipefail
file=$1
name=${2:-$(basename "$file")}  # how the messages call it
if [[ -z "${KAVRILON_SIGN_CERT:-}" || -z "${KAVRILON_SIGN_KEY:-}" ]]; then
  echo "not signed (no certificate given): $name"
  exit 0
fi
args=(sign -certs "$KAVRILON_SIGN_CERT" -key "$KAVRILON_SIGN_KEY" -h sha256 -n Kavrilon)
[[ -n "${KAVRILON_MAKER_URL:-}" ]] && args+=(-i "$KAVRILON_MAKER_URL")
if [[ -n "${KAVRILON_TIMESTAMP_URL:-}" ]]; then
  args+=(-ts "$KAVRILON_TIMESTAMP_URL")
  how="time-stamped by $KAVRILON_TIMESTAMP_URL"
else
  how="no time stamp (no KAVRILON_TIMESTAMP_URL): valid only while the certificate is"
fi
osslsigncode "${args[@]}" -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
echo "signed, $how: $name"
