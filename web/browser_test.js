// Dicedare's page in a real browser: headless Chromium, driven by
// puppeteer-core, loads build-web/ from a server of the test's own and reads
// the picture back from xterm.js's buffer. The screens that a terminal build
// shows for the same keys are captured from the real binary in a private tmux
// server and must match row for row.
//
//   node web/browser_test.js [build-web folder] [native dicedare binary]
//
// Ends with a line "N passed, N failed"; the exit code is 0 only when none failed.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..');
const SITE = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));
const NATIVE = process.argv[3] ? path.resolve(process.argv[3]) : '';
const CHROMIUM = process.env.DICEDARE_CHROMIUM || '/usr/bin/chromium';
const PATIENCE_MS = 20000;

// ---------------------------------------------------------------- the Top Ten file both builds start from

const SCORE_BYTES = 240;
const PRESET = [[87, 'Quinn', '03/14/2026'], [54, 'Rafe', '11/02/2025'], [-3, 'Zed', '01/01/2026']];

function field(bytes, at, text) {
  bytes[at] = text.length;
  for (let i = 0; i < text.length; i++) bytes[at + 1 + i] = text.charCodeAt(i);
}

// "Load scores" takes only what a game could have written: no negative total.
const LOADABLE = PRESET.map(([score, name, date]) => [Math.abs(score), name, date]);

function presetScoreFile(entries = PRESET) {
  const bytes = new Uint8Array(SCORE_BYTES);
  entries.forEach(([score, name, date], i) => {
    const at = i * 24;
    bytes[at] = score & 0xff;
    bytes[at + 1] = (score >> 8) & 0xff;
    field(bytes, at + 2, name);
    field(bytes, at + 13, date);
  });
  return bytes;
}

// ---------------------------------------------------------------- small helpers

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const trimRows = (rows) => rows.map((r) => r.replace(/\s+$/, ''));

async function waitFor(what, probe, timeoutMs = PATIENCE_MS) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last && last.ok) return last;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what + (last && last.show ? '\n' + last.show : ''));
    await sleep(40);
  }
}

function diffRows(expected, actual) {
  const lines = [];
  for (let i = 0; i < Math.max(expected.length, actual.length); i++) {
    if ((expected[i] || '') !== (actual[i] || '')) {
      lines.push(`row ${i + 1}:\n  terminal: ${JSON.stringify(expected[i] || '')}\n  browser:  ${JSON.stringify(actual[i] || '')}`);
    }
  }
  return lines.join('\n');
}

// The title's dice (rows 3..21, columns 5..52) are thrown at random in each
// run: there only the names box, which stands over them, is compared.
function maskTitleDice(rows) {
  const top = rows.findIndex((r) => r.includes('\u250C Player Names \u2510'));
  const left = top < 0 ? -1 : [...rows[top]].indexOf('\u250C');
  let bottom = top;
  while (bottom >= 0 && bottom < rows.length && [...rows[bottom]][left] !== '\u2514') bottom++;
  const right = left + 15;
  return rows.map((row, i) => {
    if (i < 2 || i > 20) return row;
    const cells = [...row.padEnd(80)];
    for (let c = 4; c < 52; c++) {
      const inBox = i >= top && i <= bottom && c >= left && c <= right;
      if (!inBox) cells[c] = '\u00B7';
    }
    return cells.join('').replace(/\s+$/, '');
  });
}

// ---------------------------------------------------------------- the terminal build in tmux

class TmuxRun {
  constructor(binary, args, scoreFile) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-web-ref-'));
    if (scoreFile) fs.writeFileSync(path.join(this.dir, 'DCDARE.SCR'), scoreFile);
    this.socket = 'dicedare-web-' + process.pid + '-' + Math.floor(Math.random() * 1e9);
    const command = `cd '${this.dir}' && exec '${binary}' ${args.join(' ')}`;
    this.tmux(['start-server', ';', 'set-option', '-g', 'default-terminal', 'xterm-256color', ';',
               'set-option', '-g', 'status', 'off', ';', 'set-option', '-g', 'exit-empty', 'off', ';',
               'new-session', '-d', '-s', 'dd', '-x', '80', '-y', '25', 'sh', '-c', command]);
  }
  tmux(args) {
    return childProcess.execFileSync('tmux', ['-u', '-L', this.socket, '-f', '/dev/null', ...args],
                                     { encoding: 'utf8', env: { ...process.env, TMUX: '' } });
  }
  rows() {
    const text = this.tmux(['capture-pane', '-p', '-t', 'dd']);
    const rows = text.split('\n').slice(0, 25);
    while (rows.length < 25) rows.push('');
    return trimRows(rows);
  }
  keys(...keys) { this.tmux(['send-keys', '-t', 'dd', ...keys]); }
  text(t) { this.tmux(['send-keys', '-t', 'dd', '-l', t]); }
  close() {
    try { this.tmux(['kill-server']); } catch (e) { /* already gone */ }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// ---------------------------------------------------------------- the page

// server.offline: every request is refused (and noted in server.refused).
function serve(folder) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                  '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml' };
  const server = http.createServer((req, res) => {
    if (server.offline) {
      server.refused.push(req.url);
      req.socket.destroy();
      return;
    }
    let name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(folder, path.normalize(name));
    if (!file.startsWith(folder + path.sep)) {
      res.writeHead(403);
      res.end();
      return;
    }
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  server.offline = false;
  server.refused = [];
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

class Page {
  constructor(page, url) {
    this.page = page;
    this.url = url;
  }
  async open(query = '') {
    await this.page.goto(this.url + query, { waitUntil: 'load' });
    await this.page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: PATIENCE_MS });
  }
  rows() {
    return this.page.evaluate(() => {
      const buffer = DicedareHost.term.buffer.active;
      const rows = [];
      for (let i = 0; i < 25; i++) {
        const line = buffer.getLine(buffer.viewportY + i);
        rows.push(line ? line.translateToString(true) : '');
      }
      return rows;
    }).then(trimRows);
  }
  async screen() { return (await this.rows()).join('\n'); }
  async waitText(text, timeoutMs) {
    return waitFor(JSON.stringify(text), async () => {
      const s = await this.screen();
      return { ok: s.includes(text), show: s };
    }, timeoutMs);
  }
  async waitGone(text) {
    return waitFor('no ' + JSON.stringify(text), async () => {
      const s = await this.screen();
      return { ok: !s.includes(text), show: s };
    });
  }
  // The rows once they have stayed the same for a moment.
  async settled(quietMs = 300) {
    let last = await this.screen();
    let since = Date.now();
    for (;;) {
      await sleep(50);
      const now = await this.screen();
      if (now !== last) {
        last = now;
        since = Date.now();
      } else if (Date.now() - since >= quietMs) {
        return now.split('\n');
      }
    }
  }
  async focus() { await this.page.evaluate(() => DicedareHost.focus()); }
  async press(key) {
    await this.focus();
    await this.page.keyboard.press(key);
  }
  async type(text) {
    await this.focus();
    await this.page.keyboard.type(text);
  }
  // Clicks the middle of a text cell (1-based).
  async click(row, col) {
    const box = await this.page.evaluate(() => DicedareHost.screenBox());
    await this.page.mouse.click(box.x + (col - 0.5) * box.w / 80, box.y + (row - 0.5) * box.h / 25);
  }
}

// The steps both builds take: through the title screens to the names box.
const nextPlayerPrompt = (name) => 'Press \u25C4\u2518 for ' + name + "'s turn.";

