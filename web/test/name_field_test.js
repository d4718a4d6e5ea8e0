// The phone's name field and the game's name in step, as cases of
// web/test/browser_test.js: after each input, however it came (typed, composed,
// corrected, deleted), the field shows exactly what the game holds, and a
// character the game does not take is refused in the field with the game's
// own refusal beep (220 Hz).
'use strict';

const { sleep, waitFor } = require('./helpers.js');
const { toNamesBox } = require('./steps.js');

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const REFUSAL_HZ = 220;

module.exports = function addCases(test) {

  const field = (p) => p.page.evaluate(() => document.getElementById('touch-text').value);
  // Player 1's name as the game shows it in the names box.
  const gameName = async (p) => {
    const m = /\b1:(.{0,10})/.exec(await p.screen());
    return m ? m[1].replace(/\s+$/, '') : null;
  };
  const beeps = (p) => p.page.evaluate((hz) => DicedareHost.toneLog().filter((t) => t.hz === hz).length, REFUSAL_HZ);

  // The ways a phone changes the field, each as the browser delivers it.
  const send = {
    type: (p, text) => (async () => { for (const c of text) await p.page.keyboard.sendCharacter(c); })(),
    backspace: async (p, n) => { for (let i = 0; i < n; i++) await p.page.keyboard.press('Backspace'); },
    compose: (p, text) => p.cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length }),
    commit: (p, text) => p.cdp.send('Input.insertText', { text }),
    // An autocorrection: the keyboard swaps the whole word for another.
    replace: (p, text) => p.page.evaluate((t) => {
      const el = document.getElementById('touch-text');
      el.setRangeText(t, 0, el.value.length, 'end');
      el.dispatchEvent(new InputEvent('input', { inputType: 'insertReplacementText', data: t, bubbles: true }));
    }, text),
  };

  // Each case starts from an empty name; each step ends with the field and
  // the game agreeing on `shows`, with a refusal beep or none.
  const CASES = [
    { name: 'plain letters', steps: [['type', 'Ann', 'Ann']] },
    { name: 'an accented letter the game does not take', steps: [['type', 'José', 'Jos', true]] },
    { name: 'an emoji', steps: [['type', 'Bo', 'Bo'], ['type', '\u{1F600}', 'Bo', true], ['type', 'b', 'Bob']] },
    { name: 'composing, then committing', steps: [['compose', 'Ky', 'Ky'], ['compose', 'Kyl', 'Kyl'], ['commit', 'Kyle', 'Kyle']] },
    { name: 'composing a letter the game does not take', steps: [['type', 'Zo', 'Zo'], ['compose', '\u00EB', 'Zo', true], ['type', 'e', 'Zoe']] },
    { name: 'an autocorrection', steps: [['type', 'teh', 'teh'], ['replace', 'the', 'the']] },
    { name: 'an autocorrection to an accent', steps: [['type', 'cafe', 'cafe'], ['replace', 'caf\u00E9', 'cafe', true]] },
    { name: 'deleting after a refusal', steps: [['type', 'José', 'Jos', true], ['backspace', 2, 'J']] },
    { name: 'a full name, then deleting', steps: [['type', 'Maximilian', 'Maximilian'], ['backspace', 3, 'Maximil']] },
  ];

  async function agreeOn(p, shows, where) {
    await waitFor(`${where}: field and game showing ${JSON.stringify(shows)}`, async () => {
      const f = await field(p);
      const g = await gameName(p);
      return { ok: f === shows && g === shows, show: `field ${JSON.stringify(f)}, game ${JSON.stringify(g)}` };
    }, 5000);
    // And still so a moment later: nothing was left on its way.
    await sleep(300);
    const f = await field(p);
    const g = await gameName(p);
    if (f !== shows || g !== shows) throw new Error(`${where}: later the field reads ${JSON.stringify(f)}, the game ${JSON.stringify(g)}`);
  }

  test('the phone\'s name field and the game agree after every input: plain, refused accent, emoji, composition, autocorrection, deletion', async (p) => {
    await p.page.setViewport(PHONE);
    await p.open('?F');
    p.cdp = await p.page.createCDPSession();
    await toNamesBox(p);
    await waitFor('the name field focused', async () => ({
      ok: await p.page.evaluate(() => document.activeElement === document.getElementById('touch-text')),
    }));
    for (const c of CASES) {
      // F3 empties the name; the field follows the game.
      await p.page.keyboard.press('F3');
      await agreeOn(p, '', `${c.name}, emptied`);
      for (const [how, what, shows, refused] of c.steps) {
        const where = `${c.name}: ${how} ${JSON.stringify(what)}`;
        const before = await beeps(p);
        await send[how](p, what);
        await agreeOn(p, shows, where);
        const beeped = (await beeps(p)) - before;
        if (refused ? beeped !== 1 : beeped !== 0) throw new Error(`${where}: ${beeped} refusal beeps`);
      }
    }
  });

  test('at the imitation prompt the field takes an accented letter the game keeps, and refuses an emoji', async (p) => {
    await p.page.setViewport(PHONE);
    await p.open('?F');
    await toNamesBox(p);
    await send.type(p, 'Ann');
    await p.page.keyboard.press('Enter');
    await p.waitText(' 2:');
    await p.page.keyboard.press('Enter');
    await p.waitText('Play against the PC?');
    await p.press('y');
    await p.waitText("Ann's turn");
    await p.press('b');
    await p.waitText('>');
    await waitFor('the field for the prompt', async () => ({
      ok: await p.page.evaluate(() => document.activeElement === document.getElementById('touch-text')),
    }));
    await send.type(p, 'dé\u{1F600}r');
    const line = async () => (await p.rows()).filter((r) => r.includes('>')).pop() || '';
    await waitFor('the prompt\'s line and the field agreeing', async () => {
      const f = await field(p);
      const l = await line();
      return { ok: f === 'dér' && l.endsWith('>dér'), show: `field ${JSON.stringify(f)}, line ${JSON.stringify(l)}` };
    });
  });
};
