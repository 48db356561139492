// The import worker (import.js): the game's own import, built for a Web Worker, run once with
// the command line the page's child is given (src/platform/web/page_import.js). It takes the
// player's levels folder and the song (its bytes and the samples the browser decoded),
// prints what a desktop import child prints, a line a message, and ends with the files of
// the levels folder it changed or removed.
//
// The same module is also a check worker: the page starts a few of them with the import (as
// the desktop's check forks a process for each frame rate), each on a channel of its own to
// the import. The import's check (src/app/run_import.cpp) hands each a copy of the laid
// levels' folder and gives them its games one at a time (zbPlaySideBySide); each plays a
// game with the game's own check (zb_check_game) and answers what it gave.
var zbJob = null, zbReady = false, zbEnded = false;
var zbFolder = '/zigbeat-player/levels', zbSongs = '/zigbeat-import';
var zbExports = '/zigbeat-export';  // an export's level file, handed to the page as a download
var zbBefore = {};  // what the folder held: path in it -> size
var zbSong = null;  // the song imported: {decoded, print}, for the check's copies of it
var zbCheckers = [];  // the import's check workers: {port, busy, gone}
var zbCheckWork = [];  // a check worker's: what it was given, waiting for its runtime
var zbCheckPort = null;  // a check worker's channel to the import

// Onto the Module the assets' package (packed in before this) has begun.
Object.assign(Module, {
  noInitialRun: true,
  print: function (line) { postMessage({ out: line }); },
  printErr: function (line) { postMessage({ err: line }); },
  onRuntimeInitialized: function () { zbReady = true; zbCheckNext(); zbRun(); },
  onExit: function (code) { zbEnd(code); },
  // The answer to a preview is the page's to give: this worker lays and keeps in its own
  // memory, and the page keeps its files only when the player says so.
  stdin: (function () {
    var answer = Array.from('keep\n', function (c) { return c.charCodeAt(0); }), at = 0;
    return function () { return at < answer.length ? answer[at++] : null; };
  })(),
});

onmessage = function (e) {
  if (e.data.checkPort) {
    // A check worker: its work comes on the channel from the import.
    zbCheckPort = e.data.checkPort;
    zbCheckPort.onmessage = function (m) { zbCheckWork.push(m.data); zbCheckNext(); };
    return;
  }
  if (e.data.checkerGone !== undefined) {
    // The page saw one of the check workers fail.
    var checker = zbCheckers[e.data.checkerGone];
    if (checker && !checker.gone) { checker.gone = true; if (checker.onGone) checker.onGone(); }
    return;
  }
  zbJob = e.data;
  zbCheckers = (zbJob.checkPorts || []).map(function (port) { return { port: port, busy: null, gone: false }; });
  zbRun();
};

// Every game asked ({assets, folder, games: [{id, rate}...]}) played by the check workers, each
// taking the next as it finishes one: a promise of what each gave ('' when won), in the order
// asked; null when there are no check workers.
Module.zbPlaySideBySide = function (ask) {
  var live = zbCheckers.filter(function (c) { return !c.gone; });
  if (!live.length) return Promise.resolve(null);
  var files = {};
  var walk = function (dir, rel) {
    FS.readdir(dir).forEach(function (name) {
      if (name === '.' || name === '..') return;
      var r = rel ? rel + '/' + name : name, path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) walk(path, r); else files[r] = FS.readFile(path);
    });
  };
  walk(ask.folder, '');
  return new Promise(function (resolve) {
    var verdicts = ask.games.map(function () { return null; }), next = 0, left = ask.games.length;
    var give = function (checker) {
      if (checker.gone || next >= ask.games.length) return;
      checker.busy = next++;
      checker.port.postMessage({ checkGame: ask.games[checker.busy] });
    };
    var answered = function (checker, verdict) {
      verdicts[checker.busy] = verdict;
      checker.busy = null;
      --left;
      give(checker);
    };
    var done = function () { if (left === 0) { left = -1; resolve(verdicts); } };
    live.forEach(function (checker) {
      checker.port.onmessage = function (e) { if (checker.busy !== null) answered(checker, e.data.verdict); done(); };
      // A worker that fails takes its game with it, as a check process that dies does; the
      // others play what is left, and without any the rest is lost too.
      checker.onGone = function () {
        if (checker.busy !== null) answered(checker, 'a check of the level stopped');
        if (zbCheckers.every(function (c) { return c.gone; }))
          for (; next < ask.games.length; --left) verdicts[next++] = 'a check of the level stopped';
        done();
      };
      // Each its own copy, handed over rather than copied again on the way.
      var copies = {}, song = null, transfer = [];
      Object.keys(files).forEach(function (rel) { copies[rel] = files[rel].slice(); transfer.push(copies[rel].buffer); });
      if (zbSong) {
        var decoded = zbSong.decoded;
        song = { print: zbSong.print, decoded: decoded && decoded.channels ? {
          rate: decoded.rate,
          channels: decoded.channels.map(function (c) { var copy = c.slice(); transfer.push(copy.buffer); return copy; }),
        } : decoded };
      }
      checker.port.postMessage({ checkFolder: { assets: ask.assets, folder: ask.folder, files: copies, song: song } }, transfer);
      give(checker);
    });
  });
};

