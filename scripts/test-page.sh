#!/usr/bin/env bash
# Builds the web page and its element (the web preset) and tests them in
# Debian's chromium, driven by playwright-core, against frames
# kestra1-capture computes.
# Usage: scripts/test-page.sh [KESTRA1_CAPTURE]   (default: the ci-release build's)
set -euo pipefail
cd "$(dirname "$0")/.."
capture=${1:-build/ci-release/app/kestra1-capture}
if [ ! -x "$capture" ]; then
  echo "test-page.sh: no kestra1-capture at $capture; build the ci-release preset first" >&2
  exit 1
fi

export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web

# The browser driver, pinned by the tests' lockfile, from the npm registry
# into the build tree; again only when the lockfile changes.
test_packages=tests/front_ends/page
test_modules=build/web-test
if ! cmp -s "$test_packages/package-lock.json" "$test_modules/package-lock.json" ||
  [ ! -d "$test_modules/node_modules/playwright-core" ]; then
  rm -rf "$test_modules"
  mkdir -p "$test_modules"
  cp "$test_packages/package.json" "$test_packages/package-lock.json" "$test_modules/"
  if ! (cd "$test_modules" && npm ci --no-audit --no-fund --loglevel=error); then
    rm -rf "$test_modules"
    echo "test-page.sh: could not install the tests' npm packages ($test_packages/package-lock.json)" >&2
    exit 1
  fi
fi

# The npm package: its files, its declarations compiled, its manifest.
bash tests/front_ends/page/npm_package_test.sh build/web/page

NODE_PATH="$PWD/$test_modules/node_modules" node --test-reporter=tap \
  tests/front_ends/page/page_browser_test.mjs build/web/page "$capture"
