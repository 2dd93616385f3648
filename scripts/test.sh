#!/usr/bin/env bash
# Builds and runs every test: g++ 12 and clang 14 with AddressSanitizer and
# UndefinedBehaviorSanitizer, then the optimised build, then the ARM64 build
# under qemu; warnings are errors (the optimised build's tests include the
# web page in chromium, scripts/test-page.sh). Then the Windows build under
# wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

echo "== format"
# Found by name rather than from git, so a source tarball is checked alike.
find animation app bench machine packaging tests -name '*.cpp' -o -name '*.h' |
  sort | xargs clang-format --dry-run -Werror

jobs=$(nproc)
for preset in ci-gcc ci-clang ci-release; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

# The ARM64 build, every test of it under qemu, and its pictures against
# this machine's. On an ARM64 machine the builds above already are that.
if [ "$(dpkg --print-architecture)" != arm64 ]; then
  KESTRA1_JOBS=$jobs scripts/build-arm64.sh test build/ci-release/app/kestra1-capture
fi

echo "== clang-tidy"
# Over everything the clang build compiled, with its compile commands.
tidy_status=0
run-clang-tidy-14 -p build/ci-clang -j "$jobs" -quiet >build/clang-tidy.log 2>&1 || tidy_status=$?
if grep -E '(warning|error): ' build/clang-tidy.log >&2; then
  echo "clang-tidy found the problems above" >&2
  exit 1
fi
# A clang-tidy that crashed or could not run prints no warning line.
if [ "$tidy_status" -ne 0 ]; then
  tail -20 build/clang-tidy.log >&2
  echo "clang-tidy failed with exit status $tidy_status (whole log: build/clang-tidy.log)" >&2
  exit 1
fi

echo "== fuzz"
# Each target briefly, from its seed inputs; what it finds in that time is
# kept under build/ for the next run. Any fault, or any input that breaks
# what the target checks, stops it with the input that did: the key decoder
# (the same keys however the bytes are split), and the reply filter with
# the pictures laid out from what the replies reported (the same keys and
# report in any split, no picture larger than a screen).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz_briefly() { # TARGET MAX_LEN WHAT
  local corpus=build/fuzz/$1_corpus
  mkdir -p "$corpus"
  "build/fuzz/fuzz/$1_fuzz" -max_total_time=20 -max_len="$2" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$corpus" "fuzz/terminal/$1_corpus" \
    >"build/fuzz/$1_fuzz.log" 2>&1 || {
    tail -n 30 "build/fuzz/$1_fuzz.log" >&2
    echo "the $3 fuzz target failed; the input is in build/fuzz/" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "build/fuzz/$1_fuzz.log" || true
}
fuzz_briefly key_decoder 256 "key decoder"
fuzz_briefly reply_filter 2048 "reply filter"

echo "== windows"
scripts/build-windows.sh
scripts/windows/test-windows.sh build/windows build/ci-release
