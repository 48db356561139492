// The import worker's stand-ins for the page's own libraries: the worker keeps no store and
// no levels of its own (the page keeps what it hands back: src/platform/web/page_import.js).
mergeInto(LibraryManager.library, {
  zb_browser_storage_changed: function () {},
  zb_page_import_start: function () {},
});
