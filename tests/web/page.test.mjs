// The browser build in Debian's Chromium: the page starts, plays, keeps its progress in the
// browser's storage, and still plays where the browser gives it none.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  launchBrowser, openPage, phone, resultLine, servePage, startGame, tap, waitForShown, waitPastAds,
} from './page_support.mjs';

let server, browser;
before(async () => {
  server = await servePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

describe('the page', () => {
  test('reaches the menu after the start tap, and says nothing is wrong', async () => {
    const { context, page, log } = await openPage(browser);
    await startGame(page, server.url);
    // The level cards show their percent once the menu has laid them out.
    const menu = await waitPastAds(page, 'the menu\'s level cards',
      (s) => s.scene === 'MenuGame' && s.texts.some((t) => t.endsWith('% PERFECT')));
    assert.ok(menu.texts.includes('0% PERFECT'), JSON.stringify(menu.texts));
    assert.deepEqual(log.errors, []);
    assert.ok(!log.lines.some((l) => l.includes('progress is not kept')), log.lines.join('\n'));
    await context.close();
  });

  test('a query of options names the level: it autoplays to a win, and a reload shows its stars', async () => {
    const { context, page, log } = await openPage(browser);
    await startGame(page, `${server.url}?play=1&autoplay=1`);
    const result = await waitPastAds(page, 'the end screen\'s JSON line', () => resultLine(log), 240000);
    assert.equal(result.result, 'win', JSON.stringify(result));
    assert.equal(result.level, 1);
    assert.ok(result.stars >= 1, JSON.stringify(result));
    // The store is written to IndexedDB after the frame that changed it.
    await new Promise((r) => setTimeout(r, 1500));

    await startGame(page, server.url);
    const menu = await waitPastAds(page, 'the menu\'s level cards',
      (s) => s.scene === 'MenuGame' && s.texts.some((t) => t.endsWith('% PERFECT')));
    assert.ok(menu.pictures.includes(`stage_star_${result.stars}`), JSON.stringify(menu.pictures));
    assert.ok(menu.texts.includes(`${result.percent}% PERFECT`), JSON.stringify(menu.texts));
    assert.deepEqual(log.errors, []);
    await context.close();
  });

  test('storage refused: a note says progress is not kept, and the level still plays', async () => {
    const { context, page, log } = await openPage(browser, { refuseStorage: true });
    await startGame(page, `${server.url}?play=1&autoplay=1`);
    const note = await page.$eval('#note', (n) => getComputedStyle(n).display !== 'none' && n.textContent);
    assert.match(note || '', /progress is not kept/);
    await waitPastAds(page, 'the level', (s) => s.scene === 'Gameplay');
    // The ball runs: the game taps on, frame after frame, with nothing thrown.
    await new Promise((r) => setTimeout(r, 4000));
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});

describe('the page options', () => {
  test('?no-ads and an unknown option: the menu shows, the unknown one is named', async () => {
    const { context, page, log } = await openPage(browser);
    await startGame(page, `${server.url}?no-ads&volume=3`);
    await waitPastAds(page, 'the menu', (s) => s.scene === 'MenuGame');
    assert.ok(log.lines.some((l) => l.includes('no option "volume"')), log.lines.join('\n'));
    assert.ok(!log.lines.some((l) => l.includes('ads: interstitial loaded')), log.lines.join('\n'));
    await tap(page);
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});

describe('the picture on screens of any density', () => {
  // The 720 x 1280 picture fills the phone's 405 x 720 CSS pixels: 0.5625 CSS px a unit,
  // origin at the middle, y up.
  const toDesign = (x, y) => [(x - phone.width / 2) / 0.5625, (phone.height / 2 - y) / 0.5625];
  // Within a design unit of there (the browser gives whole CSS pixels).
  const near = (got, x, y) => {
    const [wantX, wantY] = toDesign(x, y);
    return Math.abs(got[0] - wantX) < 1 && Math.abs(got[1] - wantY) < 1;
  };
  for (const density of [1, 2, 3]) {
    test(`at ${density}x the canvas has at most 720 pixels across, one a CSS pixel at least, and taps land where they are`, async () => {
      const { context, page, log } = await openPage(browser, { viewport: { ...phone, deviceScaleFactor: density } });
      await page.goto(server.url);
      await waitForShown(page, '"TAP TO START"', (s) => s.texts.includes('TAP TO START'));
      const canvas = await page.$eval('#canvas', (c) => ({ w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight }));
      assert.ok(canvas.w <= 720 && canvas.w >= canvas.cssW, JSON.stringify(canvas));
      assert.ok(Math.abs(canvas.w / canvas.h - canvas.cssW / canvas.cssH) < 0.01, JSON.stringify(canvas));

      // The start tap by touch, then the mouse: both in CSS pixels, read in design units.
      const touchAt = [100, 180];
      await page.touchscreen.tap(...touchAt);
      const touched = await waitForShown(page, 'the start tap to take', (s) => !s.texts.includes('TAP TO START'), 5000);
      assert.ok(near(touched.pointer, ...touchAt), JSON.stringify(touched.pointer));
      const mouseAt = [300, 440];
      await page.mouse.move(...mouseAt, { steps: 2 });
      await waitForShown(page, `the pointer at ${toDesign(...mouseAt)}`, (s) => near(s.pointer, ...mouseAt));
      assert.deepEqual(log.errors, []);
      await context.close();
    });
  }
});
