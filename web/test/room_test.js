// The page in a room of the real server: headless Chromium, driven by
// puppeteer-core, opens a room from the server's page, a second browser
// profile joins it by its link, and both draw the room's picture through
// the page's renderer. Only the host's keys answer the session's questions;
// a watcher's do nothing. Loopback only; every wait has a deadline.
//
//   node web/test/room_test.js [build-web folder] [dicedare binary built with the server]
//
// Ends with a line "room: N passed, N failed"; the exit code is 0 only when none failed.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const { ROOT, PATIENCE_MS, sleep, waitFor, launchChromium, screenRows } = require('./helpers.js');

const SITE = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));
const BINARY = path.resolve(process.argv[3] || path.join(ROOT, 'build-check', 'dicedare'));

// The server on a port of its own choosing; resolves with its address.
function startServer(state) {
  const server = childProcess.spawn(BINARY, ['serve', '--web', '127.0.0.1:0', '--ssh', 'off', '--state', state,
                                             '--page', SITE], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), PATIENCE_MS);
    readline.createInterface({ input: server.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const m = /http:\/\/([0-9.:]+)\//.exec(line);
      if (!m) return reject(new Error('the server said: ' + line));
      resolve({ server, address: m[1] });
    });
    server.once('exit', (code) => reject(new Error('the server ended with ' + code)));
  });
}

const showsText = async (page, text) => {
  const rows = await screenRows(page);
  return { ok: rows.some((r) => r.includes(text)), show: rows.join('\n') };
};

async function main() {
  let passed = 0;
  let failed = 0;
  const check = (what, ok, detail) => {
    if (ok) {
      passed++;
    } else {
      failed++;
      console.log('FAIL: ' + what + (detail ? '\n' + detail : ''));
    }
  };
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-room-page-'));
  const { server, address } = await startServer(path.join(work, 'state'));
  const browser = await launchChromium();
  try {
    // The host: the server's own page offers a room, and opening one gives its link.
    const host = (await browser.pages())[0] || await browser.newPage();
    await host.goto('http://' + address + '/', { waitUntil: 'load' });
    const together = await host.$('#together');
    check('the server\'s page offers to play together', together !== null);
    await host.goto('http://' + address + '/r/new', { waitUntil: 'load' });
    const link = await waitFor('the room\'s link', () => host.evaluate(() => {
      const a = document.getElementById('room-link');
      return { ok: a && !a.hidden && /\/r\/[0-9a-z]{13}$/.test(a.textContent), link: a && a.textContent };
    }));
    check('the link is the room\'s address', link.link.startsWith('http://' + address + '/r/'), link.link);
    check('the address bar shows the room', (await host.evaluate(() => location.pathname)) === new URL(link.link).pathname);
    await waitFor('the title screen in the host\'s page', () => showsText(host, 'Presents'));
    check('the host is told so', await host.evaluate(() => document.getElementById('seats').textContent.includes('host')));

    // A guest in a profile of its own joins by the link and sees the same picture.
    const context = await browser.createBrowserContext();
    const guest = await context.newPage();
    await guest.goto(link.link, { waitUntil: 'load' });
    await waitFor('the guest\'s picture', () => showsText(guest, 'Presents'));
    check('the guest watches', await guest.evaluate(() => document.getElementById('seats').textContent.includes('watching')));

    // The host's key takes the game on to the names; both pages show it.
    // The title screens go on at a key each.
    await host.focus('#screen');
    for (let i = 0; i < 10 && !(await showsText(host, 'Player Names')).ok; i++) {
      await host.keyboard.press('Enter');
      await sleep(700);
    }
    await waitFor('the names in the host\'s page', () => showsText(host, 'Player Names'));
    await waitFor('the names in the guest\'s page', () => showsText(guest, 'Player Names'));
    // A watcher's typing reaches nothing; the host's name does.
    await guest.focus('#screen');
    await guest.keyboard.type('Zed');
    await host.keyboard.type('Ann');
    await waitFor('the host\'s typing in the guest\'s page', () => showsText(guest, 'Ann'));
    await sleep(300);
    const hostRows = await screenRows(host);
    const guestRows = await screenRows(guest);
    check('the watcher\'s keys did nothing', !hostRows.some((r) => r.includes('Zed')), hostRows.join('\n'));
    check('both pages show the same picture', JSON.stringify(hostRows) === JSON.stringify(guestRows),
          hostRows.join('\n') + '\n----\n' + guestRows.join('\n'));
    check('the pages drew the picture', (await guest.evaluate(() => DicedareHost.paints)) > 0);
    if (process.env.DICEDARE_ROOM_SHOTS) {
      await host.screenshot({ path: path.join(process.env.DICEDARE_ROOM_SHOTS, 'room-host.png') });
      await guest.screenshot({ path: path.join(process.env.DICEDARE_ROOM_SHOTS, 'room-guest.png') });
    }

    // The room ends with the server: each page says so.
    server.kill('SIGTERM');
    await waitFor('the guest told the room has gone', () => guest.evaluate(() => {
      const m = document.getElementById('messages');
      return { ok: !m.hidden && m.textContent.length > 0, show: m.textContent };
    }));
  } catch (e) {
    failed++;
    console.log('FAIL: ' + (e && e.stack || e));
  } finally {
    await browser.close().catch(() => {});
    server.kill('SIGKILL');
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`room: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log('FAIL: ' + (e && e.stack || e));
  console.log('room: 0 passed, 1 failed');
  process.exit(1);
});
