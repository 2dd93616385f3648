// The page and its element in a real browser: Debian's chromium, driven by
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
const deadline = { timeout: 20000 };

// Two elements: A at the top, B in a box of its own that scrolls it out of
// view while A stays in it.
const twoElementsPage = `<!doctype html>
<meta charset="utf-8">
<script type="module" src="kestra1-plasma.js"></script>
<style>
  body { margin: 0; background: #222; }
  kestra1-plasma { width: 400px; height: 300px; }
  #scroller { height: 300px; overflow: auto; }
  #below { height: 2000px; }
</style>
<kestra1-plasma id="a"></kestra1-plasma>
<div id="scroller"><kestra1-plasma id="b"></kestra1-plasma><div id="below"></div></div>
<script>
  window.events = [];
  for (const name of ['kestra1-start', 'kestra1-pause', 'kestra1-play', 'kestra1-end']) {
    document.addEventListener(name, (event) => window.events.push(
      { type: event.type, id: event.target.id, frame: event.detail.frame, exitCode: event.detail.exitCode }));
  }
</script>`;

// A calm element beside one at the full pace.
const calmPage = `<!doctype html>
<meta charset="utf-8">
<script type="module" src="kestra1-plasma.js"></script>
<style>kestra1-plasma { width: 400px; height: 300px; }</style>
<kestra1-plasma id="a" calm></kestra1-plasma>
<kestra1-plasma id="b"></kestra1-plasma>`;

const contentTypes = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves the files below root, and the given pages by name.
async function serve(root, pages = {}) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    if (pages[name] !== undefined) {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(pages[name]);
      return;
    }
    const file = path.resolve(root, name);
    if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] ?? 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

let site;
let browser;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kestra1-page-test-'));

