// The import worker (import.js): the game's own import, built for a Web Worker, run once with
// the command line the page's child is given (src/platform/web/page_import.js). It takes the
// player's levels folder and the song (its bytes and the samples the browser decoded),
// prints what a desktop import child prints, a line a message, and ends with the files of
// the levels folder it changed or removed.
var zbJob = null, zbReady = false, zbEnded = false;
var zbFolder = '/zigbeat-player/levels', zbSongs = '/zigbeat-import';
var zbExports = '/zigbeat-export';  // an export's level file, handed to the page as a download
var zbBefore = {};  // what the folder held: path in it -> size

// Onto the Module the assets' package (packed in before this) has begun.
Object.assign(Module, {
  noInitialRun: true,
  print: function (line) { postMessage({ out: line }); },
  printErr: function (line) { postMessage({ err: line }); },
  onRuntimeInitialized: function () { zbReady = true; zbRun(); },
  onExit: function (code) { zbEnd(code); },
  // The answer to a preview is the page's to give: this worker lays and keeps in its own
  // memory, and the page keeps its files only when the player says so.
  stdin: (function () {
    var answer = Array.from('keep\n', function (c) { return c.charCodeAt(0); }), at = 0;
    return function () { return at < answer.length ? answer[at++] : null; };
  })(),
});

onmessage = function (e) { zbJob = e.data; zbRun(); };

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
    var kept = job.decoded, print = kept && kept.print || job.songBytes && zbPrint(job.songBytes);
    Module.zbDecodedFor = function (path) {
      try { return kept && kept.channels && zbPrint(FS.readFile(path)) === print ? kept : null; } catch (e) { return null; }
    };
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
  zbEnd(code);
}
var zbSongName = null;

function zbEnd(code) {
  if (zbEnded) return;
  zbEnded = true;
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