// A check worker's work, once its runtime is up: the folder written in, then each game played.
function zbCheckNext() {
  while (zbReady && zbCheckWork.length) {
    var work = zbCheckWork.shift();
    if (work.checkFolder) {
      var c = work.checkFolder;
      Object.keys(c.files).forEach(function (rel) {
        var path = c.folder + '/' + rel;
        FS.mkdirTree(path.replace(/\/[^\/]*$/, ''));
        FS.writeFile(path, c.files[rel]);
      });
      zbSong = c.song;
      zbCheckAt = c;
      Module.zbDecodedFor = zbDecodedFor;
      continue;
    }
    var game = work.checkGame, verdict;
    try {
      verdict = ccall('zb_check_game', 'string', ['string', 'string', 'number', 'number'],
                      [zbCheckAt.assets, zbCheckAt.folder, game.id, game.rate]);
    } catch (e) {
      verdict = 'a check of the level stopped (' + (e && e.message || e) + ')';
    }
    zbCheckPort.postMessage({ verdict: verdict });
  }
}
var zbCheckAt = null;

// The samples of the song imported, for a copy of its file (the check plays them).
function zbDecodedFor(path) {
  try {
    var kept = zbSong && zbSong.decoded;
    return kept && kept.channels && zbPrint(FS.readFile(path)) === zbSong.print ? kept : null;
  } catch (e) { return null; }
}

function zbFiles() {
  var out = {};
  var walk = function (dir, rel) {
    FS.readdir(dir).forEach(function (name) {
      if (name === '.' || name === '..') return;
      if (!rel && (/^\.import-/.test(name) || name === '.lock')) return;
      var r = rel ? rel + '/' + name : name, path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) walk(path, r); else out[r] = path;
    });
  };
  walk(zbFolder, '');
  return out;
}

function zbRun() {
  if (!zbReady || !zbJob) return;
  var job = zbJob;
  zbJob = null;
  FS.mkdirTree(zbFolder);
  FS.mkdirTree(zbSongs);
  FS.mkdirTree(zbExports);
  Object.keys(job.levels).forEach(function (rel) {
    var path = zbFolder + '/' + rel;
    FS.mkdirTree(path.replace(/\/[^\/]*$/, ''));
    FS.writeFile(path, job.levels[rel]);
    zbBefore[rel] = job.levels[rel];
  });
  if (job.song) {
    if (job.songBytes) FS.writeFile(zbSongs + '/' + job.song, job.songBytes);
    // The check plays the song's copies in the levels folder from these samples too.
    // A level file's song is found by its own print (page_import.js: levelSong).
    zbSong = { decoded: job.decoded,
               print: job.decoded && job.decoded.print || job.songBytes && zbPrint(job.songBytes) };
    Module.zbDecodedFor = zbDecodedFor;
    Module.zbDecodedSongs = {};
    Module.zbDecodedSongs[job.song] = job.decoded || { error: 'it cannot be read' };
  }
  FS.chdir(zbSongs);
  zbSongName = job.song;
  var code = 0;
  try {
    callMain(job.args);
  } catch (e) {
    if (e && e.name === 'ExitStatus') code = e.status;
    else { postMessage({ err: 'zigbeat: error: the import stopped (' + (e && e.message || e) + ')' }); code = 1; }
  }
  // The import waits for its check's workers: it ends when its main returns.
  if (typeof Asyncify !== 'undefined' && Asyncify.currData) {
    Asyncify.whenDone().then(zbEnd, function (e) {
      postMessage({ err: 'zigbeat: error: the import stopped (' + (e && e.message || e) + ')' });
      zbEnd(1);
    });
    return;
  }
  zbEnd(code);
}
var zbSongName = null;

function zbEnd(code) {
  if (zbEnded) return;
  zbEnded = true;
  zbCheckers.forEach(function (c) { c.port.close(); });  // the page ends the check workers
  zbCheckers = [];
  var changed = {}, gone = [], exported = {}, transfer = [];
  if (code === 0) {
    var now = zbFiles();
    Object.keys(now).forEach(function (rel) {
      var bytes = FS.readFile(now[rel]), old = zbBefore[rel];
      var same = old && old.length === bytes.length;
      for (var i = 0; same && i < bytes.length; ++i) same = old[i] === bytes[i];
      if (!same) { changed[rel] = bytes; transfer.push(bytes.buffer); }
    });
    Object.keys(zbBefore).forEach(function (rel) { if (!now[rel]) gone.push(rel); });
    FS.readdir(zbExports).forEach(function (name) {
      if (name === '.' || name === '..') return;
      var bytes = FS.readFile(zbExports + '/' + name);
      exported[name] = bytes;
      transfer.push(bytes.buffer);
    });
  }
  postMessage({ exit: code, changed: changed, gone: gone, song: zbSongName, exported: exported }, transfer);
}

// A file's print: its length and a hash of its first and last 64 KB.
function zbPrint(bytes) {
  var h = 2166136261, n = bytes.length, span = Math.min(n, 65536);
  for (var i = 0; i < span; ++i) h = Math.imul(h ^ bytes[i], 16777619);
  for (var j = n - span; j < n; ++j) h = Math.imul(h ^ bytes[j], 16777619);
  return n + ':' + (h >>> 0);
}
