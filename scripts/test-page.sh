#!/usr/bin/env bash
# Builds the web page (the web preset) and tests it in Debian's chromium,
# driven by playwright-core, against frames kestra1-capture computes.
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

# The browser driver comes from the npm registry, into the build tree.
# The last release that runs on Debian 12's Node.js 18.
playwright_version=1.56.1
test_modules=build/web-test
if [ "$(node -p "try { require('./$test_modules/node_modules/playwright-core/package.json').version } catch { '' }")" != "$playwright_version" ]; then
  mkdir -p "$test_modules"
  [ -f "$test_modules/package.json" ] || echo '{ "private": true }' >"$test_modules/package.json"
  if ! npm install --prefix "$test_modules" --no-audit --no-fund --loglevel=error \
    "playwright-core@$playwright_version"; then
    echo "test-page.sh: could not install playwright-core@$playwright_version from the npm registry" >&2
    exit 1
  fi
fi

NODE_PATH="$PWD/$test_modules/node_modules" node --test-reporter=tap \
  tests/machine/page/page_browser_test.mjs build/web/page "$capture"
