// Practice in the page: at 0.75 the laps run and the song is heard at 0.75 of its speed.
// What the page plays is captured where it meets the speakers (every node the game connects
// to the context's output is also fed to a recorder), and its onsets (short-time energy,
// which the game does not use) are lined up with the song's own, decoded by the browser.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, probe, root, servePage, startGame, waitPastAds } from './page_support.mjs';

let server, browser;
before(async () => {
  server = await servePage();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

// In the page before the game: a recorder beside the output of every audio context, which
// keeps the energy of each 10 ms of what is heard (window.zbHeard), and the same measure
// for any samples (window.zbEnergy).
function recordWhatIsPlayed() {
  window.zbEnergy = (samples, rate) => {
    const hop = Math.round(rate / 100), energy = [];
    for (let i = 0; i + hop <= samples.length; i += hop) {
      let e = 0;
      for (let j = i; j < i + hop; ++j) e += samples[j] * samples[j];
      energy.push(e / hop);
    }
    return energy;
  };
  const heard = { energy: [], sum: 0, count: 0 };
  window.zbHeard = heard;
  const connect = AudioNode.prototype.connect;
  const recorders = new Map();
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      let recorder = recorders.get(this.context);
      if (!recorder) {
        recorder = this.context.createScriptProcessor(4096, 1, 1);
        const hop = Math.round(this.context.sampleRate / 100);
        recorder.onaudioprocess = (e) => {
          for (const v of e.inputBuffer.getChannelData(0)) {
            heard.sum += v * v;
            if (++heard.count === hop) {
              heard.energy.push(heard.sum / hop);
              heard.sum = heard.count = 0;
            }
          }
        };
        connect.call(recorder, target);
        recorders.set(this.context, recorder);
      }
      connect.call(this, recorder);
    }
    return connect.call(this, target, ...rest);
  };
}

// Onsets in an energy curve of 10 ms steps: a step well above the 100 ms before it, at
// least 80 ms after the last. Seconds from the first step.
function onsets(energy) {
  const found = [];
  for (let k = 10; k < energy.length; ++k) {
    let before = 0;
    for (let j = k - 10; j < k; ++j) before += energy[j];
    before /= 10;
    if (energy[k] > 4 * before + 1e-6 && energy[k] > 1e-4) {
      const t = k / 100;
      if (!found.length || t - found[found.length - 1] >= 0.08) found.push(t);
    }
  }
  return found;
}

// The rate that lines the heard onsets up with the song's best: for each rate, the most
// heard onsets one offset explains within 15 ms (heard = offset + song / rate).
function bestRate(heard, song) {
  let best = { rate: 0, matched: 0 };
  for (let r = 0.45; r <= 1.1; r += 0.0025) {
    const votes = new Map();
    for (const h of heard)
      for (const s of song) {
        const bin = Math.round((h - s / r) / 0.015);
        votes.set(bin, (votes.get(bin) || 0) + 1);
      }
    let top = 0;
    for (const [bin, n] of votes) top = Math.max(top, n + (votes.get(bin + 1) || 0));
    if (top > best.matched) best = { rate: r, matched: top };
  }
  return best;
}

describe('practice in the page', () => {
  test('at 0.75 the laps run, the rate shows, and the song is heard at 0.75 of its speed', async () => {
    const { context, page, log } = await openPage(browser);
    await page.evaluateOnNewDocument(recordWhatIsPlayed);
    await startGame(page, `${server.url}?no-ads&play=1&autoplay=1&practice&rate=0.75&from=8&to=24`);
    const shown = await waitPastAds(page, 'two laps of practice',
      (s) => s.texts.some((t) => t.startsWith('LAP 2:')), 240000);
    assert.ok(shown.texts.some((t) => t.startsWith('PRACTICE  75 %')), JSON.stringify(shown.texts));
    const lap = shown.texts.find((t) => t.startsWith('LAP 2:'));
    assert.match(lap, /^LAP 2: 16 PERFECT/, lap);

    // What was heard through both laps. Each lap starts the song again, so one offset lines
    // up one lap's onsets with the song's.
    const heardOnsets = onsets(await page.evaluate(() => window.zbHeard.energy));
    assert.ok(heardOnsets.length >= 24, `only ${heardOnsets.length} onsets heard`);

    // The song itself, decoded by the browser from the shipped file.
    const ogg = fs.readFileSync(path.join(root, 'assets', 'Musics', '1.ogg')).toString('base64');
    const songEnergy = await page.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const decoded = await new OfflineAudioContext(1, 1, 44100).decodeAudioData(bytes.buffer);
      return window.zbEnergy(decoded.getChannelData(0), decoded.sampleRate);
    }, ogg);
    const songOnsets = onsets(songEnergy).filter((t) => t < 60);
    const found = bestRate(heardOnsets, songOnsets);
    assert.ok(Math.abs(found.rate - 0.75) <= 0.015,
      `the heard song runs at ${found.rate.toFixed(3)} of its speed (${found.matched} onsets line up)`);
    // A lap's 16 corners and what lies between them.
    assert.ok(found.matched >= 16, `${found.matched} onsets line up`);

    // The stretch's cost to the frames, for the record (frames are measured in bench/, not here).
    const cost = (await probe(page)).stretch;
    console.log(`stretch: longest frame step ${cost.longestStepMs.toFixed(2)} ms, ${cost.totalMs.toFixed(0)} ms in all`);
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});
