// The import's check in the page plays its games side by side in check workers. Here the
// check workers are stand-ins on the same channel (a real game cannot be made to lose on
// demand): each answers every game at once as won, but those a plan makes lose or makes the
// worker fail. What the import then does is the desktop's: a level lost is dropped, the
// difficulty asked for names its first loss in the order of the frame rates, and a check
// that died is "a check of the level stopped", with the other workers playing on.
// Run: node --test tests/web/   (after scripts/setup web and scripts/web --build)
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { launchBrowser, openPage, servePage, startGame, waitFor } from './page_support.mjs';
import { errorLines, menu, songFile } from './import_support.mjs';

let browser, server;
before(async () => { browser = await launchBrowser(); server = await servePage(); });
after(async () => { await browser?.close(); server?.stop(); });

// In the page before it loads: a worker the page hands a check channel to is a stand-in
// playing `plan` ({"DIFFICULTY RATE": verdict, or "fail" to throw}; RATE is the check's
// index of the frame rate: 0 is 30 Hz, 4 is 1,000 Hz); every other worker is the real one.
function standInCheckers(plan) {
  const source = `
    const plan = ${JSON.stringify(plan)};
    onmessage = (e) => {
      const port = e.data.checkPort;
      let difficulty = {};
      port.onmessage = (m) => {
        if (m.data.checkFolder) {
          const levels = JSON.parse(new TextDecoder().decode(m.data.checkFolder.files['levels.json'])).Level;
          for (const level of levels) difficulty[level.id] = level.difficulty;
          return;
        }
        const game = m.data.checkGame;
        const verdict = plan[difficulty[game.id] + ' ' + game.rate] ?? plan['any'] ?? '';
        if (verdict === 'fail') throw new Error('a stand-in check worker fails');
        port.postMessage({ verdict });
      };
    };`;
  const standIn = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  const Real = window.Worker;
  // Made at the first message, which says which worker it is.
  window.Worker = function (url, options) {
    let worker = null;
    const handlers = {};
    return {
      postMessage(message, transfer) {
        if (!worker) {
          worker = new Real(message && message.checkPort ? standIn : url, options);
          Object.assign(worker, handlers);
        }
        worker.postMessage(message, transfer);
      },
      terminate() { worker?.terminate(); },
      set onmessage(f) { handlers.onmessage = f; if (worker) worker.onmessage = f; },
      set onerror(f) { handlers.onerror = f; if (worker) worker.onerror = f; },
    };
  };
}

const lost = (rate) => `autoplay at ${rate}: fail with 2 stars`;
const cannotBeWon = (why) =>
  `zigbeat: error: Checked.ogg: the level made from it cannot be won (${why}); try another difficulty, or tap one yourself in the authoring mode`;

describe('the import\'s check played side by side', () => {
  const cases = [
    { what: 'easy lost at 1,000 Hz: the song keeps normal and hard',
      plan: { 'easy 4': lost('1000 Hz') }, preview: /corners 0 [1-9]\d* [1-9]\d*$/ },
    { what: 'hard lost at 30 Hz: the song keeps easy and normal',
      plan: { 'hard 0': lost('30 Hz') }, preview: /corners [1-9]\d* [1-9]\d* 0$/ },
    { what: 'normal, asked for, lost at 1,000 Hz and at 30 Hz: its line names 30 Hz',
      plan: { 'normal 4': lost('1000 Hz'), 'normal 0': lost('30 Hz') }, error: cannotBeWon(lost('30 Hz')) },
    { what: 'a check worker fails on normal at 60 Hz: the check of the level stopped',
      plan: { 'normal 1': 'fail' }, error: cannotBeWon('a check of the level stopped') },
    { what: 'every check worker fails: the games left stop with them',
      plan: { any: 'fail' }, error: cannotBeWon('a check of the level stopped') },
  ];
  for (const c of cases) {
    test(c.what, async () => {
      const { context, page, log } = await openPage(browser);
      await page.evaluateOnNewDocument(standInCheckers, c.plan);
      await startGame(page, `${server.url}?no-ads`);
      await menu(page);
      await (await page.$('#import-song')).uploadFile(songFile('Checked.ogg'));
      const end = await waitFor('the preview or the error line', () =>
        log.lines.find((l) => l.startsWith('preview: ')) || errorLines(log)[0], 120000);
      if (c.preview) assert.match(end, c.preview);
      else assert.equal(end, c.error);
      assert.deepEqual(log.errors, []);
      await context.close();
    });
  }
});
