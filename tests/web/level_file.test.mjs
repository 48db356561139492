// A level as one file in the page: EXPORT on a player's card downloads NAME.zigbeat; in a
// fresh profile OPEN A LEVEL's picker (#open-level) and a drop on the page open it into the
// player's levels, its card shows and it plays to a win; a hostile file gets its one line
// and nothing is kept. The song is a WAV, which only the browser decodes: the opening's check
// hears the song the file holds as the browser decodes it.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, phone, probe, resultLine, root, servePage, startGame, waitFor, waitForShown, waitPastAds } from './page_support.mjs';

let browser, server;
before(async () => { browser = await launchBrowser(); server = await servePage(); });
after(async () => { await browser?.close(); server?.stop(); });

const scale = phone.width / 720;
const at = ([x, y]) => [phone.width / 2 + x * scale, phone.height / 2 - y * scale];
const button = (shown, handler) => shown.buttons.find((b) => b.handler === handler && b.scale > 0.99);
async function press(page, shown, handler) {
  const b = button(shown, handler);
  assert.ok(b, `no button ${handler} in ${JSON.stringify(shown.buttons.map((x) => x.handler))}`);
  await page.touchscreen.tap(...at(b.at));
}
const menu = (page) => waitPastAds(page, 'the menu with OPEN A LEVEL',
  (s) => s.scene === 'MenuGame' && s.texts.includes('OPEN A LEVEL'));
const tmpDir = () => fs.mkdtempSync(path.join(os.tmpdir(), 'zigbeat-level-file-'));

const importedLine = (log) => {
  for (const line of log.lines) {
    const m = /^imported level (\d+): (.*)$/.exec(line);
    if (m) return { id: Number(m[1]), name: m[2] };
  }
  return null;
};

// What the page keeps of the player's levels: the keys of its IndexedDB store.
const keptFiles = (page) => page.evaluate(() => new Promise((resolve) => {
  const open = indexedDB.open('zigbeat-player');
  open.onsuccess = () => {
    const keys = open.result.transaction('files').objectStore('files').getAllKeys();
    keys.onsuccess = () => resolve(keys.result);
  };
}));

// Level 3's music as a player's WAV (mono, 22.05 kHz), decoded by the page's browser: a song
// the game's own decoder does not read, so the opening's check plays what the browser decodes.
async function wavSong(page, file) {
  const base64 = await page.evaluate(async () => {
    const bytes = await (await fetch('Musics/3.ogg')).arrayBuffer();
    const song = await new OfflineAudioContext(1, 1, 22050).decodeAudioData(bytes);
    const data = song.getChannelData(0), frames = data.length;
    const wav = new DataView(new ArrayBuffer(44 + frames * 2));
    const text = (at, s) => [...s].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
    text(0, 'RIFF'); wav.setUint32(4, 36 + frames * 2, true); text(8, 'WAVEfmt ');
    wav.setUint32(16, 16, true); wav.setUint16(20, 1, true); wav.setUint16(22, 1, true);
    wav.setUint32(24, 22050, true); wav.setUint32(28, 44100, true);
    wav.setUint16(32, 2, true); wav.setUint16(34, 16, true); text(36, 'data');
    wav.setUint32(40, frames * 2, true);
    for (let f = 0; f < frames; ++f) wav.setInt16(44 + f * 2, Math.max(-1, Math.min(1, data[f])) * 32767, true);
    let out = '';
    const all = new Uint8Array(wav.buffer);
    for (let i = 0; i < all.length; i += 32768) out += String.fromCharCode(...all.subarray(i, i + 32768));
    return btoa(out);
  });
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
}