before(async () => {
  site = await serve(pageFolder, { 'two.html': twoElementsPage, 'calm.html': calmPage });
  browser = await chromium.launch({
    executablePath: execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  await browser?.close();
  site?.server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Lets a test stop the browser's animation frames, so that the program
// sleeps with a known frame on the canvas, and start them again; hide the
// tab as far as the page can tell; and counts the compilations and
// instances of WebAssembly modules.
function instrumentPage() {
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
  // run (the programs' included).
  window.afterFrames = (n) => new Promise((resolve) => {
    const step = (time) => (--n > 0 ? realRequest(step) : setTimeout(() => resolve(time), 0));
    realRequest(step);
  });
  let tabHidden = false;
  Object.defineProperty(Document.prototype, 'visibilityState', { get: () => (tabHidden ? 'hidden' : 'visible') });
  Object.defineProperty(Document.prototype, 'hidden', { get: () => tabHidden });
  window.setTabHidden = (hidden) => {
    tabHidden = hidden;
    document.dispatchEvent(new Event('visibilitychange'));
  };
  window.wasmCounts = { compiled: 0, instancesOfModule: 0 };
  if (typeof WebAssembly === 'object') {
    for (const name of ['compile', 'compileStreaming']) {
      const real = WebAssembly[name];
      if (real) WebAssembly[name] = (...args) => { window.wasmCounts.compiled += 1; return real(...args); };
    }
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = (what, ...rest) => {
      if (what instanceof WebAssembly.Module) window.wasmCounts.instancesOfModule += 1;
      else window.wasmCounts.compiled += 1;
      return instantiate(what, ...rest);
    };
  }
}

async function openPage(name = '', { initScript, contextOptions } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor: 1,
    ...contextOptions });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  const fetched = [];
  page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
  await page.addInitScript(instrumentPage);
  if (initScript) await page.addInitScript(initScript);
  page.setDefaultTimeout(deadline.timeout);
  await page.goto(site.url + name);
  return { page, problems, fetched, close: () => context.close() };
}

// What read gives, run in the page on the element with that selector.
const element = (page, selector, read) => page.$eval(selector, read);
const stateOf = (page, selector) => element(page, selector, (e) => e.state);
const frameOf = (page, selector) => element(page, selector, (e) => e.frame);
const outputOf = (page, selector) => element(page, selector, (e) => e.shadowRoot.querySelector('.output').textContent);
const pauseButton = (page, selector) => page.locator(selector).locator('button.pause');

async function waitForState(page, selector, wanted) {
  await page.waitForFunction(([s, w]) => document.querySelector(s)?.state === w, [selector, wanted], deadline);
}

// Waits until the element has shown at least frame n.
async function waitForFrame(page, selector, n) {
  await page.waitForFunction(([s, f]) => document.querySelector(s).frame >= f, [selector, n], deadline);
}

// Pauses the elements together as soon as each has shown a frame after
// the one given, so that their frames tell where they went on from.
async function pauseOnceGoneOn(page, selectors, frames) {
  await page.waitForFunction(([list, after]) => {
    const elements = list.map((s) => document.querySelector(s));
    if (elements.some((e, i) => e.frame <= after[i])) return false;
    for (const e of elements) e.pause();
    return true;
  }, [selectors, frames], deadline);
}

// Stops the animation frames and returns the number of the frame on the
// element's canvas once its program sleeps: by the second frame after the
// hold, every callback asked for before it has run.
async function holdAtFrame(page, selector) {
  await page.evaluate(() => window.holdFrames());
  await page.evaluate(() => window.afterFrames(2));
  return frameOf(page, selector);
}

// The frame as kestra1-capture writes it, as 8-bit RGB.
const references = new Map();
function referenceFrame(frame) {
  if (!references.has(frame)) {
    const folder = fs.mkdtempSync(path.join(scratch, 'capture-'));
    execFileSync(capturePath, ['--frames', String(frame), '--png', folder]);
    const picture = path.join(folder, `frame-${String(frame).padStart(5, '0')}.png`);
    references.set(frame, execFileSync('convert', [picture, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 }));
    fs.rmSync(folder, { recursive: true });
  }
  return references.get(frame);
}

// The first pixel (x, y) at which an RGB picture differs from the
// reference, among those the filter keeps.
function firstDifference(rgbAt, reference, keep = () => true) {
  for (let y = 0; y < frameHeight; ++y) {
    for (let x = 0; x < frameWidth; ++x) {
      if (!keep(x, y)) continue;
      const i = (y * frameWidth + x) * 3;
      const got = rgbAt(x, y);
      const want = [reference[i], reference[i + 1], reference[i + 2]];
      if (got.some((v, k) => v !== want[k])) return `pixel (${x}, ${y}): ${got} instead of ${want}`;
    }
  }
  return null;
}

async function canvasPixels(page, selector) {
  return Buffer.from(await element(page, selector, (e) => {
    const canvas = e.shadowRoot.querySelector('canvas');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
  }));
}

// The element's canvas holds exactly the program's frame n.
async function assertShowsFrame(page, selector, n) {
  const pixels = await canvasPixels(page, selector);
  assert.equal(firstDifference((x, y) => {
    const i = (y * frameWidth + x) * 4;
    return [pixels[i], pixels[i + 1], pixels[i + 2]];
  }, referenceFrame(n)), null, `${selector}'s canvas at frame ${n}`);
}

const isBlack = (pixels) => pixels.every((v, i) => (i % 4 === 3 ? v === 255 : v === 0));

// A screenshot of the canvas as shown, as width x height RGB, with the
// place of the controls over it.
async function canvasScreenshot(page, selector) {
  const file = path.join(scratch, 'shot.png');
  await page.locator(selector).locator('canvas').screenshot({ path: file });
  const size = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 });
  const controls = await element(page, selector, (e) => {
    const canvas = e.shadowRoot.querySelector('canvas').getBoundingClientRect();
    const box = e.shadowRoot.querySelector('.controls').getBoundingClientRect();
    return { left: box.left - canvas.left, top: box.top - canvas.top, right: box.right - canvas.left,
      bottom: box.bottom - canvas.top };
  });
  return { width: size[0], height: size[1], rgb, controls };
}

// Frames shown per second of animation-frame time, over two seconds.
async function frameRates(page, selectors) {
  return page.evaluate(async (list) => {
    const elements = list.map((s) => document.querySelector(s));
    const startTime = await window.afterFrames(1);
    const startFrames = elements.map((e) => e.frame);
    let endTime = startTime;
    while (endTime - startTime < 2000) endTime = await window.afterFrames(1);
    return elements.map((e, i) => ((e.frame - startFrames[i]) * 1000) / (endTime - startTime));
  }, selectors);
}

