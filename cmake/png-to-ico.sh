#!/bin/sh
# png-to-ico.sh ICO PNG...: an icon file that holds each PNG picture as it is,
# one entry per size (Windows reads PNG icons since Vista). Explorer, the
# taskbar and the Start menu each pick the size they show.
set -e
out=$1
shift
byte() { printf "\\$(printf %03o $(($1 & 255)))"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
# Width and height: big-endian at bytes 16 and 20 of the PNG header; 256 and
# more are written as 0 in the icon directory.
dim() { v=$(od -An -tu1 -j "$2" -N 4 "$1" | awk '{print $1*16777216 + $2*65536 + $3*256 + $4}'); [ "$v" -ge 256 ] && v=0; echo "$v"; }
offset=$((6 + 16 * $#))  # the pictures follow the header and the directory
{
  le16 0; le16 1; le16 $#                         # reserved, type icon, number of images
  for png in "$@"; do
    size=$(wc -c < "$png")
    byte "$(dim "$png" 16)"; byte "$(dim "$png" 20)"; byte 0; byte 0  # width, height, no palette
    le16 1; le16 32                                 # planes, bits per pixel
    le32 "$size"; le32 "$offset"                    # bytes of the picture, where it starts
    offset=$((offset + size))
  done
  cat "$@"
} > "$out.tmp"
mv "$out.tmp" "$out"
