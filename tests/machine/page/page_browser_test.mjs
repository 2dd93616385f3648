// The web page in a real browser: Debian's chromium, driven by
// playwright-core, opening the web build served on 127.0.0.1.
//
// Usage: node page_browser_test.mjs PAGE_FOLDER KESTRA1_CAPTURE
// (NODE_PATH must reach playwright-core; run it as a script, not through
// node --test, which takes every argument for a test file.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [pageFolder, capturePath] = process.argv.slice(2);
if (!pageFolder || !capturePath) {
  console.error('usage: node page_browser_test.mjs PAGE_FOLDER KESTRA1_CAPTURE');
  process.exit(2);
}
const frameWidth = 320;
const frameHeight = 200;
const refreshHz = 25175000 / (800 * 449);

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
let server;
let browser;
let baseUrl;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestra1-page-test-'));

before(async () => {
  server = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : path.basename(new URL(request.url, 'http://x').pathname);
    const file = path.join(pageFolder, name);
    if (!contentTypes[path.extname(file)] || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  baseUrl = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Lets a test stop the browser's animation frames, so that the program
// sleeps with a known frame on the canvas, and start them again.
function holdableAnimationFrames() {
  const realRequest = window.requestAnimationFrame.bind(window);
  let held = false;
  const waiting = [];
  window.requestAnimationFrame = (callback) => {
    if (held) {
      waiting.push(callback);
      return 0;
    }
    return realRequest(callback);
  };
  window.holdFrames = () => { held = true; };
  window.releaseFrames = () => {
    held = false;
    for (const callback of waiting.splice(0)) realRequest(callback);
  };
  // Resolves after n animation frames, once every callback of the last has
  // run (the program's included).
  window.afterFrames = (n) => new Promise((resolve) => {
    const step = (time) => (--n > 0 ? realRequest(step) : setTimeout(() => resolve(time), 0));
    realRequest(step);
  });
}

async function openPage(initScript) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.addInitScript(holdableAnimationFrames);
  if (initScript) await page.addInitScript(initScript);
  page.setDefaultTimeout(10000);
  await page.goto(baseUrl);
  return { page, problems, close: () => context.close() };
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
const output = (page) => page.evaluate(() => document.getElementById('output').value);
const framesComposed = (page) => page.evaluate(() => window.kestra1.framesComposed);

async function waitForState(page, wanted) {
  await page.waitForFunction((s) => document.body.dataset.state === s, wanted, { timeout: 10000 });
}

// Stops the animation frames and returns the number of the frame on the
// canvas once the program sleeps.
async function holdAtFrame(page) {
  await page.evaluate(() => window.holdFrames());
  let last = -1;
  for (;;) {
    await page.waitForTimeout(60);
    const now = await framesComposed(page);
    if (now === last) return now;
    last = now;
  }
}

// The frame as kestra1-capture writes it, as 8-bit RGB.
function referenceFrame(frame) {
  const folder = fs.mkdtempSync(path.join(scratch, 'capture-'));
  execFileSync(capturePath, ['--frames', String(frame), '--png', folder]);
  const picture = path.join(folder, `frame-${String(frame).padStart(5, '0')}.png`);
  return execFileSync('convert', [picture, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
}

// The first pixel (x, y) at which an RGB picture differs from the reference.
function firstDifference(rgbAt, reference) {
  for (let y = 0; y < frameHeight; ++y) {
    for (let x = 0; x < frameWidth; ++x) {
      const i = (y * frameWidth + x) * 3;
      const got = rgbAt(x, y);
      const want = [reference[i], reference[i + 1], reference[i + 2]];
      if (got.some((v, k) => v !== want[k])) return `pixel (${x}, ${y}): ${got} instead of ${want}`;
    }
  }
  return null;
}

async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  }));
}

// A screenshot of the canvas as shown, as width x height RGB.
async function canvasScreenshot(page) {
  const file = path.join(scratch, 'shot.png');
  await page.locator('#screen').screenshot({ path: file });
  const size = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 });
  return { width: size[0], height: size[1], rgb };
}

