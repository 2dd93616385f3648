#!/usr/bin/env bash
# Builds the release preset and runs the program: hold Esc to end it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release --target kestra1
exec build/release/app/kestra1
