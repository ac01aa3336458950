#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DKAVRILON_TESTS=OFF -DKAVRILON_BENCH=OFF >/dev/null
cmake --build build --target kavrilon
exec build/kavrilon
