#!/usr/bin/env bash
# Builds the release preset and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release
mkdir -p build/frames
exec build/release/app/kestra1-capture --frames 1-140 --gif build/frames/kestra1.gif "$@"