// ---------------------------------------------------------------- the cases

const cases = [];
const test = (name, fn) => cases.push({ name, fn });

test('the page loads, draws its first frame and shows the presents screen', async (p) => {
  await p.open();
  await p.waitText('AnyKey-Continue');
  const s = await p.screen();
  if (!s.includes('Presents Presents')) throw new Error('no presents screen:\n' + s);
  // The picture fills the window as far as 80x25 cells allow, in any window,
  // with the border colour the game chose around it.
  const fit = () => p.page.evaluate(() => {
    const r = { width: DicedareHost.screenBox().w, height: DicedareHost.screenBox().h };
    const stage = document.getElementById('stage').getBoundingClientRect();
    return { w: r.width, h: r.height, sw: stage.width, sh: stage.height,
             border: getComputedStyle(document.getElementById('stage')).backgroundColor };
  });
  for (const [width, height] of [[1024, 720], [640, 420], [1600, 900]]) {
    await p.page.setViewport({ width, height });
    const f = await waitFor(`the picture to fit ${width}x${height}`, async () => {
      const got = await fit();
      const inside = got.w <= got.sw && got.h <= got.sh;
      const filled = got.w >= 0.85 * got.sw || got.h >= 0.85 * got.sh;
      return { ok: inside && filled, show: JSON.stringify(got), ...got };
    });
    if (f.border === 'rgb(0, 0, 0)') throw new Error('no border colour around the presents screen');
  }
});

async function toNamesBox(p) {
  await p.waitText('Presents Presents');
  await p.waitText('AnyKey-Continue');
  await p.press('Enter');
  await toNamesBoxFromTitle(p);
}

// One player against the PC, up to that player's first turn.
async function toFirstTurn(p, name) {
  await toNamesBox(p);
  await p.type(name);
  await p.press('Enter');
  await p.waitText(' 2:');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
  await p.waitText(nextPlayerPrompt(name));
}

async function toNamesBoxFromTitle(p) {
  await waitTitleScreen(p);
  await p.press('Enter');
  await p.waitText('Player Names');
}

async function waitTitleScreen(p) {
  await waitFor('the title screen', async () => {
    const s = await p.screen();
    return { ok: !s.includes('Presents Presents') && s.includes('AnyKey-Continue'), show: s };
  });
}

// F1 opens the help and Enter closes it; Esc asks "Exit Dicedare?" and N stays.
async function helpThenStay(p) {
  await p.press('F1');
  await p.waitText('Help (');
  await p.press('Enter');
  await p.waitGone('Help (');
  await p.press('Escape');
  await p.waitText('Exit Dicedare?');
  await p.type('n');
  await p.waitGone('Exit Dicedare?');
}

function tmuxToNamesBox(t) {
  const wait = (pred, what) => {
    const end = Date.now() + PATIENCE_MS;
    for (;;) {
      const s = t.rows().join('\n');
      if (pred(s)) return;
      if (Date.now() > end) throw new Error('terminal build: timed out waiting for ' + what + '\n' + s);
      childProcess.execFileSync('sleep', ['0.05']);
    }
  };
  wait((s) => s.includes('Presents Presents') && s.includes('AnyKey-Continue'), 'the presents screen');
  t.keys('Enter');
  wait((s) => !s.includes('Presents Presents') && s.includes('AnyKey-Continue'), 'the title screen');
  t.keys('Enter');
  wait((s) => s.includes('Player Names'), 'the names box');
  return wait;
}

function settledTmux(t, quietMs = 300) {
  let last = t.rows().join('\n');
  let since = Date.now();
  for (;;) {
    childProcess.execFileSync('sleep', ['0.05']);
    const now = t.rows().join('\n');
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return now.split('\n');
    }
  }
}

test('the names box and the Top Ten window look as in the terminal build', async (p) => {
  if (!NATIVE) throw new Error('no terminal build given to compare with');
  const scores = presetScoreFile();
  const t = new TmuxRun(NATIVE, ['F'], scores);
  try {
    const wait = tmuxToNamesBox(t);
    const namesTerminal = settledTmux(t);
    t.text('Ann');
    t.keys('Enter');
    wait((s) => s.includes(' 2:'), 'the second name row');
    t.keys('Enter');
    wait((s) => s.includes('Play against the PC?'), 'the PC question');
    t.text('y');
    wait((s) => s.includes(nextPlayerPrompt('Ann')), "Ann's prompt");
    t.text('t');
    wait((s) => s.includes('Top Ten Scores!'), 'the Top Ten');
    const topTenTerminal = settledTmux(t);

    await p.open('?F');
    await p.page.evaluate((b64) => localStorage.setItem('dicedare/DCDARE.SCR', b64),
                          Buffer.from(scores).toString('base64'));
    await p.open('?F');
    await toNamesBox(p);
    const namesBrowser = await p.settled();
    const namesDiff = diffRows(maskTitleDice(namesTerminal), maskTitleDice(namesBrowser));
    if (namesDiff) throw new Error('the names box differs:\n' + namesDiff);
    await p.type('Ann');
    await p.press('Enter');
    await p.waitText(' 2:');
    await p.press('Enter');
    await p.waitText('Play against the PC?');
    await p.type('y');
    await p.waitText(nextPlayerPrompt('Ann'));
    await p.type('t');
    await p.waitText('Top Ten Scores!');
    const topTenBrowser = await p.settled();
    const topTenDiff = diffRows(topTenTerminal, topTenBrowser);
    if (topTenDiff) throw new Error('the Top Ten window differs:\n' + topTenDiff);
    if (!topTenBrowser.join('\n').includes('Quinn')) throw new Error('the stored Top Ten was not read');
  } finally {
    t.close();
  }
});

// Plays a whole game of Ann against the PC up to "Play again?": stops each
// turn at once and answers every prompt that waits for Enter.
async function playToPlayAgain(p, name = 'Ann') {
  await toNamesBox(p);
  await p.type(name);
  await p.press('Enter');
  await p.waitText(' 2:');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
  const end = Date.now() + 120000;
  for (;;) {
    if (Date.now() > end) throw new Error('the game did not reach "Play again?":\n' + (await p.screen()));
    const rows = await p.settled(200);
    const s = rows.join('\n');
    if (s.includes('Play again?')) return rows;
    if ((rows[24] || '').includes('\u2191-Push \u2193-Stop')) {
      await p.press('ArrowDown');
    } else if (s.includes('Press \u25C4\u2518') || s.includes('AnyKey-Continue') || s.includes('Top Ten Scores!') ||
               s.includes('End Of') || s.includes('Stats after')) {
      await p.press('Enter');
    } else {
      throw new Error('a screen the test does not know how to answer:\n' + s);
    }
    await waitFor('the screen to change', async () => ({ ok: (await p.screen()) !== s }), 10000);
  }
}

