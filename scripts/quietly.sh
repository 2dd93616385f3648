#!/usr/bin/env bash
# Runs a command with everything it prints kept in a log, shown only when
# it fails, without the lines that only count progress (ninja's [N/M],
# libFuzzer's #N).
# Usage: scripts/quietly.sh LOG COMMAND [ARGUMENT...]
set -euo pipefail
log=$1
shift
mkdir -p "$(dirname "$log")"
status=0
"$@" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  grep -v -E '^(\[[0-9]+/[0-9]+\] |#[0-9]+[[:space:]])' "$log" >&2 || true
  echo "($*: exit status $status; whole log: $log)" >&2
fi
exit "$status"
