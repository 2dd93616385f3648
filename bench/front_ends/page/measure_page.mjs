// Figures of the web build: the sizes of what a page loads, the time from
// navigation to the first frame, and chromium's CPU for one element, for
// four on a page, and for four that are paused, out of view, or in view and
// not to be seen (each way), against four under display: none.
//
// Usage: NODE_PATH=build/web-test/node_modules node bench/front_ends/page/measure_page.mjs [PAGE_FOLDER] [ROUNDS] [SECONDS]
// (after scripts/test-page.sh, which builds the page and installs
// playwright-core there). Runs Debian's chromium headless. The CPU is that
// of the whole browser, every one of its processes (the renderer, the GPU
// process's software compositing, the rest), from /proc, over SECONDS
// (default 10) of each case once it has settled, in ROUNDS (default 3)
// rounds that take the cases in turn; the medians are given.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const pageFolder = process.argv[2] ?? 'build/web/page';
const rounds = Number(process.argv[3] ?? 3);
const measureSeconds = Number(process.argv[4] ?? 10);
const settleMs = 2000;

const gzipSize = (name) => zlib.gzipSync(fs.readFileSync(path.join(pageFolder, name)), { level: 9 }).length;
for (const name of ['kestra1-plasma.js', 'kestra1.js', 'kestra1.wasm', 'index.html']) {
  const bytes = String(fs.statSync(path.join(pageFolder, name)).size).padStart(7);
  console.log(`${name.padEnd(18)} ${bytes} bytes, gzip -9 ${String(gzipSize(name)).padStart(6)} bytes`);
}
const moduleGzip = gzipSize('kestra1-plasma.js') + gzipSize('kestra1.js');
console.log(`the module (kestra1-plasma.js and kestra1.js): gzip -9 ${moduleGzip} bytes;` +
  ` the wasm: gzip -9 ${gzipSize('kestra1.wasm')} bytes`);

// In view and yet not to be seen, each way; and display: none, which
// lays them out nowhere, for comparison.
const unseenStyles = {
  'display-none': 'display: none',
  visibility: 'visibility: hidden',
  opacity: 'opacity: 0',
  clip: 'clip-path: inset(50%)',
  'zero-size': 'width: 0; height: 0',
};
// Pages of n elements, all in view, at the element's own size (320 x 240)
// or at 640 x 480; "paused" pauses them, "hidden" scrolls them out of view.
function elementsPage(count, size, how) {
  const elements = Array.from({ length: count }, () => '<kestra1-plasma></kestra1-plasma>').join('');
  const sized = size ? `kestra1-plasma { width: ${size[0]}px; height: ${size[1]}px; }` : '';
  return `<!doctype html><meta charset="utf-8">
<script type="module" src="kestra1-plasma.js"></script>
<style>body { margin: 0; background: #000; } ${sized} #below { height: 3000px; }</style>
<div>${elements}</div><div id="below"></div>
<script>
  window.started = 0;
  document.addEventListener('kestra1-start', () => {
    window.started += 1;
    window.firstFrameAt ??= performance.now();
  });
  window.settle = () => {
    for (const e of document.querySelectorAll('kestra1-plasma')) if (${how === 'paused'}) e.pause();
    if (${how === 'hidden'}) scrollTo(0, 2500);
    const unseen = ${JSON.stringify(unseenStyles[how] ?? null)};
    if (unseen) for (const e of document.querySelectorAll('kestra1-plasma')) e.style.cssText += unseen;
    if (${how === 'covered'}) {
      const cover = document.createElement('div');
      cover.style.cssText = 'position: fixed; inset: 0; background: #123';
      document.body.append(cover);
    }
  };
</script>`;
}
const large = [640, 480];
const cases = [
  { name: 'no element (the browser alone)', page: '<!doctype html><meta charset="utf-8"><p>nothing</p>', count: 0 },
  { name: 'one element, 320 x 240', page: elementsPage(1, null, 'running'), count: 1 },
  { name: 'four elements, 320 x 240 each', page: elementsPage(4, null, 'running'), count: 4 },
  { name: 'one element, 640 x 480', page: elementsPage(1, large, 'running'), count: 1 },
  { name: 'four elements, 640 x 480 each', page: elementsPage(4, large, 'running'), count: 4 },
  { name: 'four of 640 x 480, paused', page: elementsPage(4, large, 'paused'), count: 4 },
  { name: 'four of 640 x 480, out of view', page: elementsPage(4, large, 'hidden'), count: 4 },
  { name: 'four of 640 x 480, display: none', page: elementsPage(4, large, 'display-none'), count: 4 },
  { name: 'four of 640 x 480, visibility: hidden', page: elementsPage(4, large, 'visibility'), count: 4 },
  { name: 'four of 640 x 480, opacity: 0', page: elementsPage(4, large, 'opacity'), count: 4 },
  { name: 'four of 640 x 480, clipped away', page: elementsPage(4, large, 'clip'), count: 4 },
  { name: 'four of 640 x 480, covered', page: elementsPage(4, large, 'covered'), count: 4 },
  { name: 'four of 640 x 480, 0 x 0', page: elementsPage(4, large, 'zero-size'), count: 4 },
];

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, 'http://x').pathname) || 'index.html';
  const shown = /^case(\d+)\.html$/.exec(name);
  if (shown) {
    response.writeHead(200, { 'Content-Type': 'text/html' }).end(cases[Number(shown[1])].page);
    return;
  }
  const file = path.join(pageFolder, name);
  if (!fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const baseUrl = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
  headless: true,
  args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});

