// The terminal parser (xterm.js headless) that reads what the game writes,
// with the cursor as the game asks for it.
import { COLS, ROWS } from './screen.js';

// The parser, and the cursor's record: whether it shows and its shape.
export function createTerminal() {
  const term = new XtermHeadless.Terminal({ cols: COLS, rows: ROWS, scrollback: 0, allowProposedApi: true });
  const cursor = { visible: true, shape: 'underline' };
  // The game asks for the PC's cursor shapes; the page shows them standing
  // still (a blinking cursor would keep the browser busy at every prompt).
  term.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, (params) => {
    const shape = params.length ? params[0] : 0;
    cursor.shape = shape === 3 || shape === 4 ? 'underline' : shape === 5 || shape === 6 ? 'bar' : 'block';
    return true;
  });
  const cursorMode = (on) => (params) => {
    for (const p of params) if (p === 25) cursor.visible = on;
    return false;  // the parser keeps its own record too
  };
  term.parser.registerCsiHandler({ prefix: '?', final: 'h' }, cursorMode(true));
  term.parser.registerCsiHandler({ prefix: '?', final: 'l' }, cursorMode(false));
  return { term, cursor };
}
