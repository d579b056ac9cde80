#!/usr/bin/env node
// Opens a local HTML file in headless Chromium and checks what a reader would
// see: the page loads nothing but itself (every other request fails the
// check), it renders without scripts, every inline SVG figure holds plotted
// data, and its screenshot is not blank. Writes the screenshot as PNG.
//
//   node tests/browser/check-page.mjs PAGE.html [--screenshot FILE.png]
//        [--figures N] [--min-points N] [--width PX]
//        [--element CSS --element-screenshot FILE.png]
//
// --figures N: the page must hold at least N figures; --min-points N: each
// figure plots at least N points, as its longest open line or its point
// markers (default 10); --element-screenshot: a screenshot of the first
// element that matches --element as well (the page must have one).
// Chromium is the one on PATH, or the one CHROMIUM names. Prints one JSON
// line with what it found; exit status 0 when every check passed, 1 otherwise.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { writeFileSync, existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

function parseArgs(argv) {
  const opts = { page: null, screenshot: null, figures: 0, minPoints: 10, width: 1200, element: null, elementShot: null };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--screenshot') opts.screenshot = next();
    else if (a === '--figures') opts.figures = Number(next());
    else if (a === '--min-points') opts.minPoints = Number(next());
    else if (a === '--width') opts.width = Number(next());
    else if (a === '--element') opts.element = next();
    else if (a === '--element-screenshot') opts.elementShot = next();
    else if (a.startsWith('--')) throw new Error(`unknown option ${a}`);
    else if (opts.page === null) opts.page = a;
    else throw new Error(`unexpected argument ${a}`);
  }
  if (opts.page === null) throw new Error('usage: check-page.mjs PAGE.html [--screenshot FILE.png]');
  if ((opts.element === null) !== (opts.elementShot === null)) throw new Error('--element and --element-screenshot go together');
  return opts;
}

// The full path of the chromium on PATH (users' browsers may live elsewhere:
// CHROMIUM names one).
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      const path = execFileSync('sh', ['-c', 'command -v "$1"', 'sh', name], { encoding: 'utf8' }).trim();
      if (path) return path;
    } catch {
      // not on PATH under this name
    }
  }
  throw new Error('chromium not found on PATH (install Debian\'s chromium or set CHROMIUM)');
}

// What each inline SVG plots, counted in the rendered document: the points
// of its longest open line (a path's coordinate pairs; closed shapes such as
// the frame and the key's box are no data) and its point markers.
function figureData() {
  const pointsOf = (el) => {
    const tag = el.tagName.toLowerCase();
    if (tag === 'polyline') {
      return (el.getAttribute('points') || '').trim().split(/[\s,]+/).filter(Boolean).length / 2;
    }
    if (tag !== 'path') return 0;
    const d = el.getAttribute('d') || '';
    if (/z\s*$/i.test(d)) return 0;
    const numbers = d.match(/-?\d*\.?\d+(?:e[-+]?\d+)?/gi) || [];
    return Math.floor(numbers.length / 2);
  };
  return [...document.querySelectorAll('svg')]
    .filter((svg) => !svg.parentElement.closest('svg'))
    .map((svg) => {
      const shapes = [...svg.querySelectorAll('path, polyline')];
      const markers = [...svg.querySelectorAll('use')].filter((u) => !u.closest('defs')).length;
      const box = svg.getBoundingClientRect();
      const longest = shapes.reduce((m, el) => Math.max(m, pointsOf(el)), 0);
      return {
        title: (svg.querySelector('title')?.textContent || '').trim(),
        longest,
        markers,
        plotted: Math.max(longest, markers),
        width: box.width,
        height: box.height,
      };
    });
}

// Spread of the screenshot's pixels, measured in a page of its own: the
// standard deviation of the luminance and the share of pixels that differ
// from the most common colour.
async function pixelSpread(context, png) {
  const page = await context.newPage();
  try {
    await page.setContent('<canvas></canvas>');
    return await page.evaluate(async (data) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const canvas = document.querySelector('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, img.width, img.height).data;
      let sum = 0;
      let sum2 = 0;
      const counts = new Map();
      const n = px.length / 4;
      for (let i = 0; i < px.length; i += 4) {
        const y = 0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2];
        sum += y;
        sum2 += y * y;
        const key = (px[i] << 16) | (px[i + 1] << 8) | px[i + 2];
        counts.set(key, (counts.get(key) || 0) + 1);
      }
      const mean = sum / n;
      const most = Math.max(...counts.values());
      return {
        width: img.width,
        height: img.height,
        sd: Math.sqrt(Math.max(0, sum2 / n - mean * mean)),
        inked: 1 - most / n,
      };
    }, png.toString('base64'));
  } finally {
    await page.close();
  }
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const file = resolve(opts.page);
  if (!existsSync(file)) throw new Error(`${opts.page}: no such file`);
  const url = pathToFileURL(file).href;
  const failures = [];
  const requests = [];
  const root = typeof process.getuid === 'function' && process.getuid() === 0;
  // Playwright starts Chromium with a fresh profile folder of its own.
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: !root, // Chromium will not start as root with its sandbox
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  try {
    // The page must be readable without scripts.
    const context = await browser.newContext({ javaScriptEnabled: false, viewport: { width: opts.width, height: 800 } });
    // Everything but the page itself is refused and counts as a failure.
    await context.route('**/*', (route) => {
      const u = route.request().url();
      if (u === url) return route.continue();
      requests.push(u);
      return route.abort('blockedbyclient');
    });
    context.on('request', (req) => {
      const u = req.url();
      if (u !== url && !u.startsWith('data:') && !requests.includes(u)) requests.push(u);
    });
    const page = await context.newPage();
    page.on('websocket', (ws) => requests.push(ws.url()));
    const response = await page.goto(url, { waitUntil: 'load' });
    if (!response || !response.ok()) failures.push(`the page did not load (${response?.status()})`);
    const figures = await page.evaluate(figureData);
    const png = await page.screenshot({ fullPage: true });
    if (opts.element) {
      const el = await page.$(opts.element);
      if (el) await el.screenshot({ path: opts.elementShot });
      else failures.push(`no element matches ${opts.element}`);
    }
    await context.close();
    if (opts.screenshot) writeFileSync(opts.screenshot, png);
    // The measuring page runs a script of its own, in a context that allows it.
    const pixels = await pixelSpread(await browser.newContext(), png);

    if (requests.length) failures.push(`requests beyond the page: ${requests.join(' ')}`);
    if (figures.length < opts.figures) failures.push(`${figures.length} figures, expected at least ${opts.figures}`);
    figures.forEach((f, i) => {
      const name = f.title || `figure ${i + 1}`;
      if (f.plotted < opts.minPoints) {
        failures.push(`${name}: plots ${f.plotted} points (longest line ${f.longest}, ${f.markers} markers; < ${opts.minPoints})`);
      }
      if (f.width < 50 || f.height < 50) failures.push(`${name}: drawn ${f.width}x${f.height} px`);
    });
    if (pixels.sd < 1 || pixels.inked < 0.001) {
      failures.push(`blank screenshot (luminance sd ${pixels.sd.toFixed(2)}, ${(100 * pixels.inked).toFixed(2)} % inked)`);
    }
    console.log(JSON.stringify({ page: opts.page, figures, pixels, requests, failures }));
  } finally {
    await browser.close();
  }
  if (failures.length) {
    for (const f of failures) console.error(`check-page: ${opts.page}: ${f}`);
    process.exit(1);
  }
}

main().catch((err) => {
  console.error(`check-page: ${err.message}`);
  process.exit(1);
});
