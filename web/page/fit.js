// The picture's size: cells of whole device pixels, twice as high as wide
// like the PC's 8x16, on a whole device pixel, as big as the window allows,
// so every edge falls between pixels and nothing is blended at a seam.
import { COLS, ROWS } from './screen.js';

const FONTS = '"DejaVu Sans Mono", "Liberation Mono", Consolas, Menlo, monospace';

// Lays out the canvases in the stage and tells the painters a new size;
// whenever the window or its pixel density changes, again.
export function createFit(stage, painters, renderer) {
  const cell = { w: 8, h: 16 };

  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const wide = Math.floor(stage.clientWidth * dpr);
    const high = Math.floor(stage.clientHeight * dpr);
    const nextCw = Math.max(2, Math.min(Math.floor(wide / COLS), Math.floor(high / ROWS / 2)));
    const w = nextCw * COLS;
    const h = nextCw * 2 * ROWS;
    // The browser places an element on whole CSS pixels at some steps of
    // drawing: the offsets are whole CSS pixels that are also whole device
    // pixels (every 4 CSS pixels at 125 %, every 2 at 150 %).
    let step = 1;
    while (step < 8 && Math.abs(step * dpr - Math.round(step * dpr)) > 1e-6) step++;
    const place = (room) => Math.max(0, Math.floor(room / dpr / 2 / step) * step);
    for (const c of painters.canvases()) {
      c.style.left = place(wide - w) + 'px';
      c.style.top = place(high - h) + 'px';
      c.style.width = w / dpr + 'px';
      c.style.height = h / dpr + 'px';
    }
    const lastSize = painters.lastSize();
    if (lastSize && lastSize.w === w && lastSize.h === h) return;
    cell.w = nextCw;
    cell.h = nextCw * 2;
    // The glyph's advance is about 0.6 em in the usual monospace fonts.
    const font = Math.max(4, Math.min(Math.floor(cell.h * 0.82), Math.floor(cell.w / 0.6))) + 'px ' + FONTS;
    painters.send({ size: { cw: cell.w, w, h, font } });
    renderer.redrawAll();
  }

  let fitPending = false;
  window.addEventListener('resize', () => {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => { fitPending = false; fit(); });
  });
  // A zoom or a move to a screen of another density changes the device
  // pixel ratio, and with it the cell size, often without a resize.
  function watchDensity() {
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => { fit(); watchDensity(); }, { once: true });
  }
  watchDensity();
  fit();
  return { fit, cellPixels: () => ({ w: cell.w, h: cell.h }) };
}

