// The page as a phone plays it: a hidden page falls silent and pauses, the pause button
// pauses and resumes by touch, and every button is large enough for a thumb.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  launchBrowser, openPage, phone, probe, servePage, startGame, waitFor, waitForShown, waitPastAds,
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

// Where a design point falls on the phone's page: 0.5625 CSS px a unit, origin at the middle.
const onPhone = ([x, y]) => [phone.width / 2 + x * 0.5625, phone.height / 2 - y * 0.5625];
const verdict = (s) => s.texts.some((t) => /^(PERFECT|GREAT|GOOD)/.test(t));
const paused = (s) => s.texts.includes('PAUSED');

// Level 1 autoplayed until the ball has been judged: the game is in play.
async function inPlay(page) {
  await startGame(page, `${server.url}?play=1&autoplay=1&no-ads`);
  return waitPastAds(page, 'a verdict of the ball in play', (s) => s.scene === 'Gameplay' && verdict(s), 60000);
}

// The audio contexts' states and the frames the page has run, counted from now on.
async function countFrames(page) {
  await page.evaluate(() => {
    window.zbFramesRun = 0;
    const after = Module.zbAfterFrame;
    Module.zbAfterFrame = function (...args) { window.zbFramesRun += 1; return after.apply(this, args); };
  });
}
const contextStates = (page) => page.evaluate(() => Module.zbAudioContexts.map((c) => c.state));

