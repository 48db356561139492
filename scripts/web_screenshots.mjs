// Screenshots of the page at a phone's size for docs/: the boot screen's start prompt, the
// menu, and level 1 in play; on a 360 x 640 phone the loading bar (on a slow line), level 1
// with its pause button, the note on a phone held sideways, and a tab whose game another tab
// of the same browser took; a player's song imported, on a phone's 405 x 720.
// Run: node scripts/web_screenshots.mjs (after scripts/web --build)
import path from 'node:path';

import {
  launchBrowser, openPage, phone, probe, root, servePage, startGame, waitFor, waitPastAds,
} from '../tests/web/page_support.mjs';
import { button, importedLine, press, songFile } from '../tests/web/import_support.mjs';

const server = await servePage();
const browser = await launchBrowser();
// Names given (`node scripts/web_screenshots.mjs phone-my-song`): only those are written.
const only = process.argv.slice(2);
const shot = (page, name) => (only.length && !only.includes(name) ? null
  : page.screenshot({ path: path.join(root, 'docs', `web-${name}.png`) }));
try {
  const { page } = await openPage(browser);
  await page.setViewport({ ...phone, deviceScaleFactor: 1 });
  await page.goto(`${server.url}?no-ads`);
  await waitFor('"TAP TO START"', async () => (await probe(page))?.texts.includes('TAP TO START'), 20000);
  await shot(page, 'start');
  await startGame(page, `${server.url}?no-ads`);
  await waitPastAds(page, 'the menu', (s) => s.scene === 'MenuGame');
  await new Promise((r) => setTimeout(r, 1500));
  await shot(page, 'menu');
  await startGame(page, `${server.url}?play=1&autoplay=1&no-ads`);
  await waitPastAds(page, 'the level', (s) => s.scene === 'Gameplay');
  await new Promise((r) => setTimeout(r, 9000));
  await shot(page, 'play');

  const small = { width: 360, height: 640, deviceScaleFactor: 1, isMobile: true, hasTouch: true };
  const { page: slow } = await openPage(browser, { viewport: small });
  const cdp = await slow.createCDPSession();
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 60, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 });
  await slow.goto(server.url, { waitUntil: 'domcontentloaded' });
  await waitFor('the bar a third full', () => slow.$eval('#loading .fill', (f) => parseFloat(f.style.width) > 33), 30000);
  await shot(slow, 'phone-loading');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await startGame(slow, `${server.url}?play=1&autoplay=1&no-ads`);
  await waitPastAds(slow, 'the level', (s) => s.scene === 'Gameplay');
  await new Promise((r) => setTimeout(r, 9000));
  await shot(slow, 'phone-play');
  await slow.setViewport({ width: 640, height: 360, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  await new Promise((r) => setTimeout(r, 1500));
  await shot(slow, 'phone-sideways');

  // Two tabs of one profile: the second takes the game, the first shows the notice.
  const profile = await browser.createBrowserContext();
  const { page: first } = await openPage(browser, { context: profile, viewport: small });
  await startGame(first, `${server.url}?no-ads`);
  await waitPastAds(first, 'the menu', (s) => s.scene === 'MenuGame');
  await new Promise((r) => setTimeout(r, 1500));
  const { page: second } = await openPage(browser, { context: profile, viewport: small });
  await second.goto(`${server.url}?no-ads`);
  await waitFor('the notice', () => first.$eval('#elsewhere', (e) => getComputedStyle(e).display !== 'none'), 20000);
  await first.bringToFront();
  await new Promise((r) => setTimeout(r, 500));
  await shot(first, 'phone-elsewhere');

  // A player's song imported on a phone: its card in the menu.
  const { page: mine, log } = await openPage(browser);
  await startGame(mine, `${server.url}?no-ads`);
  await waitPastAds(mine, 'the menu', (s) => s.scene === 'MenuGame' && s.texts.includes('ADD A SONG'));
  await (await mine.$('#import-song')).uploadFile(songFile('My Song.ogg'));
  const preview = await waitFor('the song laid', async () => {
    const s = await probe(mine);
    return s && button(s, 'ButtonPreviewKeep') ? s : null;
  }, 120000);
  await press(mine, preview, 'ButtonPreviewKeep');
  await waitFor('"imported level ID: NAME"', () => importedLine(log), 60000);
  await new Promise((r) => setTimeout(r, 1500));
  await shot(mine, 'phone-my-song');
} finally {
  await browser.close();
  server.stop();
}
