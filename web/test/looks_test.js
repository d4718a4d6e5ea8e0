// How the picture looks, as cases of web/test/browser_test.js: no seams
// between block cells at any window size, the worker's picture the page's
// own pixel for pixel, and the hand-over from the page to the worker.
'use strict';

const { sleep, waitFor, waitFirstFrame } = require('./helpers.js');
const { decodePng, seamsAndEdges, pixelsDiffering } = require('./pixels.js');
const { toNamesBox } = require('./steps.js');

module.exports = function addCases(test) {
  test('no seams between block cells and no stray edge column at any window size', async (p) => {
    const sizes = [[640, 480, 1], [700, 600, 1], [800, 600, 1], [1024, 720, 1], [1280, 800, 1], [1366, 768, 1],
                   [1440, 900, 1], [1561, 1080, 1], [1600, 900, 1], [1920, 1080, 1], [2560, 1440, 1],
                   [1024, 720, 2], [1561, 1080, 1.25], [1366, 768, 1.5]];
    await p.open('?F');
    await toNamesBox(p);
    const faults = [];
    for (const [width, height, deviceScaleFactor] of sizes) {
      await p.page.setViewport({ width, height, deviceScaleFactor });
      await waitFor('the picture to fit', async () => {
        const box = await p.page.evaluate(() => DicedareHost.screenBox());
        return { ok: box.w > 0 && box.w <= width && box.h <= height && (box.w > 0.8 * width || box.h > 0.7 * height) };
      });
      await sleep(300);
      const r = await seamsAndEdges(p);
      if (r.seams || r.edges) faults.push(`${width}x${height}@${deviceScaleFactor}: ${r.seams} seam pixels, ${r.edges} edge pixels (${r.first.join('; ')})`);
    }
    if (faults.length) throw new Error(faults.join('\n'));
  });

  test('the picture a worker draws is the page\'s own, pixel for pixel, and the page draws again if the worker stops', async (p) => {
    await p.open('?F');
    await toNamesBox(p);
    await p.settled();
    const renderer = () => p.page.evaluate(() => DicedareHost.renderer());
    await waitFor('the worker to draw', async () => ({ ok: (await renderer()) === 'canvas in a worker', show: await renderer() }));
    await sleep(300);
    // Whole screenshots, compared over the picture (a clipped one may resize
    // the page while it is taken).
    const box = await p.page.evaluate(() => DicedareHost.screenBox());
    const shot = async () => decodePng(Buffer.from(await p.page.screenshot({ encoding: 'binary' })));
    const inPicture = (x, y) => x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
    const byWorker = await shot();
    await p.page.evaluate(() => DicedareHost.stopPainter());
    await waitFor('the page to draw', async () => ({ ok: (await renderer()) === 'canvas', show: await renderer() }));
    await sleep(300);
    const byPage = await shot();
    if (box.w < 640 || byPage.width !== byWorker.width) throw new Error(`a picture ${box.w} wide, screenshots of ${byWorker.width} and ${byPage.width} pixels`);
    const differ = pixelsDiffering(byWorker, byPage, inPicture);
    if (differ.count) {
      const [x, y] = differ.first;
      throw new Error(`${differ.count} pixels differ, the first at ${x},${y}: ${byWorker.at(x, y).toString(16)} by the worker, ` +
                      `${byPage.at(x, y).toString(16)} by the page`);
    }
    // The game goes on, drawn by the page.
    const paints = await p.page.evaluate(() => DicedareHost.paints);
    await p.type('Zoe');
    await p.waitText('Zoe');
    await sleep(300);
    if ((await p.page.evaluate(() => DicedareHost.paints)) === paints) throw new Error('nothing drawn after the worker stopped');
    if (!pixelsDiffering(byPage, await shot(), inPicture).count) throw new Error('the typed name is not on the page\'s picture');
  });

  test('a worker that takes over before the game has drawn still reports the first frame', async (p) => {
    // The game's WebAssembly held back until the worker draws the empty screen.
    await p.page.setRequestInterception(true);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    p.page.on('request', (req) => {
      if (req.url().endsWith('/dicedare.wasm')) held.then(() => req.continue());
      else req.continue();
    });
    await p.page.goto(p.url, { waitUntil: 'domcontentloaded' });
    const renderer = () => p.page.evaluate(() => window.DicedareHost && DicedareHost.renderer());
    await waitFor('the worker to draw the empty screen', async () => ({ ok: (await renderer()) === 'canvas in a worker', show: await renderer() }));
    if (await p.page.evaluate(() => DicedareHost.firstWritten)) throw new Error('the game wrote before its module was let through');
    release();
    await waitFirstFrame(p.page);
    await p.waitText('Presents');
  });
};