function assertRefreshRate(rate, what, wanted = refreshHz) {
  console.log(`# ${what}: ${rate.toFixed(3)} frames a second`);
  assert.ok(Math.abs(rate - wanted) <= wanted * 0.02, `${what}: ${rate} frames a second, not ${wanted}`);
}
const calmHz = refreshHz / 2;

test('the page shows the frames the program computes, at 4:3, crisp', async () => {
  const { page, problems, close } = await openPage();
  try {
    await waitForState(page, '#plasma', 'running');
    for (const settle of [20, 50]) {
      await page.evaluate(() => window.releaseFrames());
      await page.evaluate((n) => window.afterFrames(n), settle);
      const frame = await holdAtFrame(page, '#plasma');
      await assertShowsFrame(page, '#plasma', frame);

      // What the browser shows: each pixel of the frame is a block of the
      // screenshot; the block's centre must have the pixel's colour, except
      // under the buttons.
      const shot = await canvasScreenshot(page, '#plasma');
      assert.ok(Math.abs(shot.width / shot.height - 4 / 3) < 0.01, `shown at ${shot.width} x ${shot.height}`);
      const at = (x, y) => [Math.floor(((x + 0.5) * shot.width) / frameWidth),
        Math.floor(((y + 0.5) * shot.height) / frameHeight)];
      const { controls } = shot;
      const clear = (x, y) => {
        const [sx, sy] = at(x, y);
        return sx < controls.left - 3 || sx > controls.right + 3 || sy < controls.top - 3 || sy > controls.bottom + 3;
      };
      assert.equal(firstDifference((x, y) => {
        const [sx, sy] = at(x, y);
        const i = (sy * shot.width + sx) * 3;
        return [shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]];
      }, referenceFrame(frame), clear), null, `screenshot of frame ${frame}`);
    }
    assert.equal(await stateOf(page, '#plasma'), 'running');
    assert.equal(await outputOf(page, '#plasma'), '');
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('the pace is the 70.086 Hz refresh, and a hold of the host frames resumes without a burst', async () => {
  const { page, close } = await openPage();
  try {
    await waitForState(page, '#plasma', 'running');
    await page.evaluate(() => window.afterFrames(10));
    const [rate] = await frameRates(page, ['#plasma']);
    assertRefreshRate(rate, 'the page');

    // Half a second without animation frames, as in a background tab.
    const before = await holdAtFrame(page, '#plasma');
    await page.waitForTimeout(500);
    await page.evaluate(async () => {
      window.releaseFrames();
      await window.afterFrames(2);
    });
    const frames = (await frameOf(page, '#plasma')) - before;
    assert.ok(frames <= 3, `${frames} frames in the first two frames after the pause`);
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
      await waitForState(page, '#plasma', 'running');
      await page.waitForFunction(() => document.activeElement?.id === 'plasma', null, deadline);
      await page.evaluate(() => window.afterFrames(3));
      await holdAtFrame(page, '#plasma');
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
        await waitForState(page, '#plasma', 'ended');
        assert.ok(isBlack(await canvasPixels(page, '#plasma')), 'canvas cleared to black');
        const status = await page.evaluate(() => document.getElementById('status').textContent);
        assert.match(status, /[Rr]eload/);
        assert.equal(await outputOf(page, '#plasma'), 'The program has ended.', 'a normal end writes nothing');
        assert.equal(await page.evaluate(() => document.getElementById('plasma').dataset.state), 'ended');
      } else {
        await page.evaluate(() => window.afterFrames(10));
        assert.equal(await stateOf(page, '#plasma'), 'running');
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
    const { page, problems, close } = await openPage('', { initScript: take });
    try {
      await waitForState(page, '#plasma', 'ended');
      const report = await outputOf(page, '#plasma');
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
      page.setDefaultTimeout(deadline.timeout);
      await page.route(`**/${missing}`, (route) => route.fulfill({ status: 404, body: '' }));
      await page.goto(site.url);
      await waitForState(page, '#plasma', 'ended');
      assert.match(await outputOf(page, '#plasma'), new RegExp(`^kestra1: could not load ${missing}[^\n]*\n$`));
    } finally {
      await context.close();
    }
  }
  // Opened as a file, where the browser runs no module: the page's line
  // says how to open it instead.
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(deadline.timeout);
    await page.goto(`file://${path.resolve(pageFolder, 'index.html')}`);
    await page.waitForFunction(() => /^kestra1: could not load/.test(document.getElementById('status').textContent),
      null, deadline);
    assert.match(await page.evaluate(() => document.getElementById('status').textContent),
      /^kestra1: could not load kestra1-plasma\.js; [^\n]*python3 -m http\.server[^\n]*$/);
  } finally {
    await context.close();
  }
});

test('the page fetches nothing but its own four files', async () => {
  const { page, fetched, close } = await openPage();
  try {
    await waitForState(page, '#plasma', 'running');
    await page.evaluate(() => window.afterFrames(5));
    assert.deepEqual([...new Set(fetched)].sort(), ['/', '/kestra1-plasma.js', '/kestra1.js', '/kestra1.wasm']);
  } finally {
    await close();
  }
});

// Runs body on the page of two elements once both have started as
// expected, then checks that the page reported no error.
async function onTwoElements(...args) {
  const body = args.pop();
  const { startsAs = 'running', ...options } = args[0] ?? {};
  const opened = await openPage('two.html', options);
  try {
    for (const selector of ['#a', '#b']) await waitForState(opened.page, selector, startsAs);
    await body(opened);
    assert.deepEqual(opened.problems, []);
  } finally {
    await opened.close();
  }
}

test('two elements: each shows the frames its own program computes, at 70 a second, from one compiled module',
  async () => {
    await onTwoElements(async ({ page, fetched }) => {
      await page.evaluate(() => window.afterFrames(10));
      const [rateA, rateB] = await frameRates(page, ['#a', '#b']);
      assertRefreshRate(rateA, 'element A');
      assertRefreshRate(rateB, 'element B');
      for (const selector of ['#a', '#b']) {
        await element(page, selector, (e) => e.pause());
        await assertShowsFrame(page, selector, await frameOf(page, selector));
      }
      assert.equal(fetched.filter((p) => p === '/kestra1.wasm').length, 1, 'the wasm fetched once');
      assert.deepEqual(await page.evaluate(() => window.wasmCounts), { compiled: 1, instancesOfModule: 2 });
      assert.deepEqual(await page.evaluate(() => window.events.filter((e) => e.type === 'kestra1-start')
        .map((e) => `${e.id} ${e.frame}`).sort()), ['a 1', 'b 1']);
    });
  });

test("A's pause button holds A's frame, B runs on, and play resumes from the frame held", async () => {
  await onTwoElements(async ({ page }) => {
    const button = pauseButton(page, '#a');
    assert.equal(await button.textContent(), 'Pause');
    assert.equal(await button.getAttribute('aria-pressed'), 'false');
    // By the keyboard, as it is focusable: Tab from the element onto it.
    await page.locator('#a').focus();
    await page.keyboard.press('Tab');
    assert.equal(await element(page, '#a', (e) => e.shadowRoot.activeElement?.className), 'pause');
    await page.keyboard.press('Enter');
    await waitForState(page, '#a', 'paused');
    const held = await frameOf(page, '#a');
    assert.equal(await button.textContent(), 'Play');
    assert.equal(await button.getAttribute('aria-pressed'), 'true');
    assert.equal(await page.getByRole('button', { name: 'Play' }).count(), 1, 'its accessible name');
    assert.equal(await element(page, '#a', (e) => [e.paused, e.hasAttribute('paused'), e.dataset.state].join()),
      'true,true,paused');

    // B runs on for a second; A stays at its frame.
    const frameB = await frameOf(page, '#b');
    await waitForFrame(page, '#b', frameB + 70);
    assert.equal(await frameOf(page, '#a'), held);
    await assertShowsFrame(page, '#a', held);

    await button.click();
    await pauseOnceGoneOn(page, ['#a'], [held]);
    const resumed = await frameOf(page, '#a');
    assert.ok(resumed - held <= 4, `frame ${resumed} soon after play from frame ${held}`);
    await assertShowsFrame(page, '#a', resumed);

    // The property and the methods do the same as the button.
    await element(page, '#a', (e) => e.play());
    await waitForFrame(page, '#a', resumed + 1);
    await element(page, '#a', (e) => { e.paused = true; });
    assert.equal(await stateOf(page, '#a'), 'paused');
    assert.deepEqual(await page.evaluate(() => window.events.filter((e) => e.id === 'a').map((e) => e.type)),
      ['kestra1-start', 'kestra1-pause', 'kestra1-play', 'kestra1-pause', 'kestra1-play', 'kestra1-pause']);
  });
});

// Covers B by a rule of a style sheet of its own, which the CSSOM can
// change without a change to any element, attribute or text of the page.
function coverByStyleRule() {
  const box = document.getElementById('b').getBoundingClientRect();
  const style = document.createElement('style');
  style.id = 'covering';
  style.textContent = `#cover { position: fixed; left: ${box.left - 1}px; top: ${box.top - 1}px;
    width: ${box.width + 2}px; height: ${box.height + 2}px; background: #345; }`;
  document.head.append(style);
  const cover = document.createElement('div');
  cover.id = 'cover';
  document.body.append(cover);
}

// Out of sight, a PC is held at its frame and goes on from it when seen
// again: within a few of the page's animation frames, as it is told, but
// where only a look now and then can find it (late: true). A hidden tab is
// told to the page as the browser tells it; the animation frames, which a
// browser would stop too, go on.
const outOfSightCases = [
  { name: 'B scrolled out of view for 3 s', held: ['#b'], running: ['#a'],
    hide: () => { document.getElementById('scroller').scrollTop = 1000; },
    show: () => { document.getElementById('scroller').scrollTop = 0; } },
  { name: 'both in a tab hidden for 3 s', held: ['#a', '#b'], running: [],
    hide: () => window.setTabHidden(true), show: () => window.setTabHidden(false) },
  // In view, and yet none of B can be seen.
  { name: 'B under visibility: hidden for 3 s', held: ['#b'], running: ['#a'],
    hide: () => { document.getElementById('b').style.visibility = 'hidden'; },
    show: () => { document.getElementById('b').style.visibility = ''; } },
  { name: "B's box at opacity 0 for 3 s", held: ['#b'], running: ['#a'],
    hide: () => { document.getElementById('scroller').style.opacity = '0'; },
    show: () => { document.getElementById('scroller').style.opacity = ''; } },
  { name: 'B clipped away for 3 s', held: ['#b'], running: ['#a'],
    hide: () => { document.getElementById('b').style.clipPath = 'inset(50%)'; },
    show: () => { document.getElementById('b').style.clipPath = ''; } },
  { name: 'B covered by another element for 3 s', held: ['#b'], running: ['#a'],
    hide: () => {
      const box = document.getElementById('b').getBoundingClientRect();
      const cover = document.createElement('div');
      cover.id = 'cover';
      cover.style.cssText = `position: fixed; left: ${box.left - 1}px; top: ${box.top - 1}px;
        width: ${box.width + 2}px; height: ${box.height + 2}px; background: #345;`;
      document.body.append(cover);
    },
    show: () => document.getElementById('cover').remove() },
  { name: 'B at 0 x 0 for 3 s', held: ['#b'], running: ['#a'],
    hide: () => { document.getElementById('b').style.cssText = 'width: 0; height: 0'; },
    show: () => { document.getElementById('b').style.cssText = ''; } },
  // Uncovered through the CSSOM, which no event tells: wholly, as Chromium's
  // intersection observer tells; in part, as only a look now and then finds.
  { name: 'B covered for 3 s, then uncovered by a style rule', held: ['#b'], running: ['#a'],
    hide: coverByStyleRule,
    show: () => { document.getElementById('covering').sheet.cssRules[0].style.display = 'none'; } },
  { name: 'B covered for 3 s, then half uncovered by a style rule', held: ['#b'], running: ['#a'], late: true,
    hide: coverByStyleRule,
    show: () => {
      const rule = document.getElementById('covering').sheet.cssRules[0];
      rule.style.width = `${parseFloat(rule.style.width) / 2}px`;
    } },
  // Seen in part, or seen through: B runs on.
  { name: 'B half covered for 3 s', held: [], running: ['#a', '#b'],
    hide: () => {
      const box = document.getElementById('b').getBoundingClientRect();
      const cover = document.createElement('div');
      cover.id = 'cover';
      cover.style.cssText = `position: fixed; left: ${box.left}px; top: ${box.top}px;
        width: ${box.width / 2}px; height: ${box.height}px; background: #345;`;
      document.body.append(cover);
    },
    show: () => document.getElementById('cover').remove() },
  { name: 'B at opacity 0.5 and under pointer-events: none for 3 s', held: [], running: ['#a', '#b'],
    hide: () => { document.getElementById('b').style.cssText = 'opacity: 0.5; pointer-events: none'; },
    show: () => { document.getElementById('b').style.cssText = ''; } },
];

for (const sight of outOfSightCases) {
  test(`${sight.name}: held at the frame shown, going on from it when seen again`, async () => {
    await onTwoElements(async ({ page }) => {
      await page.evaluate(sight.hide);
      // Held once their frames stay the same across a few animation frames.
      await page.waitForFunction(async (list) => {
        const before = list.map((s) => document.querySelector(s).frame);
        await window.afterFrames(5);
        return list.every((s, i) => document.querySelector(s).frame === before[i]);
      }, sight.held, deadline);
      const held = await Promise.all(sight.held.map((s) => frameOf(page, s)));
      const running = await Promise.all(sight.running.map((s) => frameOf(page, s)));
      await page.waitForTimeout(3000);
      for (const [i, selector] of sight.held.entries()) {
        assert.equal(await frameOf(page, selector), held[i], `${selector} composed no frame out of sight`);
        assert.equal(await stateOf(page, selector), 'running', 'out of sight is not paused');
        await assertShowsFrame(page, selector, held[i]);
      }
      for (const [i, selector] of sight.running.entries()) {
        assert.ok((await frameOf(page, selector)) - running[i] > 140, `${selector} ran on meanwhile`);
      }

      if (sight.late) {
        await page.evaluate(sight.show);
        await pauseOnceGoneOn(page, sight.held, held);
      } else {
        // The animation frames until each held element has gone on, when
        // it is paused, as pauseOnceGoneOn() does.
        const frames = await page.evaluate(async ([show, list, after]) => {
          (0, eval)(show)();
          const elements = list.map((s) => document.querySelector(s));
          for (let count = 1; count <= 1000; ++count) {
            await window.afterFrames(1);
            if (elements.every((e, i) => e.frame > after[i])) {
              for (const e of elements) e.pause();
              return count;
            }
          }
          return null;
        }, [`(${sight.show})`, sight.held, held]);
        assert.ok(frames !== null && frames <= 30, `went on ${frames} animation frames after it could be seen`);
      }
      for (const [i, selector] of sight.held.entries()) {
        const resumed = await frameOf(page, selector);
        assert.ok(resumed - held[i] <= 4, `${selector} at frame ${resumed} soon after frame ${held[i]}`);
        await assertShowsFrame(page, selector, resumed);
      }
    });
  });
}

// Adopted into a frame's document, B goes on there; once the frame is
// removed B can never be seen again, and it computes nothing more, ever.
test('an element adopted into a frame whose frame is removed stops for good', async () => {
  await onTwoElements(async ({ page }) => {
    await page.evaluate(() => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.id = 'frame';
      frame.style.cssText = 'width: 420px; height: 320px; border: 0';
      frame.addEventListener('load', () => {
        frame.contentDocument.body.append(document.adoptNode(document.getElementById('b')));
        resolve();
      });
      document.body.append(frame);
    }));
    const adopted = () => document.getElementById('frame').contentDocument.querySelector('kestra1-plasma').frame;
    const before = await page.evaluate(adopted);
    await page.waitForFunction(([read, after]) => (0, eval)(read)() > after + 10,
      [`(${adopted})`, before], deadline);
    await page.evaluate(() => {
      window.orphan = document.getElementById('frame').contentDocument.querySelector('kestra1-plasma');
      document.getElementById('frame').remove();
    });
    const gone = await page.evaluate(() => window.orphan.frame);
    const running = await frameOf(page, '#a');
    // A runs on for a few hundred frames of the page meanwhile.
    await page.waitForFunction((after) => document.querySelector('#a').frame > after + 280, running, deadline);
    assert.ok((await page.evaluate(() => window.orphan.frame)) <= gone + 1,
      'the element of the removed frame computed on');
  });
});