test('the canvas shows the frames the program computes, at 4:3', async () => {
  const { page, problems, close } = await openPage();
  try {
    await waitForState(page, 'running');
    for (const settle of [300, 700]) {
      await page.evaluate(() => window.releaseFrames());
      await page.waitForTimeout(settle);
      const frame = await holdAtFrame(page);
      const reference = referenceFrame(frame);

      const pixels = await canvasPixels(page);
      assert.equal(firstDifference((x, y) => {
        const i = (y * frameWidth + x) * 4;
        return [pixels[i], pixels[i + 1], pixels[i + 2]];
      }, reference), null, `canvas of frame ${frame}`);

      // What the browser shows: each pixel of the frame is a block of the
      // screenshot; the block's centre must have the pixel's colour.
      const shot = await canvasScreenshot(page);
      assert.ok(Math.abs(shot.width / shot.height - 4 / 3) < 0.01, `shown at ${shot.width} x ${shot.height}`);
      assert.equal(firstDifference((x, y) => {
        const sx = Math.floor(((x + 0.5) * shot.width) / frameWidth);
        const sy = Math.floor(((y + 0.5) * shot.height) / frameHeight);
        const i = (sy * shot.width + sx) * 3;
        return [shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]];
      }, reference), null, `screenshot of frame ${frame}`);
    }
    assert.equal(await state(page), 'running');
    assert.equal(await output(page), '');
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('the pace is the 70.086 Hz refresh, and a pause resumes without a burst', async () => {
  const { page, close } = await openPage();
  try {
    await waitForState(page, 'running');
    await page.evaluate(() => window.afterFrames(10));
    const rate = await page.evaluate(async () => {
      const startTime = await window.afterFrames(1);
      const startFrames = window.kestra1.framesComposed;
      let endTime = startTime;
      while (endTime - startTime < 2000) endTime = await window.afterFrames(1);
      return ((window.kestra1.framesComposed - startFrames) * 1000) / (endTime - startTime);
    });
    console.log(`# frames composed per second over 2 s: ${rate.toFixed(3)}`);
    assert.ok(Math.abs(rate - refreshHz) <= refreshHz * 0.02, `rate ${rate}`);

    // Half a second without animation frames, as in a background tab.
    const before = await holdAtFrame(page);
    await page.waitForTimeout(500);
    const after = await page.evaluate(async () => {
      window.releaseFrames();
      await window.afterFrames(2);
      return window.kestra1.framesComposed;
    });
    assert.ok(after - before <= 3, `${after - before} frames in the first two frames after the pause`);
  } finally {
    await close();
  }
});

// Keys pressed while the program sleeps after a frame reach the port before
// its next test, all at once; the port holds the last byte.
const keyCases = [
  { name: 'Esc pressed and released within a frame', keys: ['down Escape', 'up Escape'], ends: false },
  { name: 'another key pressed while Esc is held', keys: ['down Escape', 'down KeyA'], ends: false },
  { name: 'Esc sending its make code again while held', keys: ['down Escape', 'down KeyA', 'down Escape'], ends: true },
  { name: 'an extended key released', keys: ['down ArrowUp', 'up ArrowUp'], ends: false },
  { name: 'Esc held down', keys: ['down Escape'], ends: true },
];

for (const keyCase of keyCases) {
  test(`keyboard: ${keyCase.name}`, async () => {
    const { page, problems, close } = await openPage();
    try {
      await waitForState(page, 'running');
      await page.evaluate(() => window.afterFrames(3));
      await holdAtFrame(page);
      await page.evaluate(() => {
        window.keysPrevented = 0;
        const count = (event) => { if (event.defaultPrevented) window.keysPrevented += 1; };
        window.addEventListener('keydown', count);
        window.addEventListener('keyup', count);
      });
      for (const step of keyCase.keys) {
        const [how, key] = step.split(' ');
        await (how === 'down' ? page.keyboard.down(key) : page.keyboard.up(key));
      }
      await page.evaluate(() => window.releaseFrames());
      if (keyCase.ends) {
        await waitForState(page, 'ended');
        const pixels = await canvasPixels(page);
        assert.ok(pixels.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0)), 'canvas cleared to black');
        const status = await page.evaluate(() => document.getElementById('status').textContent);
        assert.match(status, /ended.*[Rr]eload/);
        assert.equal(await output(page), '', 'a normal end writes nothing');
      } else {
        await page.evaluate(() => window.afterFrames(10));
        assert.equal(await state(page), 'running');
      }
      assert.equal(await page.evaluate(() => window.keysPrevented), 0, 'the page lets the browser have its keys');
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  });
}

const errorFiveReport = /^\nIllegal function call in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}\n$/;

test('a browser without canvas or WebAssembly gets the error 5 report', async () => {
  const reports = [];
  for (const take of [
    () => { HTMLCanvasElement.prototype.getContext = () => null; },
    () => { delete window.WebAssembly; },
  ]) {
    const { page, problems, close } = await openPage(take);
    try {
      await waitForState(page, 'ended');
      const report = await output(page);
      assert.match(report, errorFiveReport);
      reports.push(report);
      assert.deepEqual(problems, []);
    } finally {
      await close();
    }
  }
  // The page names the same failing call as the program does.
  assert.equal(reports[1], reports[0]);
});

test('a page whose program cannot be loaded says so in one line', async () => {
  for (const missing of ['kestra1.js', 'kestra1.wasm']) {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      page.setDefaultTimeout(10000);
      await page.route(`**/${missing}`, (route) => route.fulfill({ status: 404, body: '' }));
      await page.goto(baseUrl);
      await waitForState(page, 'ended');
      assert.match(await output(page), /^kestra1: [^\n]+\n$/, missing);
    } finally {
      await context.close();
    }
  }
  // Opened as a file, where the browser fetches nothing: the line says how
  // to open it instead.
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(10000);
    await page.goto(`file://${path.resolve(pageFolder, 'index.html')}`);
    await waitForState(page, 'ended');
    assert.match(await output(page), /^kestra1: could not load [^\n]*python3 -m http\.server[^\n]*\n$/);
  } finally {
    await context.close();
  }
});

test('the page fetches nothing but its own three files', async () => {
  const { page, close } = await openPage();
  const fetched = new Set();
  page.on('request', (request) => fetched.add(new URL(request.url()).pathname));
  try {
    await page.reload();
    await waitForState(page, 'running');
    await page.evaluate(() => window.afterFrames(5));
    assert.deepEqual([...fetched].sort(), ['/', '/kestra1.js', '/kestra1.wasm']);
    const figures = await page.evaluate(() => ({
      firstFrameMs: window.kestra1.firstFrameAt,
      busyMsPerAnimationFrame: window.kestra1.busyMs / window.kestra1.animationFrames,
    }));
    console.log(`# first frame ${figures.firstFrameMs.toFixed(1)} ms after navigation; ` +
      `main thread ${figures.busyMsPerAnimationFrame.toFixed(3)} ms per animation frame`);
  } finally {
    await close();
  }
});
