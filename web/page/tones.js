// The PC speaker in Web Audio: a square wave whose edges are put on the
// audio clock's own samples. The game says when each tone was meant to
// start and end (its schedule, not the moment its call arrived), and both
// edges of a tone are placed with one mapping of the page's clock to the
// audio clock, so a tone lasts what the game asked for to the sample however
// late its calls come. The mapping is made again only between tones, when
// a tone would otherwise start in the past or lag the picture by too much.
// After a silence the output is suspended (no CPU at an idle prompt); a key
// or a click wakes it ahead of the tones it will bring, and tones asked for
// while it wakes wait for it with their times kept.
export function createTones(options) {
  const { gainLevel, idleMs } = options;
  // How far ahead of now a tone's first edge is put: room for the lateness
  // of the call that ends it. And the most the sound may lag the game
  // before a tone is put closer again.
  const LEAD_S = 0.025;
  const MOST_LAG_S = 0.06;
  let audio = null;
  let osc = null;
  let gain = null;
  let offset = 0;         // audio time = page time (s) + offset
  let sounding = false;   // the last edge put on the clock switched a tone on
  let lastEdge = 0;       // audio time of that edge
  let muted = false;
  let idleTimer = 0;
  let waking = null;      // the resume under way, with the edges that wait for it
  const waiting = [];

  function start() {
    if (audio) return true;
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return false;
    try {
      audio = new Ctx();
      gain = audio.createGain();
      gain.gain.value = 0;
      gain.connect(audio.destination);
      osc = audio.createOscillator();
      osc.type = 'square';
      osc.connect(gain);
      osc.start();
    } catch (e) {
      audio = null;
      return false;
    }
    restIdle();  // no tone may ever come
    return true;
  }

  // The audio time for an edge meant at page time atMs. A tone's first edge
  // may move the mapping; every other edge keeps it.
  function placeEdge(atMs, on) {
    const now = audio.currentTime;
    let t = atMs / 1000 + offset;
    const between = !sounding && lastEdge <= now;
    if (on && between && (t < now + LEAD_S || t > now + MOST_LAG_S)) {
      offset = now + LEAD_S - atMs / 1000;
      t = now + LEAD_S;
    }
    return Math.max(t, now, lastEdge);
  }

  function putEdge(hz, atMs) {
    const t = placeEdge(atMs, hz > 0);
    if (hz > 0) osc.frequency.setValueAtTime(hz, t);
    gain.gain.setValueAtTime(hz > 0 && !muted ? gainLevel : 0, t);
    sounding = hz > 0;
    lastEdge = t;
    if (!sounding) restIdle();
  }

  function restIdle() {
    if (idleTimer) clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      idleTimer = 0;
      if (!sounding && !waking && audio.state === 'running' && audio.currentTime >= lastEdge) audio.suspend();
    }, idleMs + Math.max(0, (lastEdge - audio.currentTime) * 1000));
  }

  function wakeUp() {
    if (waking || audio.state !== 'suspended') return;
    waking = audio.resume().then(() => {
      waking = null;
      for (const e of waiting.splice(0)) putEdge(e.hz, e.atMs);
      if (!sounding) restIdle();
    }, () => { waking = null; waiting.length = 0; });
  }

  return {
    start,
    // A tone of hz (0: silence) meant to begin at page time atMs.
    set(hz, atMs) {
      if (!audio || muted) return;
      if (idleTimer) clearTimeout(idleTimer);
      idleTimer = 0;
      wakeUp();
      if (waking) waiting.push({ hz, atMs });
      else putEdge(hz, atMs);
    },
    // A key or a click: the tones it brings find the output awake.
    ahead() {
      if (!audio || audio.state !== 'suspended') return;
      wakeUp();
    },
    // Muted, the tone on now stops and none is put on the clock until the
    // sound is back.
    setMuted(on) {
      muted = on;
      if (!audio || !on || !sounding) return;
      lastEdge = Math.max(audio.currentTime, lastEdge);
      gain.gain.setValueAtTime(0, lastEdge);
      sounding = false;
      restIdle();
    },
    state: () => (audio ? audio.state : 'none'),
  };
}
