// The Top Ten file in the page's localStorage, as base64 under the game's
// own file name: what the game reads and writes, what another tab's save
// tells it, and the page's "Download scores" and "Load scores".
import { $, showStatus } from './screen.js';
import { records } from './records.js';

const STORE_PREFIX = 'dicedare/';
const SCORE_FILE = 'DCDARE.SCR';

function fileGet(name) {
  let text;
  try { text = window.localStorage.getItem(STORE_PREFIX + name); } catch (e) { return null; }
  if (text === null) return null;
  try {
    return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch (e) {
    return new Uint8Array(0);  // not ours: an empty table
  }
}

function filePut(name, bytes) {
  try {
    window.localStorage.setItem(STORE_PREFIX + name, btoa(String.fromCharCode.apply(null, bytes)));
    return true;
  } catch (e) {
    return false;
  }
}

// The game's files; news of the Top Ten wakes the game through input.
export function createScores(host, input) {
  records.useStorage({
    get(name) {
      try { return window.localStorage.getItem(STORE_PREFIX + name); } catch (e) { return null; }
    },
    set(name, text) {
      try { window.localStorage.setItem(STORE_PREFIX + name, text); } catch (e) { /* as it was */ }
    },
  });
  // News of the Top Ten for the game, taken at its next wake-up: 1 another
  // tab saved it (the game shows the merged table), 2 the player loaded one
  // (it replaces the game's table too, and nothing of the game goes over it).
  let fileNews = 0;
  function noteFileNews(kind) {
    fileNews = Math.max(fileNews, kind);
    input.wake();
  }
  window.addEventListener('storage', (event) => {
    if (event.key !== null && event.key !== STORE_PREFIX + SCORE_FILE) return;
    // Without Web Locks another tab may have written over this one's entry.
    const mended = records.fallback.arrived(SCORE_FILE, fileGet(SCORE_FILE));
    if (mended) filePut(SCORE_FILE, mended);
    noteFileNews(1);
  });

  // The table as it stands: every entry is saved the moment it is made.
  $('download').addEventListener('click', (event) => {
    event.preventDefault();
    const bytes = fileGet(SCORE_FILE);
    if (!bytes) {
      showStatus('No Top Ten saved yet.');
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = SCORE_FILE;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });

  $('load').addEventListener('click', (event) => {
    event.preventDefault();
    $('load-file').click();
  });
  $('load-file').addEventListener('change', () => {
    const file = $('load-file').files[0];
    if (!file) return;
    // Choosing the same file again (after a refusal, say) is a change too.
    $('load-file').value = '';
    file.arrayBuffer().then((buffer) => {
      // Only a table the game could have written replaces the one kept here.
      const bytes = new Uint8Array(buffer);
      const why = records.refusal(bytes);
      if (why) {
        showStatus('Scores not loaded: ' + why + '; the Top Ten is as it was.');
        return;
      }
      // Under the lock of the game's saves, so no tab's save goes over it.
      records.lock(SCORE_FILE, () => {
        const put = filePut(SCORE_FILE, bytes);
        records.unlock(SCORE_FILE);
        if (!put) {
          showStatus('The browser would not store the scores.');
          return;
        }
        // The running game takes the loaded table as its own; a finished one
        // reads it when played again.
        if (host.finishedCode === null) noteFileNews(2);
        showStatus('Scores loaded.');
      });
    });
  });

  return {
    read(name, into) {
      const bytes = fileGet(name);
      records.fallback.read(name, bytes);
      if (!bytes) return -1;
      const n = Math.min(into.length, bytes.length);
      into.set(bytes.subarray(0, n));
      return n;
    },
    write(name, bytes) {
      const put = filePut(name, bytes);
      if (put) {
        records.fallback.wrote(name, bytes);
        records.wroteUnlocked(name, window.localStorage.getItem(STORE_PREFIX + name));
      }
      return put;
    },
    takeNews() {
      const news = fileNews;
      fileNews = 0;
      return news;
    },
  };
}
