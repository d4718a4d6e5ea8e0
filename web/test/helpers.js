// What every browser test of the page shares: launching Chromium, waiting
// with a deadline, the picture as the page's terminal holds it, keys and
// clicks into the page, and the Top Ten bytes both builds read.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const ROOT = path.resolve(__dirname, '..', '..');
const CHROMIUM = process.env.DICEDARE_CHROMIUM || '/usr/bin/chromium';
const PATIENCE_MS = 20000;
const COLS = 80;
const ROWS = 25;
const SCORE_KEY = 'dicedare/DCDARE.SCR';
const SCORE_BYTES = 240;
const RECORD_BYTES = 24;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const trimRows = (rows) => rows.map((r) => r.replace(/\s+$/, ''));

// Polls probe until it answers { ok: true }; its `show` says what was seen
// when the deadline passes.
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

// The rows read by readRows once they have stayed the same for quietMs.
async function settledRows(readRows, quietMs = 300) {
  let last = (await readRows()).join('\n');
  let since = Date.now();
  for (;;) {
    await sleep(50);
    const now = (await readRows()).join('\n');
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return now.split('\n');
    }
  }
}

// A folder of its own for fn, removed afterwards whatever happens.
async function withTempDir(prefix, fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  try {
    return await fn(dir);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Chromium with a profile of its own (removed when the browser closes),
// headless unless told otherwise.
async function launchChromium({ headless = true, env, args = [], defaultViewport, ignoreDefaultArgs } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless, env, defaultViewport, ignoreDefaultArgs,
    args: [...(headless ? ['--headless'] : []), '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--user-data-dir=' + profile, ...args],
  });
  browser.profile = profile;
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

const waitFirstFrame = (page, timeoutMs = PATIENCE_MS) =>
  page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: timeoutMs });

// The 25 rows of the page's terminal, blanks at their ends cut.
const screenRows = (page) => page.evaluate(() => {
  const buffer = DicedareHost.term.buffer.active;
  const rows = [];
  for (let i = 0; i < 25; i++) {
    const line = buffer.getLine(buffer.viewportY + i);
    rows.push(line ? line.translateToString(true) : '');
  }
  return rows;
}).then(trimRows);

// What the live region holds now: each saying with its number, oldest first.
const sayings = (page) => page.evaluate(() => [...document.querySelectorAll('#narration p')]
  .map((p) => ({ n: Number(p.dataset.n), text: p.textContent })));

// What can be waited for on a picture of rows: a subclass reads rows().
class Screen {
  async screen() { return (await this.rows()).join('\n'); }
  // Until the screen says so: pred of its text.
  waitScreen(what, pred, timeoutMs) {
    return waitFor((this.who || '') + what, async () => {
      const s = await this.screen();
      return { ok: pred(s), show: s };
    }, timeoutMs);
  }
  waitText(text, timeoutMs) { return this.waitScreen(JSON.stringify(text), (s) => s.includes(text), timeoutMs); }
  waitGone(text) { return this.waitScreen('no ' + JSON.stringify(text), (s) => !s.includes(text)); }
  settled(quietMs) { return settledRows(() => this.rows(), quietMs); }
}

class Page extends Screen {
  constructor(page, url) {
    super();
    this.page = page;
    this.url = url;
  }
  async open(query = '') {
    await this.page.goto(this.url + query, { waitUntil: 'load' });
    await waitFirstFrame(this.page);
  }
  rows() { return screenRows(this.page); }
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
    await this.page.mouse.click(box.x + (col - 0.5) * box.w / COLS, box.y + (row - 0.5) * box.h / ROWS);
  }
  // The Top Ten as the page stores it: base64 in localStorage.
  async storedScores() {
    const stored = await this.page.evaluate((key) => localStorage.getItem(key), SCORE_KEY);
    return stored === null ? null : Buffer.from(stored, 'base64');
  }
  putScores(bytes) {
    return this.page.evaluate((key, b64) => localStorage.setItem(key, b64), SCORE_KEY, Buffer.from(bytes).toString('base64'));
  }
  // Each row's name in the stored table ('' for an empty row).
  async storedNames() {
    const bytes = await this.storedScores();
    if (!bytes) return [];
    if (bytes.length !== SCORE_BYTES) throw new Error('the stored file has ' + bytes.length + ' bytes, not 240');
    return scoreRows(bytes).map((r) => r.name);
  }
  // "Load scores" given the file at filePath.
  async loadScores(filePath) {
    const [chooser] = await Promise.all([this.page.waitForFileChooser(), this.page.click('#load')]);
    await chooser.accept([filePath]);
  }
  // Downloads of this page go into dir.
  async allowDownloads(dir) {
    const cdp = await this.page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', {
      behavior: 'allow', downloadPath: dir, browserContextId: this.page.browserContext().id });
  }
}

// ---------------------------------------------------------------- the Top Ten file

function putField(bytes, at, text) {
  bytes[at] = text.length;
  for (let i = 0; i < text.length; i++) bytes[at + 1 + i] = text.charCodeAt(i);
}

// A table of [score, name, date] entries, empty rows after them.
function scoreFile(entries) {
  const bytes = new Uint8Array(SCORE_BYTES);
  entries.forEach(([score, name, date], i) => {
    const at = i * RECORD_BYTES;
    bytes[at] = score & 0xff;
    bytes[at + 1] = (score >> 8) & 0xff;
    putField(bytes, at + 2, name);
    putField(bytes, at + 13, date);
  });
  return bytes;
}

function scoreRows(bytes) {
  const rows = [];
  for (let at = 0; at + RECORD_BYTES <= bytes.length; at += RECORD_BYTES) {
    const text = (from) => Buffer.from(bytes.subarray(from + 1, from + 1 + Math.min(bytes[from], 10))).toString('latin1');
    rows.push({ score: (bytes[at] | (bytes[at + 1] << 8)) << 16 >> 16, name: text(at + 2), date: text(at + 13) });
  }
  return rows;
}

module.exports = {
  ROOT, CHROMIUM, PATIENCE_MS, COLS, ROWS, SCORE_KEY, SCORE_BYTES,
  sleep, trimRows, waitFor, settledRows, withTempDir, launchChromium, waitFirstFrame, screenRows, sayings, Screen, Page,
  scoreFile, scoreRows,
};
