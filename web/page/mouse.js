// Clicks and taps on the picture, as mouse reports in the SGR form the game
// asks for.
import { COLS, ROWS } from './screen.js';
import { CSI } from './keys.js';

export function listenForMouse(stage, canvas, term, input, focusGame) {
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
    input.add(CSI + '<' + e.button + ';' + at[0] + ';' + at[1] + (down ? 'M' : 'm'));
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
}
