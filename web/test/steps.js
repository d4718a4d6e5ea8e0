// The steps through the game that many cases take, by keys into a Page.
'use strict';

const { waitFor } = require('./helpers.js');

const nextPlayerPrompt = (name) => 'Press \u25C4\u2518 for ' + name + "'s turn.";

async function waitTitleScreen(p) {
  await p.waitScreen('the title screen', (s) => !s.includes('Presents Presents') && s.includes('AnyKey-Continue'));
}

async function toNamesBoxFromTitle(p) {
  await waitTitleScreen(p);
  await p.press('Enter');
  await p.waitText('Player Names');
}

async function toNamesBox(p) {
  await p.waitText('Presents Presents');
  await p.waitText('AnyKey-Continue');
  await p.press('Enter');
  await toNamesBoxFromTitle(p);
}

// From the names box: one player named, against the PC. With typeahead the
// second Enter follows the first at once, before the next row is drawn.
async function nameOnePlayer(p, name, { typeahead = false } = {}) {
  await p.type(name);
  await p.press('Enter');
  if (!typeahead) await p.waitText(' 2:');
  await p.press('Enter');
  await p.waitText('Play against the PC?');
  await p.type('y');
}

// One player against the PC, up to that player's first turn.
async function toFirstTurn(p, name, how) {
  await toNamesBox(p);
  await nameOnePlayer(p, name, how);
  await p.waitText(nextPlayerPrompt(name));
}

// Steps as a script: ['press', key], ['type', text], ['see', text] (until
// it shows) or ['gone', text] (until it no longer does).
async function play(p, script) {
  const doing = { press: (x) => p.press(x), type: (x) => p.type(x), see: (x) => p.waitText(x), gone: (x) => p.waitGone(x) };
  for (const [how, what] of script) await doing[how](what);
}

// F1 opens the help and Enter closes it; Esc asks "Exit Dicedare?" and N stays.
const helpThenStay = (p) => play(p, [['press', 'F1'], ['see', 'Help ('], ['press', 'Enter'], ['gone', 'Help ('],
                                     ['press', 'Escape'], ['see', 'Exit Dicedare?'], ['type', 'n'], ['gone', 'Exit Dicedare?']]);

// Plays a whole game of one player against the PC up to "Play again?":
// stops each turn at once and answers every prompt that waits for Enter.
async function playToPlayAgain(p, name = 'Ann') {
  await toNamesBox(p);
  await nameOnePlayer(p, name);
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

// From the names box through the first turn's start to its Push/Stop prompt.
async function toFirstPush(p, name) {
  await nameOnePlayer(p, name, { typeahead: true });
  await p.waitText(nextPlayerPrompt(name), 60000);
  await p.press('Enter');
  await p.waitText('Press \u25C4\u2518 to start your round #1', 60000);
  await p.press('Enter');
  await waitFor('the Push/Stop prompt', async () => ({ ok: (await p.rows())[24].includes('\u2191-Push') }), 60000);
}

module.exports = { play, nextPlayerPrompt, waitTitleScreen, toNamesBoxFromTitle, toNamesBox, nameOnePlayer, toFirstTurn,
                   helpThenStay, playToPlayAgain, toFirstPush };
