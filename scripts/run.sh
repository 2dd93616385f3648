#!/usr/bin/env bash
# Builds the release preset, both programs (kestra1 and kestra1-capture),
# and runs kestra1: hold Esc to end it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release --target kestra1 kestra1-capture
exec build/release/app/kestra1
