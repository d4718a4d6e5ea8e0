// The page on a phone and without the network, as cases of web/test/browser_test.js:
// Chromium's touch emulation at a phone's size, where a whole game is played
// by taps on the page's buttons and letters typed into its text field; and
// the service worker that keeps the page for a visit without the network.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { ROOT, sleep, waitFor, withTempDir, waitFirstFrame, Page } = require('./helpers.js');
const { serve } = require('./serve.js');
const { playToPlayAgain } = require('./steps.js');

const PHONE = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const MIN_TAP = 44;

module.exports = function addCases(test, { SITE }) {

  // The buttons on view: label, box, and whether the name field is open.
  const touchState = (p) => p.page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    };
    const shown = (el) => el.getClientRects().length > 0;
    const buttons = [...document.querySelectorAll('#touch-keys button')].filter(shown)
      .map((b) => ({ label: b.textContent, ...box(b) }));
    const field = document.getElementById('touch-text');
    return { buttons, typing: shown(field), field: box(field), fieldFocused: document.activeElement === field,
             room: box(document.getElementById('touch')), picture: DicedareHost.screenBox(), coarse: matchMedia('(pointer: coarse)').matches,
             view: { w: innerWidth, h: innerHeight } };
  });

  async function tap(p, label) {
    const st = await touchState(p);
    const b = st.buttons.find((x) => x.label === label);
    if (!b) throw new Error(`no button ${JSON.stringify(label)} among ${JSON.stringify(st.buttons.map((x) => x.label))}`);
    await p.page.touchscreen.tap(b.x + b.w / 2, b.y + b.h / 2);
  }

  // Every button and the field can be hit by a finger, and none lies on the picture.
  function checkTargets(st, where) {
    const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    for (const b of [...st.buttons, ...(st.typing ? [{ label: 'the text field', ...st.field }] : [])]) {
      if (b.w < MIN_TAP || b.h < MIN_TAP) throw new Error(`${where}: ${b.label} is ${b.w}x${b.h} px`);
      if (overlaps(b, st.picture)) throw new Error(`${where}: ${b.label} lies on the picture`);
      if (b.x < 0 || b.y < 0 || b.x + b.w > st.view.w + 0.5 || b.y + b.h > st.view.h + 0.5) throw new Error(`${where}: ${b.label} is off the screen`);
      // The keys' room scrolls when it is short: a key scrolled away is not on view.
      if (b.y < st.room.y - 0.5 || b.y + b.h > st.room.y + st.room.h + 0.5) throw new Error(`${where}: ${b.label} is scrolled out of the keys' room`);
    }
  }

  // Letters as a phone's keyboard gives them: input events, no key presses.
  async function typeOnScreenKeyboard(p, text) {
    for (const c of text) await p.page.keyboard.sendCharacter(c);
  }

  async function touchGame(p, width, height) {
    await p.page.setViewport({ width, height, ...PHONE });
    await p.open('?F');
    const first = await touchState(p);
    if (!first.coarse) throw new Error('the touch emulation does not make the pointer coarse');
    // The picture fills the width standing, the height lying, in whole device pixels.
    const pic = first.picture;
    const filled = width < height ? pic.w / width : pic.h / height;
    if (filled < 0.94) throw new Error(`the picture fills ${(filled * 100).toFixed(1)} % of the ${width < height ? 'width' : 'height'}: ${JSON.stringify(pic)}`);
    // The canvas has one pixel per device pixel, and whole pixels per cell
    // (the worker's canvas once it draws the picture).
    const canvas = await p.page.evaluate(() => {
      const c = document.getElementById(DicedareHost.renderer() === 'canvas in a worker' ? 'screen-painted' : 'screen');
      return { w: c.width, h: c.height, cells: DicedareHost.cellPixels(), dpr: devicePixelRatio };
    });
    if (canvas.w !== canvas.cells.w * 80 || canvas.h !== canvas.cells.h * 25 || canvas.dpr !== PHONE.deviceScaleFactor ||
        Math.abs(pic.w * canvas.dpr - canvas.w) > 0.5 || Math.abs(pic.h * canvas.dpr - canvas.h) > 0.5) {
      throw new Error('the picture is not drawn in whole device pixels: ' + JSON.stringify({ pic, canvas }));
    }

    const end = Date.now() + 240000;
    let named = false;
    let pushed = false;
    let pictureTapped = false;
    let cleared = false;
    let hidden = false;
    let seenField = false;
    for (;;) {
      if (Date.now() > end) throw new Error('the game did not reach "Play again?":\n' + (await p.screen()));
      const rows = await p.settled(250);
      const s = rows.join('\n');
      const st = await touchState(p);
      checkTargets(st, s.split('\n').find((r) => r.trim()) || 'a screen');
      const labels = st.buttons.map((b) => b.label);
      if (s.includes('Play again?')) {
        if (!labels.includes('Yes') || !labels.includes('No')) throw new Error('"Play again?" offers ' + labels);
        break;
      }
      if (st.typing && s.includes('Player Names')) {
        seenField = true;
        if (!st.fieldFocused) throw new Error('the name field is not focused: the screen keyboard stays shut');
        if (!named) {
          await typeOnScreenKeyboard(p, 'anx');
          await p.waitText('1:anx');
          // A letter taken back and another typed, as on a phone.
          await p.page.keyboard.press('Backspace');
          await p.waitGone('1:anx');
          await typeOnScreenKeyboard(p, 'n');
          await p.waitText('1:ann');
          await p.page.keyboard.press('Enter');
          await p.waitText(' 2:');
          named = true;
        } else {
          await p.page.keyboard.press('Enter');
          await p.waitText('Play against the PC?');
          const after = await touchState(p);
          if (after.typing || after.fieldFocused) throw new Error('the name field stays open after the names');
        }
        continue;
      }
      if (s.includes('Play against the PC?')) {
        await tap(p, 'Yes');
      } else if (labels.includes('\u2191-Push')) {
        if (!hidden) {
          // B hides the game behind a prompt; JX typed in the field brings it back.
          await tap(p, 'B-Hide');
          await p.waitText('>');
          await waitFor('the field for the prompt', async () => ({ ok: (await touchState(p)).fieldFocused }));
          await typeOnScreenKeyboard(p, 'JX');
          await p.page.keyboard.press('Enter');
          await p.waitText('\u2191-Push');
          hidden = true;
          continue;
        }
        await tap(p, pushed ? '\u2193-Stop' : '\u2191-Push');
        pushed = true;
      } else if (s.includes('Top Ten Scores!') && !cleared) {
        await tap(p, 'Alt-C-Clear');
        await p.waitText('Clear TopTenScores?');
        await tap(p, 'No');
        await p.waitGone('Clear TopTenScores?');
        cleared = true;
        continue;
      } else if (labels.includes('\u25C4\u2518-Done')) {
        await tap(p, '\u25C4\u2518-Done');
      } else if (labels.includes('\u25C4\u2518-Continue')) {
        if (!pictureTapped) {
          // A tap on the picture's bottom row acts as a click on its legend.
          const col = rows[24].indexOf('TopTen') + 3;
          await p.page.touchscreen.tap(pic.x + (col - 0.5) * pic.w / 80, pic.y + 24.5 * pic.h / 25);
          await p.waitText('Top Ten Scores!');
          const sent = await p.page.evaluate(() => DicedareHost.inputLog.join(''));
          if (!/\x1b\[<0;\d+;25M/.test(sent)) throw new Error('the tap did not reach the game as a click: ' + JSON.stringify(sent));
          pictureTapped = true;
          continue;
        }
        await tap(p, '\u25C4\u2518-Continue');
      } else if (labels.includes('Continue')) {
        await tap(p, 'Continue');
      } else if (labels.length === 0) {
        await sleep(100);  // dice rolling: nothing to answer yet
        continue;
      } else {
        throw new Error('a screen the test does not know how to answer, buttons ' + JSON.stringify(labels) + ':\n' + s);
      }
      await waitFor('the screen to change', async () => ({ ok: (await p.screen()) !== s }), 10000);
    }
    if (!seenField || !pictureTapped || !cleared || !hidden) throw new Error('a step was never reached');
    // Typed as it was typed: lower case stays lower case.
    const names = await p.storedNames();
    if (!names.includes('ann') || !names.includes('PC')) throw new Error('ann and the PC are not stored: ' + names);
  }

  test('touch, standing phone (390x844): a whole game by taps and the screen keyboard; the entry is stored', (p) => touchGame(p, 390, 844));
  test('touch, phone on its side (844x390): a whole game by taps and the screen keyboard; the entry is stored', (p) => touchGame(p, 844, 390));

  test('a mouse and keyboard see no touch buttons, and the picture fills the window as before', async (p) => {
    await p.open('?F');
    await p.waitText('AnyKey-Continue');
    const st = await touchState(p);
    if (st.coarse) throw new Error('the desktop browser counts as a touch screen');
    const shown = await p.page.evaluate(() => document.getElementById('touch').getClientRects().length);
    if (shown || st.buttons.length || st.typing) throw new Error('touch controls on the desktop page');
    const stage = await p.page.evaluate(() => {
      const r = document.getElementById('stage').getBoundingClientRect();
      const links = document.getElementById('links').getBoundingClientRect();
      return { stage: r.height, links: links.height, view: innerHeight };
    });
    if (Math.abs(stage.stage + stage.links - stage.view) > 1) throw new Error('the stage does not fill the window: ' + JSON.stringify(stage));
  });

  // ---------------------------------------------------------------- offline

  const kept = (page) => page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    const names = (await caches.keys()).filter((n) => n.startsWith('dicedare-'));
    const files = [];
    const counts = [];
    for (const n of names) {
      const keys = await (await caches.open(n)).keys();
      counts.push(keys.length);
      for (const r of keys) files.push(new URL(r.url).pathname);
    }
    return { names, counts, files, controlled: !!navigator.serviceWorker.controller };
  });
  const FILES = ['/index.html', '/page.js', '/dicedare.wasm', '/manifest.webmanifest', '/icon.svg',
                 '/icon-192.png', '/icon-512.png'];
  const keptWhole = async (page) => {
    const k = await kept(page);
    return { ok: k.names.length === 1 && FILES.every((f) => k.files.includes(f)), show: JSON.stringify(k), ...k };
  };

  test('after one visit the page starts and plays a whole game with the network off', async (p) => {
    await p.open('?F');
    await waitFor('every file kept for offline', () => keptWhole(p.page));
    await p.page.setOfflineMode(true);
    p.server.offline = true;
    try {
      await p.page.reload({ waitUntil: 'load' });
      await waitFirstFrame(p.page);
      // A whole game, its entry stored as ever.
      await playToPlayAgain(p);
      if (!(await p.storedNames()).includes('Ann')) throw new Error('the entry of the game offline was not stored');
      // The browser's own look for a new service worker may knock; nothing else.
      const asked = p.server.refused.filter((u) => !/^\/sw\.js$/.test(u));
      if (asked.length) throw new Error('the page asked the network for ' + asked.join(', '));
    } finally {
      p.server.offline = false;
      await p.page.setOfflineMode(false);
    }
  });

  test('a new build replaces the kept files on the next visit; the page comes from the manifest with its icons', async (p) => {
    await withTempDir('dicedare-build-', async (dir) => {
      for (const f of fs.readdirSync(SITE)) fs.copyFileSync(path.join(SITE, f), path.join(dir, f));
      const server = await serve(dir);
      const q = new Page(p.page, server.url);
      await q.open('?F');
      const before = await waitFor('every file kept', () => keptWhole(p.page));
      // The manifest and its icons, as an installing browser reads them.
      const app = await p.page.evaluate(async () => {
        const link = document.querySelector('link[rel=manifest]');
        const m = await (await fetch(link.href)).json();
        const icons = [];
        for (const i of m.icons) {
          const r = await fetch(i.src);
          const blob = await r.blob();
          let size = null;
          if (i.type === 'image/png') {
            const img = await createImageBitmap(blob);
            size = img.width + 'x' + img.height;
          }
          icons.push({ src: i.src, type: r.headers.get('content-type') || blob.type, sizes: i.sizes, size });
        }
        return { m, icons };
      });
      if (app.m.display !== 'standalone' || app.m.name !== 'Dicedare' || !/^#[0-9A-F]{6}$/i.test(app.m.theme_color)) {
        throw new Error('manifest: ' + JSON.stringify(app.m));
      }
      for (const i of app.icons) {
        if (i.type !== (i.src.endsWith('.png') ? 'image/png' : 'image/svg+xml')) throw new Error('icon type: ' + JSON.stringify(i));
        if (i.size && i.size !== i.sizes) throw new Error('icon size: ' + JSON.stringify(i));
      }

      // A new build: one file changed, the service worker written again by the build's own step.
      fs.appendFileSync(path.join(dir, 'index.html'), '\n<!-- new build -->\n');
      for (const f of ['index.html.gz', 'index.html.br']) fs.rmSync(path.join(dir, f), { force: true });
      childProcess.execFileSync('node', [path.join(ROOT, 'web', 'build', 'offline.js'), dir], { stdio: 'ignore' });
      await q.open('?F');
      const after = await waitFor('the new build kept in place of the old', async () => {
        const k = await keptWhole(p.page);
        return { ...k, ok: k.ok && k.names[0] !== before.names[0] };
      }, 60000);
      await q.open('?F');
      const html = await p.page.evaluate(async () => (await fetch('index.html')).text());
      if (!html.includes('new build')) throw new Error('the page after the new build still runs the old files');
      if (!after.controlled) throw new Error('the page is not served by the service worker');
      server.close();
    });
  });
};
