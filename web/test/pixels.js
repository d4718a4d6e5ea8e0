// The page's picture as a player sees it: screenshots decoded to pixels,
// and the check that solid cells have no seams and the picture no stray edge.
'use strict';

const zlib = require('zlib');

// A PNG screenshot as RGB rows: Chromium writes 8-bit RGB or RGBA, not interlaced.
function decodePng(buf) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('an unexpected PNG form');
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const pp = a + b - c;
        const pa = Math.abs(pp - a), pb = Math.abs(pp - b), pc = Math.abs(pp - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = v & 255;
    }
    for (let x = 0; x < width; x++) line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    prev = line;
  }
  return { width, height, at: (x, y) => out.readUIntBE((y * width + x) * 3, 3) };
}

// Counts the pixels of solid cells (blanks, full and half blocks) that are not
// their cell's colour, and the rows beside the picture that are not the border.
async function seamsAndEdges(p) {
  const look = await p.page.evaluate(() => {
    const b = DicedareHost.term.buffer.active;
    const cell = b.getNullCell();
    const colour = (rgb, isDefault, fallback) => (isDefault ? fallback : rgb);
    const cells = [];
    for (let row = 0; row < 25; row++) {
      const line = b.getLine(b.viewportY + row);
      for (let col = 0; col < 80; col++) {
        line.getCell(col, cell);
        cells.push([cell.getChars(), colour(cell.getFgColor(), !cell.isFgRGB(), 0xAAAAAA), colour(cell.getBgColor(), !cell.isBgRGB(), 0)]);
      }
    }
    const border = getComputedStyle(document.getElementById('stage')).backgroundColor.match(/\d+/g).map(Number);
    return { cells, box: DicedareHost.screenBox(), dpr: window.devicePixelRatio, cursor: [b.cursorX, b.cursorY],
             border: (border[0] << 16) | (border[1] << 8) | border[2] };
  });
  const shot = decodePng(Buffer.from(await p.page.screenshot({ encoding: 'binary' })));
  const left = Math.round(look.box.x * look.dpr);
  const top = Math.round(look.box.y * look.dpr);
  const right = Math.round((look.box.x + look.box.w) * look.dpr);
  const bottom = Math.round((look.box.y + look.box.h) * look.dpr);
  const cw = (right - left) / 80;
  const ch = (bottom - top) / 25;
  let seams = 0;
  let edges = 0;
  const first = [];
  if (cw !== Math.floor(cw) || ch !== Math.floor(ch)) return { seams: 0, edges: 1, first: ['cells of ' + cw + 'x' + ch + ' device pixels'] };
  const solid = { ' ': 'both', '': 'both', '\u2588': 'fg', '\u2580': 'top', '\u2584': 'bottom' };
  look.cells.forEach(([text, fg, bg], i) => {
    const col = i % 80;
    const row = Math.floor(i / 80);
    const kind = solid[text];
    if (!kind || (col === look.cursor[0] && row === look.cursor[1])) return;
    for (let y = 0; y < ch; y++) {
      // The one row where a half block changes colour may fall either way.
      if ((kind === 'top' || kind === 'bottom') && Math.abs(y - ch / 2) < 1) continue;
      const want = kind === 'both' ? bg : kind === 'fg' ? fg : (kind === 'top') === (y < ch / 2) ? fg : bg;
      for (let x = 0; x < cw; x++) {
        if (shot.at(left + col * cw + x, top + row * ch + y) !== want) {
          if (first.length < 3) first.push(`cell ${row + 1},${col + 1} ${JSON.stringify(text)} at ${x},${y}`);
          seams++;
        }
      }
    }
  });
  for (let y = top; y < bottom; y++) {
    for (const x of [left - 1, right]) {
      if (x >= 0 && x < shot.width && shot.at(x, y) !== look.border) {
        if (first.length < 6) first.push(`edge at ${x},${y}: ${shot.at(x, y).toString(16)}`);
        edges++;
      }
    }
  }
  return { seams, edges, first };
}

// How many pixels inside(x, y) differ between two screenshots of one size,
// and where the first is.
function pixelsDiffering(a, b, inside) {
  let count = 0;
  let first = null;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (!inside(x, y) || a.at(x, y) === b.at(x, y)) continue;
      if (!count) first = [x, y];
      count++;
    }
  }
  return { count, first };
}

module.exports = { decodePng, seamsAndEdges, pixelsDiffering };
