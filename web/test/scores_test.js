// The Top Ten in the page, as cases of web/test/browser_test.js: stored in
// localStorage the moment an entry is made, kept through a reload, a killed
// page and a second page's game, replaced by "Load scores" and given back
// whole by "Download scores".
'use strict';

const fs = require('fs');
const path = require('path');
const { PATIENCE_MS, SCORE_BYTES, sleep, waitFor, withTempDir, waitFirstFrame, Page } = require('./helpers.js');
const { LOADABLE, presetScoreFile } = require('./compare.js');
const { toFirstTurn, playToPlayAgain } = require('./steps.js');

// Until the page stores exactly these bytes.
async function storedAs(p, bytes) {
  const stored = await p.storedScores();
  return { ok: !!stored && stored.equals(Buffer.from(bytes)) };
}

// "Load scores" given these bytes as a file, until the page stores them.
async function loadScoresFile(p, dir, bytes) {
  const upload = path.join(dir, 'upload.scr');
  fs.writeFileSync(upload, Buffer.from(bytes));
  await p.loadScores(upload);
  await waitFor('the loaded scores in storage', () => storedAs(p, bytes));
}

async function expectStored(p, names, when) {
  const stored = await p.storedNames();
  for (const n of names) if (!stored.includes(n)) throw new Error(`${n} is not in the stored table ${when}: ${stored}`);
}

// Until the page has crashed: the command's own answer may never come, as
// its renderer is gone.
async function crash(page) {
  const cdp = await page.createCDPSession();
  const crashed = new Promise((resolve) => page.once('error', resolve));
  cdp.send('Page.crash').catch(() => {});
  await waitFor('the page to crash', async () => ({ ok: await Promise.race([crashed.then(() => true), sleep(100).then(() => false)]) }));
}

module.exports = function addCases(test) {
  test('Ann plays the PC in fast mode; the Top Ten is stored in localStorage and survives a reload', async (p) => {
    await p.open('?F');
    if (await p.page.evaluate(() => localStorage.length) !== 0) throw new Error('storage did not start empty');
    await playToPlayAgain(p);
    await p.type('n');
    await p.waitText('Thanks you for playing Dicedare!');
    await p.page.waitForSelector('#again:not([hidden])', { timeout: PATIENCE_MS });
    const border = await p.page.evaluate(() => getComputedStyle(document.getElementById('stage')).backgroundColor);
    if (border !== 'rgb(0, 0, 0)') throw new Error('the farewell sets a black border, the page shows ' + border);
    if (!(await p.storedScores())) throw new Error('no Top Ten in localStorage after the farewell');
    await expectStored(p, ['Ann', 'PC'], 'after the farewell');

    // "Play again" starts the game anew, and the table is read back.
    await p.page.click('#again');
    await waitFirstFrame(p.page);
    await toFirstTurn(p, 'Bo');
    await p.type('t');
    await p.waitText('Top Ten Scores!');
    const s = await p.screen();
    if (!/ 1 +-?\d+ +(Ann|PC) /.test(s)) throw new Error('the Top Ten after a reload does not list the game:\n' + s);
  });

  test('an entry is stored the moment it is made: a page killed afterwards keeps it', async (p) => {
    await p.open('?F');
    await playToPlayAgain(p);
    // Nothing has left the page yet, and the entry is stored already.
    await expectStored(p, ['Ann'], 'while the game goes on');
    // Killed: no pagehide, no farewell.
    await crash(p.page);
    const after = new Page(await p.page.browserContext().newPage(), p.url);
    await after.page.goto(p.url, { waitUntil: 'load' });
    await expectStored(after, ['Ann', 'PC'], 'after the kill');
    await after.page.close();
  });

  test('two pages in one browser keep both games\' entries', async (p) => {
    await p.open('?F');
    const other = new Page(await p.page.browserContext().newPage(), p.url);
    await other.page.setViewport({ width: 1024, height: 720 });
    await other.open('?F');
    await playToPlayAgain(p, 'Ann');
    await playToPlayAgain(other, 'Bo');
    // Both leave; the first to have saved leaves last.
    for (const q of [other, p]) {
      await q.type('n');
      await q.waitText('Thanks you for playing Dicedare!');
    }
    await expectStored(p, ['Ann', 'Bo'], 'after both games');
    await other.page.close();
  });

  test('"Load scores" during a game replaces its table for good: the loaded one stands after a reload', async (p) => {
    await p.open('?F');
    await playToPlayAgain(p);
    const scores = presetScoreFile(LOADABLE);
    await withTempDir('dicedare-scores-', async (dir) => {
      await loadScoresFile(p, dir, scores);
      // Leaving ends the game as a hang-up does; it writes nothing over them.
      await p.page.reload({ waitUntil: 'load' });
      if (!(await storedAs(p, scores)).ok) throw new Error('the running game wrote over the loaded scores: ' + (await p.storedNames()));
    });
  });

  test('"Load scores" puts a score file in the page and "Download scores" gives the same 240 bytes back', async (p) => {
    await p.open('?F');
    await p.waitText('AnyKey-Continue');
    const scores = presetScoreFile(LOADABLE);
    await withTempDir('dicedare-scores-', async (dir) => {
      await loadScoresFile(p, dir, scores);
      // The running game takes them as its table.
      await toFirstTurn(p, 'Ann');
      await p.type('t');
      await p.waitText('Quinn');

      const downloads = path.join(dir, 'downloads');
      fs.mkdirSync(downloads);
      await p.allowDownloads(downloads);
      await p.page.click('#download');
      const saved = path.join(downloads, 'DCDARE.SCR');
      await waitFor('the downloaded file', async () => ({ ok: fs.existsSync(saved) && fs.statSync(saved).size === SCORE_BYTES }));
      if (!fs.readFileSync(saved).equals(Buffer.from(scores))) throw new Error('the downloaded file differs from the stored one');
    });
  });
};
