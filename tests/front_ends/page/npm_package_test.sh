#!/usr/bin/env bash
# The element's npm package as a site's developer gets it: npm pack writes
# the tarball outside the site's folder and puts in it exactly the files
# the package needs, its README and licence; package.json names its
# declarations and its Custom Elements Manifest; the declarations compile
# in a page's TypeScript and give the element's type to its tag; and the
# manifest tells what the element has.
# Usage: npm_package_test.sh PAGE_FOLDER
set -uo pipefail
page=$(cd "$1" && pwd)
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

version=$(node -p "require('$page/package.json').version")
(cd "$work" && npm pack --silent "$page" >"$work/pack.log" 2>&1) || fail "npm pack failed: $(cat "$work/pack.log")"
tarball=$work/kestra1-plasma-$version.tgz
[ -f "$tarball" ] || fail "npm pack did not write $tarball: $(cat "$work/pack.log")"
ls "$page"/*.tgz >/dev/null 2>&1 && fail "a tarball was left in the site's folder: $(ls "$page"/*.tgz)"

expected="custom-elements.json
index.html
kestra1-plasma.d.ts
kestra1-plasma.js
kestra1.js
kestra1.wasm
LICENSE
package.json
README.md"
actual=$(tar -tzf "$tarball" | sed 's|^package/||' | LC_ALL=C sort -f)
[ "$actual" = "$(LC_ALL=C sort -f <<<"$expected")" ] ||
  fail "the tarball holds: $(tr '\n' ' ' <<<"$actual")"

mkdir -p "$work/site/node_modules/kestra1-plasma"
tar -xzf "$tarball" -C "$work/site/node_modules/kestra1-plasma" --strip-components=1
package=$work/site/node_modules/kestra1-plasma
for field in types customElements; do
  named=$(node -p "require('$package/package.json').$field")
  [ -f "$package/$named" ] || fail "package.json's $field names $named, which is not in the package"
done
grep -q 'It flashes' "$package/README.md" || fail "the README does not warn that it flashes"
for word in paused calm play\(\) pause\(\) state frame kestra1-start kestra1-pause kestra1-play kestra1-end; do
  grep -qF -- "$word" "$package/README.md" || fail "the README does not tell of $word"
done

# A page's script, strictly typed: the tag gives the element's type, its
# events their details, and what is read only stays so.
cat >"$work/site/page.ts" <<'TS'
import 'kestra1-plasma';
const plasma = document.createElement('kestra1-plasma');
const found = document.querySelector('kestra1-plasma');
const frame: number = plasma.frame;
const state: 'loading' | 'running' | 'paused' | 'ended' = plasma.state;
plasma.paused = true;
plasma.play();
plasma.pause();
plasma.addEventListener('kestra1-end', (event) => {
  const code: number | null = event.detail.exitCode;
  const output: string = event.detail.output;
  console.log(code, output, event.detail.frame);
});
// @ts-expect-error the frame on screen is the element's to tell
plasma.frame = 3;
// @ts-expect-error no such state
const wrong: typeof plasma.state = 'stopped';
console.log(found?.frame, frame, state, wrong);
TS
cat >"$work/site/tsconfig.json" <<'JSON'
{ "compilerOptions": { "strict": true, "noEmit": true, "target": "es2022", "lib": ["es2022", "dom"],
    "module": "node16", "moduleResolution": "node16" }, "files": ["page.ts"] }
JSON
# The site's own package.json makes page.ts an ES module, as the package is.
echo '{ "type": "module" }' >"$work/site/package.json"
if command -v tsc >/dev/null; then
  (cd "$work/site" && tsc -p tsconfig.json) >"$work/tsc.log" 2>&1 ||
    fail "the declarations do not compile in a page's TypeScript: $(cat "$work/tsc.log")"
else
  fail "no TypeScript compiler (Debian's node-typescript) to check the declarations with"
fi

# The manifest against the element itself and its declarations.
node --input-type=module - "$package" >"$work/manifest.log" 2>&1 <<'JS' || fail "the manifest: $(cat "$work/manifest.log")"
import { readFileSync } from 'node:fs';
const folder = process.argv[2];
const manifest = JSON.parse(readFileSync(`${folder}/custom-elements.json`, 'utf8'));
const element = readFileSync(`${folder}/kestra1-plasma.js`, 'utf8');
const types = readFileSync(`${folder}/kestra1-plasma.d.ts`, 'utf8');
const problems = [];
const [module] = manifest.modules;
if (module.path !== 'kestra1-plasma.js') problems.push(`module path ${module.path}`);
const declaration = module.declarations.find((d) => d.customElement);
if (declaration?.tagName !== 'kestra1-plasma') problems.push('no kestra1-plasma declared');
if (!element.includes(`customElements.define('${declaration.tagName}', ${declaration.name})`)) {
  problems.push(`the element does not define ${declaration.tagName} as ${declaration.name}`);
}
const observed = element.match(/static observedAttributes = \[([^\]]*)\]/)[1];
for (const attribute of declaration.attributes) {
  const settable = attribute.name.startsWith('data-') ? element.includes('dataset.state')
    : observed.includes(`'${attribute.name}'`);
  if (!settable) problems.push(`attribute ${attribute.name} is not the element's`);
}
for (const member of declaration.members) {
  const own = member.kind === 'method' ? new RegExp(`^  ${member.name}\\(\\)`, 'm')
    : new RegExp(`^  get ${member.name}\\(\\)`, 'm');
  if (!own.test(element)) problems.push(`member ${member.name} is not the element's`);
  if (!new RegExp(`\\b${member.name}${member.kind === 'method' ? '\\(' : '[:;]'}`).test(types)) {
    problems.push(`member ${member.name} is not declared`);
  }
}
for (const event of declaration.events) {
  if (!element.includes(`#tell('${event.name}'`)) problems.push(`event ${event.name} is never sent`);
  if (!types.includes(`'${event.name}'`)) problems.push(`event ${event.name} is not declared`);
}
const sent = [...element.matchAll(/#tell\('([^']+)'/g)].map((m) => m[1]);
for (const name of sent) {
  if (!declaration.events.some((e) => e.name === name)) problems.push(`event ${name} is not in the manifest`);
}
for (const part of declaration.cssParts) {
  if (!element.includes(`part="${part.name}"`)) problems.push(`part ${part.name} is not the element's`);
}
if (problems.length) {
  console.log(problems.join('; '));
  process.exit(1);
}
JS

[ "$failures" -eq 0 ] || exit 1
echo "PASS"
