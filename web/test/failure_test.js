// When the page cannot run, as a case of web/test/browser_test.js: the
// player reads why, in a box big enough and in readable colours.
'use strict';

const path = require('path');
const { PATIENCE_MS } = require('./helpers.js');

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

// Each served page made unable to run in its own way, and what it must say.
const FAILURES = [
  ['without WebAssembly', (page) => page.evaluateOnNewDocument(() => { delete window.WebAssembly; }), 'WebAssembly'],
  ['a game that does not load', async (page) => {
    await page.setRequestInterception(true);
    page.on('request', (r) => (r.url().endsWith('.wasm') ? r.abort() : r.continue()));
  }, 'could not start'],
  ['JavaScript off', (page) => page.setJavaScriptEnabled(false), 'needs JavaScript'],
];

module.exports = function addCases(test, { SITE }) {
  test('failures a player can read: from file://, without WebAssembly, a game that does not load, JavaScript off', async (p) => {
    await p.page.goto('file://' + path.join(SITE, 'index.html'), { waitUntil: 'load' });
    expectReadable(await failureShown(p.page), './web.sh');
    for (const [what, spoil, words] of FAILURES) {
      const page = await p.page.browserContext().newPage();
      await spoil(page);
      await page.goto(p.url, { waitUntil: 'load' });
      try {
        expectReadable(await failureShown(page), words);
      } catch (e) {
        throw new Error(what + ': ' + e.message, { cause: e });
      }
      await page.close();
    }
  });
};
