// Tabs of one browser profile share one store: the newest tab takes the game, the one before
// pauses, falls silent and offers PLAY HERE, and nothing a tab saved is lost to another; where
// the browser has no Web Locks, a tab whose store is older than the one saved refuses to save.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  launchBrowser, openPage, phone, probe, resultLine, servePage, startGame, waitFor, waitForShown,
  waitPastAds,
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

const onPhone = ([x, y]) => [phone.width / 2 + x * 0.5625, phone.height / 2 - y * 0.5625];
const verdict = (s) => s.texts.some((t) => /^(PERFECT|GREAT|GOOD)/.test(t));
const levelCards = (s) => s.scene === 'MenuGame' && s.texts.some((t) => t.endsWith('% PERFECT'));
const noticeShown = (page) => page.$eval('#elsewhere', (e) => getComputedStyle(e).display !== 'none');
const contextStates = (page) => page.evaluate(() => Module.zbAudioContexts.map((c) => c.state));

// Level 1 autoplayed to its end screen in `tab`: the result line the game printed.
async function winLevelOne(tab) {
  await startGame(tab.page, `${server.url}?play=1&autoplay=1`);
  const result = await waitPastAds(tab.page, 'the end screen\'s JSON line', () => resultLine(tab.log), 240000);
  assert.equal(result.result, 'win', JSON.stringify(result));
  return result;
}

// The menu of a tab opened now shows the level won: its stars and its percent.
async function menuShowsWin(tab, result) {
  const menu = await waitPastAds(tab.page, 'the menu\'s level cards', levelCards);
  assert.ok(menu.pictures.includes(`stage_star_${result.stars}`), JSON.stringify(menu.pictures));
  assert.ok(menu.texts.includes(`${result.percent}% PERFECT`), JSON.stringify(menu.texts));
  return menu;
}

// Opens the settings panel of the menu shown by touch; gives what the panel shows.
async function openSettings(page, menu) {
  const opener = menu.buttons.find((b) => b.handler === 'ButtonSettingShow');
  await page.touchscreen.tap(...onPhone(opener.at));
  return waitForShown(page, 'the settings panel', (s) => s.buttons.some((b) => b.handler === 'ButtonHitError'), 5000);
}

// The hit error bar's switch turned off by touch (a stored setting: "Off" shows while it is).
async function turnHitErrorBarOff(page, menu) {
  const settings = await openSettings(page, menu);
  assert.ok(!settings.texts.includes('Off'), JSON.stringify(settings.texts));
  const button = settings.buttons.find((b) => b.handler === 'ButtonHitError');
  await page.touchscreen.tap(...onPhone(button.at));
  await waitForShown(page, 'the switch off', (s) => s.texts.includes('Off'), 5000);
}

// The generation saved beside the store in the profile's IndexedDB.
const savedGeneration = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('/zigbeat-data');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve(0); return; }
    const read = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/zigbeat-data/generation');
    read.onsuccess = () => {
      db.close();
      resolve(read.result ? Number(new TextDecoder().decode(read.result.contents)) : 0);
    };
  };
}));

