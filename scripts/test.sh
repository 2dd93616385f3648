#!/usr/bin/env bash
# Builds and runs every test: the format and clang-tidy first, then g++ 12
# and clang 14 with AddressSanitizer and UndefinedBehaviorSanitizer, the
# optimised build (whose tests include the web page in chromium), the fuzz
# targets, the ARM64 build under qemu and the Windows build under wine;
# warnings are errors.
# Each stage says when it starts and how long it took; what the builds and
# the tests print goes to logs under build/, and only what failed is shown.
#
# Usage: scripts/test.sh [quick]
#   quick   the everyday loop: the ci-gcc build (debug, with the
#           sanitizers) of the unit tests' programs (the build target
#           kestra1_unit_tests) and those tests, which need no display, terminal,
#           emulator or browser (ctest label unit); those of them that take
#           many seconds there (videos, the whole cycle) are labelled slow
#           and left to the whole gate
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-all}
case "$mode" in
  all | quick) ;;
  *) echo "test.sh: unknown mode '$mode' (none for every test, or quick)" >&2; exit 2 ;;
esac
jobs=$(nproc)
sets=(test)
if [ "$mode" = all ]; then
  sets+=(windows)
  # On an ARM64 machine the native builds already are the ARM64 build.
  [ "$(dpkg --print-architecture)" = arm64 ] || sets+=(arm64)
fi

stage=
stage_started=
begin() {
  stage=$1
  stage_started=$(date +%s)
  echo "== $stage"
}
end() {
  echo "== $stage: done in $(($(date +%s) - stage_started)) s"
  stage=
}
all_started=$(date +%s)
report_end() {
  local status=$?
  if [ -n "$stage" ]; then
    echo "== $stage: FAILED after $(($(date +%s) - stage_started)) s" >&2
  elif [ "$status" -eq 0 ]; then
    echo "== every stage passed in $(($(date +%s) - all_started)) s on $jobs cores"
  fi
}
trap report_end EXIT

build_preset() { # PRESET [TARGET]
  scripts/quietly.sh "build/$1/configure.log" cmake --preset "$1"
  scripts/quietly.sh "build/$1/build.log" cmake --build --preset "$1" -j "$jobs" ${2:+--target "$2"}
}

begin "packages and programs"
scripts/install-deps.sh "${sets[@]}"
# Every program a test starts, there before any stage needs it.
while read -r program package; do
  command -v "$program" >/dev/null ||
    { echo "test.sh: $program is missing (Debian package $package; scripts/install-deps.sh ${sets[*]})" >&2; exit 1; }
done < <(scripts/install-deps.sh --programs "${sets[@]}")
end

if [ "$mode" = quick ]; then
  begin "ci-gcc: build of the unit tests"
  # Only what the unit tests are and start: the rest of the tree is the
  # whole gate's.
  build_preset ci-gcc kestra1_unit_tests
  end
  begin "ci-gcc: unit tests"
  scripts/run-ctest.sh build/ci-gcc -L '^unit$' -j "$jobs"
  end
  exit 0
fi

begin "format"
# Found by name rather than from git, so a source tarball is checked alike.
find animation app bench capture front_ends fuzz host machine packaging picture tests -name '*.cpp' -o -name '*.h' |
  sort | xargs clang-format --dry-run -Werror
end

begin "clang-tidy"
# Over every source the clang build compiles, with its compile commands:
# configured, and only the sources the build generates made.
scripts/quietly.sh build/ci-clang/configure.log cmake --preset ci-clang
scripts/quietly.sh build/ci-clang/generate.log cmake --build build/ci-clang --target kestra1_generated_sources
tidy_status=0
# Our sources only: what Qt's moc writes into the build is not ours to tidy,
# and is not there until the build has run.
run-clang-tidy-14 -p build/ci-clang -j "$jobs" -quiet \
  "^$PWD/(animation|app|bench|capture|front_ends|fuzz|host|machine|packaging|picture|tests)/" \
  >build/clang-tidy.log 2>&1 || tidy_status=$?
# A clang-tidy that crashed or could not run prints no warning line.
if grep -q -E '(warning|error): ' build/clang-tidy.log || [ "$tidy_status" -ne 0 ]; then
  grep -v -E '^(clang-tidy-14|Running clang-tidy|[0-9]+ warnings? generated)' build/clang-tidy.log >&2 || true
  echo "clang-tidy found the problems above (exit status $tidy_status; whole log: build/clang-tidy.log)" >&2
  exit 1
fi
end

for preset in ci-gcc ci-clang ci-release; do
  begin "$preset: build"
  build_preset "$preset"
  end
  begin "$preset: tests"
  scripts/run-ctest.sh "build/$preset" -j "$jobs"
  end
done

begin "fuzz"
# Each target briefly, from its seed inputs; what it finds in that time is
# kept under build/ for the next run. Any fault, or any input that breaks
# what the target checks, stops it with the input that did: the key decoder
# (the same keys however the bytes are split), and the reply filter with
# the pictures laid out from what the replies reported (the same keys and
# report in any split, no picture larger than a screen).
build_preset fuzz
fuzz_briefly() { # TARGET MAX_LEN WHAT
  local corpus=build/fuzz/$1_corpus
  mkdir -p "$corpus"
  scripts/quietly.sh "build/fuzz/$1_fuzz.log" "build/fuzz/fuzz/$1_fuzz" -max_total_time=20 -max_len="$2" \
    -print_final_stats=1 -artifact_prefix=build/fuzz/ "$corpus" "fuzz/terminal/$1_corpus" ||
    { echo "the $3 fuzz target failed; the input is in build/fuzz/" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units' "build/fuzz/$1_fuzz.log" || true
}
fuzz_briefly key_decoder 256 "key decoder"
fuzz_briefly reply_filter 2048 "reply filter"
end

if [[ " ${sets[*]} " = *" arm64 "* ]]; then
  begin "arm64"
  # The ARM64 build, every test of it under qemu, and its pictures against
  # this machine's.
  KESTRA1_JOBS=$jobs scripts/build-arm64.sh test build/ci-release/app/kestra1-capture
  end
fi

begin "windows"
KESTRA1_JOBS=$jobs scripts/quietly.sh build/windows-build.log scripts/build-windows.sh
KESTRA1_JOBS=$jobs scripts/windows/test-windows.sh build/windows build/ci-release
end
