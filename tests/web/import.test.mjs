// The player's own music in the page: a song set on the page's file input (#import-song, what
// the phone's picker behind ADD A SONG fills) is imported in the page's worker, kept as its
// card, played to a win with autoplay, found again with its stars after a reload, and
// removed; a file that is not audio gets the desktop's one line.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, phone, probe, resultLine, root, servePage, startGame, waitFor, waitForShown, waitPastAds } from './page_support.mjs';

let browser, server;
before(async () => { browser = await launchBrowser(); server = await servePage(); });
after(async () => { await browser?.close(); server?.stop(); });

// A button's middle in CSS px of the phone's page (720 design units across its 405 px).
const scale = phone.width / 720;
const at = ([x, y]) => [phone.width / 2 + x * scale, phone.height / 2 - y * scale];
const button = (shown, handler) => shown.buttons.find((b) => b.handler === handler && b.scale > 0.99);
async function press(page, shown, handler) {
  const b = button(shown, handler);
  assert.ok(b, `no button ${handler} in ${JSON.stringify(shown.buttons.map((x) => x.handler))}`);
  await page.touchscreen.tap(...at(b.at));
}

// A song of the game's own music, under a name a player's file would have.
function songFile(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigbeat-import-'));
  const file = path.join(dir, name);
  fs.copyFileSync(path.join(root, 'assets', 'Musics', '3.ogg'), file);
  return file;
}

const importedLine = (log) => {
  for (const line of log.lines) {
    const m = /^imported level (\d+): (.*)$/.exec(line);
    if (m) return { id: Number(m[1]), name: m[2] };
  }
  return null;
};

async function menu(page) {
  return waitPastAds(page, 'the menu with MY SONGS', (s) => s.scene === 'MenuGame' && s.texts.includes('ADD A SONG'));
}

describe('a song of the player\'s, imported in the page', () => {
  test('picked, kept, played to a win, found again with its stars after a reload, and removed', async () => {
    const { context, page, log } = await openPage(browser);
    await startGame(page, `${server.url}?no-ads`);
    const shown = await menu(page);
    const add = button(shown, 'ButtonAddSong');
    assert.ok(add && add.size[1] >= 88 - 0.5, JSON.stringify(add));
    const input = await page.$('#import-song');
    await input.uploadFile(songFile('My Song.ogg'));
    // Laid and checked in the worker, then shown before it is kept.
    const preview = await waitForShown(page, 'the song laid and shown', (s) => !!button(s, 'ButtonPreviewKeep'), 120000);
    for (const handler of ['ButtonPreviewKeep', 'ButtonPreviewCancel'])
      assert.ok(button(preview, handler).size[1] >= 88 - 0.5, handler);
    await press(page, preview, 'ButtonPreviewKeep');
    const level = await waitFor('"imported level ID: NAME"', () => importedLine(log), 60000);
    assert.equal(level.name, 'My Song');
    await waitForShown(page, 'its card', (s) => s.texts.includes('My Song'), 10000);
    assert.ok(await page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('zigbeat-player');
      open.onsuccess = () => {
        const keys = open.result.transaction('files').objectStore('files').getAllKeys();
        keys.onsuccess = () => resolve(keys.result.includes('levels.json') && keys.result.some((k) => /^Musics\//.test(k)));
      };
    })));

    // Autoplayed to a win through the URL, as any level.
    log.lines.length = 0;
    await startGame(page, `${server.url}?play=${level.id}&autoplay=1&no-ads`);
    const result = await waitFor('the level\'s result line', () => resultLine(log), 180000);
    assert.equal(result.result, 'win', JSON.stringify(result));
    assert.equal(result.stars, 3, JSON.stringify(result));

    // After a reload: the card, with the stars it won.
    await startGame(page, `${server.url}?no-ads`);
    const again = await waitPastAds(page, 'the card after a reload', (s) => s.scene === 'MenuGame' && s.texts.includes('My Song'));
    assert.ok(again.pictures.filter((p) => /star/i.test(p)).length > 0, JSON.stringify(again.pictures));

    // Removed: its × asks, REMOVE takes it, and a reload finds it gone.
    // The menu opens on the card last played: its × at rest in the middle.
    const resting = await waitForShown(page, 'the card\'s × at rest', (s) => !!button(s, 'RemoveClick'), 10000);
    await press(page, resting, 'RemoveClick');
    const ask = await waitForShown(page, 'the removal asked', (s) => !!button(s, 'ButtonRemoveYes'), 10000);
    await press(page, ask, 'ButtonRemoveYes');
    await waitForShown(page, 'the card gone', (s) => !s.texts.includes('My Song'), 10000);
    await waitFor('the storage written', () => page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('zigbeat-player');
      open.onsuccess = () => {
        const keys = open.result.transaction('files').objectStore('files').getAllKeys();
        keys.onsuccess = () => resolve(!keys.result.some((k) => /^Musics\//.test(k)));
      };
    })), 10000);
    await startGame(page, `${server.url}?no-ads`);
    const gone = await menu(page);
    assert.ok(!gone.texts.includes('My Song'), JSON.stringify(gone.texts));
    assert.deepEqual(log.errors, []);
    await context.close();
  });

  test('a text file gets the desktop\'s one line in the pop-up, and nothing is kept', async () => {
    const { context, page, log } = await openPage(browser);
    await startGame(page, `${server.url}?no-ads`);
    await menu(page);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigbeat-import-'));
    const file = path.join(dir, 'notes.txt');
    fs.writeFileSync(file, 'not a song at all\n'.repeat(100));
    await (await page.$('#import-song')).uploadFile(file);
    const failed = await waitForShown(page, 'the pop-up of a song that cannot be imported',
      (s) => s.texts.includes('CANNOT IMPORT THIS SONG'), 60000);
    const line = log.lines.find((l) => l.startsWith('zigbeat: error: '));
    assert.match(line, /^zigbeat: error: notes\.txt: not an audio file the game can read \(/);
    const text = failed.texts.join(' ').replace(/\s+/g, ' ');
    assert.ok(text.includes('notes.txt: not an audio file the game can'), text);
    assert.ok(button(failed, 'ButtonImportFailedHide').size[1] >= 88 - 0.5);
    const kept = await page.evaluate(() => new Promise((resolve) => {
      const open = indexedDB.open('zigbeat-player');
      open.onsuccess = () => {
        const keys = open.result.transaction('files').objectStore('files').getAllKeys();
        keys.onsuccess = () => resolve(keys.result);
      };
    }));
    assert.deepEqual(kept, []);
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});
