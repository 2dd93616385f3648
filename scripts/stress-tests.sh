#!/usr/bin/env bash
# Runs chosen tests of a build again and again with every core kept busy by
# `stress-ng --cpu $(nproc)`, until one fails or each has passed N times in
# a row: what a test that drives a display, a terminal, a browser or an
# emulator must pass before it lands, as a loaded machine is where a test
# that leans on time fails now and then.
#
# Usage: scripts/stress-tests.sh [-n N] BUILD [CTEST OPTION...]
#   -n N     how many passes in a row each test needs (default 10)
#   BUILD    a configure preset (built first, e.g. ci-clang, ci-release) or
#            the folder of a build made otherwise (build/arm64,
#            build/windows)
#   CTEST OPTION  which tests, as ctest takes them: -R REGEX, -L LABEL
#            (default: -L '^(display|terminal|browser|wine|arm64)$')
# KESTRA1_JOBS  tests run side by side (default: the number of cores)
# Example: scripts/stress-tests.sh ci-clang -R '^window\.out_of_sight'
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "stress-tests.sh: $*" >&2
  exit 2
}

passes=10
if [ "${1:-}" = -n ]; then
  passes=${2:-}
  shift 2 || fail "-n needs a number"
fi
[[ "$passes" =~ ^[1-9][0-9]*$ ]] || fail "-n needs a number of passes, not '$passes'"
[ $# -gt 0 ] || fail "usage: stress-tests.sh [-n N] BUILD [CTEST OPTION...]"
build=$1
shift
[ $# -gt 0 ] || set -- -L '^(display|terminal|browser|wine|arm64)$'
command -v stress-ng >/dev/null || fail "needs stress-ng (scripts/install-deps.sh test)"
jobs=${KESTRA1_JOBS:-$(nproc)}

if [ ! -d "$build" ]; then
  preset=$build
  build=build/$preset
  mkdir -p "$build"
  scripts/quietly.sh "$build/configure.log" cmake --preset "$preset"
  scripts/quietly.sh "$build/build.log" cmake --build --preset "$preset" -j "$jobs"
fi

# The load is started here, not in a function in the background, so that
# $! is stress-ng itself and it ends with this script however it ends.
stress-ng --cpu "$(nproc)" --timeout 12h --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true' EXIT

started=$(date +%s)
echo "stress-tests.sh: $* in $build, $passes passes in a row each, beside stress-ng --cpu $(nproc)"
status=0
scripts/run-ctest.sh "$build" --repeat "until-fail:$passes" -j "$jobs" "$@" || status=$?
echo "stress-tests.sh: $([ "$status" -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - started)) s"
exit "$status"