test('Ann plays the PC in fast mode; the Top Ten is stored in localStorage and survives a reload', async (p) => {
  await p.open('?F');
  if (await p.page.evaluate(() => localStorage.length) !== 0) throw new Error('storage did not start empty');
  await playToPlayAgain(p);
  await p.type('n');
  await p.waitText('Thanks you for playing Dicedare!');
  await p.page.waitForSelector('#again:not([hidden])', { timeout: PATIENCE_MS });
  const border = await p.page.evaluate(() => getComputedStyle(document.getElementById('stage')).backgroundColor);
  if (border !== 'rgb(0, 0, 0)') throw new Error('the farewell sets a black border, the page shows ' + border);
  const stored = await p.page.evaluate(() => localStorage.getItem('dicedare/DCDARE.SCR'));
  if (!stored) throw new Error('no Top Ten in localStorage after the farewell');
  const bytes = Buffer.from(stored, 'base64');
  if (bytes.length !== SCORE_BYTES) throw new Error('the stored file has ' + bytes.length + ' bytes, not 240');
  const names = [];
  for (let i = 0; i < 10; i++) names.push(bytes.subarray(i * 24 + 3, i * 24 + 3 + Math.min(bytes[i * 24 + 2], 10)).toString('latin1'));
  if (!names.includes('Ann') || !names.includes('PC')) throw new Error('Ann and the PC are not in the stored table: ' + names);

  // "Play again" starts the game anew, and the table is read back.
  await p.page.click('#again');
  await p.page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: PATIENCE_MS });
  await toNamesBox(p);
  await p.type('Bo');
  await p.press('Enter');
  await p.waitText(' 2:');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
  await p.waitText(nextPlayerPrompt('Bo'));
  await p.type('t');
  await p.waitText('Top Ten Scores!');
  const s = await p.screen();
  if (!/ 1 +-?\d+ +(Ann|PC) /.test(s)) throw new Error('the Top Ten after a reload does not list the game:\n' + s);
});

// Stored names of the Top Ten in localStorage.
async function storedNames(page) {
  const stored = await page.evaluate(() => localStorage.getItem('dicedare/DCDARE.SCR'));
  if (!stored) return [];
  const bytes = Buffer.from(stored, 'base64');
  if (bytes.length !== SCORE_BYTES) throw new Error('the stored file has ' + bytes.length + ' bytes, not 240');
  const names = [];
  for (let i = 0; i < 10; i++) names.push(bytes.subarray(i * 24 + 3, i * 24 + 3 + Math.min(bytes[i * 24 + 2], 10)).toString('latin1'));
  return names;
}

test('an entry is stored the moment it is made: a page killed afterwards keeps it', async (p) => {
  await p.open('?F');
  await playToPlayAgain(p);
  // Nothing has left the page yet, and the entry is stored already.
  if (!(await storedNames(p.page)).includes('Ann')) throw new Error('Ann is not stored while the game goes on');
  // Killed: no pagehide, no farewell. The command's own answer may never
  // come, as its renderer is gone: the page's crash is what is waited for.
  const cdp = await p.page.createCDPSession();
  const crashed = new Promise((resolve) => p.page.once('error', resolve));
  cdp.send('Page.crash').catch(() => {});
  await waitFor('the page to crash', async () => ({ ok: await Promise.race([crashed.then(() => true), sleep(100).then(() => false)]) }));
  const after = await p.page.browserContext().newPage();
  await after.goto(p.url, { waitUntil: 'load' });
  const names = await storedNames(after);
  if (!names.includes('Ann') || !names.includes('PC')) throw new Error('the entries did not survive the kill: ' + names);
  await after.close();
});

test('two pages in one browser keep both games\' entries', async (p) => {
  await p.open('?F');
  const other = new Page(await p.page.browserContext().newPage(), p.url);
  await other.page.setViewport({ width: 1024, height: 720 });
  await other.open('?F');
  await playToPlayAgain(p, 'Ann');
  await playToPlayAgain(other, 'Bo');
  // Both leave; the first to have saved leaves last.
  await other.type('n');
  await other.waitText('Thanks you for playing Dicedare!');
  await p.type('n');
  await p.waitText('Thanks you for playing Dicedare!');
  const names = await storedNames(p.page);
  for (const n of ['Ann', 'Bo']) if (!names.includes(n)) throw new Error(n + ' is missing from the stored table: ' + names);
  await other.page.close();
});

