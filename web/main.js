// The page's side of Dicedare: a terminal parser (xterm.js headless) reads
// what the game writes, and the 80x25 picture is painted on a canvas in whole
// device pixels, so half blocks and frames join with no seam at any size.
// Keys and clicks become terminal input, tones play through Web Audio, the
// Top Ten file lives in localStorage, and the page's controls sit below the
// picture. The game (dicedare.js and its WebAssembly) calls in through
// DicedareHost.
'use strict';

(function () {
  const COLS = 80;
  const ROWS = 25;
  // The PC text palette, by colour number.
  const PALETTE = ['#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA', '#AA5500', '#AAAAAA',
                   '#555555', '#5555FF', '#55FF55', '#55FFFF', '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF'];
  // The same colours in ANSI order (1 is red there, blue on the PC).
  const ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15].map((i) => PALETTE[i]);
  const DEFAULT_FG = PALETTE[7];
  const DEFAULT_BG = PALETTE[0];
  const STORE_PREFIX = 'dicedare/';
  const MUTE_KEY = 'dicedare-page:muted';
  const SCORE_FILE = 'DCDARE.SCR';
  const SCORE_BYTES = 240;
  // The tone's loudness, and how long the audio output idles before it is
  // suspended so a silent page costs no CPU.
  const TONE_GAIN = 0.06;
  const AUDIO_IDLE_MS = 2000;
  // How many of the game's last sayings stay in the page for reading back.
  const NARRATION_KEPT = 40;

  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('screen');
  const status = (text) => { $('status').textContent = text; };

  // ---------------------------------------------------------------- when the page cannot run
  function failure(title, text) {
    const box = $('failure');
    box.querySelector('h1').textContent = title;
    box.querySelector('p').textContent = text;
    box.hidden = false;
    stage.hidden = true;
    $('links').hidden = true;
    $('touch').hidden = true;
    window.DicedareHost = window.DicedareHost || {};
    window.DicedareHost.failed = title;
  }

  if (window.location.protocol === 'file:') {
    failure('Dicedare has to be served, not opened as a file',
            'Browsers do not load a game\'s WebAssembly from a file. In the game\'s source folder run ./web.sh ' +
            'and open http://localhost:8000, or copy the build-web folder to any web server.');
    return;
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function' || !window.XtermHeadless ||
      typeof window.startDicedare !== 'function') {
    failure('Dicedare cannot run in this browser',
            'It needs WebAssembly, which this browser does not offer or has switched off. ' +
            'A current Firefox, Chromium, Chrome, Edge or Safari runs it.');
    return;
  }

  // ---------------------------------------------------------------- the terminal
  const term = new XtermHeadless.Terminal({ cols: COLS, rows: ROWS, scrollback: 0, allowProposedApi: true });
  let cursorVisible = true;
  let cursorShape = 'underline';
  // The game asks for the PC's cursor shapes; the page shows them standing
  // still (a blinking cursor would keep the browser busy at every prompt).
  term.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, (params) => {
    const shape = params.length ? params[0] : 0;
    cursorShape = shape === 3 || shape === 4 ? 'underline' : shape === 5 || shape === 6 ? 'bar' : 'block';
    return true;
  });
  const cursorMode = (on) => (params) => {
    for (const p of params) if (p === 25) cursorVisible = on;
    return false;  // the parser keeps its own record too
  };
  term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, cursorMode(true));
  term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, cursorMode(false));

  // ---------------------------------------------------------------- the picture
  // Cells are whole device pixels, twice as high as wide like the PC's 8x16,
  // and the canvas sits on a whole device pixel: every edge falls between
  // pixels, so nothing is blended at a seam. The picture is kept as pixels
  // and only the changed rectangle is handed to the canvas: the title
  // screens change thousands of cells a second, and one canvas call per cell
  // cost far more than the pixels themselves.
  //
  // The pixels are made where the canvas lives: in a worker, where the
  // browser can hand a canvas over, so that a picture costs the page's own
  // thread a scan of the cells and no pass of the browser's page pipeline
  // (most of what an animated screen cost), else on the page. The painter is
  // self-contained because its source is also the worker's script.
  function painter(scope) {
    let canvas = null;
    let ctx = null;
    let cw = 8;
    let ch = 16;
    let fontCss = '';
    let frame = null;   // the canvas's pixels, ImageData
    // The picture and the glyph tiles live in the memory of the pixel module
    // (web/pixels.cpp), which moves them: the picture from FRAME_AT, the
    // tiles after it. Words are 0xAABBGGRR, signed.
    const FRAME_AT = 65536;
    let memory = null;
    let moves = null;
    let words = null;
    let frameWidth = 0;
    let tilesFrom = 0;
    let tilesEnd = 0;
    let tileNext = 0;

    // Frames: each glyph's arms up, down, left, right; 1 single, 2 double.
    const ARMS = {};
    ('─0011│1100┌0101┐0110└1001┘1010├1101┤1110┬0111┴1011┼1111═0022║2200╒0102╓0201╔0202╕0120╖0210╗0220' +
     '╘1002╙2001╚2002╛1020╜2010╝2020╞1102╟2201╠2202╡1120╢2210╣2220╤0122╥0211╦0222╧1022╨2011╩2022╪1122╫2211╬2222')
      .match(/.\d{4}/gu).forEach((s) => { ARMS[s[0]] = [...s.slice(1)].map(Number); });

    function drawFrame(g, arms) {
      const [up, down, left, right] = arms;
      const t = Math.max(1, Math.round(cw / 8));  // a line's thickness
      const gap = Math.max(t, Math.round(cw / 4));  // how far a double line's two strokes sit from the middle
      const cx = Math.floor((cw - t) / 2);
      const cy = Math.floor((ch - t) / 2);
      const vLine = (lx, a, b) => g.fillRect(lx, Math.min(a, b), t, Math.abs(b - a) + t);
      const hLine = (ly, a, b) => g.fillRect(Math.min(a, b), ly, Math.abs(b - a) + t, t);
      // One arm from the middle (c) to the cell's edge in direction dir, with
      // the arms across it (before, after: left/right or up/down) and the arm
      // opposite it deciding where each stroke starts, so that corners close
      // and crossings leave the gaps a double frame has.
      const arm = (kind, dir, c, edge, opposite, before, after, line) => {
        if (!kind) return;
        const acrossDouble = before === 2 || after === 2;
        if (kind === 1) {
          line(0, acrossDouble && !opposite ? c + dir * gap : c, edge);
          return;
        }
        for (const [side, crossing] of [[-1, before], [1, after]]) {
          const start = crossing ? (crossing === 2 ? c + dir * gap : c)
                                 : opposite ? c : acrossDouble ? c - dir * gap : c;
          line(side * gap, start, edge);
        }
      };
      const vertical = (offset, a, b) => vLine(cx + offset, a, b);
      const horizontal = (offset, a, b) => hLine(cy + offset, a, b);
      arm(up, -1, cy, 0, down, left, right, vertical);
      arm(down, 1, cy, ch - t, up, left, right, vertical);
      arm(left, -1, cx, 0, right, up, down, horizontal);
      arm(right, 1, cx, cw - t, left, up, down, horizontal);
    }

    // Each character's coverage of its cell, 0-255 per pixel, drawn once per
    // cell size in white on black and read back: blocks and frames are whole
    // pixels, letters keep the font's smoothing, and every glyph stays inside
    // its cell. A blank has no mask.
    const masks = new Map();
    let scratch = null;
    function maskOf(code) {
      let mask = masks.get(code);
      if (mask !== undefined) return mask;
      if (code === 0 || code === 32) {
        masks.set(code, null);
        return null;
      }
      const text = String.fromCodePoint(code);
      if (!scratch || scratch.canvas.width !== cw || scratch.canvas.height !== ch) {
        const c = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(cw, ch) : document.createElement('canvas');
        c.width = cw;
        c.height = ch;
        scratch = c.getContext('2d', { alpha: false, willReadFrequently: true });
      }
      const g = scratch;
      g.globalAlpha = 1;
      g.fillStyle = '#000';
      g.fillRect(0, 0, cw, ch);
      g.fillStyle = '#fff';
      const half = ch >> 1;
      switch (text) {
        case '\u2588': g.fillRect(0, 0, cw, ch); break;
        case '\u2580': g.fillRect(0, 0, cw, half); break;
        case '\u2584': g.fillRect(0, half, cw, ch - half); break;
        case '\u258C': g.fillRect(0, 0, cw >> 1, ch); break;
        case '\u2590': g.fillRect(cw >> 1, 0, cw - (cw >> 1), ch); break;
        case '\u2591': case '\u2592': case '\u2593':
          g.globalAlpha = text === '\u2591' ? 0.25 : text === '\u2592' ? 0.5 : 0.75;
          g.fillRect(0, 0, cw, ch);
          break;
        default:
          if (ARMS[text]) {
            drawFrame(g, ARMS[text]);
          } else {
            g.font = fontCss;
            g.textAlign = 'center';
            g.textBaseline = 'middle';
            g.fillText(text, cw / 2, ch / 2 + 1);
          }
      }
      const rgba = g.getImageData(0, 0, cw, ch).data;
      // Coverage per pixel. Light text on an opaque canvas may be smoothed
      // per colour channel: the brightest channel is the coverage.
      mask = { cover: new Uint8Array(cw * ch), tiles: new Map() };
      for (let i = 0; i < cw * ch; i++) mask.cover[i] = Math.max(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]);
      if (masks.size > 1024) masks.clear();
      masks.set(code, mask);
      return mask;
    }

    function blend(fg, bg, a) {
      const b = 255 - a;
      const r = ((fg & 0xff) * a + (bg & 0xff) * b + 127) / 255;
      const gr = (((fg >>> 8) & 0xff) * a + ((bg >>> 8) & 0xff) * b + 127) / 255;
      const bl = (((fg >>> 16) & 0xff) * a + ((bg >>> 16) & 0xff) * b + 127) / 255;
      return 0xff000000 | (bl << 16) | (gr << 8) | r;
    }

    const pixelAt = (x, y) => FRAME_AT + (y * frameWidth + x) * 4;
    function fillCell(x, y, w, h, colour) {
      moves.fillRows(pixelAt(x, y), colour, w, h, frameWidth);
    }

    // A glyph's pixels in one pair of colours, blended once: a screen in a
    // handful of colours (the title screens redraw a thousand cells at a
    // time) then costs row copies. Tiles fill their room in turn; when it is
    // full, every tile is made again as it is needed.
    function tileOf(mask, fg, bg) {
      const key = (fg & 0xffffff) * 0x1000000 + (bg & 0xffffff);
      let tile = mask.tiles.get(key);
      if (tile !== undefined) return tile;
      const { cover } = mask;
      if (tileNext + cover.length * 4 > tilesEnd) {
        for (const m of masks.values()) if (m) m.tiles.clear();
        tileNext = tilesFrom;
      }
      tile = tileNext;
      tileNext += cover.length * 4;
      for (let i = 0, t = tile >> 2; i < cover.length; i++, t++) {
        const a = cover[i];
        words[t] = a === 0 ? bg : a === 255 ? fg : blend(fg, bg, a);
      }
      mask.tiles.set(key, tile);
      return tile;
    }

    function drawCell(x, y, code, fg, bg) {
      const mask = maskOf(code);
      if (!mask) fillCell(x, y, cw, ch, bg);
      else moves.copyRows(pixelAt(x, y), tileOf(mask, fg, bg), cw, ch, frameWidth);
    }

    // The pixel module, from its bytes (the page's own painter, or the
    // worker's first message).
    function setCode(bytes) {
      // 1 GiB, the most a canvas may hold and the most web.sh lets the module
      // declare: a larger maximum would not link.
      memory = new WebAssembly.Memory({ initial: 1, maximum: 16384 });
      moves = new WebAssembly.Instance(new WebAssembly.Module(bytes), { env: { memory } }).exports;
    }

    function setCanvas(target) {
      canvas = target;
      ctx = canvas.getContext('2d', { alpha: false });
    }

    function setSize(size) {
      cw = size.cw;
      ch = size.cw * 2;
      fontCss = size.font;
      canvas.width = size.w;
      canvas.height = size.h;
      // Room for the picture and for 512 tiles. The memory only grows: a
      // smaller picture reuses it.
      const frameBytes = size.w * size.h * 4;
      tilesFrom = FRAME_AT + frameBytes;
      tilesEnd = tilesFrom + 512 * cw * ch * 4;
      if (memory.buffer.byteLength < tilesEnd) memory.grow(Math.ceil((tilesEnd - memory.buffer.byteLength) / 65536));
      frame = new ImageData(new Uint8ClampedArray(memory.buffer, FRAME_AT, frameBytes), size.w, size.h);
      words = new Int32Array(memory.buffer);
      frameWidth = size.w;
      tileNext = tilesFrom;
      masks.clear();
    }

    // The changed cells, five numbers each: the cell's index in rows of
    // cols, its character, the colours to draw it in and the cursor line it
    // carries (1 underline, 2 bar).
    function draw(cells, cols) {
      let top = Infinity;
      let bottom = -1;
      let left = Infinity;
      let right = -1;
      for (let i = 0; i < cells.length; i += 5) {
        const at = cells[i];
        const col = at % cols;
        const row = (at - col) / cols;
        if (row < top) top = row;
        if (row > bottom) bottom = row;
        if (col < left) left = col;
        if (col > right) right = col;
        const x = col * cw;
        const y = row * ch;
        const fg = cells[i + 2];
        drawCell(x, y, cells[i + 1], fg, cells[i + 3]);
        const line = cells[i + 4];
        if (line) {
          const size = Math.max(2, Math.round(ch / 8));
          if (line === 2) fillCell(x, y, size, ch, fg);
          else fillCell(x, y + ch - size, cw, size, fg);
        }
      }
      if (bottom < 0) return;
      ctx.putImageData(frame, 0, 0, left * cw, top * ch, (right - left + 1) * cw, (bottom - top + 1) * ch);
    }

    if (!scope) return { setCode, setCanvas, setSize, draw };
    let ready = false;
    scope.onmessage = (e) => {
      const m = e.data;
      if (m.code) setCode(m.code);
      if (m.canvas) setCanvas(m.canvas);
      if (m.size) setSize(m.size);
      if (m.cells) draw(m.cells, m.cols);
      // The page learns when the game's first picture was made, in its time.
      if (m.report) scope.postMessage({ drawnAt: performance.timeOrigin + performance.now() });
      if (m.takeover) scope.postMessage({ takenOver: true });
      if (!ready && frame) {
        ready = true;
        scope.postMessage({ ready: true });
      }
    };
    return null;
  }

  // The page's side: which cells changed, sent to the painter.
  let cw = 8;
  let ch = 16;
  const shownCode = new Int32Array(COLS * ROWS);
  const shownFg = new Int32Array(COLS * ROWS);
  const shownBg = new Int32Array(COLS * ROWS);
  const shownFlags = new Int32Array(COLS * ROWS);
  let paintPending = false;
  const cell = term.buffer.active.getNullCell();
  let firstReported = false;

  // The page draws the first pictures itself, since a worker takes a moment
  // to start and the first frame should not wait for it. The worker's canvas
  // lies under the page's, transparent to the mouse and hidden from screen
  // readers. Once the worker has drawn a whole picture and that picture has
  // reached the screen, the page's canvas turns transparent (it keeps the
  // keys and clicks) and the page stops drawing. Should the worker fail, the
  // page draws again.
  let lastSize = null;
  const PIXEL_CODE = Uint8Array.from(atob(dicedarePixels), (c) => c.charCodeAt(0));
  function pagePainter() {
    const p = painter(null);
    p.setCode(PIXEL_CODE);
    p.setCanvas(canvas);
    if (lastSize) p.setSize(lastSize);
    return p;
  }
  let local = pagePainter();
  let worker = null;
  let workerCanvas = null;
  const HANDOVER = { none: 0, starting: 1, whole: 2, sent: 3, done: 4 };
  let handover = HANDOVER.none;
  const paintInWorker = () => handover === HANDOVER.done;

  // The loading word gives way to the game's first picture.
  function noteFirstFrame(at) {
    host.firstFrameAt = at;
    $('loading').hidden = true;
  }

  function toPainter(m, transfer) {
    if (m.size) lastSize = m.size;
    if (local) {
      if (m.size) local.setSize(m.size);
      if (m.cells) {
        local.draw(m.cells, m.cols);
        if (m.report && !host.firstFrameAt) {
          noteFirstFrame(performance.now());
          // Once this picture is on its way to the screen (the next frame's
          // turn comes after it), the worker can start.
          requestAnimationFrame(() => setTimeout(startWorker));
        }
      }
    }
    if (!worker || (m.cells && handover < HANDOVER.whole)) return;
    if (m.cells && handover === HANDOVER.whole) {
      m.takeover = true;
      handover = HANDOVER.sent;
    }
    worker.postMessage(m, transfer);
  }

  function drawOnPage() {
    if (worker) worker.terminate();
    worker = null;
    if (workerCanvas) workerCanvas.remove();
    workerCanvas = null;
    handover = HANDOVER.none;
    canvas.style.opacity = '';
    if (!local) {
      local = pagePainter();
      shownFlags.fill(-1);
      schedulePaint();
    }
  }

  // The worker starts after the game's first picture: its start takes from
  // the page's thread and from the machine's other core what the first
  // picture needs (in loads taken in turn, first frames came about 20 ms
  // sooner), and the page draws until it takes over anyway. A game that has
  // not drawn within a second (a slow module) does not hold it back.
  let workerStarted = false;
  function startWorker() {
    if (workerStarted) return;
    workerStarted = true;
    if (typeof HTMLCanvasElement.prototype.transferControlToOffscreen !== 'function' ||
        typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function') return;
    let source = '';
    try {
      source = URL.createObjectURL(new Blob(['(' + painter.toString() + ')(self);'], { type: 'text/javascript' }));
      worker = new Worker(source);
    } catch (e) {
      worker = null;  // a page that may not start workers keeps drawing on its own
      return;
    }
    workerCanvas = document.createElement('canvas');
    workerCanvas.id = 'screen-painted';
    workerCanvas.setAttribute('aria-hidden', 'true');
    canvas.before(workerCanvas);
    const offscreen = workerCanvas.transferControlToOffscreen();
    worker.postMessage({ code: PIXEL_CODE, canvas: offscreen, size: lastSize }, [offscreen]);
    handover = HANDOVER.starting;
    worker.onmessage = (e) => {
      if (e.data.ready) {
        URL.revokeObjectURL(source);
        handover = HANDOVER.whole;
        shownFlags.fill(-1);
        schedulePaint();
      } else if (e.data.drawnAt) {
        if (!host.firstFrameAt) noteFirstFrame(e.data.drawnAt - performance.timeOrigin);
      } else if (e.data.takenOver && worker) {
        // The worker's canvas takes the size of the frames that reach it:
        // once it has the picture's size, its picture is on its way to the
        // screen, and a frame later it is there.
        const whenArrived = () => requestAnimationFrame(() => {
          if (!worker) return;
          if (workerCanvas.width !== lastSize.w || workerCanvas.height !== lastSize.h) {
            whenArrived();
            return;
          }
          requestAnimationFrame(() => {
            if (!worker) return;
            handover = HANDOVER.done;
            canvas.style.opacity = '0';
            local = null;
            canvas.width = 1;  // the page's own pixels are no longer shown
            canvas.height = 1;
          });
        });
        whenArrived();
      }
    };
    worker.onerror = (e) => {
      e.preventDefault();
      drawOnPage();
    };
    fit();  // places the worker's canvas
  }
  setTimeout(startWorker, 1000);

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
    for (const c of workerCanvas ? [canvas, workerCanvas] : [canvas]) {
      c.style.left = place(wide - w) + 'px';
      c.style.top = place(high - h) + 'px';
      c.style.width = w / dpr + 'px';
      c.style.height = h / dpr + 'px';
    }
    if (lastSize && lastSize.w === w && lastSize.h === h) return;
    cw = nextCw;
    ch = nextCw * 2;
    // The glyph's advance is about 0.6 em in the usual monospace fonts.
    const font = Math.max(4, Math.min(Math.floor(ch * 0.82), Math.floor(cw / 0.6))) + 'px ' +
                 '"DejaVu Sans Mono", "Liberation Mono", Consolas, Menlo, monospace';
    toPainter({ size: { cw, w, h, font } });
    shownFlags.fill(-1);  // everything is drawn again
    schedulePaint();
  }

  // Colours as pixel words (little-endian RGBA: red in the low byte).
  const word = (rgbValue) => 0xff000000 | ((rgbValue & 0xff) << 16) | (rgbValue & 0xff00) | ((rgbValue >> 16) & 0xff);
  const hexValue = (hex) => parseInt(hex.slice(1), 16);
  const ANSI_WORDS = ANSI.map((hex) => word(hexValue(hex)));
  const DEFAULT_FG_WORD = word(hexValue(DEFAULT_FG));
  const DEFAULT_BG_WORD = word(hexValue(DEFAULT_BG));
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
    const cursorAt = cursorVisible ? buffer.cursorY * COLS + buffer.cursorX : -1;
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
        const flags = (cell.isInverse() ? 1 : 0) | (cell.isBold() ? 2 : 0) | (at === cursorAt ? CURSOR_SHAPES[cursorShape] : 0);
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
    toPainter({ cells, cols: COLS, report }, [cells.buffer]);
    host.paints++;
    return true;
  }

  // At most 20 pictures a second, about the pace of the PC's own clock (18.2
  // ticks a second): each picture costs the browser a copy of the whole
  // canvas, and the title screens change hundreds of cells 100 times a second.
  const FRAME_MS = 50;
  let lastPaint = -FRAME_MS;
  function schedulePaint() {
    if (paintPending || (paintInWorker() && document.hidden)) return;
    paintPending = true;
    const early = lastPaint + FRAME_MS - performance.now();
    // Only a picture that changed something counts against the pace: the
    // game's first picture follows the empty one at once.
    // A worker's canvas keeps its own pace with the display; a canvas drawn
    // on the page is drawn in the browser's frame.
    const run = paintInWorker() ? () => { if (paint()) lastPaint = performance.now(); }
                              : () => requestAnimationFrame((t) => { if (paint()) lastPaint = t; });
    if (early > 1) setTimeout(run, early);
    else if (paintInWorker()) queueMicrotask(run);  // after the parser's whole batch
    else run();
  }
  term.onWriteParsed(schedulePaint);
  // Nothing is drawn for a hidden page; what changed meanwhile is drawn
  // when it is seen again.
  document.addEventListener('visibilitychange', () => { if (!document.hidden) schedulePaint(); });

  // ---------------------------------------------------------------- the game in words
  // The game says what it draws (whose turn, the dice, what was lost, the
  // question and the keys that answer it) when it draws it. Each saying is a
  // paragraph of its own in a polite live region, which a screen reader reads
  // as it comes; the picture itself, block art and all, is never read out.
  let narrated = 0;
  function narrate(text) {
    const region = $('narration');
    const line = document.createElement('p');
    line.textContent = text;
    line.dataset.n = String(++narrated);
    region.appendChild(line);
    while (region.childElementCount > NARRATION_KEPT) region.firstElementChild.remove();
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

  // ---------------------------------------------------------------- input
  const encoder = new TextEncoder();
  let input = new Uint8Array(0);
  let waiter = null;  // the game's wake-up while it waits
  let waitTimer = 0;

  function wake() {
    if (!waiter) return;
    const w = waiter;
    waiter = null;
    if (waitTimer) clearTimeout(waitTimer);
    waitTimer = 0;
    w();
  }

  function addInput(text) {
    host.inputLog.push(text);
    if (host.inputLog.length > 64) host.inputLog.shift();
    const bytes = encoder.encode(text);
    const joined = new Uint8Array(input.length + bytes.length);
    joined.set(input);
    joined.set(bytes, input.length);
    input = joined;
    wake();
  }

  // While a name is typed on a touch screen the keys go to its text field.
  const focusGame = () => (typingNow() ? touchText : canvas).focus({ preventScroll: true });

  // What a terminal sends for the keys the game knows. F1-F10, Esc, Tab and
  // the editing keys are the game's even where the browser has a use for
  // them; anything with Ctrl or Meta other than the editing keys (Ctrl-W, -T,
  // -L, -Tab, -Plus, -Minus) and F11/F12 stay the browser's.
  const CSI = '\x1b[';
  const SPECIAL = {
    ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F',
    Insert: '2~', Delete: '3~', PageUp: '5~', PageDown: '6~',
    F1: 'OP', F2: 'OQ', F3: 'OR', F4: 'OS', F5: '15~', F6: '17~', F7: '18~', F8: '19~', F9: '20~', F10: '21~',
  };
  function keyBytes(e) {
    const mods = (e.shiftKey ? 1 : 0) + (e.altKey ? 2 : 0) + (e.ctrlKey ? 4 : 0);
    const special = SPECIAL[e.key];
    if (special) {
      if (special[0] === 'O') return mods ? CSI + '1;' + (mods + 1) + special[1] : '\x1b' + special;
      if (special.endsWith('~')) return mods ? CSI + special.slice(0, -1) + ';' + (mods + 1) + '~' : CSI + special;
      return mods ? CSI + '1;' + (mods + 1) + special : CSI + special;
    }
    if (e.metaKey) return null;
    switch (e.key) {
      case 'Enter': return e.ctrlKey ? null : '\r';
      case 'Backspace': return e.ctrlKey ? null : '\x7f';
      case 'Escape': return '\x1b';
      case 'Tab': return e.ctrlKey || e.altKey ? null : '\t';
      default: break;
    }
    if ([...e.key].length !== 1) return null;  // Shift, Dead, F11 and the like
    // AltGr arrives as Ctrl+Alt on some systems and types a character.
    if (e.ctrlKey && !e.altKey) return null;
    if (e.altKey && !e.ctrlKey) return /^[a-z0-9]$/i.test(e.key) ? '\x1b' + e.key : null;
    return e.key;
  }

  window.addEventListener('keydown', (e) => {
    if (document.activeElement === touchText) {
      keyInField(e);
      return;
    }
    const onGame = document.activeElement === canvas || document.activeElement === document.body ||
                   document.activeElement === null;
    if (!onGame) {
      // In the page's controls, Esc goes back to the game.
      if (e.key === 'Escape') {
        e.preventDefault();
        focusGame();
      }
      return;
    }
    if (host.finishedCode !== null) return;
    if (e.key === 'Tab' && e.shiftKey && !e.ctrlKey && !e.altKey) {
      // The one way from the game to the controls by keyboard.
      e.preventDefault();
      const controls = [...document.querySelectorAll('#links a:not([hidden]), #links button:not([hidden])')];
      if (controls.length) controls[controls.length - 1].focus();
      return;
    }
    if (e.isComposing) return;
    const bytes = keyBytes(e);
    if (bytes === null) return;
    e.preventDefault();
    if (document.activeElement !== canvas) focusGame();
    addInput(bytes);
  }, { capture: true });

  // Mouse reports in the SGR form the game asks for.
  function cellAt(e) {
    const r = canvas.getBoundingClientRect();
    const col = Math.floor((e.clientX - r.left) / r.width * COLS);
    const row = Math.floor((e.clientY - r.top) / r.height * ROWS);
    if (col < 0 || col >= COLS || row < 0 || row >= ROWS) return null;
    return [col + 1, row + 1];
  }
  const pressed = new Set();
  function mouseReport(e, down) {
    if (term.modes.mouseTrackingMode === 'none' || e.button > 2) return;
    const at = cellAt(e);
    if (!at) return;
    if (down) pressed.add(e.button);
    else if (!pressed.delete(e.button)) return;
    addInput(CSI + '<' + e.button + ';' + at[0] + ';' + at[1] + (down ? 'M' : 'm'));
  }
  canvas.addEventListener('pointerdown', (e) => {
    focusGame();
    e.preventDefault();
    mouseReport(e, true);
  });
  window.addEventListener('pointerup', (e) => mouseReport(e, false));
  canvas.addEventListener('contextmenu', (e) => {
    if (term.modes.mouseTrackingMode !== 'none') e.preventDefault();
  });
  // A click on the border around the picture keeps the keyboard on the game.
  stage.addEventListener('pointerdown', (e) => {
    if (e.target === stage) {
      e.preventDefault();
      focusGame();
    }
  });

  // ---------------------------------------------------------------- touch
  // On a touch screen the keys the prompt on view answers to are buttons
  // (the game says which, with their legends), and a prompt that takes a
  // name opens the screen's own keyboard on a text field: what is typed
  // there goes to the game as typed.
  const coarse = window.matchMedia('(pointer: coarse)');
  const touchBox = $('touch');
  const touchKeys = $('touch-keys');
  const touchForm = $('touch-typing');
  const touchText = $('touch-text');
  let offer = { keys: '', typing: false, text: '', takes: new Set() };
  let shownKeys = null;
  let typedSent = '';  // the field's text as the game has been sent it
  let composing = false;
  const END = CSI + SPECIAL.End;
  const RIGHT = CSI + SPECIAL.ArrowRight;
  const DELETE = CSI + SPECIAL.Delete;
  const BACKSPACE = '\x7f';

  function typingNow() { return coarse.matches && offer.typing && host.finishedCode === null; }

  function showOffer() {
    const on = coarse.matches && host.finishedCode === null;
    touchBox.hidden = !on;
    if (on && shownKeys !== offer.keys) {
      shownKeys = offer.keys;
      touchKeys.replaceChildren(...offer.keys.split('\n').filter(Boolean).map((line) => {
        const [label, bytes] = line.split('\t');
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = label;
        b.dataset.bytes = bytes;
        return b;
      }));
    }
    const typing = typingNow();
    if (typing && touchForm.hidden) {
      touchForm.hidden = false;
      touchText.value = typedSent = offer.text;
      touchText.focus({ preventScroll: true });
    } else if (!typing && !touchForm.hidden) {
      touchForm.hidden = true;
      // The screen's keyboard closes with the field.
      if (document.activeElement === touchText) canvas.focus({ preventScroll: true });
    }
    // The game's own changes to the name (F3 empties it) show in the field,
    // once it has taken everything typed.
    if (typing && !composing && input.length === 0 && offer.text !== typedSent) {
      touchText.value = typedSent = offer.text;
    }
  }
  coarse.addEventListener('change', showOffer);

  // A tap keeps the keyboard where it was: in the name field while typing.
  touchKeys.addEventListener('pointerdown', (e) => e.preventDefault());
  touchKeys.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (b && host.finishedCode === null) addInput(b.dataset.bytes);
  });

  // An input that brings a character the prompt does not take (an accent
  // the game cannot show, an emoji), whether typed, composed or put in by a
  // correction, is refused in the field itself: the field goes back to what
  // the game holds, the caret as far from the end as it was (a composition
  // in progress ends with it). False when nothing was refused.
  function refuseInField() {
    const now = touchText.value;
    if ([...now].every((c) => offer.takes.has(c))) return false;
    const fromEnd = now.length - (touchText.selectionEnd ?? now.length);
    touchText.value = typedSent;
    const at = Math.max(0, typedSent.length - fromEnd);
    touchText.setSelectionRange(at, at);
    composing = false;  // the browser says no end of it
    return true;
  }

  // What changed in the field since the last time goes to the game: the
  // cursor to the end, a Backspace per character gone (the editor's last
  // column takes a Del), then what is new. A refusal sounds as the game's
  // own: the editor beeps at a step past the end of the text.
  touchText.addEventListener('input', () => {
    const refused = refuseInField();
    const was = [...typedSent];
    const now = [...touchText.value];
    let same = 0;
    while (same < was.length && same < now.length && was[same] === now[same]) same++;
    const gone = was.length - same;
    let bytes = gone === 0 ? '' : was.length >= touchText.maxLength ? DELETE + BACKSPACE.repeat(gone - 1)
                                                                     : BACKSPACE.repeat(gone);
    bytes += now.slice(same).join('');
    typedSent = touchText.value;
    if (refused) bytes += RIGHT;
    if (bytes) addInput(END + bytes);
  });
  touchText.addEventListener('compositionstart', () => { composing = true; });
  touchText.addEventListener('compositionend', () => { composing = false; });
  touchForm.addEventListener('submit', (e) => {
    e.preventDefault();
    touchText.value = typedSent = '';
    addInput('\r');
  });
  // A keyboard's other keys in the field (Esc, F1, the arrows) are the game's.
  function keyInField(e) {
    if (e.key === 'Enter' || e.key === 'Backspace' || e.isComposing) return;
    const bytes = keyBytes(e);
    if (bytes === null || ([...e.key].length === 1 && !e.altKey)) return;
    e.preventDefault();
    addInput(bytes);
  }

  // ---------------------------------------------------------------- offline
  // Once the game runs, a service worker keeps every file of the page, so
  // the next visit starts without the network (a page that could not start
  // keeps nothing). It waits a little: the first frame comes first.
  const OFFLINE_AFTER_MS = 1000;
  let offlineAsked = false;
  function keepForOffline() {
    if (offlineAsked || !('serviceWorker' in navigator)) return;
    offlineAsked = true;
    setTimeout(() => {
      navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).catch((e) => {
        host.offlineError = String(e && e.message || e);
      });
    }, OFFLINE_AFTER_MS);
  }

  // ---------------------------------------------------------------- sound
  // Browsers start audio only after a gesture: the first key or click. Every
  // key or click after it wakes a suspended output ahead of its tones.
  let hz = 0;
  let muted = false;
  try { muted = window.localStorage.getItem(MUTE_KEY) === '1'; } catch (e) { /* storage off: not muted */ }
  const tones = dicedareTones({ gainLevel: TONE_GAIN, idleMs: AUDIO_IDLE_MS });
  tones.setMuted(muted);
  function startAudio() {
    if (tones.start()) tones.ahead();
  }
  ['keydown', 'pointerdown'].forEach((type) => window.addEventListener(type, startAudio, { capture: true }));

  // The last tones asked for, with the times they were meant for, for anyone
  // checking timings.
  const toneLog = [];

  // A tone (0: silence) meant to have begun agoMs before now.
  function setTone(next, agoMs = 0) {
    const at = performance.now() - agoMs;
    if (next !== hz) {
      toneLog.push({ hz: next, at });
      if (toneLog.length > 64) toneLog.shift();
      if (next > 0) host.tonesHeard++;
    }
    hz = next;
    tones.set(hz, at);
  }

  // ---------------------------------------------------------------- files
  function fileGet(name) {
    let text = null;
    try { text = window.localStorage.getItem(STORE_PREFIX + name); } catch (e) { return null; }
    if (text === null) return null;
    try {
      return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    } catch (e) {
      return new Uint8Array(0);  // not ours: an empty table
    }
  }

  DicedareRecords.useStorage({
    get(name) {
      try { return window.localStorage.getItem(STORE_PREFIX + name); } catch (e) { return null; }
    },
    set(name, text) {
      try { window.localStorage.setItem(STORE_PREFIX + name, text); } catch (e) { /* as it was */ }
    },
  });

  function filePut(name, bytes) {
    try {
      window.localStorage.setItem(STORE_PREFIX + name, btoa(String.fromCharCode.apply(null, bytes)));
      return true;
    } catch (e) {
      return false;
    }
  }

  // News of the Top Ten for the game, taken at its next wake-up: 1 another
  // tab saved it (the game shows the merged table), 2 the player loaded one
  // (it replaces the game's table too, and nothing of the game goes over it).
  let fileNews = 0;
  function noteFileNews(kind) {
    fileNews = Math.max(fileNews, kind);
    wake();
  }
  window.addEventListener('storage', (event) => {
    if (event.key !== null && event.key !== STORE_PREFIX + SCORE_FILE) return;
    // Without Web Locks another tab may have written over this one's entry.
    const mended = DicedareRecords.fallback.arrived(SCORE_FILE, fileGet(SCORE_FILE));
    if (mended) filePut(SCORE_FILE, mended);
    noteFileNews(1);
  });

  // The table as it stands: every entry is saved the moment it is made.
  $('download').addEventListener('click', (event) => {
    event.preventDefault();
    const bytes = fileGet(SCORE_FILE);
    if (!bytes) {
      status('No Top Ten saved yet.');
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = SCORE_FILE;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });

  $('load').addEventListener('click', (event) => {
    event.preventDefault();
    $('load-file').click();
  });
  $('load-file').addEventListener('change', () => {
    const file = $('load-file').files[0];
    if (!file) return;
    // Choosing the same file again (after a refusal, say) is a change too.
    $('load-file').value = '';
    file.arrayBuffer().then((buffer) => {
      // Only a table the game could have written replaces the one kept here.
      const bytes = new Uint8Array(buffer);
      const why = DicedareRecords.refusal(bytes);
      if (why) {
        status('Scores not loaded: ' + why + '; the Top Ten is as it was.');
        return;
      }
      // Under the lock of the game's saves, so no tab's save goes over it.
      DicedareRecords.lock(SCORE_FILE, () => {
        const put = filePut(SCORE_FILE, bytes);
        DicedareRecords.unlock(SCORE_FILE);
        if (!put) {
          status('The browser would not store the scores.');
          return;
        }
        // The running game takes the loaded table as its own; a finished one
        // reads it when played again.
        if (host.finishedCode === null) noteFileNews(2);
        status('Scores loaded.');
      });
    });
  });

  // ---------------------------------------------------------------- the page's own controls
  function showMute() {
    const button = $('mute');
    button.setAttribute('aria-pressed', String(muted));
    button.textContent = muted ? 'Sound: off' : 'Sound: on';
  }
  $('mute').addEventListener('click', () => {
    muted = !muted;
    try { window.localStorage.setItem(MUTE_KEY, muted ? '1' : '0'); } catch (e) { /* kept for this visit */ }
    showMute();
    tones.setMuted(muted);
  });
  showMute();

  const fullscreenButton = $('fullscreen');
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;
  fullscreenButton.addEventListener('click', () => {
    const done = () => focusGame();
    if (document.fullscreenElement) document.exitFullscreen().then(done, done);
    else document.documentElement.requestFullscreen().then(done, done);
  });
  document.addEventListener('fullscreenchange', () => {
    fullscreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });

  // After any control the keyboard is the game's again (the file chooser's
  // own window closes first; "Play again" leaves the page anyway).
  for (const id of ['download', 'load', 'mute', 'fullscreen']) {
    $(id).addEventListener('click', () => { if (host.finishedCode === null) focusGame(); });
  }
  window.addEventListener('focus', () => {
    if (host.finishedCode === null && (document.activeElement === document.body || document.activeElement === null)) {
      focusGame();
    }
  });

  // ---------------------------------------------------------------- leaving
  // While a game is under way the browser asks before the page goes.
  window.addEventListener('beforeunload', (e) => {
    if (host.underWay && host.finishedCode === null) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  // Leaving the page while the game waits ends it as a hang-up ends it on a
  // terminal: a changed Top Ten is saved first.
  window.addEventListener('pagehide', () => {
    if (waiter && host.finishedCode === null && game && game._dd_web_quit) game._dd_web_quit();
  });

  // ---------------------------------------------------------------- the game's calls
  const host = {
    term: term,
    renderer: () => (paintInWorker() ? 'canvas in a worker' : 'canvas'),
    firstFrameAt: 0,
    firstWritten: false,
    tonesHeard: 0,
    underWay: false,
    toneLog: () => toneLog.slice(),
    inputLog: [],  // the last inputs handed to the game, for tests
    paints: 0,
    cellsDrawn: 0,
    waits: 0,
    audioState: () => tones.state(),
    muted: () => muted,
    screenBox: () => {
      const r = canvas.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    },
    cellPixels: () => ({ w: cw, h: ch }),
    focus: focusGame,
    // For tests: the worker goes as if it had failed.
    stopPainter: () => drawOnPage(),
    finishedCode: null,
    offlineError: '',
    write(bytes) {
      if (!this.firstWritten) keepForOffline();
      this.firstWritten = true;
      // The parser reads what follows a key at once, in the same turn, and
      // anything else in a task of its own. Said to follow one, the game's
      // picture is read while the game has the thread anyway: one wake-up of
      // the page fewer per picture.
      term.input('', true);
      term.write(bytes);
    },
    wait(timeoutMs, wakeUp) {
      this.waits++;
      if (this.finishedCode !== null) return;  // ended from outside: never resumed
      waiter = wakeUp;
      if (input.length > 0) {
        wake();
      } else if (timeoutMs >= 0) {
        waitTimer = setTimeout(wake, timeoutMs);
      }
    },
    inputWaiting() { return input.length > 0; },
    takeInput(into) {
      const n = Math.min(into.length, input.length);
      into.set(input.subarray(0, n));
      input = input.slice(n);
      return n;
    },
    setBorder(colour) {
      stage.style.background = PALETTE[colour & 15];
    },
    setUnderWay(on) { this.underWay = on; },
    offer(keys, typing, text, takes) {
      offer = { keys, typing, text, takes: new Set(takes) };
      showOffer();
    },
    narrate(text) { narrate(text); },
    tone(next, agoMs) { setTone(next, agoMs); },
    seed() {
      const a = new Uint32Array(1);
      if (window.crypto && crypto.getRandomValues) crypto.getRandomValues(a);
      return (a[0] ^ Date.now() ^ Math.floor(performance.now() * 1000)) >>> 0;
    },
    text(which) {
      if (which === 0) {
        const query = window.location.search.slice(1);
        try { return decodeURIComponent(query).slice(0, 200); } catch (e) { return query.slice(0, 200); }
      }
      return (window.location.host + window.location.pathname).replace(/[^\x20-\x7e]/g, '?').slice(0, 60);
    },
    fileRead(name, into) {
      const bytes = fileGet(name);
      DicedareRecords.fallback.read(name, bytes);
      if (!bytes) return -1;
      const n = Math.min(into.length, bytes.length);
      into.set(bytes.subarray(0, n));
      return n;
    },
    fileWrite(name, bytes) {
      const put = filePut(name, bytes);
      if (put) {
        DicedareRecords.fallback.wrote(name, bytes);
        DicedareRecords.wroteUnlocked(name, window.localStorage.getItem(STORE_PREFIX + name));
      }
      return put;
    },
    // A save reads, merges and writes between these two (the game waits for
    // the first): other tabs of this page take turns with it.
    fileLock(name, granted) { DicedareRecords.lock(name, granted); },
    fileUnlock(name) { DicedareRecords.unlock(name); },
    fileNews() {
      const news = fileNews;
      fileNews = 0;
      return news;
    },
    finished(code, messages) {
      this.finishedCode = code;
      this.underWay = false;
      waiter = null;
      if (waitTimer) clearTimeout(waitTimer);
      waitTimer = 0;
      setTone(0);
      showOffer();
      const again = $('again');
      again.href = './' + window.location.search;
      again.hidden = false;
      if (messages) {
        $('messages').textContent = messages;
        $('messages').hidden = false;
      }
      again.focus();
    },
  };
  window.DicedareHost = host;

  function notStarted(what) {
    if (host.finishedCode !== null || host.firstWritten) return;
    failure('Dicedare could not start', 'The game\'s WebAssembly did not load (' + String(what).slice(0, 200) +
            '). Reloading the page may help; if it does not, the files on the server are incomplete.');
  }
  // A failed fetch of the WebAssembly surfaces as an unhandled rejection, a
  // broken file as an abort.
  window.addEventListener('unhandledrejection', (e) => notStarted(e.reason && e.reason.message || e.reason));
  // The module the page's head began to compile, else a fetch of our own; a
  // failure of either reaches the player as a readable page.
  function instantiateWasm(imports, receive) {
    const fetchAgain = () => fetch('dicedare.wasm').then((r) => {
      if (!r.ok) throw new Error('dicedare.wasm: HTTP ' + r.status);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes));
    (window.dicedareWasm || Promise.reject(new Error('not begun'))).catch(fetchAgain)
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch((e) => notStarted(e && e.message || e));
    return {};
  }
  focusGame();
  // In a room of a server the game runs there (room.js), not in the page.
  const inRoom = window.DicedareRoom && window.DicedareRoom.wanted(window.location);
  if (window.DicedareRoom && !inRoom) window.DicedareRoom.offer();
  const game = inRoom ? window.DicedareRoom.start(host)
                      : window.startDicedare({ onAbort: notStarted, instantiateWasm: instantiateWasm });
})();
