// Makes the built page installable and playable offline:
//
//   node web/build/offline.js BUILD-FOLDER
//
// writes the icons (the game's own die of five, drawn cell by cell from its
// face table in src/ui/dice_faces.cpp), the web app manifest, and sw.js: the
// service worker from web/sw.js with the list of the page's files and a
// version that is a hash of all of them, so a new build is a new cache.
// Run by web.sh after the other files are in the folder.
'use strict';

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const ROOT = path.resolve(__dirname, '..', '..');
const OUT = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));

// The palette's colours that the icon and the manifest use: the table's red
// behind the die, the blockers' white die with black pips and shadow.
const TABLE = '#AA0000';
const DIE = '#FFFFFF';
const PIP = '#000000';
const BACKGROUND = '#000000';

// The game's die of five as a square of 7 x 7 half cells: each text row of
// the face is two half rows, a full block (F) is the die's colour over both,
// an upper half (H) leaves a pip in its lower half. The die's bottom half row
// is die colour too, as the game draws it.
function dieOfFive() {
  const source = fs.readFileSync(path.join(ROOT, 'src/ui/dice_faces.cpp'), 'utf8');
  const pips = source.slice(source.indexOf('PipFaces'), source.indexOf('NumeralFaces'));
  const rows = [...pips.matchAll(/\{([FHB](?:, [FHB]){6})\}/g)].map((m) => m[1].split(', '));
  if (rows.length !== 18) throw new Error('the die faces in dice_faces.cpp are not where they were: ' + rows.length);
  const half = [];
  for (const row of rows.slice(12, 15)) {
    half.push(row.map((c) => (c === 'B' ? PIP : DIE)));
    half.push(row.map((c) => (c === 'F' ? DIE : PIP)));
  }
  half.push(Array(7).fill(DIE));
  return half;
}

// The die at (1, 1) of a 10 x 10 grid with the game's shadow one half cell
// to its right and below.
function iconCells() {
  const grid = Array.from({ length: 10 }, () => Array(10).fill(TABLE));
  for (let i = 1; i <= 7; i++) {
    grid[1 + i][8] = PIP;
    grid[8][1 + i] = PIP;
  }
  dieOfFive().forEach((row, y) => row.forEach((colour, x) => { grid[1 + y][1 + x] = colour; }));
  return grid;
}

function svgIcon(grid) {
  const rects = [];
  grid.forEach((row, y) => row.forEach((colour, x) => {
    if (colour !== TABLE) rects.push(`<rect x="${x}" y="${y}" width="1" height="1" fill="${colour}"/>`);
  }));
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10" shape-rendering="crispEdges">` +
         `<rect width="10" height="10" fill="${TABLE}"/>${rects.join('')}</svg>\n`;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function pngIcon(grid, size) {
  const chunk = (type, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  const raw = Buffer.alloc(size * (size * 3 + 1));
  const n = grid.length;
  for (let y = 0; y < size; y++) {
    const line = y * (size * 3 + 1);
    for (let x = 0; x < size; x++) {
      const colour = grid[Math.floor(y * n / size)][Math.floor(x * n / size)];
      for (let c = 0; c < 3; c++) raw[line + 1 + x * 3 + c] = parseInt(colour.slice(1 + 2 * c, 3 + 2 * c), 16);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

function manifest() {
  return JSON.stringify({
    name: 'Dicedare',
    short_name: 'Dicedare',
    description: 'Push or stop: five rounds of dice against friends or the computer.',
    start_url: './',
    scope: './',
    display: 'standalone',
    background_color: BACKGROUND,
    theme_color: TABLE,
    icons: [
      { src: 'icon-192.png', sizes: '192x192', type: 'image/png' },
      { src: 'icon-512.png', sizes: '512x512', type: 'image/png' },
      { src: 'icon.svg', sizes: 'any', type: 'image/svg+xml' },
    ],
  }, null, 2) + '\n';
}

function main() {
  const grid = iconCells();
  fs.writeFileSync(path.join(OUT, 'icon.svg'), svgIcon(grid));
  // Each half cell is 19 or 20 pixels (51 or 52): too little to see.
  for (const size of [192, 512]) fs.writeFileSync(path.join(OUT, `icon-${size}.png`), pngIcon(grid, size));
  fs.writeFileSync(path.join(OUT, 'manifest.webmanifest'), manifest());
  const files = ['index.html', 'page.js', 'dicedare.wasm', 'manifest.webmanifest', 'icon.svg',
                 'icon-192.png', 'icon-512.png'];
  const hash = crypto.createHash('sha256');
  for (const f of files) {
    hash.update(f + '\0');
    hash.update(fs.readFileSync(path.join(OUT, f)));
  }
  const version = hash.digest('hex').slice(0, 16);
  const worker = fs.readFileSync(path.join(ROOT, 'web', 'sw.js'), 'utf8')
    .replace("'@VERSION@'", JSON.stringify(version))
    .replace("['@FILES@']", JSON.stringify(files));
  if (worker.includes('@VERSION@') || worker.includes('@FILES@')) throw new Error('web/sw.js lost its placeholders');
  fs.writeFileSync(path.join(OUT, 'sw.js'), worker);
  console.error('== Offline cache ' + version);
}

main();
