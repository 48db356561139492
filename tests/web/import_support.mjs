// What the tests of the page's import share: the card and pop-up buttons pressed as a thumb
// would, a song file under a player's name, the console's lines of an import, and the
// player's levels as the page keeps them (IndexedDB "zigbeat-player", files by their path in
// the levels folder).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { phone, root, waitPastAds } from './page_support.mjs';

// A button at rest (not on a card drawn shrunk on its way through the list).
export const button = (shown, handler) => shown.buttons.find((b) => b.handler === handler && b.scale > 0.99);

// Taps a button's middle, in CSS px of a page `viewport` wide (720 design units across).
export async function press(page, shown, handler, viewport = phone) {
  const b = button(shown, handler);
  assert.ok(b, `no button ${handler} in ${JSON.stringify(shown.buttons.map((x) => x.handler))}`);
  const scale = viewport.width / 720;
  await page.touchscreen.tap(viewport.width / 2 + b.at[0] * scale, viewport.height / 2 - b.at[1] * scale);
}

// A song of the game's own music (level 3's), under a name a player's file would have.
export function songFile(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zigbeat-import-'));
  const file = path.join(dir, name);
  fs.copyFileSync(path.join(root, 'assets', 'Musics', '3.ogg'), file);
  return file;
}

// "imported level ID: NAME" in the console, as {id, name}; null before it.
export function importedLine(log) {
  for (const line of log.lines) {
    const m = /^imported level (\d+): (.*)$/.exec(line);
    if (m) return { id: Number(m[1]), name: m[2] };
  }
  return null;
}

export const errorLines = (log) => log.lines.filter((l) => l.startsWith('zigbeat: error: '));

export async function menu(page) {
  return waitPastAds(page, 'the menu with MY SONGS', (s) => s.scene === 'MenuGame' && s.texts.includes('ADD A SONG'));
}

// The player's levels the page keeps: {path in the folder: its text}, or only the paths
// (values null) when `withText` is false.
export function keptFiles(page, withText = false) {
  return page.evaluate((withText) => new Promise((resolve, reject) => {
    const open = indexedDB.open('zigbeat-player');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const out = {};
      const files = open.result.transaction('files').objectStore('files').openCursor();
      files.onsuccess = () => {
        const cursor = files.result;
        if (!cursor) { open.result.close(); return resolve(out); }
        out[cursor.key] = withText ? new TextDecoder().decode(cursor.value) : null;
        cursor.continue();
      };
    };
  }), withText);
}

// Every file of the page's levels folder in its memory, but an import's own work.
export function folderFiles(page) {
  return page.evaluate(() => {
    const out = [];
    const walk = (dir, rel) => {
      for (const name of Module.FS.readdir(dir)) {
        if (name === '.' || name === '..' || (!rel && (name.startsWith('.import-') || name === '.lock'))) continue;
        const r = rel ? `${rel}/${name}` : name, p = `${dir}/${name}`;
        if (Module.FS.isDir(Module.FS.stat(p).mode)) walk(p, r); else out.push(r);
      }
    };
    walk('/zigbeat-player/levels', '');
    return out.sort();
  });
}
