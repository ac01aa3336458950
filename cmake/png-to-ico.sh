#!/bin/sh
# png-to-ico.sh PNG ICO: an icon file that holds the PNG picture as it is, one
# entry (Windows reads PNG icons since Vista and scales them for small sizes).
set -e
png=$1
out=$2
byte() { printf "\\$(printf %03o $(($1 & 255)))"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
# Width and height: big-endian at bytes 16 and 20 of the PNG header; 256 and
# more are written as 0 in the icon directory.
dim() { v=$(od -An -tu1 -j "$1" -N 4 "$png" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'); [ "$v" -ge 256 ] && v=0; echo "$v"; }
size=$(wc -c < "$png")
{
  le16 0; le16 1; le16 1                          # reserved, type icon, one image
  byte "$(dim 16)"; byte "$(dim 20)"; byte 0; byte 0  # width, height, no palette
  le16 1; le16 32                                 # planes, bits per pixel
  le32 "$size"; le32 22                           # bytes of the picture, where it starts
  cat "$png"
} > "$out.tmp"
mv "$out.tmp" "$out"
