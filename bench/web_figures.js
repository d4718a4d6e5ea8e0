// Figures for the page in build-web/, served as ./web.sh serves it (web/build/serve.py:
// brotli or gzip beside each file, validators): what a cold visit transfers,
// the time from navigation to the first frame, the renderer's CPU at an idle
// prompt against an empty page's, the CPU of the title screens, and the
// seam and edge check of the browser test at a table of window sizes.
//
//   node bench/web_figures.js [build-web folder]     (after ./web.sh build)
//
// Goals: at most 200 KB transferred; first frame at most 300 ms (median,
// cold cache, quiet machine) and at most 1.2x the load event; idle renderer
// CPU at most 1.5x an empty page's; titles at most 5 % of a core; 0 seams
// and 0 edge columns.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const ROOT = path.resolve(__dirname, '..');
const { Page, launchChromium } = require(path.join(ROOT, 'web', 'test', 'helpers.js'));
const { seamsAndEdges } = require(path.join(ROOT, 'web', 'test', 'pixels.js'));
const { toNamesBox, toNamesBoxFromTitle } = require(path.join(ROOT, 'web', 'test', 'steps.js'));
const { serveBuilt } = require(path.join(ROOT, 'web', 'build', 'serve_built.js'));

const SITE = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));
const LOADS = Number(process.env.DICEDARE_LOADS || 11);
const IDLE_SECONDS = Number(process.env.DICEDARE_IDLE_SECONDS || 30);
const TITLE_RUNS = Number(process.env.DICEDARE_TITLE_RUNS || 3);
const SIZES = [[640, 480, 1], [700, 600, 1], [800, 600, 1], [1024, 720, 1], [1280, 800, 1], [1366, 768, 1],
               [1440, 900, 1], [1561, 1080, 1], [1600, 900, 1], [1920, 1080, 1], [2560, 1440, 1],
               [1024, 720, 2], [1561, 1080, 1.25], [1366, 768, 1.5], [1920, 1080, 2]];

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const serve = (site = SITE) => serveBuilt(site);

// CPU seconds of each thread of the browser's page renderer processes (where
// the page's scripts, layout and painting run), or of every process of it,
// by thread. The scheduler's own count (schedstat, nanoseconds) where the
// kernel keeps it: stat's 10 ms ticks round an idle page's 30 s to a handful.
function cpuThreads(rootPid, renderersOnly) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const ppid = Number(statFields(`/proc/${d}/stat`)[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch (e) { /* gone */ }
  }
  const threads = new Map();
  const queue = [rootPid];
  while (queue.length) {
    const pid = queue.pop();
    let counted = !renderersOnly;
    if (renderersOnly) {
      // Pages' renderers only: the browser's own interface (top-chrome WebUI)
      // runs in a renderer too, busy with its own start-up at times.
      try {
        const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
        counted = cmd.includes('--type=renderer') && !cmd.includes('--top-chrome-webui');
      } catch (e) { counted = false; }
    }
    if (counted) {
      let tids = [];
      try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch (e) { /* gone */ }
      for (const tid of tids) threads.set(`${pid}/${tid}`, threadSeconds(pid, tid));
    }
    queue.push(...(children.get(pid) || []));
  }
  return threads;
}

// A stat file's fields after the command's name (which may hold blanks):
// [0] is the state, [1] the parent, [11] and [12] user and system ticks.
function statFields(file) {
  const text = fs.readFileSync(file, 'utf8');
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

function threadSeconds(pid, tid) {
  const dir = `/proc/${pid}/task/${tid}`;
  try {
    return Number(fs.readFileSync(`${dir}/schedstat`, 'utf8').split(' ')[0]) / 1e9;
  } catch (e) { /* no schedstat: ticks */ }
  try {
    const rest = statFields(`${dir}/stat`);
    return (Number(rest[11]) + Number(rest[12])) / 100;  // USER_HZ
  } catch (e) { return 0; }
}

// The CPU seconds between two samples: a thread that started in between
// counts whole, one that ended in between loses what it used since the first.
function cpuBetween(a, b) {
  let total = 0;
  for (const [id, seconds] of b) total += Math.max(0, seconds - (a.get(id) || 0));
  return total;
}

// A context of its own opens a window of its own, and with it the browser's
// own interface starts in a renderer of its own, which keeps the cores busy
// for a while after newPage() has returned. A load is timed once the browser
// has gone quiet again (under 10 % of a core over 200 ms, for at most 5 s),
// so that it does not race that start-up for the cores.
// Counts the windows that never went quiet.
let restless = 0;
async function quietBrowser(browser) {
  const pid = browser.process().pid;
  const deadline = Date.now() + 5000;
  let before = cpuThreads(pid, false);
  while (Date.now() < deadline) {
    await sleep(200);
    const now = cpuThreads(pid, false);
    if (cpuBetween(before, now) < 0.02) return;
    before = now;
  }
  restless++;
}

// A new context and page, no cache, the browser quiet: a first visit.
async function coldPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  await quietBrowser(browser);
  return { context, page };
}

