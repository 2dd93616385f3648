// Figures of the web page: the sizes of what it loads, the time from
// navigation to its first frame and the main thread's time per frame.
//
// Usage: NODE_PATH=build/web-test/node_modules node bench/page/measure_page.mjs [PAGE_FOLDER] [LOADS]
// (after scripts/test-page.sh, which builds the page and installs
// playwright-core there). Opens the page LOADS times (default 5) in
// Debian's chromium, headless, and lets it animate 5 s each time.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const pageFolder = process.argv[2] ?? 'build/web/page';
const loads = Number(process.argv[3] ?? 5);
const animateMs = 5000;

for (const name of ['kestra1.wasm', 'kestra1.js', 'index.html']) {
  const bytes = fs.readFileSync(path.join(pageFolder, name));
  const gzipped = zlib.gzipSync(bytes, { level: 9 }).length;
  console.log(`${name.padEnd(13)} ${String(bytes.length).padStart(7)} bytes, gzip -9 ${String(gzipped).padStart(6)} bytes`);
}

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = request.url === '/' ? 'index.html' : path.basename(request.url);
  const file = path.join(pageFolder, name);
  if (!fs.existsSync(file)) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
  headless: true,
  args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = [];
try {
  for (let i = 0; i < loads; ++i) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    await page.waitForTimeout(animateMs);
    runs.push(await page.evaluate(() => {
      const stats = window.kestra1;
      const mark = performance.getEntriesByName('kestra1-first-frame')[0];
      return {
        firstFrameMs: mark.startTime,
        busyPerAnimationFrameMs: stats.busyMs / stats.animationFrames,
        busyPerComposedFrameMs: stats.busyMs / stats.framesComposed,
      };
    }));
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
const figure = (key) => median(runs.map((run) => run[key])).toFixed(3);
console.log(`median of ${loads} loads:`);
console.log(`  navigation to first frame          ${figure('firstFrameMs')} ms`);
console.log(`  main thread per animation frame    ${figure('busyPerAnimationFrameMs')} ms`);
console.log(`  main thread per composed frame     ${figure('busyPerComposedFrameMs')} ms`);