describe('tabs of one profile', () => {
  test('the newest tab takes the game; the tab before pauses, falls silent, offers PLAY HERE; a fresh tab has all both saved', async () => {
    const context = await browser.createBrowserContext();
    // B, opened first, plays level 2.
    const b = await openPage(browser, { context });
    await startGame(b.page, `${server.url}?play=2&autoplay=1&no-ads`);
    await waitPastAds(b.page, 'B\'s ball judged', (s) => s.scene === 'Gameplay' && verdict(s), 60000);
    assert.ok((await contextStates(b.page)).includes('running'));

    // A, opened while B plays, takes the game and wins level 1.
    const a = await openPage(browser, { context });
    await a.page.bringToFront();
    const winning = winLevelOne(a);
    await waitFor('B\'s notice', () => noticeShown(b.page), 30000);
    assert.equal(await b.page.$eval('#elsewhere', (e) => e.textContent.includes('zigbeat is open in another tab')), true);
    assert.ok((await probe(b.page)).ballPaused, 'B\'s game is paused');
    assert.ok((await contextStates(b.page)).every((s) => s !== 'running'), 'B is silent');
    const result = await winning;

    // B takes it back by touch: the page starts again (its level 2 again, as its address
    // says) once A has given way.
    await b.page.bringToFront();
    const playHere = await b.page.$eval('#play-here', (e) => {
      const r = e.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, w: r.width, h: r.height };
    });
    assert.ok(playHere.w >= 44 && playHere.h >= 44, JSON.stringify(playHere));
    await Promise.all([b.page.waitForNavigation(), b.page.touchscreen.tap(playHere.x, playHere.y)]);
    await waitFor('A\'s notice', () => noticeShown(a.page), 10000);
    await waitForShown(b.page, '"TAP TO START"', (s) => s.texts.includes('TAP TO START'));
    await b.page.touchscreen.tap(phone.width / 2, phone.height / 2);
    await waitPastAds(b.page, 'B\'s ball judged again', (s) => s.scene === 'Gameplay' && verdict(s), 60000);
    // B, now at its menu, has A's win and changes a setting; a fresh tab, opened at once,
    // has both.
    await startGame(b.page, `${server.url}?no-ads`);
    await turnHitErrorBarOff(b.page, await menuShowsWin(b, result));

    const c = await openPage(browser, { context });
    await c.page.bringToFront();
    await startGame(c.page, `${server.url}?no-ads`);
    const cMenu = await menuShowsWin(c, result);
    assert.ok((await openSettings(c.page, cMenu)).texts.includes('Off'), 'B\'s setting is kept');
    for (const tab of [a, b, c]) assert.deepEqual(tab.log.errors, []);
    await context.close();
  });

  test('a new tab reads the store only once the tab that had the game has saved and handed it over', async () => {
    const context = await browser.createBrowserContext();
    const b = await openPage(browser, { context });
    await startGame(b.page, `${server.url}?no-ads`);
    await waitPastAds(b.page, 'B\'s menu', levelCards);
    // B's last frame and save take 3 s (a slow phone, a large store): the hand-over waits.
    await b.page.evaluate(() => {
      const handOver = Module.zbGameStopped;
      Module.zbGameStopped = () => setTimeout(() => {
        window.zbHandedOverAt = performance.timeOrigin + performance.now();
        handOver();
      }, 3000);
    });
    const a = await openPage(browser, { context });
    await a.page.bringToFront();
    await a.page.goto(`${server.url}?no-ads`);
    await waitFor('A\'s first frame', () => a.page.evaluate(() => window.Module && Module.zbFirstFrame), 30000);
    const handedOverAt = await b.page.evaluate(() => window.zbHandedOverAt);
    const firstFrameAt = await a.page.evaluate(() => performance.timeOrigin + Module.zbFirstFrame);
    assert.ok(handedOverAt && firstFrameAt > handedOverAt, JSON.stringify({ handedOverAt, firstFrameAt }));
    for (const tab of [a, b]) assert.deepEqual(tab.log.errors, []);
    await context.close();
  });

  test('without Web Locks a tab whose store is older than the one saved refuses to save, with a note', async () => {
    const context = await browser.createBrowserContext();
    const withoutLocks = async () => {
      const tab = await openPage(browser, { context });
      await tab.page.evaluateOnNewDocument(() => {
        Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
      });
      return tab;
    };
    // B opens first and shows the menu; A, opened after, wins level 1 and saves it.
    const b = await withoutLocks();
    await startGame(b.page, `${server.url}?no-ads`);
    const bMenu = await waitPastAds(b.page, 'B\'s menu', levelCards);
    const a = await withoutLocks();
    await a.page.bringToFront();
    const result = await winLevelOne(a);
    // Whatever A wrote is in the storage once a save asked for now is over.
    await a.page.evaluate(() => new Promise((saved) => Module.zbSaveStore(saved)));

    // B, never told, changes a setting: its store is older than A's, so it is not saved.
    await b.page.bringToFront();
    const before = await savedGeneration(b.page);
    await turnHitErrorBarOff(b.page, bMenu);
    const note = await waitFor('B\'s note', () => b.page.$eval('#note', (n) =>
      getComputedStyle(n).display !== 'none' && n.textContent), 10000);
    assert.match(note, /saved in another tab/);
    assert.equal(await savedGeneration(b.page), before);

    const c = await withoutLocks();
    await c.page.bringToFront();
    await startGame(c.page, `${server.url}?no-ads`);
    const cMenu = await menuShowsWin(c, result);
    assert.ok(!(await openSettings(c.page, cMenu)).texts.includes('Off'), 'B\'s refused change is not there');
    for (const tab of [a, b, c]) assert.deepEqual(tab.log.errors, []);
    await context.close();
  });
});
