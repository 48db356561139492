// The page's import of a four-minute song in headless Chromium: how long from the song set on
// the picker's input to the laid song shown (decoding, the analysis, the three maps laid and
// each played through at every frame rate, in the worker), and the menu's frames meanwhile
// (the game's step and frame to frame, as page_budget.mjs measures them).
// Run: node bench/web/import_song.mjs   (after scripts/setup web and scripts/web --build)
// The song: level 3's music, decoded by the browser and played four times over, as a WAV.
import {
  launchBrowser, openPage, probe, servePage, startGame, waitFor, waitPastAds,
} from '../../tests/web/page_support.mjs';

function summary(list) {
  const sorted = [...list].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  return `mean ${mean.toFixed(2)} ms, p50 ${at(0.5).toFixed(2)}, p99 ${at(0.99).toFixed(2)}, ` +
         `max ${sorted[sorted.length - 1].toFixed(2)}`;
}

const kSeconds = 240;
const server = await servePage();
const browser = await launchBrowser();
try {
  const { page, log } = await openPage(browser);
  await startGame(page, `${server.url}?no-ads`);
  await waitPastAds(page, 'the menu', (s) => s.scene === 'MenuGame' && s.texts.includes('ADD A SONG'));
  // A four-minute WAV made in the page, so the file set is what a picker would give.
  await page.evaluate(async (seconds) => {
    const bytes = await (await fetch('Musics/3.ogg')).arrayBuffer();
    const song = await new OfflineAudioContext(2, 1, 44100).decodeAudioData(bytes);
    const frames = seconds * 44100, channels = song.numberOfChannels;
    const wav = new DataView(new ArrayBuffer(44 + frames * channels * 2));
    const text = (at, s) => [...s].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF'); wav.setUint32(4, 36 + frames * channels * 2, true); text(8, 'WAVEfmt ');
    wav.setUint32(16, 16, true); wav.setUint16(20, 1, true); wav.setUint16(22, channels, true);
    wav.setUint32(24, 44100, true); wav.setUint32(28, 44100 * channels * 2, true);
    wav.setUint16(32, channels * 2, true); wav.setUint16(34, 16, true); text(36, 'data');
    wav.setUint32(40, frames * channels * 2, true);
    const data = [...Array(channels).keys()].map((c) => song.getChannelData(c));
    for (let f = 0, at = 44; f < frames; ++f)
      for (let c = 0; c < channels; ++c, at += 2)
        wav.setInt16(at, Math.max(-1, Math.min(1, data[c][f % song.length])) * 32767, true);
    window.zbBenchSong = new File([wav.buffer], 'Four minutes.wav', { type: 'audio/wav' });
  }, kSeconds);
  const started = Date.now();
  await page.evaluate(() => {
    Module.zbStepTimes = []; Module.zbFrameGaps = [];
    const input = document.getElementById('import-song');
    const files = new DataTransfer();
    files.items.add(window.zbBenchSong);
    input.files = files.files;
    input.dispatchEvent(new Event('change'));
  });
  await waitFor('the laid song shown', async () => log.lines.some((l) => l.startsWith('preview: ')) ||
    log.lines.find((l) => l.startsWith('zigbeat: error: ')), 120000);
  const seconds = (Date.now() - started) / 1000;
  const { steps, gaps } = await page.evaluate(() => ({ steps: Module.zbStepTimes, gaps: Module.zbFrameGaps }));
  const error = log.lines.find((l) => l.startsWith('zigbeat: error: '));
  if (error) throw new Error(error);
  const late = gaps.filter((g) => g > 1.5 * (1000 / 60)).length;
  console.log(`import of a ${kSeconds / 60}-minute song, picked to shown: ${seconds.toFixed(1)} s (budget 10 s)`);
  console.log(`  ${log.lines.find((l) => l.startsWith('preview: '))}`);
  console.log(`  the menu's step meanwhile: ${summary(steps)}`);
  console.log(`  frame to frame: ${summary(gaps)}; ${late} of ${gaps.length} later than 1.5 refreshes`);
  // The game shows the preview at its next frame after the line.
  await waitFor('the preview shown', async () => (await probe(page)).buttons.some((b) => b.handler === 'ButtonPreviewKeep'), 10000);
} finally {
  await browser.close();
  server.stop();
}
