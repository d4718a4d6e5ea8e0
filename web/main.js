// The page's side of Dicedare: xterm.js as the 80x25 screen, the keyboard and
// the mouse as terminal input, a square-wave tone through Web Audio, the Top
// Ten file in localStorage, and the links beside the picture. The game
// (dicedare.js and its WebAssembly) calls in through DicedareHost.
'use strict';

(function () {
  const COLS = 80;
  const ROWS = 25;
  // The PC text palette, by colour number.
  const PALETTE = ['#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA', '#AA5500', '#AAAAAA',
                   '#555555', '#5555FF', '#55FF55', '#55FFFF', '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF'];
  const STORE_PREFIX = 'dicedare/';
  const SCORE_FILE = 'DCDARE.SCR';
  const SCORE_BYTES = 240;
  // The tone's loudness, and how long the audio output idles before it is
  // suspended so a silent page costs no CPU.
  const TONE_GAIN = 0.06;
  const AUDIO_IDLE_MS = 2000;

  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const status = (text) => { $('status').textContent = text; };

  // ---------------------------------------------------------------- screen
  // The ANSI colours in PC order differ (1 is red there, blue here).
  const theme = {
    background: PALETTE[0], foreground: PALETTE[7], cursor: PALETTE[7], cursorAccent: PALETTE[0],
    black: PALETTE[0], red: PALETTE[4], green: PALETTE[2], yellow: PALETTE[6],
    blue: PALETTE[1], magenta: PALETTE[5], cyan: PALETTE[3], white: PALETTE[7],
    brightBlack: PALETTE[8], brightRed: PALETTE[12], brightGreen: PALETTE[10], brightYellow: PALETTE[14],
    brightBlue: PALETTE[9], brightMagenta: PALETTE[13], brightCyan: PALETTE[11], brightWhite: PALETTE[15],
  };
  let fontSize = 16;
  const term = new Terminal({
    cols: COLS, rows: ROWS, scrollback: 0, fontSize: fontSize, lineHeight: 1, letterSpacing: 0,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, Menlo, monospace',
    customGlyphs: true, screenReaderMode: true, cursorBlink: false, drawBoldTextInBrightColors: false,
    minimumContrastRatio: 1, allowTransparency: false, theme: theme,
  });
  term.open($('screen'));
  // Block and box glyphs drawn by the renderer itself join up cell to cell.
  // WebGL draws them (customGlyphs) but only pays off on a real GPU: drawn in
  // software it holds up the page's timers, and the tones with them. The DOM
  // renderer draws them from the font.
  function hardwareWebgl() {
    let gl = null;
    try { gl = document.createElement('canvas').getContext('webgl2'); } catch (e) { return false; }
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : '';
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return !/swiftshader|llvmpipe|software/i.test(name);
  }
  let renderer = 'dom';
  if (hardwareWebgl()) {
    // Fetched only where it is used, so the first frame never waits for it.
    const script = document.createElement('script');
    script.src = 'addon-webgl.js';
    script.onload = () => {
      try {
        const webgl = new WebglAddon.WebglAddon();
        webgl.onContextLoss(() => { webgl.dispose(); renderer = 'dom'; });
        term.loadAddon(webgl);
        renderer = 'webgl';
      } catch (e) {
        renderer = 'dom';
      }
    };
    document.head.appendChild(script);
  }

  // The game asks for the PC's blinking cursor shapes; a blinking cursor on
  // the page would keep the browser busy at every idle prompt, so the page
  // shows the same shape standing still.
  term.parser.registerCsiHandler({ intermediates: ' ', final: 'q' }, (params) => {
    const shape = params.length ? params[0] : 0;
    term.options.cursorStyle = shape === 3 || shape === 4 ? 'underline' : shape === 5 || shape === 6 ? 'bar' : 'block';
    term.options.cursorBlink = false;
    return true;
  });

  // The largest font that shows all 80x25 cells in the window.
  function fitToWindow() {
    const box = term.element.querySelector('.xterm-screen').getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    const scale = Math.min(stage.clientWidth / box.width, stage.clientHeight / box.height);
    const next = Math.max(6, Math.floor(fontSize * scale));
    if (next !== fontSize) {
      fontSize = next;
      term.options.fontSize = fontSize;
      const after = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      if ((after.width > stage.clientWidth || after.height > stage.clientHeight) && fontSize > 6) {
        term.options.fontSize = --fontSize;
      }
    }
  }
  let fitPending = false;
  window.addEventListener('resize', () => {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => { fitPending = false; fitToWindow(); });
  });
  fitToWindow();
  term.focus();

  // ---------------------------------------------------------------- input
  const encoder = new TextEncoder();
  let input = new Uint8Array(0);
  let waiter = null;  // the game's wake-up while it waits
  let waitTimer = 0;

  function wake() {
    if (!waiter) return;
    const w = waiter;
    waiter = null;
    if (waitTimer) clearTimeout(waitTimer);
    waitTimer = 0;
    w();
  }

  function addInput(bytes) {
    const joined = new Uint8Array(input.length + bytes.length);
    joined.set(input);
    joined.set(bytes, input.length);
    input = joined;
    wake();
  }
  term.onData((data) => addInput(encoder.encode(data)));
  // Mouse reports in the old single-byte form come as binary.
  term.onBinary((data) => addInput(Uint8Array.from(data, (c) => c.charCodeAt(0) & 0xff)));

  // ---------------------------------------------------------------- sound
  // Browsers start audio only after a gesture: the first key or click.
  let audio = null;
  let osc = null;
  let gain = null;
  let hz = 0;
  let idleTimer = 0;

  function startAudio() {
    if (audio) return;
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return;
    try {
      audio = new Ctx();
      gain = audio.createGain();
      gain.gain.value = 0;
      gain.connect(audio.destination);
      osc = audio.createOscillator();
      osc.type = 'square';
      osc.connect(gain);
      osc.start();
      setTone(hz);
    } catch (e) {
      audio = null;
    }
  }
  ['keydown', 'pointerdown'].forEach((type) => window.addEventListener(type, startAudio, { capture: true }));

  // The last tones asked for, with their times, for anyone checking timings.
  const toneLog = [];

  function setTone(next) {
    if (next !== hz) {
      toneLog.push({ hz: next, at: performance.now() });
      if (toneLog.length > 64) toneLog.shift();
      if (next > 0) window.DicedareHost.tonesHeard++;
    }
    hz = next;
    if (!audio) return;
    const t = audio.currentTime;
    if (hz > 0) {
      if (idleTimer) clearTimeout(idleTimer);
      idleTimer = 0;
      if (audio.state === 'suspended') audio.resume();
      osc.frequency.setValueAtTime(hz, t);
      gain.gain.setValueAtTime(TONE_GAIN, t);
    } else {
      gain.gain.setValueAtTime(0, t);
      if (!idleTimer) {
        idleTimer = setTimeout(() => { idleTimer = 0; if (hz === 0 && audio.state === 'running') audio.suspend(); },
                               AUDIO_IDLE_MS);
      }
    }
  }

  // ---------------------------------------------------------------- files
  function fileGet(name) {
    let text = null;
    try { text = window.localStorage.getItem(STORE_PREFIX + name); } catch (e) { return null; }
    if (text === null) return null;
    try {
      return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    } catch (e) {
      return new Uint8Array(0);  // not ours: an empty table
    }
  }

  function filePut(name, bytes) {
    try {
      window.localStorage.setItem(STORE_PREFIX + name, btoa(String.fromCharCode.apply(null, bytes)));
      return true;
    } catch (e) {
      return false;
    }
  }

  $('download').addEventListener('click', (event) => {
    event.preventDefault();
    const bytes = fileGet(SCORE_FILE);
    if (!bytes) {
      status('No Top Ten saved yet.');
      return;
    }
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = SCORE_FILE;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  });

  $('load').addEventListener('click', (event) => {
    event.preventDefault();
    $('load-file').click();
  });
  $('load-file').addEventListener('change', () => {
    const file = $('load-file').files[0];
    if (!file) return;
    file.arrayBuffer().then((buffer) => {
      // The game reads whole records of the first 240 bytes; the rest is never used.
      if (!filePut(SCORE_FILE, new Uint8Array(buffer.slice(0, SCORE_BYTES)))) {
        status('The browser would not store the scores.');
        return;
      }
      // The game reads its Top Ten as it starts and writes it as it ends.
      window.location.reload();
    });
  });

  // Leaving the page while the game waits ends it as a hang-up ends it on a
  // terminal: a changed Top Ten is saved first.
  window.addEventListener('pagehide', () => {
    if (waiter && window.DicedareHost.finishedCode === null && typeof Module !== 'undefined' && Module._dd_web_quit) {
      Module._dd_web_quit();
    }
  });

  // ---------------------------------------------------------------- the game's calls
  window.DicedareHost = {
    term: term,
    renderer: () => renderer,
    firstFrameAt: 0,
    firstWritten: false,
    tonesHeard: 0,
    toneLog: () => toneLog.slice(),
    audioState: () => (audio ? audio.state : 'none'),
    finishedCode: null,
    write(bytes) {
      if (!this.firstFrameAt && !this.firstWritten) {
        this.firstWritten = true;
        // Shown once the terminal has taken the bytes in and the next frame painted.
        term.write(bytes, () => requestAnimationFrame(() => { this.firstFrameAt = performance.now(); }));
      } else {
        term.write(bytes);
      }
    },
    wait(timeoutMs, wakeUp) {
      if (this.finishedCode !== null) return;  // ended from outside: never resumed
      waiter = wakeUp;
      if (input.length > 0) {
        wake();
      } else if (timeoutMs >= 0) {
        waitTimer = setTimeout(wake, timeoutMs);
      }
    },
    takeInput(into) {
      const n = Math.min(into.length, input.length);
      into.set(input.subarray(0, n));
      input = input.slice(n);
      return n;
    },
    setBorder(colour) {
      stage.style.background = PALETTE[colour & 15];
    },
    tone(next) { setTone(next); },
    seed() {
      const a = new Uint32Array(1);
      if (window.crypto && crypto.getRandomValues) crypto.getRandomValues(a);
      return (a[0] ^ Date.now() ^ Math.floor(performance.now() * 1000)) >>> 0;
    },
    text(which) {
      if (which === 0) {
        const query = window.location.search.slice(1);
        try { return decodeURIComponent(query).slice(0, 200); } catch (e) { return query.slice(0, 200); }
      }
      return (window.location.host + window.location.pathname).replace(/[^\x20-\x7e]/g, '?').slice(0, 60);
    },
    fileRead(name, into) {
      const bytes = fileGet(name);
      if (!bytes) return -1;
      const n = Math.min(into.length, bytes.length);
      into.set(bytes.subarray(0, n));
      return n;
    },
    fileWrite(name, bytes) { return filePut(name, bytes); },
    finished(code, messages) {
      this.finishedCode = code;
      waiter = null;
      if (waitTimer) clearTimeout(waitTimer);
      waitTimer = 0;
      setTone(0);
      term.blur();
      const again = $('again');
      again.href = './' + window.location.search;
      again.hidden = false;
      if (messages) {
        $('messages').textContent = messages;
        $('messages').hidden = false;
      }
      again.focus();
    },
  };
})();
