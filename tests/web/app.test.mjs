// The page as an installable app: its manifest and icons, the offline start after one
// visit, the loading bar from the page's first moment, and the note on a phone held sideways.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, phone, probe, root, servePage, tap, waitFor, waitForShown, waitPastAds } from './page_support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('the installable app', () => {
  test('the manifest names the app, portrait and full screen, and its icons load at 192 and 512 px', async () => {
    const server = await servePage();
    const { context, page, log } = await openPage(browser);
    await page.goto(server.url);
    const found = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      const manifest = await (await fetch(link.href)).json();
      const icons = [];
      for (const icon of manifest.icons) {
        const bitmap = await createImageBitmap(await (await fetch(new URL(icon.src, link.href))).blob());
        icons.push({ sizes: icon.sizes, width: bitmap.width, height: bitmap.height, type: icon.type });
      }
      return { manifest, icons };
    });
    const { manifest, icons } = found;
    assert.equal(manifest.name, 'zigbeat');
    assert.equal(manifest.short_name, 'zigbeat');
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display), manifest.display);
    assert.equal(manifest.orientation, 'portrait');
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
    assert.deepEqual(icons.map((i) => [i.sizes, i.width, i.height, i.type]),
      [['192x192', 192, 192, 'image/png'], ['512x512', 512, 512, 'image/png']]);
    assert.deepEqual(log.errors, []);
    await context.close();
    server.stop();
  });

  test('after one visit the page reaches "TAP TO START" with its server gone, and imports a song', async () => {
    const server = await servePage();
    const { context, page, log } = await openPage(browser);
    await page.goto(server.url);
    await waitForShown(page, '"TAP TO START"', (s) => s.texts.includes('TAP TO START'));
    // The offline copy is made after the first screen.
    await waitFor('the service worker in charge', () => page.evaluate(async () => {
      const ready = await navigator.serviceWorker.ready;
      return ready.active && ready.active.state === 'activated';
    }), 60000);
    server.stop();
    await waitFor('the server gone', () => page.evaluate((url) => fetch(url, { cache: 'no-store' })
      .then(() => false, () => true), `${server.url}no-such-file`), 10000).catch(() => {});
    await page.goto(`${server.url}?no-ads`);
    await waitForShown(page, '"TAP TO START" offline', (s) => s.texts.includes('TAP TO START'), 60000);
    assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
    // The import worker's files come from the offline copy too: a song is laid and shown.
    await tap(page);
    await waitPastAds(page, 'the menu offline', (s) => s.scene === 'MenuGame' && s.texts.includes('ADD A SONG'));
    const song = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'zigbeat-offline-')), 'Offline Song.ogg');
    fs.copyFileSync(path.join(root, 'assets', 'Musics', '3.ogg'), song);
    await (await page.$('#import-song')).uploadFile(song);
    await waitForShown(page, 'the song laid and shown offline',
      (s) => s.buttons.some((b) => b.handler === 'ButtonPreviewKeep'), 120000);
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});

describe('the page on a phone', () => {
  test('a loading bar shows the bytes of the whole from the first moment, before the module runs', async () => {
    const server = await servePage();
    const { context, page } = await openPage(browser);
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    const first = await page.evaluate(() => ({
      module: !!(window.Module && Module.calledRun),
      bar: getComputedStyle(document.querySelector('#loading .bar')).display !== 'none',
      words: document.querySelector('#loading .bytes').textContent,
    }));
    assert.ok(first.bar, JSON.stringify(first));
    assert.equal(first.module, false);
    const total = Number(/of ([\d.]+) MB/.exec(first.words)?.[1]);
    assert.ok(total > 1, JSON.stringify(first));
    await waitForShown(page, '"TAP TO START"', (s) => s.texts.includes('TAP TO START'));
    assert.equal(await page.$eval('#loading', (l) => getComputedStyle(l).display), 'none');
    await context.close();
    server.stop();
  });

  test('held sideways a phone shows "turn your phone upright"; a wide desktop window keeps its letterbox', async () => {
    const server = await servePage();
    const cases = [
      { what: 'a phone sideways', viewport: { width: phone.height, height: phone.width, deviceScaleFactor: 2, isMobile: true, hasTouch: true }, note: true },
      { what: 'a phone upright', viewport: phone, note: false },
      { what: 'a wide desktop window', viewport: { width: 1280, height: 720, deviceScaleFactor: 1 }, note: false },
    ];
    for (const c of cases) {
      const { context, page } = await openPage(browser, { viewport: c.viewport });
      await page.goto(server.url);
      await waitFor('the first frame', () => probe(page), 30000);
      const shown = await page.$eval('#upright', (n) => getComputedStyle(n).display !== 'none' && n.textContent);
      if (c.note) assert.match(shown || '', /Turn your phone upright/, c.what);
      else assert.equal(shown, false, c.what);
      await context.close();
    }
    server.stop();
  });
});