// A cold visit to an empty page from the same server, for scale: how long
// this browser on the machine of the hour takes to load anything at all.
async function emptyLoad(browser, url) {
  const { context, page } = await coldPage(browser);
  await page.goto(url, { waitUntil: 'load' });
  const load = await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventStart);
  await context.close();
  return load;
}

async function firstFrames(browser, url, emptyUrl) {
  const frames = [];
  const ratios = [];
  const loads = [];
  const empties = [];
  let transfer = null;
  for (let i = 0; i < LOADS; i++) {
    if (i > 0) empties.push(await emptyLoad(browser, emptyUrl));
    const { context, page } = await coldPage(browser);
    await page.setViewport({ width: 1024, height: 720 });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: 20000 });
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const files = [nav, ...performance.getEntriesByType('resource')];
      return { frame: DicedareHost.firstFrameAt, load: nav.loadEventEnd || nav.loadEventStart,
               files: files.map((f) => ({ name: f.name.replace(/^.*\//, '') || 'index.html', bytes: f.transferSize,
                                          body: f.encodedBodySize, raw: f.decodedBodySize })) };
    });
    await context.close();
    if (i === 0) {
      transfer = t.files;
      continue;  // the first load also warms the browser itself up
    }
    frames.push(t.frame);
    loads.push(t.load);
    ratios.push(t.frame / t.load);
  }
  console.log('Transfer of a first visit (compressed as served, headers included)');
  for (const f of transfer) console.log(`  ${f.name.padEnd(16)} ${String(f.bytes).padStart(7)} B  (${f.raw} B unpacked)`);
  const total = transfer.reduce((a, f) => a + f.bytes, 0);
  console.log(`  ${'total'.padEnd(16)} ${String(total).padStart(7)} B = ${(total / 1000).toFixed(1)} KB in ${transfer.length} requests` +
              ' (goal: at most 200 KB)');
  console.log(`First frame from navigation, cold cache, median of ${frames.length} loads: ${median(frames).toFixed(0)} ms` +
              ` (min ${Math.min(...frames).toFixed(0)}, max ${Math.max(...frames).toFixed(0)}; goal at most 300 ms)`);
  console.log(`  load event ${median(loads).toFixed(0)} ms; first frame / load event: median ${median(ratios).toFixed(2)}` +
              ' (goal: at most 1.2)');
  console.log(`  an empty page's load event, the same loads in turn: ${median(empties).toFixed(0)} ms (the browser's own price of a visit)`);
  if (restless) console.log(`  (${restless} of ${2 * LOADS - 1} windows were still busy after 5 s: those loads shared the cores)`);
}

function barePicturesPage(width, height, everyMs) {
  const worker = `let ctx = null; let picture = null; let n = 0;
onmessage = (e) => {
  if (e.data.canvas) { ctx = e.data.canvas.getContext('2d', { alpha: false }); picture = ctx.createImageData(${width}, ${height}); return; }
  n++;
  new Uint32Array(picture.data.buffer).fill(0xff000000 | ((n * 40503) & 0xffffff));
  ctx.putImageData(picture, 0, 0);
};`;
  return `<!doctype html><body style="margin:0;background:#000"><canvas id="c" width="${width}" height="${height}"></canvas><script>
const canvas = document.getElementById('c').transferControlToOffscreen();
const worker = new Worker(URL.createObjectURL(new Blob([${JSON.stringify(worker)}])));
worker.postMessage({ canvas }, [canvas]);
setInterval(() => worker.postMessage(0), ${everyMs});
</script></body>`;
}

