// Screens compared row for row, and the Top Ten file both builds start from.
'use strict';

const { scoreFile } = require('./helpers.js');

const PRESET = [[87, 'Quinn', '03/14/2026'], [54, 'Rafe', '11/02/2025'], [-3, 'Zed', '01/01/2026']];
// "Load scores" takes only what a game could have written: no negative total.
const LOADABLE = PRESET.map(([score, name, date]) => [Math.abs(score), name, date]);
const presetScoreFile = (entries = PRESET) => scoreFile(entries);

function diffRows(expected, actual, names = ['terminal', 'browser']) {
  const lines = [];
  for (let i = 0; i < Math.max(expected.length, actual.length); i++) {
    if ((expected[i] || '') !== (actual[i] || '')) {
      lines.push(`row ${i + 1}:\n  ${(names[0] + ':').padEnd(9)} ${JSON.stringify(expected[i] || '')}\n` +
                 `  ${(names[1] + ':').padEnd(9)} ${JSON.stringify(actual[i] || '')}`);
    }
  }
  return lines.join('\n');
}

// Throws, naming every row that differs, unless the two screens are the same.
function expectSameRows(expected, actual, what, names) {
  const diff = diffRows(expected, actual, names);
  if (diff) throw new Error(what + ':\n' + diff);
}

// The title's dice (rows 3..21, columns 5..52) are thrown at random in each
// run: there only the names box, which stands over them, is compared.
function maskTitleDice(rows) {
  const top = rows.findIndex((r) => r.includes('\u250C Player Names \u2510'));
  const left = top < 0 ? -1 : [...rows[top]].indexOf('\u250C');
  let bottom = top;
  while (bottom >= 0 && bottom < rows.length && [...rows[bottom]][left] !== '\u2514') bottom++;
  const right = left + 15;
  return rows.map((row, i) => {
    if (i < 2 || i > 20) return row;
    const cells = [...row.padEnd(80)];
    for (let c = 4; c < 52; c++) {
      const inBox = i >= top && i <= bottom && c >= left && c <= right;
      if (!inBox) cells[c] = '\u00B7';
    }
    return cells.join('').replace(/\s+$/, '');
  });
}

module.exports = { PRESET, LOADABLE, presetScoreFile, diffRows, expectSameRows, maskTitleDice };
