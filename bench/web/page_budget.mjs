// The page's budgets in headless Chromium: what it downloads (as the page server sends it,
// the code gzipped), how soon after the page's load its first frame is drawn, and how long
// each frame's step takes while level 1 autoplays.
// Run: node bench/web/page_budget.mjs   (after scripts/setup web and scripts/web --build);
// DPR=1 draws at one pixel per CSS pixel instead of the phone's two.
import {
  launchBrowser, openPage, phone, probe, resultLine, servePage, startGame, waitFor,
} from '../../tests/web/page_support.mjs';

// Mean, p50, p99 and max of a list of milliseconds.
function summary(list) {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  return `mean ${mean.toFixed(2)} ms, p50 ${at(0.5).toFixed(2)}, p99 ${at(0.99).toFixed(2)}, ` +
         `max ${sorted[sorted.length - 1].toFixed(2)}`;
}

// The canvas's backing store and its size on the page, in pixels.
function backing(page) {
  return page.$eval('#canvas', (c) => `${c.width} x ${c.height} for ${c.clientWidth} x ${c.clientHeight} CSS px`);
}

const server = await servePage();
const browser = await launchBrowser();
try {
  const { page, log } = await openPage(browser);
  if (process.env.DPR) await page.setViewport({ ...phone, deviceScaleFactor: Number(process.env.DPR) });
  const bytes = new Map();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  cdp.on('Network.loadingFinished', (e) => bytes.set(e.requestId, e.encodedDataLength));

  await page.goto(server.url);
  const firstFrameMs = await waitFor('the first frame', () =>
    page.evaluate(() => window.Module && Module.zbFirstFrame), 20000);
  const downloaded = [...bytes.values()].reduce((a, b) => a + b, 0);

  await startGame(page, `${server.url}?play=1&autoplay=1&no-ads`);
  await waitFor('the level', async () => (await probe(page))?.scene === 'Gameplay', 30000);
  // The level's first frames build it behind the loading cover: timed from its countdown on.
  await new Promise((r) => setTimeout(r, 3000));
  await page.evaluate(() => { Module.zbStepTimes = []; Module.zbPresentTimes = []; Module.zbFrameGaps = []; });
  const result = await waitFor('the end screen', async () => resultLine(log), 240000);
  const { steps, presents, gaps } = await page.evaluate(() => ({
    steps: Module.zbStepTimes.slice(), presents: Module.zbPresentTimes.slice(), gaps: Module.zbFrameGaps.slice(),
  }));

  console.log(`download: ${(downloaded / 1e6).toFixed(2)} MB (budget 25 MB)`);
  console.log(`first frame: ${firstFrameMs.toFixed(0)} ms after the page's load began (budget 2000 ms)`);
  console.log(`level 1 (${result.result}, ${steps.length} frames, canvas ${await backing(page)}):`);
  console.log(`  the game's step: ${summary(steps)} (budget 16.7 ms)`);
  console.log(`  of it, the present: ${summary(presents)}`);
  // From one frame's end to the next: the browser's present and its wait for the refresh
  // as well; a frame that took more than one refresh shows as a gap of 25 ms or more.
  const late = gaps.filter((g) => g >= 25).length;
  console.log(`  frame to frame: ${summary(gaps)}; ${late} of ${gaps.length} later than a refresh and a half`);
} finally {
  await browser.close();
  server.stop();
}
