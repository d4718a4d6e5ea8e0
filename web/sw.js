// Dicedare's service worker: keeps every file of the page, so that after one
// visit the game starts without the network. The build writes VERSION (a
// hash of the files) and FILES; a new build is a new cache, fetched whole on
// the next visit, which then replaces the old one.
'use strict';

const VERSION = '@VERSION@';
const FILES = ['@FILES@'];
const PREFIX = 'dicedare-';
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  // Checked with the server, never taken from the browser's own cache: the
  // files must be this build's.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith(PREFIX) && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // The page is index.html whatever its start-up letters (?F) say.
  const wanted = request.mode === 'navigate' ? new URL('index.html', self.registration.scope).href : request;
  // Looked up without opening: a worker of the last build can still serve a
  // request after the new one has deleted its cache, and opening would make
  // that cache again, empty and never removed.
  event.respondWith(caches.match(wanted, { ignoreSearch: true, cacheName: CACHE })
    .then((kept) => kept || fetch(request)));
});
