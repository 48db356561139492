// The first screen on a phone's slow line: how long after the page's load began the boot
// screen shows "TAP TO START", and how many bytes came over the line by then, with Chromium's
// network emulation at 10 Mbit/s down, 5 Mbit/s up and 60 ms of latency, the browser's
// cache empty. Each run also says where the time went: when each file of the first screen
// had arrived (and its bytes on the line), when the code was compiled and running, the
// first frame, and the boot screen's frames from there to the prompt.
// Run: node bench/web/throttled_start.mjs   (after scripts/setup web and scripts/web --build);
// RUNS=N repeats it (a fresh context each time) and gives each run and the medians;
// WEB_DIR=FOLDER measures another build's page (an older one, to compare).
import {
  launchBrowser, openPage, probe, servePage, waitFor,
} from '../../tests/web/page_support.mjs';

const line = { offline: false, latency: 60, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 };
const runs = Number(process.env.RUNS || 3);
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await servePage(process.env.WEB_DIR || undefined);
const browser = await launchBrowser();
try {
  const times = [], firstFrames = [], arrived = [];
  for (let run = 0; run < runs; ++run) {
    const { context, page } = await openPage(browser);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', line);
    let bytes = 0;
    cdp.on('Network.dataReceived', (e) => { bytes += e.encodedDataLength; });
    // When the code is compiled (the page hands the module its instance) and the frames of
    // the boot screen, on the page's clock.
    await page.evaluateOnNewDocument(() => {
      window.zbBench = { compiled: 0, frames: 0 };
      const instantiate = WebAssembly.instantiate;
      WebAssembly.instantiate = function (...args) {
        return instantiate.apply(this, args).then((made) => {
          window.zbBench.compiled = performance.now();
          return made;
        });
      };
    });
    const begun = Date.now();
    await page.goto(server.url, { waitUntil: 'domcontentloaded' });
    await page.evaluate(() => {
      const counting = setInterval(() => {
        if (!window.Module) return;
        clearInterval(counting);
        const after = Module.zbAfterFrame;
        Module.zbAfterFrame = function (...args) { window.zbBench.frames += 1; return after.apply(this, args); };
      }, 1);
    });
    await waitFor('"TAP TO START"', async () => (await probe(page))?.texts.includes('TAP TO START'), 120000);
    const shown = await page.evaluate(() => ({
      at: performance.now(),
      firstFrame: Module.zbFirstFrame,
      compiled: window.zbBench.compiled,
      frames: window.zbBench.frames,
      files: performance.getEntriesByType('resource')
        .filter((e) => /index\.(wasm|data|js)$/.test(e.name))
        .map((e) => ({ name: e.name.split('/').pop(), end: e.responseEnd, bytes: e.transferSize })),
    }));
    times.push(shown.at);
    firstFrames.push(shown.firstFrame);
    const last = Math.max(...shown.files.map((f) => f.end));
    arrived.push(last);
    console.log(`run ${run + 1}: "TAP TO START" at ${s(shown.at)} (${s(Date.now() - begun)} by the bench's clock), ` +
                `${(bytes / 1e6).toFixed(2)} MB over the line by then`);
    console.log(`  files: ${shown.files.map((f) => `${f.name} ${(f.bytes / 1e6).toFixed(2)} MB by ${s(f.end)}`).join(', ')}`);
    console.log(`  compiled at ${s(shown.compiled)}; first frame at ${s(shown.firstFrame)}; ` +
                `${shown.frames} frames of the boot screen to the prompt (${s(shown.at - shown.firstFrame)})`);
    await context.close();
  }
  console.log(`median: files in ${s(median(arrived))}, first frame ${s(median(firstFrames))}, ` +
              `"TAP TO START" ${s(median(times))} (aim: 5 s)`);
} finally {
  await browser.close();
  server.stop();
}
