// The picture's pixels, made from the changed cells: each glyph blended
// once per pair of colours into a tile, tiles copied into the picture by the
// pixel module (web/pixels.cpp), and only the changed rectangle handed to
// the canvas. The page's own painter and the worker's are the same.
import { createMasks } from './glyphs.js';

export function createPainter() {
  let canvas = null;
  let ctx = null;
  let cw = 8;
  let ch = 16;
  let frame = null;   // the canvas's pixels, ImageData
  // The picture and the glyph tiles live in the memory of the pixel module,
  // which moves them: the picture from FRAME_AT, the tiles after it. Words
  // are 0xAABBGGRR, signed.
  const FRAME_AT = 65536;
  let memory = null;
  let moves = null;
  let words = null;
  let frameWidth = 0;
  let tilesFrom = 0;
  let tilesEnd = 0;
  let tileNext = 0;
  const glyphs = createMasks();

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
      for (const m of glyphs.all()) if (m) m.tiles.clear();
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
    const mask = glyphs.maskOf(code);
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
    glyphs.setCell(cw, ch, size.font);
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
  return { setCode, setCanvas, setSize, draw, ready: () => frame !== null };
}