describe('a phone player', () => {
  test('the pause button pauses by touch, the overlay says "tap", and Resume counts in and plays on', async () => {
    const { context, page, log } = await openPage(browser);
    const playing = await inPlay(page);
    const pause = playing.buttons.find((b) => b.name === 'ButtonPause');
    assert.ok(pause, JSON.stringify(playing.buttons));
    await page.touchscreen.tap(...onPhone(pause.at));
    const overlay = await waitForShown(page, 'the pause overlay', paused, 5000);
    assert.ok(overlay.texts.includes('Tap RESUME to play on'), JSON.stringify(overlay.texts));
    assert.ok(!overlay.texts.some((t) => t.includes('Esc')), JSON.stringify(overlay.texts));

    const resume = overlay.buttons.find((b) => b.name === 'ButtonResume');
    await page.touchscreen.tap(...onPhone(resume.at));
    await waitForShown(page, 'the count-in', (s) => !paused(s) && s.texts.includes('1'), 10000);
    await countFrames(page);
    // Past the count-in the ball is judged again.
    await waitForShown(page, 'the game going on', (s) => !s.texts.includes('1') && !paused(s) && verdict(s), 10000);
    assert.ok(await page.evaluate(() => window.zbFramesRun) > 0);
    assert.deepEqual(log.errors, []);
    await context.close();
  });

  test('a hidden page suspends its audio within a frame, pauses, and stays paused on return', async () => {
    const { context, page, log } = await openPage(browser);
    await inPlay(page);
    assert.ok((await contextStates(page)).includes('running'));
    await countFrames(page);
    await page.evaluate(() => {
      window.zbHiddenAt = null;
      window.zbSuspendedAt = [];
      document.addEventListener('visibilitychange', () => {
        if (document.hidden) window.zbHiddenAt = window.zbFramesRun;
      });
      Module.zbAudioContexts.forEach((c) => c.addEventListener('statechange', () => {
        if (c.state === 'suspended') window.zbSuspendedAt.push(window.zbFramesRun);
      }));
    });
    const other = await context.newPage();
    await other.bringToFront();
    const hidden = await waitFor('every audio context suspended', async () => {
      const got = await page.evaluate(() => ({
        states: Module.zbAudioContexts.map((c) => c.state), hiddenAt: window.zbHiddenAt,
        suspendedAt: window.zbSuspendedAt,
      }));
      return got.hiddenAt !== null && got.states.every((s) => s !== 'running') ? got : null;
    }, 10000);
    for (const at of hidden.suspendedAt) assert.ok(at - hidden.hiddenAt <= 1, JSON.stringify(hidden));
    // The page, hidden, has run the frame that paused the game.
    assert.ok((await probe(page)).ballPaused, 'the game is paused while the page is hidden');

    await page.bringToFront();
    await waitFor('the audio contexts running again', async () =>
      (await contextStates(page)).every((s) => s === 'running'), 10000);
    // The game waits for its count-in: still paused a good while after the return.
    await countFrames(page);
    await waitFor('frames after the return', () => page.evaluate(() => window.zbFramesRun > 30), 10000);
    const back = await probe(page);
    assert.ok(paused(back), JSON.stringify(back.texts));
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});

// A 360 x 640 phone: 0.5 CSS px a design unit, so 44 CSS px are 88 units and 12 CSS px
// letters are 24 units.
const small = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const kThumb = 88;
const kSmallestLetters = 24;
// What is too small on the screen shown: buttons narrower or lower than a thumb, and texts
// of letters under 12 CSS px, each named. The menu's song cards away from the middle are
// drawn shrunk (and faded) on their way in or out of the list; each is judged at its full
// size, when it comes to the middle.
function tooSmall(shown, where) {
  const found = [];
  const atRest = (item) => item.scale > 0.99;
  for (const b of shown.buttons.filter(atRest))
    if (b.size[0] < kThumb - 0.5 || b.size[1] < kThumb - 0.5)
      found.push(`${where}: button ${b.name} (${b.handler}) ${b.size.map((v) => v.toFixed(0)).join(' x ')}`);
  for (const t of shown.textSizes.filter(atRest))
    if (t.size < kSmallestLetters - 0.5) found.push(`${where}: text "${t.text}" at ${t.size.toFixed(0)}`);
  return found;
}

describe('at 360 x 640', () => {
  test('every button of the menu, its panels and the end screen is at least 44 CSS px, and no text is under 12 CSS px', async () => {
    const { context, page, log } = await openPage(browser, { viewport: small });
    const at = ([x, y]) => [small.width / 2 + x * 0.5, small.height / 2 - y * 0.5];
    await startGame(page, `${server.url}?no-ads`);
    const menu = await waitPastAds(page, 'the menu\'s level cards',
      (s) => s.scene === 'MenuGame' && s.texts.some((t) => t.endsWith('% PERFECT')));
    const found = tooSmall(menu, 'menu');
    // Each panel the menu opens, then closed again by Escape.
    const openers = menu.buttons.filter((b) => /^Button.*Show$/.test(b.handler));
    assert.ok(openers.length >= 4, JSON.stringify(menu.buttons));
    for (const opener of openers) {
      await page.touchscreen.tap(...at(opener.at));
      const panel = await waitForShown(page, `the panel of ${opener.handler}`,
        (s) => s.buttons.some((b) => /Hide$/.test(b.handler)), 5000);
      found.push(...tooSmall(panel, opener.handler));
      // The settings' own pages: how to play and the credits.
      for (const pageOpener of panel.buttons.filter((b) => b.handler === 'ButtonHelp' || b.handler === 'ButtonCreadit')) {
        await page.touchscreen.tap(...at(pageOpener.at));
        const shown = await waitForShown(page, `the page of ${pageOpener.handler}`,
          (s) => s.buttons.some((b) => /(Help|Credit)Hide$/.test(b.handler)), 5000);
        found.push(...tooSmall(shown, pageOpener.handler));
        await page.keyboard.press('Escape');
        await waitForShown(page, 'the page closed', (s) => !s.buttons.some((b) => /(Help|Credit)Hide$/.test(b.handler)), 5000);
      }
      await page.keyboard.press('Escape');
      await waitForShown(page, 'the panel closed', (s) => !s.buttons.some((b) => /Hide$/.test(b.handler)), 5000);
    }
    // Play: the level and its pause overlay, then the end screen of a ball never tapped.
    await startGame(page, `${server.url}?play=1&no-ads`);
    const play = await waitForShown(page, 'the level waiting for its start tap',
      (s) => s.scene === 'Gameplay' && s.texts.includes('TAP TO START'), 30000);
    found.push(...tooSmall(play, 'play'));
    await page.keyboard.press('Escape');
    found.push(...tooSmall(await waitForShown(page, 'the pause overlay', paused, 5000), 'pause'));
    await page.keyboard.press('Escape');
    const counting = (s) => s.texts.some((t) => ['3', '2', '1'].includes(t));
    await waitForShown(page, 'the count-in', counting, 10000);
    await waitForShown(page, 'the count-in over', (s) => !paused(s) && !counting(s) && !s.ballPaused, 10000);
    await page.touchscreen.tap(small.width / 2, small.height * 0.75);
    const end = await waitForShown(page, 'the end screen',
      (s) => s.buttons.some((b) => b.handler === 'ButtonReplay'), 60000);
    found.push(...tooSmall(end, 'end screen'));
    assert.deepEqual(found, []);
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});