async function idleFigures(browser, url) {
  const pid = browser.process().pid;
  const rate = async (seconds, renderersOnly = true) => {
    const a = cpuThreads(pid, renderersOnly);
    await sleep(seconds * 1000);
    return cpuBetween(a, cpuThreads(pid, renderersOnly)) / seconds;
  };
  const pct = (x) => (x * 100).toFixed(2) + ' %';

  const blank = await browser.newPage();
  await blank.goto('about:blank');
  await sleep(2000);
  const empty = await rate(IDLE_SECONDS);
  await blank.close();

  // The browser's own price of a picture, for scale: a bare page whose
  // worker puts a whole picture of the game's canvas size 10 times a second.
  const bare = await browser.newPage();
  await bare.setViewport({ width: 1024, height: 720 });
  await bare.setContent(barePicturesPage(960, 600, 100));
  await sleep(2000);
  const pictures = await rate(IDLE_SECONDS);
  await bare.close();

  // The titles with nobody at the keyboard, from the first frame on, each
  // run a first visit of its own: one run swings with the machine.
  const mark = () => ({ at: Date.now(), renderer: cpuThreads(pid, true), all: cpuThreads(pid, false) });
  const share = (a, b, which) => cpuBetween(a[which], b[which]) / ((b.at - a.at) / 1000);
  const TITLE_FROM_S = 31;
  const titleSeconds = Math.min(IDLE_SECONDS, 27);
  const runs = [];
  let p = null;
  let onTitle = true;
  for (let run = 0; run < TITLE_RUNS; run++) {
    if (p) await p.page.browserContext().close();
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1024, height: 720 });
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: 20000 });
    // The presents screen from the first frame, then the title screen, which
    // follows it after about 30 s; together, their first minute.
    p = new Page(page, url);
    const start = mark();
    await sleep(IDLE_SECONDS * 1000);
    const presentsEnd = mark();
    await sleep(Math.max(0, TITLE_FROM_S * 1000 - (Date.now() - start.at)));
    const titleStart = mark();
    onTitle = onTitle && !(await p.screen()).includes('Presents Presents');
    await sleep(titleSeconds * 1000);
    const titleEnd = mark();
    runs.push({ presents: share(start, presentsEnd, 'renderer'), presentsAll: share(start, presentsEnd, 'all'),
                title: share(titleStart, titleEnd, 'renderer'), titleAll: share(titleStart, titleEnd, 'all'),
                minute: share(start, titleEnd, 'renderer'), minuteAll: share(start, titleEnd, 'all'),
                seconds: (titleEnd.at - start.at) / 1000 });
  }
  const page = p.page;

  if ((await p.screen()).includes('Presents Presents')) await toNamesBox(p);
  else await toNamesBoxFromTitle(p);
  await p.settled();
  await sleep(3000);  // the audio output goes to sleep after 2 s of silence
  const focused = await rate(IDLE_SECONDS);
  await page.evaluate(() => document.activeElement.blur());
  const blurred = await rate(IDLE_SECONDS);
  // Focused again, a minute on: the first half-minutes at a prompt still
  // carry the browser's own tidying after the busy screens before it (its
  // garbage collector and compiler threads), which then dies away.
  await page.evaluate(() => DicedareHost.focus());
  const later = await rate(IDLE_SECONDS);
  console.log(`CPU over ${IDLE_SECONDS} s (renderer processes, by thread as the scheduler counts them)`);
  console.log(`  an empty page:                          ${pct(empty)} of a core`);
  console.log(`  idle at the player names prompt, focused: ${pct(focused)} (${(focused / Math.max(empty, 1e-9)).toFixed(2)}x the empty page; goal at most 1.5x)`);
  console.log(`  the same, focus elsewhere:              ${pct(blurred)}`);
  console.log(`  focused again, ${2 * IDLE_SECONDS} s later:             ${pct(later)} (${(later / Math.max(empty, 1e-9)).toFixed(2)}x)`);
  console.log(`  a bare page whose worker puts 10 whole 960x600 pictures a second: ${pct(pictures)} (the browser's own price of the pictures)`);
  const middle = (key) => pct(median(runs.map((r) => r[key])));
  const each = (key) => runs.map((r) => (r[key] * 100).toFixed(2)).join(', ');
  console.log(`  the title screens, median of ${runs.length} first visits (each run: ${each('minute')} %):`);
  console.log(`    the presents screen, ${IDLE_SECONDS} s from the first frame: ${middle('presents')} (whole browser ${middle('presentsAll')})`);
  console.log(`    the ${onTitle ? 'title' : 'presents (still)'} screen, ${titleSeconds} s from ${TITLE_FROM_S} s on: ${middle('title')} (whole browser ${middle('titleAll')})`);
  console.log(`    both, from the first frame to ${median(runs.map((r) => r.seconds)).toFixed(0)} s: ${middle('minute')} (whole browser ${middle('minuteAll')}; goal at most 5 %)`);
  return p;
}

async function looks(p) {
  let seams = 0;
  let edges = 0;
  for (const [width, height, deviceScaleFactor] of SIZES) {
    await p.page.setViewport({ width, height, deviceScaleFactor });
    await sleep(500);
    const r = await seamsAndEdges(p);
    seams += r.seams;
    edges += r.edges;
  }
  console.log(`Seams and edges at ${SIZES.length} window sizes from 640x480 to 2560x1440 (device pixel ratios 1, 1.25, 1.5, 2):` +
              ` ${seams} seam pixels, ${edges} edge pixels (goal: 0 and 0)`);
}

async function main() {
  if (!fs.existsSync(path.join(SITE, 'index.html'))) throw new Error(`no page in ${SITE}: run ./web.sh build first`);
  console.log(`Machine: ${os.cpus().length} cores, load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}` +
              ' (times below grow with the load)');
  const { server, url } = await serve();
  const emptySite = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-empty-'));
  fs.writeFileSync(path.join(emptySite, 'index.html'), '<!DOCTYPE html><title>empty</title>\n');
  const empty = await serve(emptySite);
  const browser = await launchChromium();
  try {
    await firstFrames(browser, url, empty.url);
    const p = await idleFigures(browser, url);
    await looks(p);
  } finally {
    await browser.close();
    server.kill();
    empty.server.kill();
    fs.rmSync(emptySite, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
