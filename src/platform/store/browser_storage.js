// The browser's store saver (browser_storage.h). The store's folder, /zigbeat-data, is
// IndexedDB's (Emscripten's IDBFS): read back before the game starts (the game waits for it),
// and written back when the store says it has written (zb_browser_storage_changed, after every
// write it commits), once the frame that wrote is over; and when the page is hidden. One write
// to IndexedDB at a time: a change that comes meanwhile is written after it.
//
// Several tabs share that one IndexedDB. The page lets one tab play at a time (web/shell.html:
// the newest takes the game, and waits with reading the store until the tab that had it has
// saved and handed it over, Module.zbStoreTurn; a tab that handed it over sets
// Module.zbStoreHandedOver and saves no more). Whatever the tabs do, a tab never writes a
// store older than the one saved: a generation number is saved beside the store, in the same
// folder and the same IndexedDB transaction, and each save first checks that the number there
// is still the one this tab read or last wrote. If another tab saved since, the save is
// refused with a note, and this tab saves no more.
//
// Without storage (a private window refuses IndexedDB) the folder stays in memory, the game
// plays on, and the page's note (Module.zbNote) says progress is not kept.
mergeInto(LibraryManager.library, {
  // SQLite's fsync after a commit. The page's file system is memory; the saver below writes
  // the folder to IndexedDB once the frame is over, checked against the saved generation.
  // Emscripten's own fsync would write it there unchecked, and wait for it inside the frame.
  fd_sync: function(fd) { return 0; },

  $zbBrowserStorage__deps: ['$FS', '$IDBFS'],
  $zbBrowserStorage__postset: 'addOnPreRun(zbBrowserStorage.mount);',
  $zbBrowserStorage: {
    dataDir: '/zigbeat-data',
    generationFile: '/zigbeat-data/generation',
    kept: false,       // the folder is IndexedDB's and was read back
    generation: 0,     // of the store this tab read, or last saved
    refused: false,    // another tab saved a newer store: this one saves no more
    scheduled: false,  // a save waits for the frame to end
    saving: false,
    again: false,      // a change came while saving: save once more after
    waiting: [],       // called when the saving is over
    mount: function() {
      // The game's --data-dir (the same array the page's query options went into).
      arguments_.unshift('--data-dir', zbBrowserStorage.dataDir);
      FS.mkdir(zbBrowserStorage.dataDir);
      var noStorage = function(why) {
        console.warn('zigbeat: no browser storage (' + why + '): progress is not kept');
        if (Module['zbNote']) Module['zbNote']('This browser gives the page no storage: progress is not kept.');
      };
      try {
        if (!window.indexedDB) throw new Error('no IndexedDB');
        FS.mount(IDBFS, {}, zbBrowserStorage.dataDir);
      } catch (e) { noStorage(e.message || e); return; }
      addRunDependency('store');
      // The tab that had the game saves and hands the store over before this one reads it.
      var turn = Module['zbStoreTurn'] ? Module['zbStoreTurn'] : Promise.resolve();
      turn.then(function() {
        FS.syncfs(true, function(err) {
          if (err) {
            noStorage(err.message || err);
            try { FS.unmount(zbBrowserStorage.dataDir); FS.mkdir(zbBrowserStorage.dataDir); } catch (e) {}
          } else {
            zbBrowserStorage.kept = true;
            zbBrowserStorage.generation = zbBrowserStorage.readGeneration();
          }
          removeRunDependency('store');
        });
      });
      document.addEventListener('visibilitychange', function() {
        if (document.hidden) zbBrowserStorage.save();
      });
      // For the page (web/shell.html): a save now, `done` called once it is over.
      Module['zbSaveStore'] = zbBrowserStorage.save;
    },
    // The generation in the folder as read back (0 for a store saved before there was one).
    readGeneration: function() {
      try {
        var n = parseInt(FS.readFile(zbBrowserStorage.generationFile, { encoding: 'utf8' }), 10);
        return n > 0 ? n : 0;
      } catch (e) { return 0; }
    },
    save: function(done) {
      if (done) zbBrowserStorage.waiting.push(done);
      if (!zbBrowserStorage.kept || zbBrowserStorage.refused || Module['zbStoreHandedOver']) {
        zbBrowserStorage.finished();
        return;
      }
      if (zbBrowserStorage.saving) { zbBrowserStorage.again = true; return; }
      zbBrowserStorage.saving = true;
      zbBrowserStorage.saveChecked(function(err) {
        zbBrowserStorage.saving = false;
        if (err) console.error('zigbeat: cannot save progress to the browser storage: ' + err);
        if (zbBrowserStorage.again) {
          zbBrowserStorage.again = false;
          zbBrowserStorage.save();
        } else {
          zbBrowserStorage.finished();
        }
      });
    },
    finished: function() {
      if (zbBrowserStorage.saving) return;
      var waiting = zbBrowserStorage.waiting;
      zbBrowserStorage.waiting = [];
      waiting.forEach(function(done) { done(); });
    },
    // What FS.syncfs(false) does (every file whose time differs is written, every file gone
    // is deleted), in one transaction that first reads the saved generation: a newer one than
    // this tab's aborts it, and the save is refused. A save with nothing changed writes
    // nothing (and leaves the generation as it is).
    saveChecked: function(callback) {
      var mount = FS.lookupPath(zbBrowserStorage.dataDir).node.mount;
      var generationFile = zbBrowserStorage.generationFile;
      IDBFS.getRemoteSet(mount, function(err, remote) {
        if (err) return callback(err);
        var transaction;
        try {
          transaction = remote.db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        } catch (e) { return callback(e.message || e); }
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        var failed = null, wrote = false, next = zbBrowserStorage.generation + 1;
        var fail = function(why) {
          if (failed) return;
          failed = why;
          try { transaction.abort(); } catch (e) {}
        };
        transaction.oncomplete = function() {
          if (wrote) zbBrowserStorage.generation = next;
          callback(null);
        };
        transaction.onabort = function() {
          if (failed === 'refused') return callback(null);
          callback(failed || (transaction.error && transaction.error.message) || 'the write was aborted');
        };
        var read = store.get(generationFile);
        read.onerror = function(e) { e.preventDefault(); fail(read.error && read.error.message); };
        read.onsuccess = function() {
          var entry = read.result, saved = 0;
          if (entry && entry.contents) saved = parseInt(new TextDecoder().decode(entry.contents), 10) || 0;
          IDBFS.getLocalSet(mount, function(err, local) {
            if (err) return fail(err.message || err);
            var changed = Object.keys(local.entries).filter(function(path) {
              var theirs = remote.entries[path];
              return path !== generationFile &&
                     (!theirs || local.entries[path].timestamp.getTime() !== theirs.timestamp.getTime());
            });
            var gone = Object.keys(remote.entries).filter(function(path) {
              return path !== generationFile && !local.entries[path];
            });
            if (!changed.length && !gone.length) return;
            if (saved > zbBrowserStorage.generation) {
              zbBrowserStorage.refuse(saved);
              return fail('refused');
            }
            try {
              FS.writeFile(generationFile, String(next));
            } catch (e) { return fail(e.message || e); }
            changed.concat([generationFile]).forEach(function(path) {
              IDBFS.loadLocalEntry(path, function(err, entry) {
                if (err) return fail(err.message || err);
                store.put(entry, path);
              });
            });
            gone.forEach(function(path) { store.delete(path); });
            wrote = true;
          });
        };
      });
    },
    refuse: function(saved) {
      zbBrowserStorage.refused = true;
      console.warn('zigbeat: another tab saved a newer store (generation ' + saved + ', this tab\'s ' +
                   zbBrowserStorage.generation + '): this tab\'s progress is not saved');
      if (Module['zbNote']) {
        Module['zbNote']('zigbeat was saved in another tab since this one opened: ' +
                         'what you do here is not saved. Reload the page to play on.');
      }
    },
  },
  zb_browser_storage_changed__deps: ['$zbBrowserStorage'],
  zb_browser_storage_changed: function() {
    if (!zbBrowserStorage.kept || zbBrowserStorage.scheduled) return;
    zbBrowserStorage.scheduled = true;
    // The frame goes on writing; the save runs when the page has the browser back, while
    // the game waits for its next animation frame.
    setTimeout(function() { zbBrowserStorage.scheduled = false; zbBrowserStorage.save(); }, 0);
  },
});
