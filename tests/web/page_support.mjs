// What the page's tests share: the built page served on a free port, Debian's Chromium
// through puppeteer-core, and waits on what the game shows (its page probe).
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
const cache = process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache');
const require = createRequire(path.join(cache, 'zigbeat', 'web-node', 'package.json'));
const puppeteer = require('puppeteer-core');

// A phone's screen: 9:16 in CSS pixels at twice the density.
export const phone = { width: 405, height: 720, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export async function servePage(folder = path.join(root, 'build', 'web')) {
  const port = await freePort();
  const server = spawn('python3', [path.join(root, 'scripts', 'web_server.py'), folder, String(port)], {
    env: { ...process.env, ZIGBEAT_WEB_QUIET: '1' }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    server.stdout.on('data', (d) => { if (String(d).includes('serving')) resolve(); });
    server.on('exit', (code) => reject(new Error(`the page server stopped (${code})`)));
  });
  return { url: `http://localhost:${port}/`, stop: () => server.kill() };
}

export function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: 'new',
    args: ['--no-sandbox', '--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--mute-audio'],
  });
}

// A page of its own storage (an incognito-like context), with its console kept; or, given a
// context, another tab of that one profile.
export async function openPage(browser, { refuseStorage = false, viewport = phone, context = null } = {}) {
  context ??= await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport);
  // errors: what the page threw and every console.error (the game's errors alone go there).
  const log = { lines: [], errors: [] };
  page.on('console', (m) => {
    log.lines.push(m.text());
    // The browser's own line for a request that failed (a test's server gone) is not the page's.
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource'))
      log.errors.push(`console.error: ${m.text()}`);
  });
  page.on('pageerror', (e) => log.errors.push(e.message));
  if (refuseStorage) {
    // What a private window without storage does: opening IndexedDB is refused.
    await page.evaluateOnNewDocument(() => {
      const refused = { open() { throw new DOMException('storage is refused', 'SecurityError'); } };
      Object.defineProperty(window, 'indexedDB', { get: () => refused });
    });
  }
  return { context, page, log };
}

// The game's view of itself: {scene, texts, pictures, ad, pointer}; null before the game runs.
export function probe(page) {
  return page.evaluate(() => {
    if (!window.Module || !Module.zbFirstFrame) return null;
    return JSON.parse(Module.UTF8ToString(Module._zb_page_probe()));
  });
}

export async function waitFor(what, check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

export async function waitForShown(page, what, test, timeoutMs = 30000) {
  return waitFor(what, async () => {
    const shown = await probe(page);
    return shown && test(shown) ? shown : null;
  }, timeoutMs);
}

// Taps the middle of the page with a touch, as a phone would.
export async function tap(page) {
  await page.touchscreen.tap(phone.width / 2, phone.height / 2);
}

// The ad card's close button, in CSS pixels of the phone's page (the 720 x 1280 picture
// fills its width).
const adClose = { x: (650 / 720) * phone.width, y: (70 / 720) * phone.width };

// Waits until `test` holds of what is shown (gives what is shown, or what `test` gave when
// that was not just true), closing every ad card that comes up meanwhile
// (in a page nobody else closes them).
export async function waitPastAds(page, what, test, timeoutMs = 60000) {
  return waitFor(what, async () => {
    const shown = await probe(page);
    if (!shown) return null;
    if (shown.ad) {
      if (shown.ad.closable) await page.touchscreen.tap(adClose.x, adClose.y);
      return null;
    }
    const wanted = test(shown);
    return wanted === true ? shown : wanted || null;
  }, timeoutMs);
}

// From the page's load through "TAP TO START" and its tap.
export async function startGame(page, url) {
  await page.goto(url);
  await waitForShown(page, '"TAP TO START"', (s) => s.texts.includes('TAP TO START'));
  await tap(page);
  // One tap is enough: the boot screen looks at every frame's input while it waits.
  await waitForShown(page, 'the start tap to take', (s) => !s.texts.includes('TAP TO START'), 5000);
}

// The JSON line the game prints when a level's end screen shows.
export function resultLine(log) {
  for (const line of log.lines) {
    if (!line.startsWith('{')) continue;
    try {
      const result = JSON.parse(line);
      if (result.result) return result;
    } catch { /* another line */ }
  }
  return null;
}
