// Keys, leaving and focus, as cases of web/test/browser_test.js: the game's
// keys are the game's and the browser keeps its own (synthetic presses, and
// real ones into a windowed Chromium under Xvfb), a game under way asks
// before the page goes, and after the page's controls the keyboard is the
// game's again.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { sleep, waitFor, withTempDir, launchChromium, waitFirstFrame, Page } = require('./helpers.js');
const { presetScoreFile } = require('./compare.js');
const { waitTitleScreen, toNamesBox, helpThenStay } = require('./steps.js');

async function withRealWindow(url, fn) {
  const display = ':' + (90 + Math.floor(Math.random() * 800));
  const xvfb = childProcess.spawn('Xvfb', [display, '-screen', '0', '1280x900x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  let browser = null;
  try {
    const env = { ...process.env, DISPLAY: display };
    await waitFor('the virtual display', async () => {
      try {
        childProcess.execFileSync('xdotool', ['getdisplaygeometry'], { env, stdio: 'ignore' });
        return { ok: true };
      } catch (e) { return { ok: false }; }
    });
    browser = await launchChromium({
      headless: false, env, defaultViewport: null, ignoreDefaultArgs: ['--enable-automation'],
      args: ['--password-store=basic', '--window-position=0,0', '--window-size=1200,850'],
    });
    const [page] = await browser.pages();
    const xdo = (...args) => childProcess.execFileSync('xdotool', args, { env, encoding: 'utf8' });
    await page.goto(url, { waitUntil: 'load' });
    await waitFirstFrame(page);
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
  }
}

module.exports = function addCases(test) {
  // Every key the game shows on its bar is the game's: the browser's default
  // (help, find bar, reload, menu) is cancelled and the game gets the key.
  // Keys the game has no use for stay the browser's. (Synthetic key events
  // never reach the browser's own shortcuts; the real key presses below go
  // into a windowed Chromium under Xvfb.)
  test('the game\'s keys go to the game and not to the browser; the browser keeps Ctrl-W, Ctrl-T, Ctrl-L, F11, F12', async (p) => {
    await p.open('?F');
    await p.page.evaluate(() => {
      window.keyTrace = [];
      window.stillHere = true;
      // Runs after the page's own handler: records what it cancelled.
      window.addEventListener('keydown', (e) => window.keyTrace.push([e.key, e.defaultPrevented, e.ctrlKey]));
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
    const trace = await p.page.evaluate(() => window.keyTrace);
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
    await waitFirstFrame(p.page);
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
    await p.putScores(presetScoreFile());
    await p.open('?F');
    await p.waitText('AnyKey-Continue');
    await withTempDir('dicedare-focus-', async (dir) => {
      await p.allowDownloads(dir);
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
    });
  });

  test('the mute button silences the tones and is remembered', async (p) => {
    await p.open();
    await p.waitText('AnyKey-Continue');
    await p.page.click('#mute');
    if (!(await p.page.evaluate(() => DicedareHost.muted()))) throw new Error('not muted after a click');
    await p.page.reload({ waitUntil: 'load' });
    await waitFirstFrame(p.page);
    const state = await p.page.evaluate(() => [DicedareHost.muted(), document.getElementById('mute').getAttribute('aria-pressed')]);
    if (!state[0] || state[1] !== 'true') throw new Error('the mute was forgotten: ' + state);
  });

  // Real key presses (XTEST through xdotool) into a windowed Chromium on a
  // virtual X display: the path on which the browser's own shortcuts act.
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
};
