// Screenshots of the page at a phone's size for docs/: the boot screen's start prompt, the
// menu, and level 1 in play. Run: node scripts/web_screenshots.mjs (after scripts/web --build)
import path from 'node:path';

import {
  launchBrowser, openPage, phone, probe, root, servePage, startGame, waitFor, waitPastAds,
} from '../tests/web/page_support.mjs';

const server = await servePage();
const browser = await launchBrowser();
const shot = (page, name) => page.screenshot({ path: path.join(root, 'docs', `web-${name}.png`) });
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
} finally {
  await browser.close();
  server.stop();
}
