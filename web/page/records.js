// The page's Top Ten beside the game: which files "Load scores" takes, and
// the lock that lets two tabs save one table at the same instant.
const RECORD = 24;
const TABLE = 240;
const FIELD = 10;
const TOP_SCORE = 32767;

// A character the game shows as a letter or sign of code page 437: not a
// control code and not DEL.
const printable = (b) => (b >= 32 && b !== 127);

function field(bytes, at) {
  const n = bytes[at];
  return { n, text: bytes.subarray(at + 1, at + 1 + Math.min(n, FIELD)) };
}

// Why the bytes are not a table the game could have written, or null.
function refusal(bytes) {
  if (bytes.length === 0) return 'the file is empty';
  if (bytes.length > TABLE) return 'the file has ' + bytes.length + ' bytes; a score file has at most ' + TABLE;
  if (bytes.length % RECORD !== 0) return 'its ' + bytes.length + ' bytes are not whole records of ' + RECORD;
  for (let r = 0; r * RECORD < bytes.length; r++) {
    const at = r * RECORD;
    const score = (bytes[at] | (bytes[at + 1] << 8)) << 16 >> 16;
    const name = field(bytes, at + 2);
    const date = field(bytes, at + 13);
    const row = 'row ' + (r + 1);
    if (score === 0 && name.n === 0 && date.n === 0) continue;  // an empty row
    if (score < 0 || score > TOP_SCORE) return row + ' has the score ' + score;
    if (name.n < 1 || name.n > FIELD) return row + ' has a name of ' + name.n + ' characters';
    if (date.n < 1 || date.n > FIELD) return row + ' has a date of ' + date.n + ' characters';
    if (!name.text.every(printable)) return row + '\'s name holds control codes';
    if (!date.text.every(printable)) return row + '\'s date holds control codes';
  }
  return null;
}

// ---------------------------------------------------------------- saving under a lock
// One lock per score key: a tab reads, merges and writes only while it
// holds it, so a save never starts from a table another tab is about to
// replace. A tab's localStorage learns of another tab's write late (only
// once its thread is free), so the table a save starts from comes from
// IndexedDB, which every tab sees at once: the lock holder copies it into
// localStorage before the game reads, and copies the game's table back
// before it lets go. The game waits (granted) until it has the lock.
const held = new Map();
const locksAvailable = () => !!(navigator.locks && navigator.locks.request);
let storage = null;  // { get(key) -> text or null, set(key, text) }, the page's localStorage

const DB = 'dicedare-records';
const STORE = 'files';
let opened = null;
function database() {
  if (!opened) {
    opened = new Promise((resolve) => {
      let req;
      try {
        req = indexedDB.open(DB, 1);
      } catch (e) {
        resolve(null);
        return;
      }
      req.onupgradeneeded = () => req.result.createObjectStore(STORE);
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => resolve(null);
    });
  }
  return opened;
}
// One transaction; its request's result once committed (undefined on failure).
function transact(mode, op) {
  return database().then((db) => new Promise((resolve) => {
    if (!db) {
      resolve(undefined);
      return;
    }
    let req;
    try {
      const tx = db.transaction(STORE, mode);
      req = op(tx.objectStore(STORE));
      tx.oncomplete = () => resolve(req.result);
      tx.onerror = tx.onabort = () => resolve(undefined);
    } catch (e) {
      resolve(undefined);
    }
  }));
}

function lock(key, granted) {
  let done = false;
  const grant = () => {
    if (done) return;
    done = true;
    granted();
  };
  if (!locksAvailable()) {
    fallback.begin(key);
    grant();
    return;
  }
  navigator.locks.request('dicedare-save:' + key, async () => {
    const truth = await transact('readonly', (s) => s.get(key));
    if (storage && typeof truth === 'string' && truth !== storage.get(key)) storage.set(key, truth);
    await new Promise((release) => {
      held.set(key, release);
      grant();
    });
    const now = storage ? storage.get(key) : null;
    if (now !== null) await transact('readwrite', (s) => s.put(now, key));
  }).catch(grant);
}

function unlock(key) {
  const release = held.get(key);
  held.delete(key);
  if (release) release();
}

// ---------------------------------------------------------------- without locks
// Where the browser has no Web Locks, two tabs may each write a table
// without the other's entry. A tab remembers what its save added; when
// another tab's table arrives soon after without it, those entries are
// put in again by the game's insertion rule.
const RECENT_MS = 3000;
const decode = (bytes) => {
  const rows = [];
  for (let at = 0; at + RECORD <= Math.min(bytes.length, TABLE); at += RECORD) rows.push(bytes.slice(at, at + RECORD));
  while (rows.length < 10) rows.push(new Uint8Array(RECORD));
  return rows;
};
const score = (row) => (row[0] | (row[1] << 8)) << 16 >> 16;
const text = (row, at) => String.fromCharCode.apply(null, row.subarray(at + 1, at + 1 + Math.min(row[at], FIELD)));
const same = (a, b) => score(a) === score(b) && text(a, 2) === text(b, 2) && text(a, 13) === text(b, 13);
const blank = (row) => score(row) === 0 && row[2] === 0 && row[13] === 0;

// The game's rule: an equal total goes above, an empty row takes anything.
function insert(rows, row) {
  let i = 0;
  while (i < 10 && score(row) < score(rows[i]) && score(rows[i]) !== 0) i++;
  if (i === 10) return;
  rows.splice(i, 0, row);
  rows.length = 10;
}

const fallback = {
  saving: null,  // the key of the save under way
  before: null,
  recent: new Map(),  // key -> { added, at }
  begin(key) { this.saving = key; this.before = null; },
  read(key, bytes) { if (this.saving === key && !this.before) this.before = bytes ? decode(bytes) : decode(new Uint8Array(0)); },
  wrote(key, bytes) {
    if (this.saving !== key) return;
    const before = this.before || decode(new Uint8Array(0));
    const added = decode(bytes).filter((r) => !blank(r) && !before.some((b) => same(b, r)));
    this.recent.set(key, { added, at: Date.now() });
    this.saving = null;
  },
  // Another tab's table; what to store instead, or null when it holds ours.
  arrived(key, bytes) {
    const mine = this.recent.get(key);
    if (!mine || Date.now() - mine.at > RECENT_MS || !bytes) return null;
    const rows = decode(bytes);
    if (rows.every(blank)) return null;  // a clear: nothing of ours goes over it
    const lost = mine.added.filter((r) => !rows.some((x) => same(x, r)));
    if (lost.length === 0) return null;
    for (const r of lost) insert(rows, r);
    const out = new Uint8Array(TABLE);
    rows.forEach((r, i) => out.set(r, i * RECORD));
    return out;
  },
};

const useStorage = (access) => { storage = access; };
// A write outside the lock (the page is closing and cannot wait for it):
// the copy the next save starts from follows, as far as the page lives.
function wroteUnlocked(key, text) {
  if (held.has(key) || !locksAvailable()) return;
  transact('readwrite', (s) => s.put(text, key));
}

export const records = { refusal, lock, unlock, locksAvailable, useStorage, wroteUnlocked, fallback };
