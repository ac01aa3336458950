#!/usr/bin/env bash
# Fails when a folder includes a header of a folder above it. The order is the
# architecture: each folder may use only the ones before it in this list.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(base engine model platform http web output app)
rank() { local i; for i in "${!layers[@]}"; do [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }; done; echo -1; }
bad=0
for from in "${layers[@]}"; do
  [[ -d $from ]] || continue
  r=$(rank "$from")
  while IFS=: read -r file _ inc; do
    to=${inc#*\"}; to=${to%%/*}
    t=$(rank "$to")
    if (( t > r )); then echo "$file includes $inc (a higher layer)"; bad=1; fi
  done < <(grep -rn '^#include "' "$from" --include='*.h' --include='*.cpp' || true)
done
exit $bad