const clockTicks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
// The CPU seconds so far of each kind of process below this one (the
// browser's: its renderer, its GPU process, ...).
function browserCpuSeconds() {
  const parents = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    let commandLine;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      commandLine = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(entry), Number(fields[1]));
    const kind = /--type=([\w-]+)/.exec(commandLine)?.[1] ?? 'browser';
    ticks.set(Number(entry), { kind, used: Number(fields[11]) + Number(fields[12]) });
  }
  const seconds = { all: 0 };
  for (const [pid, { kind, used }] of ticks) {
    for (let p = parents.get(pid) ?? 0; p > 1; p = parents.get(p) ?? 0) {
      if (p === process.pid) {
        seconds.all += used / clockTicks;
        seconds[kind] = (seconds[kind] ?? 0) + used / clockTicks;
        break;
      }
    }
  }
  return seconds;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const cpu = cases.map(() => []);
const firstFrameMs = [];
try {
  for (let round = 0; round < rounds; ++round) {
    for (const [i, which] of cases.entries()) {
      const context = await browser.newContext({ viewport: { width: 1300, height: 1000 }, deviceScaleFactor: 1 });
      const page = await context.newPage();
      await page.goto(`${baseUrl}case${i}.html`);
      if (which.count > 0) {
        await page.waitForFunction((n) => window.started === n, which.count, { timeout: 30000 });
        if (which.count === 1) {
          firstFrameMs.push(await page.evaluate(() => window.firstFrameAt));
        }
        await page.evaluate(() => window.settle());
      }
      await page.waitForTimeout(settleMs);
      const before = browserCpuSeconds();
      await page.waitForTimeout(measureSeconds * 1000);
      const after = browserCpuSeconds();
      const share = (kind) => (((after[kind] ?? 0) - (before[kind] ?? 0)) / measureSeconds) * 100;
      cpu[i].push({ all: share('all'), renderer: share('renderer'), gpu: share('gpu-process') });
      await context.close();
    }
  }
} finally {
  await browser.close();
  server.close();
}
console.log(`chromium's CPU, % of one core, median of ${rounds} rounds of ${measureSeconds} s` +
  ' (all processes; the renderer; the GPU process, which composites in software here):');
const medianOf = (i, kind) => median(cpu[i].map((run) => run[kind]));
for (const [i, which] of cases.entries()) {
  console.log(`  ${which.name.padEnd(34)} ${medianOf(i, 'all').toFixed(1).padStart(5)} %` +
    `  (${medianOf(i, 'renderer').toFixed(1)} + ${medianOf(i, 'gpu').toFixed(1)})` +
    `  rounds: ${cpu[i].map((run) => run.all.toFixed(1)).join(' ')}`);
}
for (const [one, four] of [[1, 2], [3, 4]]) {
  console.log(`  ${cases[four].name}: ${(medianOf(four, 'all') / medianOf(one, 'all')).toFixed(2)} times one`);
}
console.log(`navigation to the first frame (one element), median: ${median(firstFrameMs).toFixed(1)} ms`);
