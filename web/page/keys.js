// Keys as a terminal sends them. F1-F10, Esc, Tab and the editing keys are
// the game's even where the browser has a use for them; anything with Ctrl
// or Meta other than the editing keys (Ctrl-W, -T, -L, -Tab, -Plus, -Minus)
// and F11/F12 stay the browser's.
export const CSI = '\x1b[';
export const SPECIAL = {
  ArrowUp: 'A', ArrowDown: 'B', ArrowRight: 'C', ArrowLeft: 'D', Home: 'H', End: 'F',
  Insert: '2~', Delete: '3~', PageUp: '5~', PageDown: '6~',
  F1: 'OP', F2: 'OQ', F3: 'OR', F4: 'OS', F5: '15~', F6: '17~', F7: '18~', F8: '19~', F9: '20~', F10: '21~',
};

// The bytes for a key event, or null when the key stays the browser's.
export function keyBytes(e) {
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

// Shift+Tab, the one way from the game to the controls by keyboard.
function toControls(e) {
  e.preventDefault();
  const controls = [...document.querySelectorAll('#links a:not([hidden]), #links button:not([hidden])')];
  if (controls.length) controls[controls.length - 1].focus();
}

// Keys on the game go to it; in the touch name field, to the field's own
// handling; in the page's controls, Esc goes back to the game.
export function listenForKeys(canvas, host, input, touch, focusGame) {
  window.addEventListener('keydown', (e) => {
    if (document.activeElement === touch.field) {
      touch.keyInField(e);
      return;
    }
    const onGame = document.activeElement === canvas || document.activeElement === document.body ||
                   document.activeElement === null;
    if (!onGame) {
      if (e.key === 'Escape') {
        e.preventDefault();
        focusGame();
      }
      return;
    }
    if (host.finishedCode !== null) return;
    if (e.key === 'Tab' && e.shiftKey && !e.ctrlKey && !e.altKey) {
      toControls(e);
      return;
    }
    if (e.isComposing) return;
    const bytes = keyBytes(e);
    if (bytes === null) return;
    e.preventDefault();
    if (document.activeElement !== canvas) focusGame();
    input.add(bytes);
  }, { capture: true });
}
