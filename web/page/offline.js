// Once the game runs, a service worker keeps every file of the page, so the
// next visit starts without the network (a page that could not start keeps
// nothing). It waits a little: the first frame comes first.
const OFFLINE_AFTER_MS = 1000;

let offlineAsked = false;

// A failure to register is left in host.offlineError.
export function keepForOffline(host) {
  if (offlineAsked || !('serviceWorker' in navigator)) return;
  offlineAsked = true;
  setTimeout(() => {
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch((e) => {
      host.offlineError = String(e && e.message || e);
    });
  }, OFFLINE_AFTER_MS);
}
