// Figures for the page in build-web/: its weight (raw and gzipped), the time
// from navigation to the first frame in headless Chromium, and the CPU the
// page uses while the game waits at the player names prompt.
//
//   node bench/web_figures.js [build-web folder]     (after ./web.sh build)
//
// Goals: at most 500 KB gzipped in all; the first frame within 300 ms of the
// load event; no measurable CPU at an idle prompt.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require(path.resolve(__dirname, '..', 'node_modules', 'puppeteer-core'));

const SITE = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build-web'));
const LOADS = 7;
const IDLE_SECONDS = 10;

function pageWeight() {
  const rows = [];
  for (const name of fs.readdirSync(SITE).sort()) {
    const file = path.join(SITE, name);
    if (!fs.statSync(file).isFile()) continue;
    const data = fs.readFileSync(file);
    rows.push({ name, raw: data.length, gz: zlib.gzipSync(data, { level: 9 }).length });
  }
  console.log('Page weight (every file in the folder; addon-webgl.js is fetched only where WebGL runs on a GPU)');
  for (const r of rows) console.log(`  ${r.name.padEnd(16)} ${String(r.raw).padStart(8)} B  ${String(r.gz).padStart(7)} B gzipped`);
  const raw = rows.reduce((a, r) => a + r.raw, 0);
  const gz = rows.reduce((a, r) => a + r.gz, 0);
  console.log(`  ${'total'.padEnd(16)} ${String(raw).padStart(8)} B  ${String(gz).padStart(7)} B gzipped` +
              ` = ${(gz / 1024).toFixed(1)} KiB (goal: at most 500 KB)`);
}

function serve() {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    let name = new URL(req.url, 'http://localhost').pathname;
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(SITE, path.normalize(decodeURIComponent(name)));
    fs.readFile(file, (err, data) => {
      if (err || !file.startsWith(SITE + path.sep)) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds (user + system) of every process of the browser, or of its
// renderer processes only (where the page's scripts, layout and painting run).
function browserCpuSeconds(rootPid, renderersOnly = false) {
  const tick = 100;  // USER_HZ on Linux
  const children = new Map();
  const stat = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const text = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const rest = text.slice(text.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(rest[1]);
      stat.set(Number(d), (Number(rest[11]) + Number(rest[12])) / tick);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch (e) { /* gone */ }
  }
  let total = 0;
  const queue = [rootPid];
  while (queue.length) {
    const pid = queue.pop();
    let counted = !renderersOnly;
    if (renderersOnly) {
      try { counted = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer'); } catch (e) { counted = false; }
    }
    if (counted) total += stat.get(pid) || 0;
    queue.push(...(children.get(pid) || []));
  }
  return total;
}

async function browserFigures() {
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-figures-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.DICEDARE_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--user-data-dir=' + profile],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 720 });
  // The browser's own share: the same browser with an empty page.
  await page.goto('about:blank');
  await sleep(2000);
  const blankBefore = browserCpuSeconds(browser.process().pid);
  await sleep(IDLE_SECONDS * 1000);
  const blankAfter = browserCpuSeconds(browser.process().pid);

  const afterLoad = [];
  const afterStart = [];
  const ready = [];
  const wasmAt = [];
  for (let i = 0; i < LOADS; i++) {
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.DicedareHost && DicedareHost.firstFrameAt > 0, { timeout: 20000 });
    const t = await page.evaluate(() => {
      const nav = performance.getEntriesByType('navigation')[0];
      const wasm = performance.getEntriesByType('resource').find((r) => r.name.endsWith('dicedare.wasm'));
      return { frame: DicedareHost.firstFrameAt, load: nav.loadEventStart, ready: nav.domContentLoadedEventStart,
               wasm: wasm ? wasm.responseEnd : 0 };
    });
    if (i === 0) continue;  // the first load fills the browser's caches
    afterStart.push(t.frame);
    afterLoad.push(t.frame - t.load);
    ready.push(t.ready);
    wasmAt.push(t.wasm);
  }
  console.log(`First frame in headless Chromium (median of ${afterStart.length} loads from localhost)`);
  console.log(`  after navigation start: ${median(afterStart).toFixed(1)} ms` +
              ` (min ${Math.min(...afterStart).toFixed(1)}, max ${Math.max(...afterStart).toFixed(1)})`);
  console.log(`  (the document parsed at ${median(ready).toFixed(1)} ms, the wasm fetched at ${median(wasmAt).toFixed(1)} ms)`);
  console.log(`  after the load event:   ${median(afterLoad).toFixed(1)} ms` +
              ` (min ${Math.min(...afterLoad).toFixed(1)}, max ${Math.max(...afterLoad).toFixed(1)}) (goal: at most 300 ms)`);

  // To the player names prompt, where the game waits for a key.
  const idleScreenTimeout = 20000;
  const screen = () => page.evaluate(() => {
    const b = DicedareHost.term.buffer.active;
    let s = '';
    for (let i = 0; i < 25; i++) s += b.getLine(i).translateToString(true) + '\n';
    return s;
  });
  const waitText = async (text) => {
    for (let end = Date.now() + idleScreenTimeout; Date.now() < end; await sleep(50)) if ((await screen()).includes(text)) return;
    throw new Error('timed out waiting for ' + text);
  };
  await waitText('AnyKey-Continue');
  await page.keyboard.press('Enter');
  await sleep(1500);
  await page.keyboard.press('Enter');
  await waitText('Player Names');
  await sleep(3000);  // the audio output goes to sleep after 2 s of silence
  const before = await page.metrics();
  const cpuBefore = browserCpuSeconds(browser.process().pid);
  const rendererBefore = browserCpuSeconds(browser.process().pid, true);
  await sleep(IDLE_SECONDS * 1000);
  const rendererAfter = browserCpuSeconds(browser.process().pid, true);
  const after = await page.metrics();
  const cpuAfter = browserCpuSeconds(browser.process().pid);
  const task = (after.TaskDuration - before.TaskDuration) * 1000;
  const script = (after.ScriptDuration - before.ScriptDuration) * 1000;
  console.log(`Idle at the player names prompt for ${IDLE_SECONDS} s (goal: no measurable CPU)`);
  console.log(`  page main thread: ${(task / IDLE_SECONDS).toFixed(2)} ms of tasks per second` +
              ` (${(script / IDLE_SECONDS).toFixed(2)} ms of script per second)`);
  console.log(`  renderer processes: ${((rendererAfter - rendererBefore) * 1000 / IDLE_SECONDS).toFixed(1)} ms CPU per second` +
              ' (CPU time, 10 ms resolution)');
  console.log(`  whole browser (all processes): ${((cpuAfter - cpuBefore) * 1000 / IDLE_SECONDS).toFixed(1)} ms CPU per second` +
              ` = ${((cpuAfter - cpuBefore) / IDLE_SECONDS * 100).toFixed(2)} % of one core`);
  console.log(`  the same browser with only an empty page: ${((blankAfter - blankBefore) * 1000 / IDLE_SECONDS).toFixed(1)} ms CPU per second`);

  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

if (!fs.existsSync(path.join(SITE, 'index.html'))) {
  console.error(`no page in ${SITE}: run ./web.sh build first`);
  process.exit(1);
}
console.log(`Machine: ${os.cpus().length} cores, load average ${os.loadavg().map((x) => x.toFixed(1)).join(' ')}` +
            ' (times below grow with the load)');
pageWeight();
browserFigures().catch((e) => {
  console.error(e && e.stack ? e.stack : String(e));
  process.exit(1);
});
