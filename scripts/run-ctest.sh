#!/usr/bin/env bash
# Runs the tests of a build with ctest, its listing kept in the build's
# ctest.log rather than on the screen: prints one line when every test
# passed, else the whole output of each test that failed and the list of
# them. Also fails when a test has none of the labels that say what it
# needs, which the quick loop and the stages choose tests by.
# Usage: scripts/run-ctest.sh BUILD_FOLDER [CTEST OPTION...]
set -euo pipefail
build=$1
shift
log=$build/ctest.log
labels='^(unit|slow|display|terminal|browser|wine|arm64|package)$'

listed() { ctest --test-dir "$build" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort; }
unlabelled=$(comm -23 <(listed) <(listed -L "$labels"))
if [ -n "$unlabelled" ]; then
  echo "run-ctest.sh: tests in $build without a label of what they need (unit, slow, display," \
    "terminal, browser, wine, arm64, package): $(echo $unlabelled)" >&2
  exit 1
fi

started=$(date +%s)
status=0
ctest --test-dir "$build" --no-tests=error "$@" >"$log" 2>&1 || status=$?
summary=$(grep -a -m1 -E '^[0-9]+% tests passed' "$log" || true)
if [ "$status" -eq 0 ]; then
  echo "${summary:-ctest passed} in $(($(date +%s) - started)) s (listing: $log)"
  exit 0
fi

# Each test's output, whole, as ctest recorded it; a test's section ends
# with its end time.
failed_names=$(sed -n 's/^[0-9]*:\(.*\)$/\1/p' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)
while IFS= read -r name; do
  [ -n "$name" ] || continue
  echo "---------- $name" >&2
  awk -v name="$name" '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name); next }
    !inside { next }
    /^Command: / { print; next }
    /^Output:$/ { output = 1; getline; next }
    output && /^<end of output>$/ { output = 0; next }
    output || /^Test (time|Failed|Passed)/ { print }
    / end time: / { inside = 0 }
  ' "$build/Testing/Temporary/LastTest.log" >&2
done <<<"$failed_names"
echo "----------" >&2
# What ctest itself said beyond the tests' own output: the failed list, or
# why it could not run them.
sed -n '/tests passed, /,$p' "$log" >&2
[ -n "$summary" ] || cat "$log" >&2
echo "run-ctest.sh: tests failed in $build (listing: $log)" >&2
exit "$status"
