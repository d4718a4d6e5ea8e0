// The page's side of Dicedare: a terminal parser (xterm.js headless) reads
// what the game writes, and the 80x25 picture is painted on a canvas in
// whole device pixels, so half blocks and frames join with no seam at any
// size. Keys and clicks become terminal input, tones play through Web
// Audio, the Top Ten file lives in localStorage, and the page's controls
// sit below the picture. The game calls in through DicedareHost.
import { $ } from './screen.js';
import { showFailure, cannotRun } from './failure.js';
import { createTerminal } from './terminal.js';
import { createPainters } from './painters.js';
import { createRenderer } from './renderer.js';
import { createFit } from './fit.js';
import { createInput } from './input.js';
import { listenForKeys } from './keys.js';
import { listenForMouse } from './mouse.js';
import { createTouch } from './touch.js';
import { createSound } from './sound.js';
import { createScores } from './scores.js';
import { records } from './records.js';
import { listenForControls } from './controls.js';
import { newHost, addGameCalls } from './host.js';
import { listenForStartFailure, startGameModule } from './loader.js';
import { room } from './room.js';

function start() {
  const why = cannotRun();
  if (why) {
    showFailure(...why);
    return;
  }
  const stage = $('stage');
  const canvas = $('screen');
  const host = newHost();
  const { term, cursor } = createTerminal();
  let renderer = null;
  let fit = null;
  const painters = createPainters(canvas, host, { redrawAll: () => renderer.redrawAll(), place: () => fit.fit() });
  renderer = createRenderer(term, cursor, host, painters);
  fit = createFit(stage, painters, renderer);

  const input = createInput(host);
  const touch = createTouch(canvas, host, input);
  // While a name is typed on a touch screen the keys go to its text field.
  const focusGame = () => (touch.typingNow() ? touch.field : canvas).focus({ preventScroll: true });
  listenForKeys(canvas, host, input, touch, focusGame);
  listenForMouse(stage, canvas, term, input, focusGame);
  const sound = createSound(host);
  sound.listen();
  const scores = createScores(host, input);
  let game = null;
  listenForControls(host, input, focusGame, () => { if (game && game._dd_web_quit) game._dd_web_quit(); });

  addGameCalls(host, { term, stage, canvas, input, touch, sound, scores, painters, fit, focusGame });
  window.DicedareHost = host;
  // For tests: the Top Ten's locks as the page sees them.
  window.DicedareRecords = records;
  const notStarted = listenForStartFailure(host);
  focusGame();
  // In a room of a server the game runs there, not in the page.
  const inRoom = room.wanted(window.location);
  if (!inRoom) room.offer();
  game = inRoom ? room.start(host) : startGameModule(notStarted);
}

start();
