// The page's layout on phones and on the desktop, as cases of
// web/test/browser_test.js: nothing moves once it is painted (the browser's own
// layout-shift entries), so a tap lands where it was aimed, and the page's
// own controls are on view without scrolling.
'use strict';

const { PATIENCE_MS, sleep, waitFor, waitFirstFrame } = require('./helpers.js');

const PHONE = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const SIZES = [
  { name: 'standing phone', width: 390, height: 844, ...PHONE },
  { name: 'standing phone', width: 412, height: 823, ...PHONE },
  { name: 'phone on its side', width: 844, height: 390, ...PHONE },
  { name: 'desktop', width: 1024, height: 720 },
];
const SHIFT_LIMIT = 0.05;
const WATCHED_MS = 5000;

module.exports = function addCases(test) {
  const label = (s) => `${s.name} ${s.width}x${s.height}`;

  // Every layout shift from the first paint on, as the browser reports it.
  const watchShifts = () => {
    self.layoutShifts = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        self.layoutShifts.push({ value: e.value, at: Math.round(e.startTime), input: e.hadRecentInput,
                                 moved: e.sources.map((s) => (s.node && (s.node.id || s.node.nodeName)) || '?') });
      }
    }).observe({ type: 'layout-shift', buffered: true });
  };

  // The page's controls: each wholly inside the window and the one a tap at
  // its middle reaches (not scrolled away inside its box, not covered).
  const controls = (p) => p.page.evaluate(() => [...document.querySelectorAll('#links a, #links button')]
    .filter((el) => el.getClientRects().length > 0)
    .map((el) => {
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      return { id: el.id, x: r.left, y: r.top, w: r.width, h: r.height,
               inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
               reached: !!hit && (hit === el || el.contains(hit)) };
    }));
  const unreachable = (list) => list.filter((c) => !c.inside || !c.reached).map((c) => c.id);

  // From the presents or the titles, whichever shows, on to the names box.
  async function toNames(p) {
    await waitFor('the names box', async () => {
      const s = await p.screen();
      if (s.includes('Player Names')) return { ok: true };
      await p.press('Enter');
      await sleep(500);
      return { ok: false, show: s };
    });
  }

  async function openAt(p, size) {
    // A game under way asks before the page is left: it may go.
    if (!p.leaveAllowed) p.page.on('dialog', (d) => d.accept());
    p.leaveAllowed = true;
    await p.page.setViewport(size);
    await p.page.goto(p.url, { waitUntil: 'load' });
    await waitFirstFrame(p.page);
  }

  test('nothing moves on the page in its first 5 s or as the offered keys change: layout shift under 0.05 at 390x844, 412x823, 844x390 and on the desktop', async (p) => {
    await p.page.evaluateOnNewDocument(watchShifts);
    const faults = [];
    for (const size of SIZES) {
      await openAt(p, size);
      await p.page.waitForFunction((ms) => performance.now() >= ms, { timeout: PATIENCE_MS, polling: 100 }, WATCHED_MS);
      const shifts = await p.page.evaluate(() => self.layoutShifts);
      const total = shifts.filter((s) => !s.input).reduce((a, s) => a + s.value, 0);
      console.log(`    layout shift over the first ${WATCHED_MS / 1000} s, ${label(size)}: ${total.toFixed(4)}`);
      if (total >= SHIFT_LIMIT) faults.push(`${label(size)}: ${total.toFixed(4)} ${JSON.stringify(shifts)}`);
      // The keys on offer change from one to a dozen, and the name field
      // opens: the controls stay where a finger learnt them.
      const before = await controls(p);
      await toNames(p);
      const after = await controls(p);
      const moved = after.filter((c) => {
        const was = before.find((b) => b.id === c.id);
        return !was || Math.abs(was.x - c.x) > 0.5 || Math.abs(was.y - c.y) > 0.5;
      });
      if (moved.length) faults.push(`${label(size)}: ${moved.map((c) => c.id)} moved from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
    }
    if (faults.length) throw new Error(faults.join('\n'));
  });

  test('the page\'s own controls are on view and reached by a tap without scrolling, lying (844x390) and standing', async (p) => {
    const faults = [];
    for (const size of SIZES) {
      await openAt(p, size);
      await p.page.evaluate(() => window.scrollTo(0, 0));
      const atTitles = await controls(p);
      await toNames(p);
      await waitFor('the name field or the game focused', async () => ({ ok: await p.page.evaluate(() => document.activeElement !== document.body) }));
      const atNames = await controls(p);
      for (const [when, list] of [['at the presents', atTitles], ['at the names', atNames]]) {
        if (list.length < 4) faults.push(`${label(size)} ${when}: only ${list.map((c) => c.id)} shown`);
        const out = unreachable(list);
        if (out.length) faults.push(`${label(size)} ${when}: ${out} out of reach ${JSON.stringify(list)}`);
      }
    }
    if (faults.length) throw new Error(faults.join('\n'));
  });
};
