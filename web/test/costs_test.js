// What the page costs while it runs, as cases of web/test/browser_test.js:
// an idle prompt costs what an empty page costs, the title screens keep
// their pace, and a game that falls behind still shows each picture.
'use strict';

const { sleep } = require('./helpers.js');
const { toNamesBox } = require('./steps.js');

module.exports = function addCases(test) {
  test('an idle prompt costs what an empty page costs: no paint, no wake-up', async (p) => {
    await p.open('?F');
    await toNamesBox(p);
    await p.settled();
    await sleep(2500);  // the audio output goes to sleep after 2 s of silence
    const idleMs = 5000;
    const count = () => p.page.evaluate(() => [DicedareHost.paints, DicedareHost.waits]);
    const before = await count();
    const task0 = (await p.page.metrics()).TaskDuration;
    await sleep(idleMs);
    const task1 = (await p.page.metrics()).TaskDuration;
    const after = await count();
    if (after[0] !== before[0]) throw new Error(`${after[0] - before[0]} paints at an idle prompt`);
    if (after[1] !== before[1]) throw new Error(`${after[1] - before[1]} wake-ups of the game at an idle prompt`);
    // The same measure for an empty page in the same browser.
    const blank = await p.page.browserContext().newPage();
    await blank.goto('about:blank');
    await sleep(1000);
    const b0 = (await blank.metrics()).TaskDuration;
    await sleep(idleMs);
    const b1 = (await blank.metrics()).TaskDuration;
    await blank.close();
    const game = (task1 - task0) * 1000;
    const empty = (b1 - b0) * 1000;
    // Both are a few milliseconds; the allowance covers the clock's grain.
    if (game > 1.5 * empty + 5) throw new Error(`idle prompt: ${game.toFixed(1)} ms of tasks in ${idleMs} ms, an empty page ${empty.toFixed(1)} ms`);
  });

  test('the title screens wake the game and paint at most 20 times a second, 10 once they have run a second', async (p) => {
    // The opening screen polls every 10 ms in silence; the page shows at most
    // 20 pictures a second, so waking the game for every poll is wasted. Once
    // the animation has run on its own for a second it is ambient: 10 pictures
    // a second, the pace of its bars.
    await p.open();
    // When each picture reached the page, to a display frame.
    await p.page.evaluate(() => {
      window.paintTimes = [];
      let seen = DicedareHost.paints;
      const look = () => {
        if (DicedareHost.paints !== seen) window.paintTimes.push(performance.now());
        seen = DicedareHost.paints;
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    const count = () => p.page.evaluate(() => [DicedareHost.paints, DicedareHost.waits, performance.now()]);
    const rates = (a, b) => {
      const seconds = (b[2] - a[2]) / 1000;
      return { seconds, count: b[0] - a[0], paints: (b[0] - a[0]) / seconds, waits: (b[1] - a[1]) / seconds };
    };
    const start = await count();
    await sleep(800);
    const first = rates(start, await count());
    await sleep(700);
    const before = await count();
    await sleep(3000);
    const later = rates(before, await count());
    if (!(await p.screen()).includes('Presents')) throw new Error('the opening screen ended within 4.5 s');
    // The first picture after the empty one is not held back, and a short
    // window may catch one more at either end.
    if (first.count > 20 * first.seconds + 3) throw new Error(`${first.count} pictures in the first ${first.seconds.toFixed(2)} s of the opening screen`);
    if (later.paints < 5) throw new Error(`only ${later.paints.toFixed(1)} pictures a second on the opening screen`);
    if (later.paints > 11) throw new Error(`${later.paints.toFixed(1)} pictures a second on the opening screen after its first second`);
    // The pace of 20 shows as pictures 50 ms apart, 10 as 100 ms, give or take
    // a display frame; one close pair is a late frame's.
    const times = await p.page.evaluate(() => window.paintTimes);
    const close = times.filter((t, i) => i > 0 && t >= before[2] && t - times[i - 1] < 75);
    if (close.length > 1) {
      throw new Error(`${close.length} pictures within 75 ms of the one before after the opening screen's first 1.5 s` +
                      ` (the first at ${(close[0] - start[2]).toFixed(0)} ms)`);
    }
    // 10 batched wake-ups a second, plus the blink phase's own and a late
    // batch's; 98 before batching.
    if (later.waits > 25) throw new Error(`${later.waits.toFixed(1)} wake-ups a second on the opening screen`);
  });

  test('a game that falls behind still lets the page show each picture: no turn composes several', async (p) => {
    // On a slow machine a picture of the opening slide takes as long as the
    // slide's step, and the game never needs to wait. Pictures are made slow
    // here (20 ms each) and counted per turn of the game: the page can show
    // none of them before the turn ends.
    await p.page.evaluateOnNewDocument(() => {
      self.picturesPerTurn = [];
      let host;
      Object.defineProperty(window, 'DicedareHost', {
        configurable: true,
        get() { return host; },
        set(h) {
          host = h;
          let pictures = 0;
          const write = h.write;
          const wait = h.wait;
          // Mode changes are a few bytes; a picture of the opening screen is
          // hundreds.
          h.write = function (bytes) {
            if (bytes.length > 200) {
              pictures++;
              for (const until = performance.now() + 20; performance.now() < until;) { /* a slow machine */ }
            }
            return write.call(this, bytes);
          };
          h.wait = function (...args) {
            self.picturesPerTurn.push(pictures);
            pictures = 0;
            return wait.apply(this, args);
          };
        },
      });
    });
    await p.open();
    await sleep(2000);
    const turns = await p.page.evaluate(() => self.picturesPerTurn);
    const withPictures = turns.filter((n) => n > 0).length;
    if (withPictures < 5) throw new Error(`only ${withPictures} turns with pictures in 2 s: ${turns.join(' ')}`);
    // A turn may start with the picture its wait was for and make the next one.
    if (Math.max(...turns) > 2) throw new Error(`a turn composed ${Math.max(...turns)} pictures (per turn: ${turns.join(' ')})`);
  });
};
