// DicedareHost, the page's side of the game's platform: what the game (its
// WebAssembly, or a room's server through room.js) calls, and what tests
// read of the page.
import { $, PALETTE } from './screen.js';
import { narrate } from './narration.js';
import { keepForOffline } from './offline.js';
import { records } from './records.js';

// The host's state, before any part of the page is made.
export function newHost() {
  return {
    firstFrameAt: 0, firstWritten: false, tonesHeard: 0, underWay: false,
    inputLog: [],  // the last inputs handed to the game, for tests
    paints: 0, cellsDrawn: 0, waits: 0, finishedCode: null, offlineError: '',
  };
}

// What tests ask of the page beyond the game's calls.
function addLooks(host, { term, canvas, painters, fit, sound, focusGame }) {
  Object.assign(host, {
    term,
    renderer: () => (painters.inWorker() ? 'canvas in a worker' : 'canvas'),
    toneLog: sound.toneLog,
    audioState: sound.state,
    muted: sound.muted,
    screenBox: () => {
      const r = canvas.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    },
    cellPixels: fit.cellPixels,
    focus: focusGame,
    // For tests: the worker goes as if it had failed.
    stopPainter: () => painters.drawOnPage(),
  });
}

function finish(host, { input, touch, sound }, code, messages) {
  host.finishedCode = code;
  host.underWay = false;
  input.stopWaiting();
  sound.setTone(0);
  touch.show();
  const again = $('again');
  again.href = './' + window.location.search;
  again.hidden = false;
  if (messages) {
    $('messages').textContent = messages;
    $('messages').hidden = false;
  }
  again.focus();
}

function seed() {
  const a = new Uint32Array(1);
  if (window.crypto && crypto.getRandomValues) crypto.getRandomValues(a);
  return (a[0] ^ Date.now() ^ Math.floor(performance.now() * 1000)) >>> 0;
}

// 0: the start-up letters of the address; else the page's own address.
function text(which) {
  if (which === 0) {
    const query = window.location.search.slice(1);
    try { return decodeURIComponent(query).slice(0, 200); } catch (e) { return query.slice(0, 200); }
  }
  return (window.location.host + window.location.pathname).replace(/[^\x20-\x7e]/g, '?').slice(0, 60);
}

export function addGameCalls(host, parts) {
  const { term, stage, input, touch, sound, scores } = parts;
  addLooks(host, parts);
  Object.assign(host, {
    write(bytes) {
      if (!this.firstWritten) keepForOffline(this);
      this.firstWritten = true;
      // The parser reads what follows a key at once, in the same turn, and
      // anything else in a task of its own. Said to follow one, the game's
      // picture is read while the game has the thread anyway: one wake-up of
      // the page fewer per picture.
      term.input('', true);
      term.write(bytes);
    },
    wait(timeoutMs, wakeUp) {
      this.waits++;
      if (this.finishedCode !== null) return;  // ended from outside: never resumed
      input.wait(timeoutMs, wakeUp);
    },
    inputWaiting() { return input.pending() > 0; },
    takeInput(into) { return input.take(into); },
    setBorder(colour) { stage.style.background = PALETTE[colour & 15]; },
    setUnderWay(on) { this.underWay = on; },
    offer(keys, typing, text, takes) { touch.offer(keys, typing, text, takes); },
    narrate(text) { narrate(text); },
    tone(next, agoMs) { sound.setTone(next, agoMs); },
    seed,
    text,
    fileRead(name, into) { return scores.read(name, into); },
    fileWrite(name, bytes) { return scores.write(name, bytes); },
    // A save reads, merges and writes between these two (the game waits for
    // the first): other tabs of this page take turns with it.
    fileLock(name, granted) { records.lock(name, granted); },
    fileUnlock(name) { records.unlock(name); },
    fileNews() { return scores.takeNews(); },
    finished(code, messages) { finish(this, parts, code, messages); },
  });
}
