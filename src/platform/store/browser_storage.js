// The browser's store saver (browser_storage.h). The store's folder, /zigbeat-data, is
// IndexedDB's (Emscripten's IDBFS): read back before the game starts (the game waits for it),
// and written back when the store says it has written (zb_browser_storage_changed, after every
// write it commits), once the frame that wrote is over; and when the page is hidden. One write
// to IndexedDB at a time: a change that comes meanwhile is written after it.
// Without storage (a private window refuses IndexedDB) the folder stays in memory, the game
// plays on, and the page's note (Module.zbNote) says progress is not kept.
mergeInto(LibraryManager.library, {
  $zbBrowserStorage__deps: ['$FS', '$IDBFS'],
  $zbBrowserStorage__postset: 'addOnPreRun(zbBrowserStorage.mount);',
  $zbBrowserStorage: {
    dataDir: '/zigbeat-data',
    kept: false,      // the folder is IndexedDB's and was read back
    scheduled: false, // a save waits for the frame to end
    saving: false,
    again: false,     // a change came while saving: save once more after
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
      FS.syncfs(true, function(err) {
        if (err) {
          noStorage(err.message || err);
          try { FS.unmount(zbBrowserStorage.dataDir); FS.mkdir(zbBrowserStorage.dataDir); } catch (e) {}
        } else {
          zbBrowserStorage.kept = true;
        }
        removeRunDependency('store');
      });
      document.addEventListener('visibilitychange', function() {
        if (document.hidden) zbBrowserStorage.save();
      });
    },
    save: function() {
      if (!zbBrowserStorage.kept) return;
      if (zbBrowserStorage.saving) { zbBrowserStorage.again = true; return; }
      zbBrowserStorage.saving = true;
      FS.syncfs(false, function(err) {
        zbBrowserStorage.saving = false;
        if (err) console.error('zigbeat: cannot save progress to the browser storage: ' + err);
        if (zbBrowserStorage.again) { zbBrowserStorage.again = false; zbBrowserStorage.save(); }
      });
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
