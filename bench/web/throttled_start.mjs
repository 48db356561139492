// The first screen on a phone's slow line: how long after the page's load began the boot
// screen shows "TAP TO START", and how many bytes came over the line by then, with Chromium's
// network emulation at 10 Mbit/s down, 5 Mbit/s up and 60 ms of latency, the browser's
// cache empty.
// Run: node bench/web/throttled_start.mjs   (after scripts/setup web and scripts/web --build);
// RUNS=N repeats it (a fresh context each time) and gives each run and the median.
import {
  launchBrowser, openPage, probe, servePage, waitFor,
} from '../../tests/web/page_support.mjs';

const line = { offline: false, latency: 60, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 };
const runs = Number(process.env.RUNS || 3);

const server = await servePage();
const browser = await launchBrowser();
try {
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const { context, page } = await openPage(browser);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', line);
    let bytes = 0;
    cdp.on('Network.dataReceived', (e) => { bytes += e.encodedDataLength; });
    const begun = Date.now();
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await waitFor('"TAP TO START"', async () => (await probe(page))?.texts.includes('TAP TO START'), 120000);
    // From the navigation's start, on the page's own clock.
    const shownAt = await page.evaluate(() => performance.now());
    const firstFrame = await page.evaluate(() => Module.zbFirstFrame);
    const sentBytes = bytes;
    times.push(shownAt);
    console.log(`run ${run + 1}: "TAP TO START" at ${(shownAt / 1000).toFixed(2)} s ` +
                `(${((Date.now() - begun) / 1000).toFixed(2)} s by the bench's clock), ` +
                `${(sentBytes / 1e6).toFixed(2)} MB over the line by then; the first frame at ` +
                `${(firstFrame / 1000).toFixed(2)} s`);
    await context.close();
  }
  times.sort((a, b) => a - b);
  console.log(`median: ${(times[Math.floor(times.length / 2)] / 1000).toFixed(2)} s (aim: 5 s)`);
} finally {
  await browser.close();
  server.stop();
}