test('"Load scores" during a game replaces its table for good: the loaded one stands after a reload', async (p) => {
  await p.open('?F');
  await playToPlayAgain(p);
  const scores = presetScoreFile(LOADABLE);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-scores-'));
  try {
    const upload = path.join(dir, 'upload.scr');
    fs.writeFileSync(upload, Buffer.from(scores));
    const [chooser] = await Promise.all([p.page.waitForFileChooser(), p.page.click('#load')]);
    await chooser.accept([upload]);
    const loaded = async () => {
      const stored = await p.page.evaluate(() => localStorage.getItem('dicedare/DCDARE.SCR'));
      return { ok: !!stored && Buffer.from(stored, 'base64').equals(Buffer.from(scores)) };
    };
    await waitFor('the loaded scores in storage', loaded);
    // Leaving ends the game as a hang-up does; it writes nothing over them.
    await p.page.reload({ waitUntil: 'load' });
    if (!(await loaded()).ok) throw new Error('the running game wrote over the loaded scores: ' + (await storedNames(p.page)));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a click on a legend of the bottom row acts as its key; F1 and Esc act as keys', async (p) => {
  await p.open('?F');
  await toNamesBox(p);
  await p.type('Ann');
  await p.press('Enter');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
  await p.waitText(nextPlayerPrompt('Ann'));
  const before = await p.settled();
  const bar = before[24];
  const col = bar.indexOf('TopTen') + 1;
  if (col <= 0) throw new Error('no TopTen legend on the bottom row: ' + JSON.stringify(bar));
  await p.click(25, col + 2);
  await p.waitText('Top Ten Scores!');
  // A click in the window closes it again.
  await p.click(8, 40);
  await p.waitGone('Top Ten Scores!');
  const after = await p.settled();
  const diff = diffRows(before, after);
  if (diff) throw new Error('the screen did not come back as it was:\n' + diff);
  // Function keys and a lone Esc reach the game as keys.
  await helpThenStay(p);
  const last = await p.settled();
  const lastDiff = diffRows(before, last);
  if (lastDiff) throw new Error('the screen did not come back after the help and the exit question:\n' + lastDiff);
});

test('the imitation prompt works as a line console and JX brings the game back', async (p) => {
  await p.open('?F');
  await toNamesBox(p);
  await p.type('Ann');
  await p.press('Enter');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
  await p.waitText(nextPlayerPrompt('Ann'));
  const before = await p.settled();
  await p.type('b');
  await p.waitText('>');
  await p.type('dirx');
  await p.press('Backspace');
  await p.press('Enter');
  await p.waitText('Bad command or file name');
  const console1 = (await p.rows())[0];
  if (!console1.endsWith('>dir')) throw new Error('the typed line was not echoed as edited: ' + JSON.stringify(console1));
  await p.type('JX');
  await p.press('Enter');
  await p.waitText(nextPlayerPrompt('Ann'));
  const after = await p.settled();
  const diff = diffRows(before, after);
  if (diff) throw new Error('the game screen did not come back exactly:\n' + diff);
});

test('tones sound through Web Audio after the first key, timed as the game asks; a screen reader hears the names question', async (p) => {
  await p.open();
  await p.waitText('AnyKey-Continue');
  await p.press('Enter');
  const state = await p.page.evaluate(() => DicedareHost.audioState());
  if (state === 'none') throw new Error('no audio context after a key');
  await toNamesBoxFromTitle(p);
  await waitFor('the names question in the live region', async () => {
    const reader = (await sayings(p.page)).map((s) => s.text).join('\n');
    return { ok: reader.includes('Type the name of player 1'), show: reader };
  });
  await p.type('Ann');
  await p.press('Enter');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
  await p.waitText(nextPlayerPrompt('Ann'), 60000);
  await p.press('Enter');
  await p.waitText('Press \u25C4\u2518 to start your round #1', 60000);
  await p.press('Enter');
  // The blockers roll with dice clicks (20 ms), then a push scores pips
  // (60 ms each) or flashes lost dice (40 ms).
  await waitFor('the Push/Stop prompt', async () => ({ ok: (await p.rows())[24].includes('\u2191-Push') }), 60000);
  await p.press('ArrowUp');
  await waitFor('the turn to go on', async () => ({ ok: (await p.rows())[24].includes('\u2191-Push') || !(await p.screen()).includes('\u2193-Stop') }), 60000);
  await sleep(1500);
  const log = await p.page.evaluate(() => DicedareHost.toneLog());
  const lengths = [];
  for (let i = 0; i + 1 < log.length; i++) if (log[i].hz > 0) lengths.push(log[i + 1].at - log[i].at);
  if (lengths.length < 5) throw new Error('fewer than five tones: ' + JSON.stringify(log));
  // A run of waits keeps to its schedule as a whole, so one tone may be cut
  // short to catch up; the typical one lasts what the game asked for.
  const median = lengths.slice().sort((a, b) => a - b)[Math.floor(lengths.length / 2)];
  if (median < 15 || median > 45) throw new Error('the dice clicks (20 ms) last ' + median + ' ms typically: ' + lengths);
});

// ---------------------------------------------------------------- the game in words

// What the live region holds now: each saying with its number, oldest first.
function sayings(page) {
  return page.evaluate(() => [...document.querySelectorAll('#narration p')]
    .map((p) => ({ n: Number(p.dataset.n), text: p.textContent })));
}

// Frames, blocks and shades (U+2500..U+259F) and control characters.
const ART = /[\u2500-\u259F\u0000-\u001F\u007F]/;

test('a whole game played from the narration alone: the live region says what is on the board and which key answers', async (p) => {
  // A screen reader hears each saying as it is added to the region; so does
  // this listener, however long the test takes between looks (the region
  // keeps only the last few).
  await p.page.evaluateOnNewDocument(() => {
    self.heardAll = [];
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.target.id !== 'narration') continue;
        for (const node of r.addedNodes) heardAll.push({ n: Number(node.dataset.n), text: node.textContent });
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await p.open('?FS');
  const region = await p.page.evaluate(() => {
    const r = document.getElementById('narration');
    return { live: r.getAttribute('aria-live'), role: r.getAttribute('role'), old: !!document.getElementById('screen-text') };
  });
  if (region.live !== 'polite' || region.role !== 'log') throw new Error('not a polite live region: ' + JSON.stringify(region));
  if (region.old) throw new Error('the copy of the 25 rows is still in the page');
  const heard = [];
  let seen = 0;
  // The next saying, in order; none may be missed.
  const listen = async () => {
    const got = await waitFor('the next saying', async () => {
      const fresh = (await p.page.evaluate((after) => heardAll.filter((s) => s.n > after), seen));
      return { ok: fresh.length > 0, fresh, show: 'last heard:\n' + heard.slice(-6).join('\n') };
    }, 60000);
    const s = got.fresh[0];
    if (s.n !== seen + 1) throw new Error('sayings ' + (seen + 1) + '..' + (s.n - 1) + ' were gone before they were read');
    seen = s.n;
    heard.push(s.text);
    if (ART.test(s.text)) throw new Error('block, frame or control characters said: ' + JSON.stringify(s.text));
    if (s.text.length > 800) throw new Error('a screenful said at once (' + s.text.length + ' characters)');
    return s.text;
  };
  const asked = { names: 0, pushes: 0, stops: 0, enters: 0 };
  const end = Date.now() + 240000;
  for (;;) {
    if (Date.now() > end) throw new Error('no "Play again?" in time; last heard:\n' + heard.slice(-10).join('\n'));
    const said = await listen();
    if (/^Play again\?/.test(said)) break;
    // Only what was said decides the key.
    let m;
    if (/Press any key/.test(said)) {
      await p.press('Enter');
    } else if ((m = /Type the name of player (\d)/.exec(said))) {
      if (m[1] === '1') await p.type('Ann');
      await p.press('Enter');
      asked.names++;
    } else if (/^Play against the PC\? Y for yes/.test(said)) {
      await p.type('y');
    } else if ((m = /^Push or stop\? (\d) dic?e? to roll.* (Up|Down) pushes, (Up|Down) stops\.$/.exec(said))) {
      const push = Number(m[1]) >= 3;
      await p.press('Arrow' + (push ? m[2] : m[3]));
      asked[push ? 'pushes' : 'stops']++;
    } else if (/Press Enter|Enter to go on/.test(said)) {
      await p.press('Enter');
      asked.enters++;
    }
  }
  const all = heard.join('\n');
  for (const needed of [/Round 5, Ann's turn/, /Blockers: \d and \d\./, /Rolled \d(, \d)*\./, /Round score \d+, total \d+\./,
                        /Game over\./, /Top Ten Scores! 1: /, /End Of Game 1\. Ann: /, /Stats after game 1\./]) {
    if (!needed.test(all)) throw new Error('never heard ' + needed + '; heard:\n' + all);
  }
  if (asked.names !== 2 || asked.pushes === 0 || asked.stops === 0) throw new Error('answered ' + JSON.stringify(asked));
  // The game is at "Play again?" for real, as the narration said.
  await p.waitText('Play again?');
});

test('"Load scores" puts a score file in the page and "Download scores" gives the same 240 bytes back', async (p) => {
  await p.open('?F');
  await p.waitText('AnyKey-Continue');
  const scores = presetScoreFile(LOADABLE);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-scores-'));
  try {
    const upload = path.join(dir, 'upload.scr');
    fs.writeFileSync(upload, Buffer.from(scores));
    const [chooser] = await Promise.all([p.page.waitForFileChooser(), p.page.click('#load')]);
    await chooser.accept([upload]);
    await waitFor('the loaded file stored as it is', async () => {
      const stored = await p.page.evaluate(() => localStorage.getItem('dicedare/DCDARE.SCR'));
      return { ok: !!stored && Buffer.from(stored, 'base64').equals(Buffer.from(scores)) };
    });
    // The running game takes them as its table.
    await toFirstTurn(p, 'Ann');
    await p.type('t');
    await p.waitText('Quinn');

    const downloads = path.join(dir, 'downloads');
    fs.mkdirSync(downloads);
    const cdp = await p.page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: downloads, browserContextId: p.page.browserContext().id });
    await p.page.click('#download');
    const saved = path.join(downloads, 'DCDARE.SCR');
    await waitFor('the downloaded file', async () => ({ ok: fs.existsSync(saved) && fs.statSync(saved).size === SCORE_BYTES }));
    if (!fs.readFileSync(saved).equals(Buffer.from(scores))) throw new Error('the downloaded file differs from the stored one');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// ---------------------------------------------------------------- keys, leaving, focus

// Every key the game shows on its bar is the game's: the browser's default
// (help, find bar, reload, menu) is cancelled and the game gets the key.
// Keys the game has no use for stay the browser's. (Synthetic key events
// never reach the browser's own shortcuts; bench/web_keys.sh presses real
// keys into a windowed Chromium under Xvfb.)
test('the game\'s keys go to the game and not to the browser; the browser keeps Ctrl-W, Ctrl-T, Ctrl-L, F11, F12', async (p) => {
  await p.open('?F');
  await p.page.evaluate(() => {
    window.keyTrace = [];
    window.stillHere = true;
    // Runs after the page's own handler: records what it cancelled.
    window.addEventListener('keydown', (e) => keyTrace.push([e.key, e.defaultPrevented, e.ctrlKey]));
  });
  const pagesBefore = (await p.page.browser().pages()).length;
  const sent = () => p.page.evaluate(() => DicedareHost.inputLog.slice());
  const lastSent = async () => (await sent()).slice(-1)[0];
  await p.waitText('AnyKey-Continue');
  await p.press('F5');  // any key leaves the presents screen; the page must not reload
  await waitTitleScreen(p);
  if (await lastSent() !== '\x1b[15~') throw new Error('F5 did not reach the game: ' + JSON.stringify(await sent()));
  await p.press('Tab');
  await p.waitText('Player Names');
  await p.type('Ann');
  await p.press('F3');  // F3-Redo empties the name, no find bar
  await waitFor('the name emptied by F3', async () => {
    const s = await p.screen();
    return { ok: s.includes('Player Names') && !s.includes('1:Ann'), show: s };
  });
  await p.press('F10');
  if (await lastSent() !== '\x1b[21~') throw new Error('F10 did not reach the game');
  await helpThenStay(p);
  await p.page.keyboard.down('Alt');
  await p.page.keyboard.press('KeyC');
  await p.page.keyboard.up('Alt');
  if (await lastSent() !== '\x1bc') throw new Error('Alt-C did not reach the game as Alt-C');
  const before = (await sent()).length;
  for (const combo of [['Control', 'KeyW'], ['Control', 'KeyT'], ['Control', 'KeyL'], ['Control', 'Tab'],
                       ['Control', 'Equal'], ['Control', 'Minus'], [null, 'F11'], [null, 'F12']]) {
    await p.focus();
    if (combo[0]) await p.page.keyboard.down(combo[0]);
    await p.page.keyboard.press(combo[1]);
    if (combo[0]) await p.page.keyboard.up(combo[0]);
  }
  if ((await sent()).length !== before) throw new Error('a browser key reached the game: ' + JSON.stringify((await sent()).slice(before)));
  const trace = await p.page.evaluate(() => keyTrace);
  const game = new Set(['F5', 'Tab', 'F3', 'F10', 'F1', 'Enter', 'Escape', 'c']);
  const browserKeys = new Set(['w', 't', 'l', 'Tab', '=', '-', 'F11', 'F12']);
  for (const [key, cancelled, ctrl] of trace) {
    if (key === 'Control' || key === 'Alt' || /^[Ann]$/.test(key)) continue;
    if (!ctrl && game.has(key) && !cancelled) throw new Error(key + ' was left to the browser');
    if ((ctrl || key === 'F11' || key === 'F12') && browserKeys.has(key) && cancelled) throw new Error(key + ' was kept from the browser');
  }
  if (!(await p.page.evaluate(() => window.stillHere))) throw new Error('the page was reloaded');
  if ((await p.page.browser().pages()).length !== pagesBefore) throw new Error('a new tab was opened');
});

test('reloading mid-game asks "leave site?"; at the titles it does not', async (p) => {
  await p.open('?F');
  const dialogs = [];
  p.page.on('dialog', async (d) => {
    dialogs.push(d.type());
    await d.dismiss();  // stay on the page
  });
  await p.waitText('AnyKey-Continue');
  await p.press('Enter');  // the page has had a key: browsers ask only then
  // At the titles: no question, the page reloads.
  await p.page.reload({ waitUntil: 'load' });
  await p.page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: PATIENCE_MS });
  if (dialogs.length) throw new Error('the titles asked before leaving: ' + dialogs);
  await toNamesBox(p);
  await p.type('Ann');
  await p.page.evaluate(() => { window.stillHere = true; });
  // Under way from the first name: the reload is held up by the question, and dismissed.
  await p.page.evaluate(() => { location.reload(); });
  await waitFor('a beforeunload dialog', async () => ({ ok: dialogs.length > 0 }));
  if (dialogs[0] !== 'beforeunload') throw new Error('the dialog was ' + dialogs[0]);
  await sleep(300);
  if (!(await p.page.evaluate(() => window.stillHere))) throw new Error('the page went away although the player stayed');
  await p.press('Enter');
  await p.waitText(' 2:');
});

test('after "Download scores" and the page\'s buttons the keyboard is the game\'s again', async (p) => {
  await p.page.goto(p.url + '?F', { waitUntil: 'load' });
  await p.page.evaluate((b64) => localStorage.setItem('dicedare/DCDARE.SCR', b64),
                        Buffer.from(presetScoreFile()).toString('base64'));
  await p.open('?F');
  await p.waitText('AnyKey-Continue');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-focus-'));
  try {
    const cdp = await p.page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: dir, browserContextId: p.page.browserContext().id });
    const onGame = () => p.page.evaluate(() => document.activeElement === document.getElementById('screen'));
    for (const id of ['#download', '#mute', '#mute']) {
      await p.page.click(id);
      if (!(await onGame())) throw new Error('the keyboard stayed on ' + id);
    }
    await waitFor('the downloaded file', async () => ({ ok: fs.existsSync(path.join(dir, 'DCDARE.SCR')) }));
    // The next Enter reaches the game, not the link again.
    await p.page.keyboard.press('Enter');
    await waitTitleScreen(p);
    await sleep(500);
    const files = fs.readdirSync(dir).filter((f) => !f.endsWith('.crdownload'));
    if (files.length !== 1) throw new Error('Enter downloaded again: ' + files);
    // Shift+Tab reaches the controls by keyboard, Esc goes back to the game.
    await p.page.keyboard.down('Shift');
    await p.page.keyboard.press('Tab');
    await p.page.keyboard.up('Shift');
    const label = await p.page.evaluate(() => document.activeElement.textContent);
    if (!/scores|Sound|screen/.test(label)) throw new Error('Shift+Tab did not reach the controls: ' + label);
    await p.page.keyboard.press('Escape');
    if (!(await onGame())) throw new Error('Esc in the controls did not go back to the game');
    // The controls say what they do.
    const labels = await p.page.evaluate(() => ['mute', 'fullscreen'].map((id) => {
      const b = document.getElementById(id);
      return b.tagName + ':' + b.textContent + ':' + (b.getAttribute('aria-pressed') || '');
    }));
    if (labels[0] !== 'BUTTON:Sound: on:false' || !/^BUTTON:Full screen/.test(labels[1])) throw new Error('controls: ' + labels);
    if (!(await p.page.evaluate(() => document.getElementById('howto').textContent)).includes('F1 help')) {
      throw new Error('no line on how to play');
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the mute button silences the tones and is remembered', async (p) => {
  await p.open();
  await p.waitText('AnyKey-Continue');
  await p.page.click('#mute');
  if (!(await p.page.evaluate(() => DicedareHost.muted()))) throw new Error('not muted after a click');
  await p.page.reload({ waitUntil: 'load' });
  await p.page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: PATIENCE_MS });
  const state = await p.page.evaluate(() => [DicedareHost.muted(), document.getElementById('mute').getAttribute('aria-pressed')]);
  if (!state[0] || state[1] !== 'true') throw new Error('the mute was forgotten: ' + state);
});

