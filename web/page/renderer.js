// The page's side of the picture: which cells changed since the last
// picture, as numbers for the painter, at most 20 pictures a second.
import { COLS, ROWS, ANSI, DEFAULT_FG, DEFAULT_BG } from './screen.js';

// Colours as pixel words (little-endian RGBA: red in the low byte).
const word = (rgbValue) => 0xff000000 | ((rgbValue & 0xff) << 16) | (rgbValue & 0xff00) | ((rgbValue >> 16) & 0xff);
const hexValue = (hex) => parseInt(hex.slice(1), 16);
const ANSI_WORDS = ANSI.map((hex) => word(hexValue(hex)));
const DEFAULT_FG_WORD = word(hexValue(DEFAULT_FG));
const DEFAULT_BG_WORD = word(hexValue(DEFAULT_BG));

// The painter's pictures of the parser's screen; its cursor record as
// createTerminal keeps it.
export function createRenderer(term, cursor, host, painters) {
  const shownCode = new Int32Array(COLS * ROWS);
  const shownFg = new Int32Array(COLS * ROWS);
  const shownBg = new Int32Array(COLS * ROWS);
  const shownFlags = new Int32Array(COLS * ROWS);
  let paintPending = false;
  const cell = term.buffer.active.getNullCell();
  let firstReported = false;

  // The cell's two colours as pixel words, left in cellFg and cellBg (no
  // garbage for the thousands of cells a second the titles change).
  let cellFg = 0;
  let cellBg = 0;
  function colours(c) {
    let fg = c.isFgRGB() ? word(c.getFgColor()) : c.isFgPalette() ? ANSI_WORDS[c.getFgColor() & 15] || DEFAULT_FG_WORD : DEFAULT_FG_WORD;
    const bg = c.isBgRGB() ? word(c.getBgColor()) : c.isBgPalette() ? ANSI_WORDS[c.getBgColor() & 15] || DEFAULT_BG_WORD : DEFAULT_BG_WORD;
    if (c.isBold() && c.isFgPalette() && c.getFgColor() < 8) fg = ANSI_WORDS[c.getFgColor() + 8];
    cellFg = c.isInverse() ? bg : fg;
    cellBg = c.isInverse() ? fg : bg;
  }

  // What each cell shows now: its character, its two colours as the parser
  // keeps them, and its attributes with the cursor. Compared as numbers, so
  // a frame that changes a few cells costs little more than those cells.
  const CURSOR_SHAPES = { block: 4, underline: 8, bar: 16 };
  const changed = new Int32Array(COLS * ROWS * 5);
  function paint() {
    paintPending = false;
    const buffer = term.buffer.active;
    const cursorAt = cursor.visible ? buffer.cursorY * COLS + buffer.cursorX : -1;
    let n = 0;
    for (let row = 0; row < ROWS; row++) {
      const line = buffer.getLine(buffer.viewportY + row);
      if (!line) continue;
      for (let col = 0; col < COLS; col++) {
        line.getCell(col, cell);
        const at = row * COLS + col;
        const code = cell.getCode();
        // A blank shows no foreground: a new one there changes nothing.
        const fgWord = code === 0 || code === 32 ? 0 : cell.getFgColorMode() | cell.getFgColor();
        const bgWord = cell.getBgColorMode() | cell.getBgColor();
        const flags = (cell.isInverse() ? 1 : 0) | (cell.isBold() ? 2 : 0) | (at === cursorAt ? CURSOR_SHAPES[cursor.shape] : 0);
        if (shownCode[at] === code && shownFg[at] === fgWord && shownBg[at] === bgWord && shownFlags[at] === flags) continue;
        shownCode[at] = code;
        shownFg[at] = fgWord;
        shownBg[at] = bgWord;
        shownFlags[at] = flags;
        host.cellsDrawn++;
        colours(cell);
        const block = flags & CURSOR_SHAPES.block;
        changed[n++] = at;
        changed[n++] = code;
        changed[n++] = block ? cellBg : cellFg;
        changed[n++] = block ? cellFg : cellBg;
        changed[n++] = flags & CURSOR_SHAPES.bar ? 2 : flags & CURSOR_SHAPES.underline ? 1 : 0;
      }
    }
    if (n === 0) return false;
    const cells = changed.slice(0, n);
    const report = host.firstWritten && !firstReported;
    if (report) firstReported = true;
    painters.send({ cells, cols: COLS, report }, [cells.buffer]);
    host.paints++;
    return true;
  }

  // At most 20 pictures a second, about the pace of the PC's own clock (18.2
  // ticks a second): each picture costs the browser a copy of the whole
  // canvas, and the title screens change hundreds of cells 100 times a second.
  const FRAME_MS = 50;
  let lastPaint = -FRAME_MS;
  function schedulePaint() {
    if (paintPending || (painters.inWorker() && document.hidden)) return;
    paintPending = true;
    const early = lastPaint + FRAME_MS - performance.now();
    // Only a picture that changed something counts against the pace: the
    // game's first picture follows the empty one at once.
    // A worker's canvas keeps its own pace with the display; a canvas drawn
    // on the page is drawn in the browser's frame.
    const run = painters.inWorker() ? () => { if (paint()) lastPaint = performance.now(); }
                              : () => requestAnimationFrame((t) => { if (paint()) lastPaint = t; });
    if (early > 1) setTimeout(run, early);
    else if (painters.inWorker()) queueMicrotask(run);  // after the parser's whole batch
    else run();
  }

  // Every cell is drawn again (a new painter, a new size).
  function redrawAll() {
    shownFlags.fill(-1);
    schedulePaint();
  }

  term.onWriteParsed(schedulePaint);
  // Nothing is drawn for a hidden page; what changed meanwhile is drawn
  // when it is seen again.
  document.addEventListener('visibilitychange', () => { if (!document.hidden) schedulePaint(); });
  return { redrawAll };
}
