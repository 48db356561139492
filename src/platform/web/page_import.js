// The page's own music: the player's levels kept in the page's storage, the song picker,
// and the import worker that is the page's child process (page_child_process.cpp).
//
// The player's levels folder, /zigbeat-player/levels, is laid out as the desktop's
// (import/player_levels.h) and kept in an IndexedDB database of its own ("zigbeat-player",
// object store "files": a file's bytes by its path in the folder), not in the store's: it is
// read back before the game starts and written in one transaction whenever it changed, so a
// song, its maps and the catalogue that names them are kept together or not at all.
//
// An import runs the game's own import module (import.js) in a Web Worker with the command
// line the game gives (`import-worker --assets ... --data-dir /zigbeat-player --import SONG`):
// the browser decodes the song (decodeAudioData) here, the worker gets its samples, the
// song's bytes and a copy of the levels folder, prints the lines a desktop child prints, and
// hands back the files it changed. They are written to the storage before the child's last
// line ("imported level ID: NAME") and its exit reach the game; a storage that refuses them
// (no room) leaves the folder as it was, and the child ends with the one line that says so.
mergeInto(LibraryManager.library, {
  $zbPlayerLevels__deps: ['$FS', '$zbChildren'],
  $zbPlayerLevels__postset: 'addOnPreRun(zbPlayerLevels.mount);',
  $zbPlayerLevels: {
    dataDir: '/zigbeat-player',
    folder: '/zigbeat-player/levels',
    songs: '/zigbeat-import',
    dbName: 'zigbeat-player',
    db: null,
    kept: {},        // path in the folder -> size and mtime last written to the storage
    writing: null,   // the promise of the write under way
    again: false,
    // A staging folder or the lock: an import's work, never kept.
    ownFile: function (rel) { return !/^\.import-/.test(rel) && rel !== '.lock'; },
    openDb: function () {
      return new Promise(function (resolve, reject) {
        var request = indexedDB.open(zbPlayerLevels.dbName, 1);
        request.onupgradeneeded = function () { request.result.createObjectStore('files'); };
        request.onsuccess = function () { resolve(request.result); };
        request.onerror = function () { reject(request.error); };
      });
    },
    mount: function () {
      FS.mkdirTree(zbPlayerLevels.folder);
      FS.mkdirTree(zbPlayerLevels.songs);
      Module['zbPlayerLevelsChanged'] = function () { zbPlayerLevels.save(); };
      Module['zbChildren'] = zbChildren;  // the page's tests look at the children
      Module['zbChildStart'] = zbChildren.start;
      Module['zbChildPoll'] = zbChildren.poll;
      Module['zbChildWrite'] = zbChildren.write;
      Module['zbChildCloseInput'] = zbChildren.closeInput;
      Module['zbChildStop'] = zbChildren.stop;
      zbPlayerLevels.listenForSongs();
      zbPlayerLevels.decodeAsAsked();
      if (typeof indexedDB === 'undefined') return;
      addRunDependency('player-levels');
      zbPlayerLevels.openDb().then(function (db) {
        zbPlayerLevels.db = db;
        return new Promise(function (resolve, reject) {
          var files = db.transaction('files', 'readonly').objectStore('files');
          var request = files.openCursor();
          request.onsuccess = function () {
            var cursor = request.result;
            if (!cursor) return resolve();
            var path = zbPlayerLevels.folder + '/' + cursor.key;
            FS.mkdirTree(path.replace(/\/[^\/]*$/, ''));
            FS.writeFile(path, new Uint8Array(cursor.value));
            zbPlayerLevels.kept[cursor.key] = zbPlayerLevels.shape(path);
            cursor.continue();
          };
          request.onerror = function () { reject(request.error); };
        });
      }).catch(function (e) {
        console.warn('zigbeat: the page cannot keep your songs (' + (e && e.message || e) + '): they last until the page closes');
      }).then(function () { removeRunDependency('player-levels'); });
      document.addEventListener('visibilitychange', function () { if (document.hidden) zbPlayerLevels.save(); });
    },
    shape: function (path) {
      var st = FS.stat(path);
      return st.size + ':' + (st.mtime && st.mtime.getTime ? st.mtime.getTime() : st.mtime);
    },
    // Every file of the folder: path in the folder -> absolute path.
    files: function () {
      var out = {};
      var walk = function (dir, rel) {
        FS.readdir(dir).forEach(function (name) {
          if (name === '.' || name === '..') return;
          var r = rel ? rel + '/' + name : name;
          if (!rel && !zbPlayerLevels.ownFile(name)) return;
          var path = dir + '/' + name;
          var st = FS.stat(path);
          if (FS.isDir(st.mode)) walk(path, r); else out[r] = path;
        });
      };
      try { walk(zbPlayerLevels.folder, ''); } catch (e) {}
      return out;
    },
    // Writes what changed since the last write, in one transaction; resolves once kept,
    // rejects (the storage unchanged) when the storage refuses it.
    write: function () {
      var db = zbPlayerLevels.db;
      if (!db) return Promise.resolve();
      var files = zbPlayerLevels.files(), changed = {}, gone = [];
      Object.keys(files).forEach(function (rel) {
        var shape = zbPlayerLevels.shape(files[rel]);
        if (zbPlayerLevels.kept[rel] !== shape) changed[rel] = shape;
      });
      Object.keys(zbPlayerLevels.kept).forEach(function (rel) { if (!files[rel]) gone.push(rel); });
      if (!Object.keys(changed).length && !gone.length) return Promise.resolve();
      return new Promise(function (resolve, reject) {
        var t;
        try { t = db.transaction('files', 'readwrite'); } catch (e) { return reject(e); }
        var store = t.objectStore('files');
        try {
          Object.keys(changed).forEach(function (rel) { store.put(FS.readFile(files[rel]).buffer, rel); });
          gone.forEach(function (rel) { store.delete(rel); });
        } catch (e) { t.abort(); return reject(e); }
        t.oncomplete = function () {
          Object.keys(changed).forEach(function (rel) { zbPlayerLevels.kept[rel] = changed[rel]; });
          gone.forEach(function (rel) { delete zbPlayerLevels.kept[rel]; });
          resolve();
        };
        t.onabort = t.onerror = function () { reject(t.error || new Error('the write was refused')); };
      });
    },
    // One write at a time; a change meanwhile is written after it.
    save: function () {
      if (zbPlayerLevels.writing) { zbPlayerLevels.again = true; return zbPlayerLevels.writing; }
      zbPlayerLevels.writing = zbPlayerLevels.write().catch(function (e) {
        console.error('zigbeat: cannot keep your songs in the browser storage: ' + (e && e.message || e));
      }).then(function () {
        zbPlayerLevels.writing = null;
        if (zbPlayerLevels.again) { zbPlayerLevels.again = false; return zbPlayerLevels.save(); }
      });
      return zbPlayerLevels.writing;
    },
    // A file's print: its length and a hash of its first and last 64 KB.
    print: function (bytes) {
      var h = 2166136261, n = bytes.length, span = Math.min(n, 65536);
      for (var i = 0; i < span; ++i) h = Math.imul(h ^ bytes[i], 16777619);
      for (var j = n - span; j < n; ++j) h = Math.imul(h ^ bytes[j], 16777619);
      return n + ':' + (h >>> 0);
    },
    // A player's song the game's decoder (Ogg Vorbis) cannot read is decoded by the browser
    // when its level asks for it (the game waits for it as for a song still downloading:
    // Module.zbAssetComing), and played from those samples (page_decoded_clip.cpp). One
    // song's samples are kept at a time.
    decodeAsAsked: function () {
      var decoded = null, decoding = null;
      Module['zbDecodedFor'] = function (path) {
        try { return decoded && decoded.print === zbPlayerLevels.print(FS.readFile(path)) ? decoded.song : null; }
        catch (e) { return null; }
      };
      var shipped = Module['zbAssetComing'];
      Module['zbAssetComing'] = function (asset) {
        var m = /^Musics\/(\d+)$/.exec(asset), dir = zbPlayerLevels.folder + '/Musics';
        var name = m && (function () {
          try { return FS.readdir(dir).find(function (n) { return n.replace(/\.[^.]*$/, '') === m[1]; }); } catch (e) { return null; }
        })();
        if (!name || /\.ogg$/i.test(name)) return shipped ? shipped(asset) : false;
        if (decoding === name) return true;
        var path = dir + '/' + name, print = zbPlayerLevels.print(FS.readFile(path));
        if (decoded && decoded.print === print) return false;
        decoding = name;
        decoded = null;
        zbChildren.decode(path).then(function (song) {
          if (song.channels) decoded = { print: print, song: song };
          decoding = null;
        });
        return true;
      };
    },
    // The picker (web/shell.html's #import-song) and a drop on the page: each file is written
    // into the page's memory and handed to the game as a dropped file.
    listenForSongs: function () {
      var take = function (list) {
        Array.prototype.forEach.call(list || [], function (file) {
          file.arrayBuffer().then(function (bytes) {
            var name = file.name.replace(/[\/\u0000]/g, '_') || 'song';
            var path = zbPlayerLevels.songs + '/' + name;
            FS.writeFile(path, new Uint8Array(bytes));
            var size = lengthBytesUTF8(path) + 1, at = _malloc(size);
            stringToUTF8(path, at, size);
            _zb_page_drop_file(at);
            _free(at);
          });
        });
      };
      ['import-song', 'open-level'].forEach(function (id) {
        var input = document.getElementById(id);
        if (input) input.addEventListener('change', function () { take(input.files); input.value = ''; });
      });
      window.addEventListener('dragover', function (e) { e.preventDefault(); });
      window.addEventListener('drop', function (e) {
        e.preventDefault();
        take(e.dataTransfer && e.dataTransfer.files);
      });
    },
  },

  $zbChildren__deps: ['$FS'],
  $zbChildren: {
    next: 1,
    running: {},
    // The samples of the song at `path`, as the worker's decoder reads them
    // (import/song_decode_page.cpp): {rate, channels: [Float32Array...]} or {error}.
    decode: function (path) {
      var bytes;
      try { bytes = FS.readFile(path); } catch (e) { return Promise.resolve({ error: 'it cannot be read' }); }
      // At 44.1 kHz, the rate of nearly every song, so the analysis hears what the desktop's does.
      var Context = window.OfflineAudioContext || window.webkitOfflineAudioContext;
      if (!Context) return Promise.resolve({ error: 'this browser has no audio decoder' });
      var context = new Context(1, 1, 44100);
      return new Promise(function (resolve) {
        var done = function (buffer) {
          var channels = [];
          for (var c = 0; c < buffer.numberOfChannels; ++c) channels.push(buffer.getChannelData(c));
          resolve({ rate: buffer.sampleRate, channels: channels });
        };
        var failed = function () { resolve({ error: 'the browser cannot decode it as audio' }); };
        try {
          var p = context.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), done, failed);
          if (p && p.catch) p.catch(failed);
        } catch (e) { failed(); }
      });
    },
    // The song a level file holds, as the browser decodes it, when the game's decoder (Ogg
    // Vorbis) cannot read it: its samples for the worker's check, with the print of the song's
    // own bytes (the worker finds them by it). The song is stored in the file as it was
    // imported (import/level_file.cpp); a file that is no such zip gets no samples, and the
    // worker's reader says what is wrong with it.
    levelSong: function (path) {
      try {
        var bytes = FS.readFile(path);
        var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength), end = -1;
        for (var e = bytes.length - 22; e >= Math.max(0, bytes.length - 65557) && end < 0; --e)
          if (view.getUint32(e, true) === 0x06054b50) end = e;
        if (end < 0) return Promise.resolve(null);
        var at = view.getUint32(end + 16, true);
        for (var i = view.getUint16(end + 10, true); i > 0; --i) {
          if (view.getUint32(at, true) !== 0x02014b50) break;
          var nameLength = view.getUint16(at + 28, true);
          var name = new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength));
          var m = /^song(\.[a-z0-9]+)$/i.exec(name);
          if (m && !/^\.ogg$/i.test(m[1]) && view.getUint16(at + 10, true) === 0) {
            var local = view.getUint32(at + 42, true), size = view.getUint32(at + 20, true);
            var start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
            if (start + size > bytes.length) break;
            var song = bytes.slice(start, start + size), copy = zbPlayerLevels.songs + '/.level-song' + m[1];
            FS.writeFile(copy, song);
            return zbChildren.decode(copy).then(function (decoded) {
              try { FS.unlink(copy); } catch (err) {}
              decoded.print = zbPlayerLevels.print(song);
              return decoded;
            });
          }
          at += 46 + nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
        }
      } catch (err) {}
      return Promise.resolve(null);
    },
    // A level file the worker exported becomes the browser's download, under its own name.
    download: function (files) {
      Object.keys(files).forEach(function (name) {
        var url = URL.createObjectURL(new Blob([files[name]], { type: 'application/x-zigbeat-level' }));
        var link = document.createElement('a');
        link.href = url;
        link.download = name;
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
      });
    },
    start: function (command, withInput) {
      if (command[0] !== 'import-worker' || typeof Worker === 'undefined') return 0;
      var id = zbChildren.next++;
      var child = { out: [], err: [], exit: null, held: [], preview: command.indexOf('--preview') >= 0, previewed: false,
                    answer: null, result: null, worker: null, checkers: [], keeping: false };
      zbChildren.running[id] = child;
      var args = command.slice(1);
      var at = args.indexOf('--import');
      var song = at >= 0 ? args[at + 1] : null;
      // The worker names the song as the player knows it: by its file's name alone.
      if (song) args[at + 1] = song.replace(/^.*\//, '');
      var levels = zbPlayerLevels.files(), files = {};
      Object.keys(levels).forEach(function (rel) { files[rel] = FS.readFile(levels[rel]); });
      var levelFile = song && /\.zigbeat$/i.test(song);
      // Started now, the check's workers are ready by the time the maps are laid.
      var checkPorts = song ? zbChildren.startCheckers(child) : [];
      (!song ? Promise.resolve(null) : levelFile ? zbChildren.levelSong(song) : zbChildren.decode(song)).then(function (decoded) {
        if (child.exit !== null) return;  // stopped meanwhile
        var worker = new Worker('import.js');
        child.worker = worker;
        child.checkers.forEach(function (checker, i) {
          checker.onerror = function (e) { e.preventDefault(); worker.postMessage({ checkerGone: i }); };
        });
        worker.onmessage = function (e) { zbChildren.heard(child, e.data); };
        worker.onerror = function (e) {
          e.preventDefault();
          child.err.push('zigbeat: error: the import stopped (' + (e.message || 'the worker failed') + ')');
          zbChildren.end(child, 1);
        };
        var songBytes = null;
        if (song) { try { songBytes = FS.readFile(song); } catch (e) {} }
        var transfer = checkPorts.slice();
        if (decoded && decoded.channels) decoded.channels.forEach(function (c) { transfer.push(c.buffer); });
        worker.postMessage({ args: args, levels: files, song: song ? args[at + 1] : null,
                             songBytes: songBytes, decoded: decoded, checkPorts: checkPorts }, transfer);
      });
      return id;
    },
    // The import's check workers (web/import_worker_pre.js): the same module, each on a channel
    // of its own to the import (the ports returned, for the import). At most six: the check
    // plays eighteen games, three of them at 1,000 Hz, and six workers play them all in about
    // the time of one of those; one core is left to the page.
    startCheckers: function (child) {
      var count = Math.max(1, Math.min(6, (navigator.hardwareConcurrency || 2) - 1)), ports = [];
      if (typeof MessageChannel === 'undefined') return ports;
      for (var i = 0; i < count; ++i) {
        var checker, channel = new MessageChannel();
        try { checker = new Worker('import.js'); } catch (e) { break; }
        checker.postMessage({ checkPort: channel.port2 }, [channel.port2]);
        child.checkers.push(checker);
        ports.push(channel.port1);
      }
      return ports;
    },
    endCheckers: function (child) {
      child.checkers.forEach(function (checker) { checker.terminate(); });
      child.checkers = [];
    },
    // A line of the worker, or its end with the files it changed.
    heard: function (child, message) {
      if (message.err !== undefined) console.log(message.err);
      if (message.out !== undefined) {
        // Past the preview, what the child says waits for the game's answer (and for the
        // storage: "imported level" is said once the song is kept).
        if (child.previewed) {
          child.held.push(message.out);
        } else {
          zbChildren.pass(child, message.out);
          child.previewed = child.preview && /^preview: /.test(message.out);
        }
      } else if (message.err !== undefined) {
        child.err.push(message.err);
      } else if (message.exit !== undefined) {
        if (message.exported) zbChildren.download(message.exported);
        child.worker.terminate();
        child.worker = null;
        zbChildren.endCheckers(child);
        child.result = message;
        zbChildren.settle(child);
      }
    },
    // A line of the child's to the game; the console shows it as a desktop child's terminal
    // would (its progress lines aside).
    pass: function (child, line) {
      if (!/^importing: /.test(line)) console.log(line);
      child.out.push(line);
    },
    // The worker has ended: its files are kept (once the game said keep, when it asked).
    settle: function (child) {
      var result = child.result;
      if (!result || child.exit !== null) return;
      var asked = child.previewed;
      if (asked && child.answer === null) return;  // waits for KEEP or CANCEL
      if (asked && child.answer !== 'keep') return zbChildren.end(child, 0);
      if (result.exit !== 0 || !Object.keys(result.changed).length && !result.gone.length)
        return zbChildren.end(child, result.exit);
      // Once: the answer and the end of the child's input both come here.
      if (child.keeping) return;
      child.keeping = true;
      zbChildren.keep(result).then(function () {
        child.held.forEach(function (line) { zbChildren.pass(child, line); });
        child.held = [];
        zbChildren.end(child, 0);
      }, function (e) {
        var name = result.song || 'the song';
        child.held = [];
        var line = 'zigbeat: error: ' + name + ': the browser has no room to keep it (' +
                   (e && e.name === 'QuotaExceededError' ? 'its storage is full' : (e && e.message || e)) +
                   '); nothing was kept';
        console.log(line);  // as the child's own lines are
        child.err.push(line);
        zbChildren.end(child, 1);
      });
    },
    // The worker's files into the folder, then into the storage; on a refusal the folder goes
    // back to what it was.
    keep: function (result) {
      var folder = zbPlayerLevels.folder, before = {};
      var all = Object.keys(result.changed).concat(result.gone);
      all.forEach(function (rel) {
        try { before[rel] = FS.readFile(folder + '/' + rel); } catch (e) { before[rel] = null; }
      });
      var put = function (rel, bytes) {
        var path = folder + '/' + rel;
        if (bytes === null) { try { FS.unlink(path); } catch (e) {} return; }
        FS.mkdirTree(path.replace(/\/[^\/]*$/, ''));
        FS.writeFile(path, bytes);
      };
      Object.keys(result.changed).forEach(function (rel) { put(rel, result.changed[rel]); });
      result.gone.forEach(function (rel) { put(rel, null); });
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
      var writing = zbPlayerLevels.writing || Promise.resolve();
      return writing.then(function () { return zbPlayerLevels.write(); }).catch(function (e) {
        Object.keys(before).forEach(function (rel) { put(rel, before[rel]); });
        // What the folder holds now is what the storage holds.
        var files = zbPlayerLevels.files();
        Object.keys(files).forEach(function (rel) {
          if (zbPlayerLevels.kept[rel]) zbPlayerLevels.kept[rel] = zbPlayerLevels.shape(files[rel]);
        });
        throw e;
      });
    },
    end: function (child, code) {
      if (child.exit !== null) return;
      if (child.worker) { child.worker.terminate(); child.worker = null; }
      zbChildren.endCheckers(child);
      child.exit = code;
    },
    poll: function (id) {
      var child = zbChildren.running[id];
      if (!child) return { out: [], err: [], exit: 1 };
      var got = { out: child.out, err: child.err, exit: null };
      child.out = [];
      child.err = [];
      if (child.exit !== null) { got.exit = child.exit; delete zbChildren.running[id]; }
      return got;
    },
    write: function (id, line) {
      var child = zbChildren.running[id];
      if (!child || child.exit !== null || child.answer !== null) return false;
      child.answer = line.trim() === 'keep' ? 'keep' : 'cancel';
      zbChildren.settle(child);
      return true;
    },
    closeInput: function (id) {
      var child = zbChildren.running[id];
      if (!child) return;
      if (child.answer === null) child.answer = 'cancel';
      zbChildren.settle(child);
    },
    stop: function (id) {
      var child = zbChildren.running[id];
      if (!child) return;
      zbChildren.end(child, 143);
      delete zbChildren.running[id];
    },
  },
  zb_page_import_start__deps: ['$zbPlayerLevels', '$zbChildren'],
  zb_page_import_start: function () {},
});
