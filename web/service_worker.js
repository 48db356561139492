// The installed app's offline copy: every file of this build in a cache named after the
// build (web/finish_page.py writes the version and the lists). A new build installs beside
// the old one and takes over at once for the next start; the page that is open keeps the
// code it has. Songs join the cache as the page fetches them.
'use strict';
const VERSION = /*{{VERSION}}*/'dev';
const CACHE = `zigbeat-${VERSION}`;
const FILES = /*{{FILES}}*/[];
const SONGS = /*{{SONGS}}*/[];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

// The old builds' caches go once this one is in charge; then the songs the cache lacks
// come, one by one (a song that cannot come now comes when the page asks for it).
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(
    names.filter((n) => n.startsWith('zigbeat-') && n !== CACHE).map((n) => caches.delete(n)))));
  caches.open(CACHE).then(async (cache) => {
    for (const song of SONGS) {
      if (await cache.match(song)) continue;
      await cache.add(song).catch(() => {});
    }
  });
});

// The page's own files from the cache, the network only for what it lacks; a song fetched
// is kept. The query (the game's options) is not part of a file's name.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(async (cache) => {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    const response = await fetch(request);
    if (response.ok && SONGS.some((s) => request.url.endsWith(s))) cache.put(request, response.clone());
    return response;
  }));
});