// ---------------------------------------------------------------- when the page cannot run

async function failureShown(page) {
  await page.waitForSelector('#failure:not([hidden]), #nojs', { timeout: PATIENCE_MS });
  return page.evaluate(() => {
    const box = document.querySelector('#failure:not([hidden])') || document.getElementById('nojs');
    const r = box.getBoundingClientRect();
    const style = getComputedStyle(box.querySelector('p'));
    return { text: box.innerText, w: r.width, h: r.height, colour: style.color, background: getComputedStyle(box).backgroundColor };
  });
}

function expectReadable(shown, words) {
  if (!shown.text.includes(words)) throw new Error('the page says ' + JSON.stringify(shown.text) + ', not ' + JSON.stringify(words));
  if (shown.w < 100 || shown.h < 40) throw new Error('the message is too small to read: ' + JSON.stringify(shown));
  if (shown.colour === shown.background || shown.colour === 'rgb(0, 0, 0)') throw new Error('unreadable colours: ' + JSON.stringify(shown));
}

test('failures a player can read: from file://, without WebAssembly, a game that does not load, JavaScript off', async (p) => {
  await p.page.goto('file://' + path.join(SITE, 'index.html'), { waitUntil: 'load' });
  expectReadable(await failureShown(p.page), './web.sh');

  const page2 = await p.page.browserContext().newPage();
  await page2.evaluateOnNewDocument(() => { delete window.WebAssembly; });
  await page2.goto(p.url, { waitUntil: 'load' });
  expectReadable(await failureShown(page2), 'WebAssembly');
  await page2.close();

  const page3 = await p.page.browserContext().newPage();
  await page3.setRequestInterception(true);
  page3.on('request', (r) => (r.url().endsWith('.wasm') ? r.abort() : r.continue()));
  await page3.goto(p.url, { waitUntil: 'load' });
  expectReadable(await failureShown(page3), 'could not start');
  await page3.close();

  const page4 = await p.page.browserContext().newPage();
  await page4.setJavaScriptEnabled(false);
  await page4.goto(p.url, { waitUntil: 'load' });
  expectReadable(await failureShown(page4), 'needs JavaScript');
  await page4.close();
});

