// The player's own music in the page: a song set on the page's file input (#import-song, what
// the phone's picker behind ADD A SONG fills) is imported in the page's worker, kept as its
// card, played to a win with autoplay, found again with its stars after a reload, and
// removed; a file that is not audio gets the desktop's one line; the corners laid are the
// desktop import's; a storage without room keeps nothing of the song; the card's buttons
// are a thumb's size on a small phone.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build; the corner
// test runs the desktop game too: build/debug, or the binary named by ZIGBEAT_DESKTOP)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, resultLine, root, servePage, startGame, waitFor, waitForShown, waitPastAds } from './page_support.mjs';
import { button, errorLines, folderFiles, importedLine, keptFiles, menu, press, songFile } from './import_support.mjs';

let browser, server;
before(async () => { browser = await launchBrowser(); server = await servePage(); });
after(async () => { await browser?.close(); server?.stop(); });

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

// Seconds from the start tap until the ball reaches each corner of a saved map: from the
// start piece through the corner nodes in order, at the level's speed (the map's geometry
// read back, as tests/tools/map_corners.h reads it for the desktop's tests).
function cornerSeconds(map, speed) {
  const child = (o, name) => (o.children || []).find((c) => c.name === name);
  const at = (o, origin) => ({ x: origin.x + o.position[0], y: origin.y + o.position[1] });
  const corners = child(map, 'Conner'), lines = child(map, 'Line');
  const origin = at(map, { x: 0, y: 0 });
  let ball = at(child(lines, '0'), at(lines, origin));
  const folder = at(corners, origin);
  const out = [];
  let along = 0;
  for (const node of corners.children) {
    assert.equal(node.name, String(out.length + 1), 'the corners in the order the ball meets them');
    const next = at(node, folder);
    along += Math.hypot(next.x - ball.x, next.y - ball.y);
    ball = next;
    out.push(along / speed);
  }
  return out;
}

// Each difficulty's corner times from a levels folder's files ({path: text}).
function cornersByDifficulty(files) {
  const out = {};
  for (const level of JSON.parse(files['levels.json']).Level)
    out[level.difficulty] = cornerSeconds(JSON.parse(files[`Maps/${level.id}.json`]), level.speed);
  return out;
}

// Picks `file` on the page's input and keeps what the import laid (KEEP on its preview);
// gives the preview shown, or null when the import ended without one (its pop-up is shown).
async function importInPage(page, file) {
  await (await page.$('#import-song')).uploadFile(file);
  const shown = await waitForShown(page, 'the song laid and shown, or its failure',
    (s) => !!button(s, 'ButtonPreviewKeep') || s.texts.includes('CANNOT IMPORT THIS SONG'), 120000);
  if (!button(shown, 'ButtonPreviewKeep')) return null;
  await press(page, shown, 'ButtonPreviewKeep');
  return shown;
}