// A drop of `file` on the page, as a file manager's drag ends.
async function dropFile(page, file) {
  await page.evaluate((name, base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    document.querySelector('#canvas').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, path.basename(file), fs.readFileSync(file).toString('base64'));
}

// A zip of stored entries, each {name, data}: enough to write a hostile level file by hand.
function storedZip(entries) {
  const locals = [], centrals = [];
  let offset = 0;
  for (const { name, data } of entries) {
    const nameBytes = Buffer.from(name), body = Buffer.from(data), crc = zlib.crc32(body);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14); local.writeUInt32LE(body.length, 18); local.writeUInt32LE(body.length, 22);
    local.writeUInt16LE(nameBytes.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16); central.writeUInt32LE(body.length, 20); central.writeUInt32LE(body.length, 24);
    central.writeUInt16LE(nameBytes.length, 28); central.writeUInt32LE(offset, 42);
    locals.push(local, nameBytes, body);
    centrals.push(central, nameBytes);
    offset += 30 + nameBytes.length + body.length;
  }
  const directory = Buffer.concat(centrals), end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// Opens `file` in a fresh profile by `how` ('picker' or 'drop'); gives the level it became.
async function openInFreshPage(file, how) {
  const { context, page, log } = await openPage(browser);
  await startGame(page, `${server.url}?no-ads`);
  const shown = await menu(page);
  const open = button(shown, 'ButtonOpenLevel');
  assert.ok(open && open.size[1] >= 88 - 0.5, JSON.stringify(open));
  if (how === 'picker') await (await page.$('#open-level')).uploadFile(file);
  else await dropFile(page, file);
  const level = await waitFor(`"imported level ID: NAME" (${how})`, () => importedLine(log), 120000);
  assert.equal(level.name, 'Shared Song', how);
  await waitForShown(page, `its card (${how})`, (s) => s.texts.includes('Shared Song'), 10000);
  await waitFor(`its files kept (${how})`, async () => {
    const kept = await keptFiles(page);
    return kept.includes('levels.json') && kept.some((k) => /^Musics\//.test(k));
  }, 10000);
  return { context, page, log, level };
}

describe('a level file in the page', () => {
  test('exported as a download, then opened in a fresh profile by the picker and by a drop: its card shows and it plays to a win', async () => {
    const downloads = tmpDir();
    const first = await openPage(browser);
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior',
      { behavior: 'allow', downloadPath: downloads, browserContextId: first.context.id });
    await startGame(first.page, `${server.url}?no-ads`);
    await menu(first.page);
    const song = path.join(tmpDir(), 'Shared Song.wav');
    await wavSong(first.page, song);
    await (await first.page.$('#import-song')).uploadFile(song);
    const preview = await waitForShown(first.page, 'the song laid and shown', (s) => !!button(s, 'ButtonPreviewKeep'), 120000);
    await press(first.page, preview, 'ButtonPreviewKeep');
    await waitFor('the song imported', () => importedLine(first.log), 60000);
    const card = await waitForShown(first.page, 'its card with EXPORT at rest', (s) => !!button(s, 'ExportClick'), 10000);
    await press(first.page, card, 'ExportClick');
    const file = path.join(downloads, 'Shared Song.zigbeat');
    await waitFor('the download', () => fs.existsSync(file) &&
      !fs.readdirSync(downloads).some((n) => n.endsWith('.crdownload')), 120000);
    const bytes = fs.readFileSync(file);
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'PK\x03\x04');
    for (const entry of ['level.json', 'song.wav', 'picture.png'])
      assert.ok(bytes.includes(Buffer.from(entry)), entry);
    await waitForShown(first.page, 'the toast naming the download', (s) => s.texts.includes('DOWNLOADED Shared Song.zigbeat'), 10000);
    assert.deepEqual(first.log.errors, []);
    await cdp.detach();
    await first.context.close();

    const picked = await openInFreshPage(file, 'picker');
    picked.log.lines.length = 0;
    await startGame(picked.page, `${server.url}?play=${picked.level.id}&autoplay=1&no-ads`);
    const result = await waitFor('the level\'s result line', () => resultLine(picked.log), 180000);
    assert.equal(result.result, 'win', JSON.stringify(result));
    assert.equal(result.level, picked.level.id);
    assert.deepEqual(picked.log.errors, []);
    await picked.context.close();

    const dropped = await openInFreshPage(file, 'drop');
    assert.deepEqual(dropped.log.errors, []);
    await dropped.context.close();
  });

  test('a file with an entry that climbs out ("..") gets its one line in the pop-up, and nothing is kept', async () => {
    const file = path.join(tmpDir(), 'Hostile.zigbeat');
    fs.writeFileSync(file, storedZip([
      { name: 'level.json', data: '{"format":"1.0"}' },
      { name: '../escape.txt', data: 'out of the folder' },
    ]));
    const { context, page, log } = await openPage(browser);
    await startGame(page, `${server.url}?no-ads`);
    await menu(page);
    await (await page.$('#open-level')).uploadFile(file);
    const failed = await waitForShown(page, 'the pop-up of a file that cannot be opened',
      (s) => s.texts.includes('CANNOT IMPORT THIS SONG'), 60000);
    const lines = log.lines.filter((l) => l.startsWith('zigbeat: error: '));
    assert.equal(lines.length, 1, lines.join('\n'));
    assert.match(lines[0], /^zigbeat: error: Hostile\.zigbeat: .*"\.\.\/escape\.txt".*climbs out of its folder/);
    assert.ok(failed.texts.join(' ').includes('Hostile.zigbeat'), JSON.stringify(failed.texts));
    assert.deepEqual(await keptFiles(page), []);
    assert.ok(!(await probe(page)).texts.includes('escape.txt'));
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});
