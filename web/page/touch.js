// On a touch screen the keys the prompt on view answers to are buttons (the
// game says which, with their legends), and a prompt that takes a name
// opens the screen's own keyboard on a text field: what is typed there goes
// to the game as typed.
import { $ } from './screen.js';
import { CSI, SPECIAL, keyBytes } from './keys.js';

export function createTouch(canvas, host, input) {
  const coarse = window.matchMedia('(pointer: coarse)');
  const touchBox = $('touch');
  const touchKeys = $('touch-keys');
  const touchForm = $('touch-typing');
  const touchText = $('touch-text');
  let offer = { keys: '', typing: false, text: '', takes: new Set() };
  let shownKeys = null;
  let typedSent = '';  // the field's text as the game has been sent it
  let composing = false;
  const END = CSI + SPECIAL.End;
  const RIGHT = CSI + SPECIAL.ArrowRight;
  const DELETE = CSI + SPECIAL.Delete;
  const BACKSPACE = '\x7f';

  function typingNow() { return coarse.matches && offer.typing && host.finishedCode === null; }

  function showOffer() {
    const on = coarse.matches && host.finishedCode === null;
    touchBox.hidden = !on;
    if (on && shownKeys !== offer.keys) {
      shownKeys = offer.keys;
      touchKeys.replaceChildren(...offer.keys.split('\n').filter(Boolean).map((line) => {
        const [label, bytes] = line.split('\t');
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = label;
        b.dataset.bytes = bytes;
        return b;
      }));
    }
    const typing = typingNow();
    if (typing && touchForm.hidden) {
      touchForm.hidden = false;
      touchText.value = typedSent = offer.text;
      touchText.focus({ preventScroll: true });
    } else if (!typing && !touchForm.hidden) {
      touchForm.hidden = true;
      // The screen's keyboard closes with the field.
      if (document.activeElement === touchText) canvas.focus({ preventScroll: true });
    }
    // The game's own changes to the name (F3 empties it) show in the field,
    // once it has taken everything typed.
    if (typing && !composing && input.pending() === 0 && offer.text !== typedSent) {
      touchText.value = typedSent = offer.text;
    }
  }
  coarse.addEventListener('change', showOffer);

  // A tap keeps the keyboard where it was: in the name field while typing.
  touchKeys.addEventListener('pointerdown', (e) => e.preventDefault());
  touchKeys.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (b && host.finishedCode === null) input.add(b.dataset.bytes);
  });

  // An input that brings a character the prompt does not take (an accent
  // the game cannot show, an emoji), whether typed, composed or put in by a
  // correction, is refused in the field itself: the field goes back to what
  // the game holds, the caret as far from the end as it was (a composition
  // in progress ends with it). False when nothing was refused.
  function refuseInField() {
    const now = touchText.value;
    if ([...now].every((c) => offer.takes.has(c))) return false;
    const fromEnd = now.length - (touchText.selectionEnd ?? now.length);
    touchText.value = typedSent;
    const at = Math.max(0, typedSent.length - fromEnd);
    touchText.setSelectionRange(at, at);
    composing = false;  // the browser says no end of it
    return true;
  }

  // What changed in the field since the last time goes to the game: the
  // cursor to the end, a Backspace per character gone (the editor's last
  // column takes a Del), then what is new. A refusal sounds as the game's
  // own: the editor beeps at a step past the end of the text.
  touchText.addEventListener('input', () => {
    const refused = refuseInField();
    const was = [...typedSent];
    const now = [...touchText.value];
    let same = 0;
    while (same < was.length && same < now.length && was[same] === now[same]) same++;
    const gone = was.length - same;
    let bytes = gone === 0 ? '' : was.length >= touchText.maxLength ? DELETE + BACKSPACE.repeat(gone - 1)
                                                                     : BACKSPACE.repeat(gone);
    bytes += now.slice(same).join('');
    typedSent = touchText.value;
    if (refused) bytes += RIGHT;
    if (bytes) input.add(END + bytes);
  });
  touchText.addEventListener('compositionstart', () => { composing = true; });
  touchText.addEventListener('compositionend', () => { composing = false; });
  touchForm.addEventListener('submit', (e) => {
    e.preventDefault();
    touchText.value = typedSent = '';
    input.add('\r');
  });
  // A keyboard's other keys in the field (Esc, F1, the arrows) are the game's.
  function keyInField(e) {
    if (e.key === 'Enter' || e.key === 'Backspace' || e.isComposing) return;
    const bytes = keyBytes(e);
    if (bytes === null || ([...e.key].length === 1 && !e.altKey)) return;
    e.preventDefault();
    input.add(bytes);
  }

  return {
    field: touchText,
    keyInField,
    typingNow,
    show: showOffer,
    // What the prompt on view offers: its buttons (a label and its bytes, a
    // line each), whether it takes typing, its text and the characters it takes.
    offer(keys, typing, text, takes) {
      offer = { keys, typing, text, takes: new Set(takes) };
      showOffer();
    },
  };
}
