// The page's Top Ten against other tabs and other files, as cases of
// web/test/browser_test.js: two tabs of one origin saving the table at nearly the
// same instant, with one tab's thread held busy up to its own save, with and
// without Web Locks; and "Load scores" given files that are not score tables.
'use strict';

const fs = require('fs');
const path = require('path');
const { ROOT, sleep, waitFor, withTempDir, Page } = require('./helpers.js');
const { toFirstTurn } = require('./steps.js');

const KEY = 'DCDARE.SCR';
const OFFSETS_MS = [0, 1, 2, 5, 10, 20, 50];
const TRIALS = 10;
const BUSY_MS = 200;  // the longest a game step holds the page's thread

module.exports = function addCases(test) {

  // In the page: at the given instant (Date.now() shares its clock between
  // tabs), after holding the thread busy for busyMs, one save as the game
  // makes it (lock, read, merge one entry in by the insertion rule, write,
  // unlock), through the same calls of the page.
  const saveAt = (p, entry, at, busyMs, locked) => p.page.evaluate(({ KEY, entry, at, busyMs, locked }) =>
    new Promise((resolve) => {
      const save = () => {
        const into = new Uint8Array(240);
        const n = DicedareHost.fileRead(KEY, into);
        const rows = [];
        for (let i = 0; i < 10; i++) rows.push(i * 24 < n ? into.slice(i * 24, i * 24 + 24) : new Uint8Array(24));
        const score = (r) => (r[0] | (r[1] << 8)) << 16 >> 16;
        const mine = new Uint8Array(24);
        mine[0] = entry.score & 0xff;
        mine[1] = entry.score >> 8;
        mine[2] = entry.name.length;
        for (let i = 0; i < entry.name.length; i++) mine[3 + i] = entry.name.charCodeAt(i);
        mine[13] = 10;
        for (let i = 0; i < 10; i++) mine[14 + i] = ' 1/04/2027'.charCodeAt(i);
        let i = 0;
        while (i < 10 && entry.score < score(rows[i]) && score(rows[i]) !== 0) i++;
        rows.splice(i, 0, mine);
        const out = new Uint8Array(240);
        rows.slice(0, 10).forEach((r, k) => out.set(r, k * 24));
        DicedareHost.fileWrite(KEY, out);
      };
      const go = () => {
        const until = performance.now() + busyMs;
        while (performance.now() < until) { /* a game step */ }
        if (!locked) {
          save();
          resolve();
          return;
        }
        DicedareHost.fileLock(KEY, () => {
          save();
          DicedareHost.fileUnlock(KEY);
          resolve();
        });
      };
      setTimeout(go, Math.max(0, at - busyMs - Date.now()));
    }), { KEY, entry, at, busyMs, locked });

  // Runs the trials; returns the entries lost at each offset and mode.
  async function twoTabs(p, other, locked, offsets, trials, settleMs) {
    const lost = {};
    for (const busy of [false, true]) {
      for (const offset of offsets) {
        const label = (busy ? 'busy ' : 'idle ') + offset + ' ms';
        lost[label] = 0;
        for (let t = 0; t < trials; t++) {
          await p.page.evaluate((KEY) => new Promise((resolve) => {
            localStorage.removeItem('dicedare/' + KEY);
            // And the copy the saves start from.
            const req = indexedDB.open('dicedare-records', 1);
            req.onupgradeneeded = () => req.result.createObjectStore('files');
            req.onerror = () => resolve();
            req.onsuccess = () => {
              const tx = req.result.transaction('files', 'readwrite');
              tx.objectStore('files').delete(KEY);
              tx.oncomplete = tx.onerror = () => {
                req.result.close();
                resolve();
              };
            };
          }), KEY);
          await sleep(30);
          const at = Date.now() + 150 + BUSY_MS;
          const a = 'A' + t, b = 'B' + t;
          // Different totals each trial, in either order of size.
          await Promise.all([saveAt(p, { score: 100 + t, name: a }, at, 0, locked),
                             saveAt(other, { score: 100 + (t % 2 ? -t : t + 1), name: b }, at + offset,
                                    busy ? BUSY_MS : 0, locked)]);
          await sleep(settleMs);
          const names = await p.storedNames();
          lost[label] += (names.includes(a) ? 0 : 1) + (names.includes(b) ? 0 : 1);
        }
      }
    }
    return lost;
  }

  async function twoPages(p, noLocks) {
    const hide = () => Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined });
    if (noLocks) await p.page.evaluateOnNewDocument(hide);
    await p.open();
    const other = new Page(await p.page.browserContext().newPage(), p.url);
    await other.page.setViewport({ width: 1024, height: 720 });
    if (noLocks) await other.page.evaluateOnNewDocument(hide);
    await other.open();
    const locks = await p.page.evaluate(() => DicedareRecords.locksAvailable());
    if (locks === noLocks) throw new Error('Web Locks ' + (locks ? 'still there' : 'missing'));
    return other;
  }

  const report = (what, lost) => {
    const total = Object.values(lost).reduce((x, y) => x + y, 0);
    console.log('    ' + what + ': ' + total + ' entries lost; ' +
                Object.entries(lost).map(([k, v]) => k + ' ' + v).join(', '));
    return total;
  };

  test('two tabs saving at the same instant keep both entries: offsets 0-50 ms, idle and busy, under Web Locks', async (p) => {
    const other = await twoPages(p, false);
    // What the page did before: the same saves without the lock.
    report('without the lock (for comparison)', await twoTabs(p, other, false, [0, 1, 50], TRIALS, 100));
    const lost = await twoTabs(p, other, true, OFFSETS_MS, TRIALS, 100);
    if (report('under the lock, ' + TRIALS + ' trials each', lost) !== 0) throw new Error('entries were lost');
    await other.page.close();
  });

  test('without Web Locks, a tab puts back its entry that another tab\'s save left out', async (p) => {
    const other = await twoPages(p, true);
    const lost = await twoTabs(p, other, true, [0, 5, 50], 5, 600);
    if (report('without Web Locks, re-merged on the storage event', lost) !== 0) throw new Error('entries were lost');
    await other.page.close();
  });

  // ---------------------------------------------------------------- files that are not tables

  // A fixed sequence of bytes that look random.
  const noise = (n, seed) => {
    const out = Buffer.alloc(n);
    let x = seed >>> 0;
    for (let i = 0; i < n; i++) {
      x = (Math.imul(x, 1103515245) + 12345) >>> 0;
      out[i] = x >>> 24;
    }
    return out;
  };
  const record = (score, name) => {
    const r = Buffer.alloc(24);
    r.writeInt16LE(score, 0);
    r[2] = name.length;
    r.write(name, 3, 'latin1');
    r[13] = 10;
    r.write(' 1/04/2027', 14, 'latin1');
    return r;
  };

  test('"Load scores" refuses what is not a score table, saying why, and keeps the table; a real one loads', async (p) => {
    await p.open('?F');
    const kept = Buffer.concat([record(321, 'Keeper'), Buffer.alloc(9 * 24)]);
    await p.putScores(kept);
    await toFirstTurn(p, 'Ann');
    await p.type('t');
    await p.waitText('Keeper');
    const png = fs.readFileSync(path.join(ROOT, 'docs', 'board.png'));
    const cases = [
      ['random 240 bytes', noise(240, 1), 'row 1'],
      ['10 bytes', noise(10, 2), 'not whole records'],
      ['0 bytes', Buffer.alloc(0), 'empty'],
      ['100 KB of random bytes', noise(100 * 1024, 3), 'at most 240'],
      ['a PNG', png, 'at most 240'],
      ['a table with control codes in a name', Buffer.concat([record(50, 'a\x1b[2J'), Buffer.alloc(9 * 24)]), 'control'],
      ['a table with a negative score', Buffer.concat([record(-5, 'Neg'), Buffer.alloc(9 * 24)]), 'score -5'],
    ];
    let refused = 0;
    await withTempDir('dicedare-hostile-', async (dir) => {
      for (const [label, bytes, why] of cases) {
        const file = path.join(dir, 'upload.scr');
        fs.writeFileSync(file, bytes);
        await p.page.evaluate(() => { document.getElementById('status').textContent = ''; });
        await p.loadScores(file);
        const said = await waitFor(label + ' refused', async () => {
          const s = await p.page.evaluate(() => document.getElementById('status').textContent);
          return { ok: s !== '', show: s, value: s };
        });
        const text = await p.page.evaluate(() => document.getElementById('status').textContent);
        if (!text.startsWith('Scores not loaded: ') || !text.includes(why)) {
          throw new Error(label + ': the page said ' + JSON.stringify(text || said));
        }
        if (!(await p.storedScores()).equals(kept)) throw new Error(label + ': the stored table changed');
        refused++;
        console.log('    ' + label + ': ' + text);
      }
      await sleep(300);
      if (!(await p.screen()).includes('Keeper')) throw new Error('the running table changed:\n' + (await p.screen()));
      const table = Buffer.concat([record(400, 'Loaded'), record(200, 'Second'), Buffer.alloc(8 * 24)]);
      const file = path.join(dir, 'good.scr');
      fs.writeFileSync(file, table);
      await p.loadScores(file);
      await waitFor('"Scores loaded."', async () => {
        const said = await p.page.evaluate(() => document.getElementById('status').textContent);
        return { ok: said === 'Scores loaded.', show: said };
      });
      await p.waitText('Loaded');
      if (!(await p.storedScores()).equals(table)) throw new Error('the valid table was not stored as it is');
      console.log('    ' + refused + ' refused with the table unchanged, 1 loaded');
    });
  });
};