test('Esc held on A ends A and not B', async () => {
  await onTwoElements(async ({ page }) => {
    await page.locator('#a').locator('canvas').click();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'a', 'a click gives A the focus');
    await page.keyboard.down('Escape');
    await waitForState(page, '#a', 'ended');
    await page.keyboard.up('Escape');
    assert.ok(isBlack(await canvasPixels(page, '#a')), "A's canvas cleared to black");
    assert.equal(await element(page, '#a', (e) => e.dataset.state), 'ended');
    assert.deepEqual(await page.evaluate(() => window.events.filter((e) => e.type === 'kestra1-end')
      .map((e) => `${e.id} ${e.exitCode}`)), ['a 0']);
    const frameB = await frameOf(page, '#b');
    await waitForFrame(page, '#b', frameB + 35);
    assert.equal(await stateOf(page, '#b'), 'running');
    // An ended element has nothing to pause.
    assert.equal(await pauseButton(page, '#a').isVisible(), false);
  });
});

test('with reduced motion both start still on their first frame with a play button, and follow the setting',
  async () => {
    await onTwoElements({ startsAs: 'paused', contextOptions: { reducedMotion: 'reduce' } }, async ({ page }) => {
      await page.evaluate(() => window.afterFrames(20));
      for (const selector of ['#a', '#b']) {
        assert.equal(await frameOf(page, selector), 1);
        await assertShowsFrame(page, selector, 1);
        assert.equal(await pauseButton(page, selector).textContent(), 'Play');
        assert.equal(await pauseButton(page, selector).getAttribute('aria-pressed'), 'true');
      }
      // Asked for, motion plays.
      await pauseButton(page, '#a').click();
      await waitForFrame(page, '#a', 2);

      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await waitForFrame(page, '#b', 2);
      await page.emulateMedia({ reducedMotion: 'reduce' });
      for (const selector of ['#a', '#b']) await waitForState(page, selector, 'paused');

      // The setting gone again plays what it paused, not what was paused
      // by hand.
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await waitForState(page, '#b', 'running');
      await pauseButton(page, '#b').click();
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await waitForState(page, '#a', 'paused');
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await waitForState(page, '#a', 'running');
      assert.equal(await stateOf(page, '#b'), 'paused');
    });
  });

