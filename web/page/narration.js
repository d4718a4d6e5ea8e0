// The game in words. The game says what it draws (whose turn, the dice,
// what was lost, the question and the keys that answer it) when it draws
// it. Each saying is a paragraph of its own in a polite live region, which
// a screen reader reads as it comes; the picture itself, block art and all,
// is never read out.
import { $ } from './screen.js';

// How many of the game's last sayings stay in the page for reading back.
const NARRATION_KEPT = 40;

let narrated = 0;

export function narrate(text) {
  const region = $('narration');
  const line = document.createElement('p');
  line.textContent = text;
  line.dataset.n = String(++narrated);
  region.appendChild(line);
  while (region.childElementCount > NARRATION_KEPT) region.firstElementChild.remove();
}
