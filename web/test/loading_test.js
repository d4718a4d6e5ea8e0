// The page on a slow link, as cases of web/test/browser_test.js: served as
// ./web.sh serves it (web/build/serve.py, compressed), over Chromium's own Slow 3G
// throttling, it says in words that the game is loading from its first
// paint, with the module's progress, until the game's first picture; and
// the failure box takes the word's place when the module does not come.
'use strict';

const { PredefinedNetworkConditions } = require('puppeteer-core');
const { PATIENCE_MS, waitFirstFrame } = require('./helpers.js');
const { serveBuilt } = require('../build/serve_built.js');

const WORD = 'Loading Dicedare';
const WORD_WITHIN_MS = 100;

module.exports = function addCases(test, { SITE }) {

  // From the moment the document reaches the page (the throttled link's
  // delay comes before it; the navigation's own timings do not show that
  // delay).
  const watchWord = () => {
    self.committedAt = performance.now();
    self.wordSeen = [];
    const look = (t) => {
      const el = document.getElementById('loading');
      const shown = !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility === 'visible';
      const text = el ? el.textContent : '';
      const last = self.wordSeen[self.wordSeen.length - 1];
      if (!last || last.text !== text || last.shown !== shown) self.wordSeen.push({ at: t, text, shown });
      if (!window.DicedareHost || !DicedareHost.firstFrameAt) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  };

  async function slowPage(p) {
    const page = await p.page.browserContext().newPage();
    await page.setCacheEnabled(false);
    await page.emulateNetworkConditions(PredefinedNetworkConditions['Slow 3G']);
    await page.evaluateOnNewDocument(watchWord);
    return page;
  }

  test('on Slow 3G the picture\'s place says "Loading Dicedare" from the first paint, with progress, until the first frame', async (p) => {
    const { server, url } = await serveBuilt(SITE);
    try {
      const page = await slowPage(p);
      await page.goto(url, { waitUntil: 'load', timeout: 120000 });
      await waitFirstFrame(page, 120000);
      const seen = await page.evaluate(() => ({
        word: self.wordSeen,
        committed: self.committedAt,
        paint: Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime])),
        frame: DicedareHost.firstFrameAt,
        hidden: document.getElementById('loading').getClientRects().length === 0,
      }));
      const show = JSON.stringify(seen.word);
      const firstPaint = seen.paint['first-contentful-paint'];
      const first = seen.word[0];
      const after = firstPaint - seen.committed;
      console.log(`    Slow 3G: the document arrives at ${seen.committed.toFixed(0)} ms, the word is painted at ${firstPaint.toFixed(0)} ms ` +
                  `(${after.toFixed(0)} ms later), the first frame at ${seen.frame.toFixed(0)} ms`);
      if (!first || !first.shown || !first.text.startsWith(WORD)) throw new Error('the first frame does not say the word: ' + show);
      if (after > WORD_WITHIN_MS) throw new Error(`the word is painted ${after.toFixed(0)} ms after the document arrived: ` + show);
      const percents = seen.word.map((w) => /(\d+) %$/.exec(w.text)).filter(Boolean).map((m) => Number(m[1]));
      if (!percents.some((n) => n > 0 && n < 100) || percents.some((n, i) => i > 0 && n < percents[i - 1])) {
        throw new Error('no rising progress while the module downloads: ' + show);
      }
      if (!seen.hidden) throw new Error('the word stays after the first frame');
      await page.close();
    } finally {
      server.kill();
    }
  });

  test('on Slow 3G a module that does not come shows the failure box in the word\'s place', async (p) => {
    const { server, url } = await serveBuilt(SITE);
    try {
      const page = await slowPage(p);
      await page.setRequestInterception(true);
      page.on('request', (r) => (r.url().endsWith('.wasm') ? r.abort() : r.continue()));
      await page.goto(url, { waitUntil: 'load', timeout: 120000 });
      await page.waitForSelector('#failure:not([hidden])', { timeout: PATIENCE_MS });
      const state = await page.evaluate(() => ({
        failure: document.getElementById('failure').innerText,
        wordShown: document.getElementById('loading').getClientRects().length > 0,
      }));
      if (!state.failure.includes('could not start') || state.wordShown) throw new Error(JSON.stringify(state));
      await page.close();
    } finally {
      server.kill();
    }
  });
};
