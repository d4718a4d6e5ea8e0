// The glyphs' shapes, as each pixel's coverage of its cell: blocks, shades
// and frames drawn as whole pixels, letters from the font.

// Frames: each glyph's arms up, down, left, right; 1 single, 2 double.
const ARMS = {};
('─0011│1100┌0101┐0110└1001┘1010├1101┤1110┬0111┴1011┼1111═0022║2200╒0102╓0201╔0202╕0120╖0210╗0220' +
 '╘1002╙2001╚2002╛1020╜2010╝2020╞1102╟2201╠2202╡1120╢2210╣2220╤0122╥0211╦0222╧1022╨2011╩2022╪1122╫2211╬2222')
  .match(/.\d{4}/gu).forEach((s) => { ARMS[s[0]] = [...s.slice(1)].map(Number); });

function drawFrame(g, arms, cw, ch) {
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
export function createMasks() {
  const masks = new Map();
  let scratch = null;
  let cw = 8;
  let ch = 16;
  let fontCss = '';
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
          drawFrame(g, ARMS[text], cw, ch);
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
  // A new cell size or font: every mask is drawn again.
  function setCell(width, height, font) {
    cw = width;
    ch = height;
    fontCss = font;
    masks.clear();
  }
  return { maskOf, setCell, all: () => masks.values() };
}
