#!/bin/sh
# A real word processor opens the Word files we write: LibreOffice converts two
# sample booklets to PDF, and the page counts must be those of the booklets.
# usage: docx_libreoffice_test.sh PATH/TO/docx_sample
set -eu
sample=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$sample" "$work"

# A profile of its own, so no other LibreOffice run (or user profile) interferes.
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to pdf \
  --outdir "$work" "$work/four_per_page.docx" "$work/six_by_six.docx" >"$work/soffice.log" 2>&1 || {
  cat "$work/soffice.log"
  exit 1
}

fail=0
check() {  # file, pages expected
  if [ ! -s "$work/$1" ]; then
    echo "FAIL: $1 was not written"; cat "$work/soffice.log"; fail=1; return
  fi
  info=$(pdfinfo "$work/$1")
  pages=$(echo "$info" | sed -n 's/^Pages: *//p')
  size=$(echo "$info" | sed -n 's/^Page size: *//p')
  echo "$1: $pages pages, $size"
  [ "$pages" = "$2" ] || { echo "FAIL: $1 has $pages pages, expected $2"; fail=1; }
  case "$size" in *"(A4)"*) ;; *) echo "FAIL: $1 is not A4"; fail=1 ;; esac
}
# 5 puzzles at 4 to a page: two puzzle pages, then one page of 12 solutions.
check four_per_page.pdf 3
# One 6x6 at 1 to a page: its page, then one solution page.
check six_by_six.pdf 2
exit $fail