// ---------------------------------------------------------------- idle

test('an idle prompt costs what an empty page costs: no paint, no wake-up', async (p) => {
  await p.open('?F');
  await toNamesBox(p);
  await p.settled();
  await sleep(2500);  // the audio output goes to sleep after 2 s of silence
  const idleMs = 5000;
  const count = () => p.page.evaluate(() => [DicedareHost.paints, DicedareHost.waits]);
  const before = await count();
  const task0 = (await p.page.metrics()).TaskDuration;
  await sleep(idleMs);
  const task1 = (await p.page.metrics()).TaskDuration;
  const after = await count();
  if (after[0] !== before[0]) throw new Error(`${after[0] - before[0]} paints at an idle prompt`);
  if (after[1] !== before[1]) throw new Error(`${after[1] - before[1]} wake-ups of the game at an idle prompt`);
  // The same measure for an empty page in the same browser.
  const blank = await p.page.browserContext().newPage();
  await blank.goto('about:blank');
  await sleep(1000);
  const b0 = (await blank.metrics()).TaskDuration;
  await sleep(idleMs);
  const b1 = (await blank.metrics()).TaskDuration;
  await blank.close();
  const game = (task1 - task0) * 1000;
  const empty = (b1 - b0) * 1000;
  // Both are a few milliseconds; the allowance covers the clock's grain.
  if (game > 1.5 * empty + 5) throw new Error(`idle prompt: ${game.toFixed(1)} ms of tasks in ${idleMs} ms, an empty page ${empty.toFixed(1)} ms`);
});

