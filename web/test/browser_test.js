// Dicedare's page in a real browser: headless Chromium, driven by
// puppeteer-core, loads build-web/ from a server of the test's own and reads
// the picture back from xterm.js's buffer. The screens that a terminal build
// shows for the same keys are captured from the real binary in a private tmux
// server and must match row for row.
//
//   node web/test/browser_test.js [build-web folder] [native dicedare binary]
//
// DICEDARE_WEB_FILTER=text runs only the cases whose names hold it. Ends
// with a line "N passed, N failed"; the exit code is 0 only when none failed.
'use strict';

const fs = require('fs');
const path = require('path');
const { ROOT, launchChromium, Page } = require('./helpers.js');
const { serve } = require('./serve.js');

const SITE = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));
const NATIVE = process.argv[3] ? path.resolve(process.argv[3]) : '';

// Each file adds its cases in turn, the order in which they run.
const CASE_FILES = [
  'game_test.js',       // against the terminal build, clicks, the first tones
  'scores_test.js',     // the Top Ten stored, loaded and downloaded
  'narration_test.js',  // a whole game from the live region
  'keys_test.js',       // keys, leaving, focus
  'failure_test.js',    // when the page cannot run
  'costs_test.js',      // idle, the titles' pace
  'looks_test.js',      // seams, the painter's worker
  'touch_test.js',      // on a phone, and offline
  'layout_test.js',     // nothing moves under a finger
  'loading_test.js',    // on a slow link
  'name_field_test.js', // the phone's name field in step with the game
  'records_test.js',    // the Top Ten against other tabs and other files
  'tone_test.js',       // tones as heard
];

function collectCases() {
  const cases = [];
  const test = (name, fn) => cases.push({ name, fn });
  for (const file of CASE_FILES) require(path.join(__dirname, file))(test, { SITE, NATIVE });
  return cases;
}

// One case in a fresh browser context (storage starts empty); true when it passed.
async function runCase(browser, server, c) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1024, height: 720 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    const p = new Page(page, server.url);
    p.server = server;
    await c.fn(p);
    if (errors.length) throw new Error('errors on the page: ' + errors.join('; '));
    console.log('[  PASSED  ] ' + c.name);
    return true;
  } catch (e) {
    console.log('[  FAILED  ] ' + c.name + '\n' + (e && e.stack ? e.stack : e));
    return false;
  } finally {
    await context.close();
  }
}

async function main() {
  if (!fs.existsSync(path.join(SITE, 'index.html'))) {
    console.log(`no page in ${SITE}: build it with ./web.sh build`);
    console.log('0 passed, 1 failed');
    process.exit(1);
  }
  const filter = process.env.DICEDARE_WEB_FILTER || '';
  const cases = collectCases().filter((x) => x.name.includes(filter));
  const server = await serve(SITE);
  const browser = await launchChromium();
  let passed = 0;
  for (const c of cases) if (await runCase(browser, server, c)) passed++;
  await browser.close();
  server.close();
  const failed = cases.length - passed;
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(e && e.stack ? e.stack : String(e));
  console.log('0 passed, 1 failed');
  process.exit(1);
});