test('calm: the attribute shows the same frames at half the pace, and the property switches it', async () => {
  const { page, problems, close } = await openPage('calm.html');
  try {
    for (const selector of ['#a', '#b']) await waitForState(page, selector, 'running');
    assert.deepEqual(await page.evaluate(() => ['#a', '#b'].map((s) => document.querySelector(s).calm)),
      [true, false]);
    await page.evaluate(() => window.afterFrames(10));
    let [rateA, rateB] = await frameRates(page, ['#a', '#b']);
    assertRefreshRate(rateA, 'calm element', calmHz);
    assertRefreshRate(rateB, 'element beside it');
    const frame = await holdAtFrame(page, '#a');
    await assertShowsFrame(page, '#a', frame);

    await page.evaluate(() => {
      document.querySelector('#a').calm = false;
      document.querySelector('#b').calm = true;
      window.releaseFrames();
    });
    assert.equal(await page.$eval('#b', (e) => e.hasAttribute('calm')), true);
    await page.evaluate(() => window.afterFrames(10));
    [rateA, rateB] = await frameRates(page, ['#a', '#b']);
    assertRefreshRate(rateA, 'element made full pace', refreshHz);
    assertRefreshRate(rateB, 'element made calm', calmHz);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('with reduced motion, play goes at the calm pace until the setting goes off', async () => {
  const { page, problems, close } = await openPage('', { contextOptions: { reducedMotion: 'reduce' } });
  try {
    await waitForState(page, '#plasma', 'paused');
    await pauseButton(page, '#plasma').click();
    await waitForState(page, '#plasma', 'running');
    await page.evaluate(() => window.afterFrames(10));
    assertRefreshRate((await frameRates(page, ['#plasma']))[0], 'played with reduced motion', calmHz);
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await page.evaluate(() => window.afterFrames(10));
    assert.equal(await stateOf(page, '#plasma'), 'running');
    assertRefreshRate((await frameRates(page, ['#plasma']))[0], 'reduced motion off');
    // The page's own choice beside the warning.
    await page.locator('#calm').check();
    assert.equal(await page.$eval('#plasma', (e) => e.calm), true);
    assert.deepEqual(problems, []);
  } finally {
    await close();
  }
});

test('a finger held on the picture for a second ends that element, a tap does not', async () => {
  await onTwoElements({ contextOptions: { hasTouch: true } }, async ({ page }) => {
    const box = await page.locator('#a').boundingBox();
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    const touch = await page.context().newCDPSession(page);
    const finger = (type) => touch.send('Input.dispatchTouchEvent',
      { type, touchPoints: type === 'touchEnd' ? [] : [point] });

    await page.touchscreen.tap(point.x, point.y);
    const tapped = await frameOf(page, '#a');
    await waitForFrame(page, '#a', tapped + 140);
    assert.equal(await stateOf(page, '#a'), 'running', 'a tap is no Esc');

    await finger('touchStart');
    await waitForState(page, '#a', 'ended');
    await finger('touchEnd');
    const frameB = await frameOf(page, '#b');
    await waitForFrame(page, '#b', frameB + 35);
    assert.equal(await stateOf(page, '#b'), 'running');
  });
});

test('the fullscreen button shows the element alone, its picture the largest 4:3 of the screen', async () => {
  await onTwoElements(async ({ page }) => {
    await waitForState(page, '#a', 'running');
    const button = page.locator('#a').locator('button.fullscreen');
    assert.equal(await button.getAttribute('aria-pressed'), 'false');
    await button.click();
    await page.waitForFunction(() => document.fullscreenElement?.id === 'a', null, deadline);
    await page.waitForFunction(() => {
      const canvas = document.getElementById('a').shadowRoot.querySelector('canvas').getBoundingClientRect();
      const fits = Math.min(innerWidth, (innerHeight * 4) / 3);
      return Math.abs(canvas.width - fits) <= 1 && Math.abs(canvas.width / canvas.height - 4 / 3) < 0.01;
    }, null, deadline);
    assert.equal(await button.getAttribute('aria-pressed'), 'true');
    await button.click();
    await page.waitForFunction(() => document.fullscreenElement === null, null, deadline);
  });
});

test('the npm package installs and a page imports the element from node_modules', async () => {
  const project = fs.mkdtempSync(path.join(scratch, 'project-'));
  const version = JSON.parse(fs.readFileSync(path.join(pageFolder, 'package.json'), 'utf8')).version;
  execFileSync('npm', ['pack', '--pack-destination', project, '--loglevel=error'], { cwd: pageFolder });
  const tarball = `kestra1-plasma-${version}.tgz`;
  assert.ok(fs.existsSync(path.join(project, tarball)), `npm pack wrote ${tarball}`);
  fs.writeFileSync(path.join(project, 'package.json'), '{ "private": true }\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', `./${tarball}`],
    { cwd: project });
  fs.writeFileSync(path.join(project, 'index.html'), `<!doctype html>
<meta charset="utf-8">
<script type="importmap">{ "imports": { "kestra1-plasma": "./node_modules/kestra1-plasma/kestra1-plasma.js" } }</script>
<script type="module">import 'kestra1-plasma';</script>
<kestra1-plasma id="plasma" style="width: 640px; height: 480px"></kestra1-plasma>`);
  const own = await serve(project);
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  try {
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    const fetched = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    page.setDefaultTimeout(deadline.timeout);
    await page.goto(own.url);
    await waitForState(page, '#plasma', 'running');
    await waitForFrame(page, '#plasma', 10);
    await element(page, '#plasma', (e) => e.pause());
    await assertShowsFrame(page, '#plasma', await frameOf(page, '#plasma'));
    assert.ok(fetched.includes('/node_modules/kestra1-plasma/kestra1.wasm'), fetched.join(' '));
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
    own.server.close();
  }
});