test('the title screens wake the game and paint at most 20 times a second, 10 once they have run a second', async (p) => {
  // The opening screen polls every 10 ms in silence; the page shows at most
  // 20 pictures a second, so waking the game for every poll is wasted. Once
  // the animation has run on its own for a second it is ambient: 10 pictures
  // a second, the pace of its bars.
  await p.open();
  // When each picture reached the page, to a display frame.
  await p.page.evaluate(() => {
    window.paintTimes = [];
    let seen = DicedareHost.paints;
    const look = () => {
      if (DicedareHost.paints !== seen) window.paintTimes.push(performance.now());
      seen = DicedareHost.paints;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  const count = () => p.page.evaluate(() => [DicedareHost.paints, DicedareHost.waits, performance.now()]);
  const rates = (a, b) => {
    const seconds = (b[2] - a[2]) / 1000;
    return { seconds, count: b[0] - a[0], paints: (b[0] - a[0]) / seconds, waits: (b[1] - a[1]) / seconds };
  };
  const start = await count();
  await sleep(800);
  const first = rates(start, await count());
  await sleep(700);
  const before = await count();
  await sleep(3000);
  const later = rates(before, await count());
  if (!(await p.screen()).includes('Presents')) throw new Error('the opening screen ended within 4.5 s');
  // The first picture after the empty one is not held back, and a short
  // window may catch one more at either end.
  if (first.count > 20 * first.seconds + 3) throw new Error(`${first.count} pictures in the first ${first.seconds.toFixed(2)} s of the opening screen`);
  if (later.paints < 5) throw new Error(`only ${later.paints.toFixed(1)} pictures a second on the opening screen`);
  if (later.paints > 11) throw new Error(`${later.paints.toFixed(1)} pictures a second on the opening screen after its first second`);
  // The pace of 20 shows as pictures 50 ms apart, 10 as 100 ms, give or take
  // a display frame; one close pair is a late frame's.
  const times = await p.page.evaluate(() => window.paintTimes);
  const close = times.filter((t, i) => i > 0 && t >= before[2] && t - times[i - 1] < 75);
  if (close.length > 1) {
    throw new Error(`${close.length} pictures within 75 ms of the one before after the opening screen's first 1.5 s` +
                    ` (the first at ${(close[0] - start[2]).toFixed(0)} ms)`);
  }
  // 10 batched wake-ups a second, plus the blink phase's own and a late
  // batch's; 98 before batching.
  if (later.waits > 25) throw new Error(`${later.waits.toFixed(1)} wake-ups a second on the opening screen`);
});

test('a game that falls behind still lets the page show each picture: no turn composes several', async (p) => {
  // On a slow machine a picture of the opening slide takes as long as the
  // slide's step, and the game never needs to wait. Pictures are made slow
  // here (20 ms each) and counted per turn of the game: the page can show
  // none of them before the turn ends.
  await p.page.evaluateOnNewDocument(() => {
    self.picturesPerTurn = [];
    let host;
    Object.defineProperty(window, 'DicedareHost', {
      configurable: true,
      get() { return host; },
      set(h) {
        host = h;
        let pictures = 0;
        const write = h.write;
        const wait = h.wait;
        // Mode changes are a few bytes; a picture of the opening screen is
        // hundreds.
        h.write = function (bytes) {
          if (bytes.length > 200) {
            pictures++;
            for (const until = performance.now() + 20; performance.now() < until;) { /* a slow machine */ }
          }
          return write.call(this, bytes);
        };
        h.wait = function (...args) {
          picturesPerTurn.push(pictures);
          pictures = 0;
          return wait.apply(this, args);
        };
      },
    });
  });
  await p.open();
  await sleep(2000);
  const turns = await p.page.evaluate(() => picturesPerTurn);
  const withPictures = turns.filter((n) => n > 0).length;
  if (withPictures < 5) throw new Error(`only ${withPictures} turns with pictures in 2 s: ${turns.join(' ')}`);
  // A turn may start with the picture its wait was for and make the next one.
  if (Math.max(...turns) > 2) throw new Error(`a turn composed ${Math.max(...turns)} pictures (per turn: ${turns.join(' ')})`);
});

// ---------------------------------------------------------------- looks

// A PNG screenshot as RGB rows: Chromium writes 8-bit RGB or RGBA, not interlaced.
function decodePng(buf) {
  const zlib = require('zlib');
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('an unexpected PNG form');
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const pp = a + b - c;
        const pa = Math.abs(pp - a), pb = Math.abs(pp - b), pc = Math.abs(pp - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    prev = line;
  }
  return { width, height, at: (x, y) => out.readUIntBE((y * width + x) * 3, 3) };
}

// Counts the pixels of solid cells (blanks, full and half blocks) that are not
// their cell's colour, and the rows beside the picture that are not the border.
async function seamsAndEdges(p) {
  const look = await p.page.evaluate(() => {
    const b = DicedareHost.term.buffer.active;
    const cell = b.getNullCell();
    const colour = (rgb, isDefault, fallback) => (isDefault ? fallback : rgb);
    const cells = [];
    for (let row = 0; row < 25; row++) {
      const line = b.getLine(b.viewportY + row);
      for (let col = 0; col < 80; col++) {
        line.getCell(col, cell);
        cells.push([cell.getChars(), colour(cell.getFgColor(), !cell.isFgRGB(), 0xAAAAAA), colour(cell.getBgColor(), !cell.isBgRGB(), 0)]);
      }
    }
    const border = getComputedStyle(document.getElementById('stage')).backgroundColor.match(/\d+/g).map(Number);
    return { cells, box: DicedareHost.screenBox(), dpr: window.devicePixelRatio, cursor: [b.cursorX, b.cursorY],
             border: (border[0] << 16) | (border[1] << 8) | border[2] };
  });
  const shot = decodePng(Buffer.from(await p.page.screenshot({ encoding: 'binary' })));
  const left = Math.round(look.box.x * look.dpr);
  const top = Math.round(look.box.y * look.dpr);
  const right = Math.round((look.box.x + look.box.w) * look.dpr);
  const bottom = Math.round((look.box.y + look.box.h) * look.dpr);
  const cw = (right - left) / 80;
  const ch = (bottom - top) / 25;
  let seams = 0;
  let edges = 0;
  const first = [];
  if (cw !== Math.floor(cw) || ch !== Math.floor(ch)) return { seams: 0, edges: 1, first: ['cells of ' + cw + 'x' + ch + ' device pixels'] };
  const solid = { ' ': 'both', '': 'both', '\u2588': 'fg', '\u2580': 'top', '\u2584': 'bottom' };
  look.cells.forEach(([text, fg, bg], i) => {
    const col = i % 80;
    const row = Math.floor(i / 80);
    const kind = solid[text];
    if (!kind || (col === look.cursor[0] && row === look.cursor[1])) return;
    for (let y = 0; y < ch; y++) {
      // The one row where a half block changes colour may fall either way.
      if ((kind === 'top' || kind === 'bottom') && Math.abs(y - ch / 2) < 1) continue;
      const want = kind === 'both' ? bg : kind === 'fg' ? fg : (kind === 'top') === (y < ch / 2) ? fg : bg;
      for (let x = 0; x < cw; x++) {
        if (shot.at(left + col * cw + x, top + row * ch + y) !== want) {
          if (first.length < 3) first.push(`cell ${row + 1},${col + 1} ${JSON.stringify(text)} at ${x},${y}`);
          seams++;
        }
      }
    }
  });
  for (let y = top; y < bottom; y++) {
    for (const x of [left - 1, right]) {
      if (x >= 0 && x < shot.width && shot.at(x, y) !== look.border) {
        if (first.length < 6) first.push(`edge at ${x},${y}: ${shot.at(x, y).toString(16)}`);
        edges++;
      }
    }
  }
  return { seams, edges, first };
}

test('no seams between block cells and no stray edge column at any window size', async (p) => {
  const sizes = [[640, 480, 1], [700, 600, 1], [800, 600, 1], [1024, 720, 1], [1280, 800, 1], [1366, 768, 1],
                 [1440, 900, 1], [1561, 1080, 1], [1600, 900, 1], [1920, 1080, 1], [2560, 1440, 1],
                 [1024, 720, 2], [1561, 1080, 1.25], [1366, 768, 1.5]];
  await p.open('?F');
  await toNamesBox(p);
  const faults = [];
  for (const [width, height, deviceScaleFactor] of sizes) {
    await p.page.setViewport({ width, height, deviceScaleFactor });
    await waitFor('the picture to fit', async () => {
      const box = await p.page.evaluate(() => DicedareHost.screenBox());
      return { ok: box.w > 0 && box.w <= width && box.h <= height && (box.w > 0.8 * width || box.h > 0.7 * height) };
    });
    await sleep(300);
    const r = await seamsAndEdges(p);
    if (r.seams || r.edges) faults.push(`${width}x${height}@${deviceScaleFactor}: ${r.seams} seam pixels, ${r.edges} edge pixels (${r.first.join('; ')})`);
  }
  if (faults.length) throw new Error(faults.join('\n'));
});

test('the picture a worker draws is the page\'s own, pixel for pixel, and the page draws again if the worker stops', async (p) => {
  await p.open('?F');
  await toNamesBox(p);
  await p.settled();
  const renderer = () => p.page.evaluate(() => DicedareHost.renderer());
  await waitFor('the worker to draw', async () => ({ ok: (await renderer()) === 'canvas in a worker', show: await renderer() }));
  await sleep(300);
  // Whole screenshots, compared over the picture (a clipped one may resize
  // the page while it is taken).
  const box = await p.page.evaluate(() => DicedareHost.screenBox());
  const shot = async () => decodePng(Buffer.from(await p.page.screenshot({ encoding: 'binary' })));
  const inPicture = (x, y) => x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
  const byWorker = await shot();
  await p.page.evaluate(() => DicedareHost.stopPainter());
  await waitFor('the page to draw', async () => ({ ok: (await renderer()) === 'canvas', show: await renderer() }));
  await sleep(300);
  const byPage = await shot();
  let differ = 0;
  let firstAt = '';
  for (let y = 0; y < byPage.height; y++) {
    for (let x = 0; x < byPage.width; x++) {
      if (inPicture(x, y) && byPage.at(x, y) !== byWorker.at(x, y)) {
        if (!differ) firstAt = `${x},${y}: ${byWorker.at(x, y).toString(16)} by the worker, ${byPage.at(x, y).toString(16)} by the page`;
        differ++;
      }
    }
  }
  if (box.w < 640 || byPage.width !== byWorker.width) throw new Error(`a picture ${box.w} wide, screenshots of ${byWorker.width} and ${byPage.width} pixels`);
  if (differ) throw new Error(`${differ} pixels differ, the first at ${firstAt}`);
  // The game goes on, drawn by the page.
  const paints = await p.page.evaluate(() => DicedareHost.paints);
  await p.type('Zoe');
  await p.waitText('Zoe');
  await sleep(300);
  if ((await p.page.evaluate(() => DicedareHost.paints)) === paints) throw new Error('nothing drawn after the worker stopped');
  let changed = 0;
  const after = await shot();
  for (let y = 0; y < after.height; y++) for (let x = 0; x < after.width; x++) if (inPicture(x, y) && after.at(x, y) !== byPage.at(x, y)) changed++;
  if (!changed) throw new Error('the typed name is not on the page\'s picture');
});

test('a worker that takes over before the game has drawn still reports the first frame', async (p) => {
  // The game's WebAssembly held back until the worker draws the empty screen.
  await p.page.setRequestInterception(true);
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  p.page.on('request', (req) => {
    if (req.url().endsWith('/dicedare.wasm')) held.then(() => req.continue());
    else req.continue();
  });
  await p.page.goto(p.url, { waitUntil: 'domcontentloaded' });
  const renderer = () => p.page.evaluate(() => window.DicedareHost && DicedareHost.renderer());
  await waitFor('the worker to draw the empty screen', async () => ({ ok: (await renderer()) === 'canvas in a worker', show: await renderer() }));
  if (await p.page.evaluate(() => DicedareHost.firstWritten)) throw new Error('the game wrote before its module was let through');
  release();
  await p.page.waitForFunction(() => DicedareHost.firstFrameAt > 0, { timeout: PATIENCE_MS });
  await p.waitText('Presents');
});

// ---------------------------------------------------------------- real keys

// Real key presses (XTEST through xdotool) into a windowed Chromium on a
// virtual X display: the path on which the browser's own shortcuts act.
async function withRealWindow(url, fn) {
  const display = ':' + (90 + Math.floor(Math.random() * 800));
  const xvfb = childProcess.spawn('Xvfb', [display, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-window-'));
  let browser = null;
  try {
    const env = { ...process.env, DISPLAY: display };
    await waitFor('the virtual display', async () => {
      try {
        childProcess.execFileSync('xdotool', ['getdisplaygeometry'], { env, stdio: 'ignore' });
        return { ok: true };
      } catch (e) { return { ok: false }; }
    });
    browser = await puppeteer.launch({
      executablePath: CHROMIUM, headless: false, env, defaultViewport: null, ignoreDefaultArgs: ['--enable-automation'],
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--password-store=basic', '--window-position=0,0',
             '--window-size=1200,850', '--user-data-dir=' + profile],
    });
    const [page] = await browser.pages();
    const xdo = (...args) => childProcess.execFileSync('xdotool', args, { env, encoding: 'utf8' });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: PATIENCE_MS });
    const win = xdo('search', '--sync', '--onlyvisible', '--class', 'chromium').trim().split('\n').pop();
    xdo('windowfocus', '--sync', win);
    // A real click on the line below the picture (a click on the picture
    // would be a key to the game): the page has the keyboard and a gesture.
    const box = await page.evaluate(() => {
      const r = document.getElementById('howto').getBoundingClientRect();
      return { x: r.left + r.width / 2 - 5, y: r.top, h: r.height };
    });
    const offset = await page.evaluate(() => [window.screenX + (window.outerWidth - window.innerWidth) / 2,
                                              window.screenY + window.outerHeight - window.innerHeight]);
    xdo('mousemove', '--sync', String(Math.round(offset[0] + box.x + 5)), String(Math.round(offset[1] + box.y + box.h / 2)));
    xdo('click', '1');
    await fn(page, (...keys) => { for (const k of keys) { xdo('key', '--delay', '60', k); } }, browser);
  } finally {
    if (browser) await browser.close().catch(() => {});
    xvfb.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

test('real key presses in a browser window: F1, F3, F5, F10, Tab, Esc, Alt-C reach the game; Ctrl-T and Ctrl-W stay the browser\'s', async (p) => {
  await withRealWindow(p.url + '?F', async (page, keys, browser) => {
    const q = new Page(page, p.url);
    const sent = () => page.evaluate(() => DicedareHost.inputLog.join(''));
    await page.evaluate(() => { window.stillHere = true; });
    await q.waitText('AnyKey-Continue');
    keys('F5');  // leaves the presents screen; no reload
    await waitTitleScreen(q);
    keys('Tab');  // leaves the title; the focus stays
    await q.waitText('Player Names');
    keys('F10', 'A', 'n', 'n');  // the browser's menu keeps out of it: the name is typed in the game
    await q.waitText('1:Ann');
    if (!(await sent()).includes('\x1b[21~')) throw new Error('F10 did not reach the game');
    keys('F3');
    await waitFor('the name emptied by F3', async () => {
      const s = await q.screen();
      return { ok: s.includes('Player Names') && !s.includes('1:Ann') && (await sent()).includes('\x1bOR'), show: s };
    });
    keys('B', 'o');  // typed into the game, not into a find bar
    await q.waitText('1:Bo');
    keys('F1');
    await q.waitText('Help (');
    keys('Return');
    await q.waitGone('Help (');
    keys('Escape');
    await q.waitText('Exit Dicedare?');
    keys('n');
    await q.waitGone('Exit Dicedare?');
    keys('alt+c');
    await waitFor('Alt-C at the game', async () => ({ ok: (await sent()).includes('\x1bc') }));
    if (!(await page.evaluate(() => window.stillHere))) throw new Error('the page was reloaded');
    const tabs = (await browser.pages()).length;
    if (tabs !== 1) throw new Error(tabs + ' tabs after the game\'s keys (the help opened one?)');
    const before = await sent();
    keys('ctrl+t');
    await waitFor('a new tab from Ctrl-T', async () => ({ ok: (await browser.pages()).length === 2 }));
    keys('ctrl+w');
    await waitFor('the new tab closed by Ctrl-W', async () => ({ ok: (await browser.pages()).length === 1 }));
    if ((await sent()) !== before) throw new Error('Ctrl-T or Ctrl-W reached the game');
  });
});

// On a phone (touch emulation) and offline.
require('./touch_test.js')(test, { waitFor, sleep, Page, storedNames, serve, SITE, PATIENCE_MS, playToPlayAgain });
// Nothing moves under a finger; the controls on view.
require('./layout_test.js')(test, { waitFor, sleep, PATIENCE_MS });
// On a slow link.
require('./loading_test.js')(test, { SITE, PATIENCE_MS });
// The phone's name field in step with the game.
require('./name_field_test.js')(test, { waitFor, sleep, toNamesBox });
// The Top Ten against other tabs and other files.
require('./records_test.js')(test, { waitFor, sleep, Page, SITE, toFirstTurn });
// Tones as heard.
require('./tone_test.js')(test, { waitFor, sleep, toNamesBox });

module.exports = { cases, Page, seamsAndEdges, toNamesBox, toNamesBoxFromTitle };

// ---------------------------------------------------------------- running them

async function main() {
  if (!fs.existsSync(path.join(SITE, 'index.html'))) {
    console.log(`no page in ${SITE}: build it with ./web.sh build`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  const server = await serve(SITE);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--user-data-dir=' + profile],
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  let passed = 0;
  let failed = 0;
  // DICEDARE_WEB_FILTER=text runs only the cases whose names hold it.
  const filter = process.env.DICEDARE_WEB_FILTER || '';
  for (const c of cases.filter((x) => x.name.includes(filter))) {
    // A fresh browser context each: storage starts empty.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1024, height: 720 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    try {
      const p = new Page(page, url);
      p.server = server;
      await c.fn(p);
      if (errors.length) throw new Error('errors on the page: ' + errors.join('; '));
      passed++;
      console.log('[  PASSED  ] ' + c.name);
    } catch (e) {
      failed++;
      console.log('[  FAILED  ] ' + c.name + '\n' + (e && e.stack ? e.stack : e));
    } finally {
      await context.close();
    }
  }
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

if (require.main === module) {
  main().catch((e) => {
    console.log(e && e.stack ? e.stack : String(e));
    console.log('0 passed, 1 failed');
    process.exit(1);
  });
}
