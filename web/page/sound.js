// The game's tones through Web Audio, and the page's mute button. Browsers
// start audio only after a gesture: the first key or click. Every key or
// click after it wakes a suspended output ahead of its tones.
import { $ } from './screen.js';
import { createTones } from './tones.js';

const MUTE_KEY = 'dicedare-page:muted';
// The tone's loudness, and how long the audio output idles before it is
// suspended so a silent page costs no CPU.
const TONE_GAIN = 0.06;
const AUDIO_IDLE_MS = 2000;

export function createSound(host) {
  let hz = 0;
  let muted = false;
  try { muted = window.localStorage.getItem(MUTE_KEY) === '1'; } catch (e) { /* storage off: not muted */ }
  const tones = createTones({ gainLevel: TONE_GAIN, idleMs: AUDIO_IDLE_MS });
  tones.setMuted(muted);

  // The last tones asked for, with the times they were meant for, for anyone
  // checking timings.
  const toneLog = [];

  // A tone (0: silence) meant to have begun agoMs before now.
  function setTone(next, agoMs = 0) {
    const at = performance.now() - agoMs;
    if (next !== hz) {
      toneLog.push({ hz: next, at });
      if (toneLog.length > 64) toneLog.shift();
      if (next > 0) host.tonesHeard++;
    }
    hz = next;
    tones.set(hz, at);
  }

  function showMute() {
    const button = $('mute');
    button.setAttribute('aria-pressed', String(muted));
    button.textContent = muted ? 'Sound: off' : 'Sound: on';
  }

  // Called after the keys' own listener is in place, so that it comes second.
  function listen() {
    const startAudio = () => { if (tones.start()) tones.ahead(); };
    ['keydown', 'pointerdown'].forEach((type) => window.addEventListener(type, startAudio, { capture: true }));
    $('mute').addEventListener('click', () => {
      muted = !muted;
      try { window.localStorage.setItem(MUTE_KEY, muted ? '1' : '0'); } catch (e) { /* kept for this visit */ }
      showMute();
      tones.setMuted(muted);
    });
    showMute();
  }

  return { setTone, listen, toneLog: () => toneLog.slice(), muted: () => muted, state: () => tones.state() };
}
