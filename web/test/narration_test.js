// The game in words, as a case of web/test/browser_test.js: a whole game
// played from what the page's live region says alone, as a screen reader
// user plays it.
'use strict';

const { waitFor } = require('./helpers.js');

module.exports = function addCases(test) {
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
          for (const node of r.addedNodes) self.heardAll.push({ n: Number(node.dataset.n), text: node.textContent });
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
        const fresh = (await p.page.evaluate((after) => self.heardAll.filter((s) => s.n > after), seen));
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
};