describe('the same song imported in the page and by the desktop', () => {
  test('every difficulty lays the same corners, each within 1 ms of the desktop\'s', async () => {
    const song = songFile('Same Song.ogg');
    const desktop = process.env.ZIGBEAT_DESKTOP || path.join(root, 'build', 'debug', 'src', 'app', 'zigbeat');
    assert.ok(fs.existsSync(desktop), `${desktop}: no desktop game to compare with (cmake --build --preset debug)`);
    const data = fs.mkdtempSync(path.join(os.tmpdir(), 'zigbeat-import-desktop-'));
    const run = spawnSync(desktop, ['--import', song, '--data-dir', data, '--assets', path.join(root, 'assets')],
      { encoding: 'utf8', timeout: 300000 });
    assert.equal(run.status, 0, run.stderr);
    const levels = path.join(data, 'levels');
    const read = (rel) => fs.readFileSync(path.join(levels, rel), 'utf8');
    const desktopFiles = { 'levels.json': read('levels.json') };
    for (const name of fs.readdirSync(path.join(levels, 'Maps'))) desktopFiles[`Maps/${name}`] = read(`Maps/${name}`);
    const onDesktop = cornersByDifficulty(desktopFiles);

    const { context, page, log } = await openPage(browser);
    await startGame(page, `${server.url}?no-ads`);
    await menu(page);
    assert.ok(await importInPage(page, song), JSON.stringify(errorLines(log)));
    await waitFor('"imported level ID: NAME"', () => importedLine(log), 60000);
    const inPage = cornersByDifficulty(await keptFiles(page, true));

    assert.deepEqual(Object.keys(inPage).sort(), Object.keys(onDesktop).sort());
    for (const [difficulty, corners] of Object.entries(onDesktop)) {
      assert.equal(inPage[difficulty].length, corners.length, `${difficulty}: corners`);
      const worst = Math.max(...corners.map((t, i) => Math.abs(t - inPage[difficulty][i])));
      assert.ok(worst <= 0.001, `${difficulty}: a corner ${(worst * 1000).toFixed(3)} ms from the desktop's`);
    }
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});

// What the browser does when a write would pass the page's storage quota: the transaction
// takes its puts, then aborts with a QuotaExceededError. Only the player's levels' database,
// and only while window.zbNoRoom is set.
function refuseRoom() {
  window.zbNoRoom = false;
  const transaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    const t = transaction.apply(this, args);
    if (!window.zbNoRoom || this.name !== 'zigbeat-player' || args[1] !== 'readwrite') return t;
    const full = new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    Object.defineProperty(t, 'error', { get: () => full });
    setTimeout(() => t.abort(), 0);
    return t;
  };
}

describe('a song the browser has no room for', () => {
  test('says so in one line, keeps nothing of it, and is kept once there is room', async () => {
    const { context, page, log } = await openPage(browser);
    await page.evaluateOnNewDocument(refuseRoom);
    await startGame(page, `${server.url}?no-ads`);
    await menu(page);
    await page.evaluate(() => { window.zbNoRoom = true; });
    const song = songFile('Big Song.ogg');
    assert.ok(await importInPage(page, song));
    const failed = await waitForShown(page, 'the pop-up of the song not kept',
      (s) => s.texts.includes('CANNOT IMPORT THIS SONG'), 60000);
    assert.deepEqual(errorLines(log),
      ['zigbeat: error: Big Song.ogg: the browser has no room to keep it (its storage is full); nothing was kept']);
    const text = failed.texts.join(' ').replace(/\s+/g, ' ');
    assert.ok(text.includes('no room to keep it'), text);
    assert.equal(importedLine(log), null);
    // Nothing half-written: not in the storage, not in the page's folder, no card.
    assert.deepEqual(await keptFiles(page), {});
    assert.deepEqual(await folderFiles(page), []);
    await press(page, failed, 'ButtonImportFailedHide');
    const after = await waitForShown(page, 'the pop-up closed', (s) => !s.texts.includes('CANNOT IMPORT THIS SONG'), 10000);
    assert.ok(!after.texts.includes('Big Song'), JSON.stringify(after.texts));

    // Room again: the same song is kept whole, and a reload finds it.
    await page.evaluate(() => { window.zbNoRoom = false; });
    assert.ok(await importInPage(page, song), JSON.stringify(errorLines(log)));
    const level = await waitFor('"imported level ID: NAME"', () => importedLine(log), 60000);
    assert.equal(level.name, 'Big Song');
    const kept = Object.keys(await keptFiles(page)).sort();
    assert.deepEqual(kept, await folderFiles(page));
    for (const want of [/^levels\.json$/, /^Musics\//, /^Maps\//])
      assert.ok(kept.some((k) => want.test(k)), `${want} in ${kept}`);
    await startGame(page, `${server.url}?no-ads`);
    await waitPastAds(page, 'the card after a reload', (s) => s.scene === 'MenuGame' && s.texts.includes('Big Song'));
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});

describe('a player\'s card on a 360 px-wide phone', () => {
  // 0.5 CSS px a design unit: 44 CSS px are 88 units.
  const small = { width: 360, height: 640, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
  test('each of its buttons takes a thumb\'s press of 44 CSS px, none of it covered by another', async () => {
    const { context, page, log } = await openPage(browser, { viewport: small });
    await startGame(page, `${server.url}?no-ads`);
    await menu(page);
    await (await page.$('#import-song')).uploadFile(songFile('Small Phone.ogg'));
    const preview = await waitForShown(page, 'the song laid and shown', (s) => !!button(s, 'ButtonPreviewKeep'), 120000);
    await press(page, preview, 'ButtonPreviewKeep', small);
    await waitFor('"imported level ID: NAME"', () => importedLine(log), 60000);
    // The card at rest in the middle, with its × and tempo.
    const card = await waitForShown(page, 'the card at rest', (s) => !!button(s, 'RemoveClick') && !!button(s, 'TempoClick'), 10000);
    // Its own buttons: the card's body (LevelClick) lies under them all, as it should.
    const remove = button(card, 'RemoveClick');
    const own = ['RemoveClick', 'TempoClick', 'DifficultyClick0', 'DifficultyClick1', 'DifficultyClick2', 'ExportClick', 'PracticeClick'];
    const buttons = card.buttons.filter((b) => own.includes(b.handler) && Math.abs(b.scale - remove.scale) < 1e-3);
    assert.ok(buttons.length >= 6, JSON.stringify(card.buttons));
    const rect = (b) => ({ left: b.at[0] - b.size[0] / 2, right: b.at[0] + b.size[0] / 2,
      bottom: b.at[1] - b.size[1] / 2, top: b.at[1] + b.size[1] / 2 });
    const found = [];
    for (const b of buttons) {
      if (b.size[0] < 88 - 0.5 || b.size[1] < 88 - 0.5) found.push(`${b.handler} ${b.size.map((v) => v.toFixed(0)).join(' x ')}`);
      for (const other of buttons) {
        if (other === b) continue;
        const r = rect(b), o = rect(other);
        const across = Math.min(r.right, o.right) - Math.max(r.left, o.left);
        const up = Math.min(r.top, o.top) - Math.max(r.bottom, o.bottom);
        if (across > 0.5 && up > 0.5 && b.handler < other.handler)
          found.push(`${b.handler} and ${other.handler} share ${across.toFixed(0)} x ${up.toFixed(0)}`);
      }
    }
    assert.deepEqual(found, []);
    // The × takes a press at the edge of its area toward the card's corner.
    const outward = Math.sign(remove.at[0]) * (remove.size[0] / 2 - 4);
    await page.touchscreen.tap(small.width / 2 + (remove.at[0] + outward) * 0.5, small.height / 2 - remove.at[1] * 0.5);
    await waitForShown(page, 'the removal asked', (s) => !!button(s, 'ButtonRemoveYes'), 10000);
    assert.deepEqual(log.errors, []);
    await context.close();
  });
});
