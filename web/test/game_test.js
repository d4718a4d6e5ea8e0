// The game in the page against the terminal build, as cases of
// web/test/browser_test.js: the first frame and its fit, the names box and
// the Top Ten row for row as the real binary shows them in tmux, clicks on
// the bottom row's legends, the imitation prompt, and the first tones.
'use strict';

const { sleep, waitFor, sayings } = require('./helpers.js');
const { presetScoreFile, expectSameRows, maskTitleDice } = require('./compare.js');
const { TmuxRun } = require('./tmux_run.js');
const steps = require('./steps.js');

const { nextPlayerPrompt, toNamesBox, toFirstTurn, nameOnePlayer } = steps;

// Either build, from its start: the names box, then the Top Ten over Ann's
// first turn, each once it has settled.
async function namesAndTopTen(s) {
  await toNamesBox(s);
  const names = await s.settled();
  await nameOnePlayer(s, 'Ann');
  await s.waitText(nextPlayerPrompt('Ann'));
  await s.type('t');
  await s.waitText('Top Ten Scores!');
  return { names, topTen: await s.settled() };
}

// Ann's first turn reached with the second Enter typed ahead.
const toTurnTypedAhead = (p) => toFirstTurn(p, 'Ann', { typeahead: true });

module.exports = function addCases(test, { NATIVE }) {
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

  test('the names box and the Top Ten window look as in the terminal build', async (p) => {
    if (!NATIVE) throw new Error('no terminal build given to compare with');
    const scores = presetScoreFile();
    const t = new TmuxRun(NATIVE, ['F'], scores);
    try {
      const terminal = await namesAndTopTen(t);
      await p.open('?F');
      await p.putScores(scores);
      await p.open('?F');
      const browser = await namesAndTopTen(p);
      expectSameRows(maskTitleDice(terminal.names), maskTitleDice(browser.names), 'the names box differs');
      expectSameRows(terminal.topTen, browser.topTen, 'the Top Ten window differs');
      if (!browser.topTen.join('\n').includes('Quinn')) throw new Error('the stored Top Ten was not read');
    } finally {
      t.close();
    }
  });

  test('a click on a legend of the bottom row acts as its key; F1 and Esc act as keys', async (p) => {
    await p.open('?F');
    await toTurnTypedAhead(p);
    const before = await p.settled();
    const bar = before[24];
    const col = bar.indexOf('TopTen') + 1;
    if (col <= 0) throw new Error('no TopTen legend on the bottom row: ' + JSON.stringify(bar));
    await p.click(25, col + 2);
    await p.waitText('Top Ten Scores!');
    // A click in the window closes it again.
    await p.click(8, 40);
    await p.waitGone('Top Ten Scores!');
    const sides = ['before', 'after'];
    expectSameRows(before, await p.settled(), 'the screen did not come back as it was', sides);
    // Function keys and a lone Esc reach the game as keys.
    await steps.helpThenStay(p);
    expectSameRows(before, await p.settled(), 'the screen did not come back after the help and the exit question', sides);
  });

  test('the imitation prompt works as a line console and JX brings the game back', async (p) => {
    await p.open('?F');
    await toTurnTypedAhead(p);
    const before = await p.settled();
    await steps.play(p, [['type', 'b'], ['see', '>'], ['type', 'dirx'], ['press', 'Backspace'], ['press', 'Enter'],
                         ['see', 'Bad command or file name']]);
    const console1 = (await p.rows())[0];
    if (!console1.endsWith('>dir')) throw new Error('the typed line was not echoed as edited: ' + JSON.stringify(console1));
    await p.type('JX');
    await p.press('Enter');
    await p.waitText(nextPlayerPrompt('Ann'));
    expectSameRows(before, await p.settled(), 'the game screen did not come back exactly', ['before', 'after']);
  });

  test('tones sound through Web Audio after the first key, timed as the game asks; a screen reader hears the names question', async (p) => {
    await p.open();
    await p.waitText('AnyKey-Continue');
    await p.press('Enter');
    const state = await p.page.evaluate(() => DicedareHost.audioState());
    if (state === 'none') throw new Error('no audio context after a key');
    await steps.toNamesBoxFromTitle(p);
    await waitFor('the names question in the live region', async () => {
      const reader = (await sayings(p.page)).map((s) => s.text).join('\n');
      return { ok: reader.includes('Type the name of player 1'), show: reader };
    });
    // The blockers roll with dice clicks (20 ms), then a push scores pips
    // (60 ms each) or flashes lost dice (40 ms).
    await steps.toFirstPush(p, 'Ann');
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
};
