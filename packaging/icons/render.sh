#!/bin/sh
# Renders the program's icon in every size the packages use, from the emblem's
# SVG source. The results are committed, so no build needs rsvg-convert; run
# this after changing web/emblem.svg. Needs rsvg-convert (librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --format png ../../web/emblem.svg --output "kavrilon-$size.png"
done
