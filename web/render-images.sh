#!/bin/sh
# Renders the two pictures from their SVG sources. The results are committed,
# so the build never needs these tools; run this after changing an SVG.
#   emblem.png: 192x192, 8-bit RGBA, not interlaced
#   logo.webp:  800x762, extended WebP with an alpha channel over lossy data
# Needs rsvg-convert (librsvg2-bin), cwebp (webp) and the Liberation fonts.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rsvg-convert --width 192 --height 192 --format png emblem.svg --output emblem.png
rsvg-convert --width 800 --height 762 --format png logo.svg --output "$tmp/logo.png"
cwebp -quiet -q 88 -alpha_q 100 -exact "$tmp/logo.png" -o logo.webp
