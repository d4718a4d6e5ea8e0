// Tones to the millisecond, as a case of web/test/browser_test.js: the samples
// the page's gain sends towards the output are recorded (an audio worklet
// between the gain and the destination), and every tone heard lasts what
// the game asked for, within one render quantum (3 ms), whether it comes
// right after another, after 1, 2 or 5 s of silence (the output suspended
// and woken again), or among the dice clicks and lost-die tones of a turn.
'use strict';

const { sleep, waitFor } = require('./helpers.js');
const steps = require('./steps.js');

const WITHIN_MS = 3;
const BEEP_MS = 100;  // the editor's refusal, at Left in the first column

// Runs in the page before its scripts: the page's AudioContext gets a tap in
// place of its destination, and the tap feeds a recorder that notes the
// first and last sample of every run of sound (a gap of a few samples, where
// the square wave crosses zero, does not end a run).
function installRecorder() {
  self.heard = [];
  self.asked = [];
  const source = `class Recorder extends AudioWorkletProcessor {
    constructor() { super(); this.on = false; this.first = 0; this.last = 0;
      this.port.onmessage = () => { this.on = false; }; }
    process(inputs) {
      const samples = inputs[0] && inputs[0][0];
      for (let i = 0; samples && i < samples.length; i++) {
        const at = currentFrame + i;
        if (Math.abs(samples[i]) > 1e-4) {
          if (!this.on) { this.on = true; this.first = at; }
          this.last = at;
        } else if (this.on && at - this.last > 32) {
          this.on = false;
          this.port.postMessage({ first: this.first, end: this.last + 1, rate: sampleRate });
        }
      }
      return true;
    }
  }
  registerProcessor('recorder', Recorder);`;
  const Base = window.AudioContext;
  window.AudioContext = class extends Base {
    constructor(...args) {
      super(...args);
      const out = super.destination;
      this.tap = this.createGain();
      this.tap.connect(out);
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      this.audioWorklet.addModule(url).then(() => {
        self.recorder = new AudioWorkletNode(this, 'recorder', { numberOfOutputs: 0 });
        self.recorder.port.onmessage = (e) => self.heard.push(e.data);
        this.tap.connect(self.recorder);
      });
    }
    get destination() { return this.tap; }
  };
}

// The tones the game asked for: runs of sound from a tone's start to the
// next silence, from the times they were meant for.
function askedRuns(asked) {
  const runs = [];
  let from = null;
  for (const t of asked) {
    if (t.hz > 0 && from === null) from = t.at;
    else if (t.hz === 0 && from !== null) {
      const last = runs[runs.length - 1];
      // Back to back on the schedule, they are one sound.
      if (last && from - last.end < 0.5) last.end = t.at;
      else runs.push({ start: from, end: t.at });
      from = null;
    }
  }
  return runs.map((r) => r.end - r.start);
}

module.exports = function addCases(test) {
  const { toNamesBox } = steps;

  test('every tone heard lasts what the game asked, within 3 ms: beeps after 0, 1, 2 and 5 s of silence, a turn\'s clicks and lost dice', async (p) => {
    await p.page.evaluateOnNewDocument(installRecorder);
    await p.open();
    await p.page.evaluate(() => {
      const tone = DicedareHost.tone;
      DicedareHost.tone = function (hz, agoMs) {
        self.asked.push({ hz, at: performance.now() - (agoMs || 0) });
        return tone.call(this, hz, agoMs);
      };
    });
    await toNamesBox(p);
    await waitFor('the recorder', async () => ({ ok: await p.page.evaluate(() => !!self.recorder) }));
    await sleep(1000);
    // From here on, both logs start together.
    await p.page.evaluate(() => { self.asked = []; self.heard = []; self.recorder.port.postMessage('again'); });
    const silences = [0.05, 1, 2, 5];
    for (const s of silences) {
      await sleep(s * 1000);
      await p.press('ArrowLeft');
      await sleep(BEEP_MS + 50);
    }
    const beepsAsked = askedRuns(await p.page.evaluate(() => self.asked));
    // performance.now() is coarsened to a tenth of a millisecond.
    if (beepsAsked.length !== silences.length || beepsAsked.some((ms) => Math.abs(ms - BEEP_MS) > 0.25)) {
      throw new Error('the beeps were not asked for as 100 ms each: ' + beepsAsked);
    }
    // A turn: the blockers' clicks, then a push that scores pips or loses dice.
    await p.type('Ann');
    await p.press('Enter');
    await p.press('Enter');
    await p.waitText('Play against the PC?');
    await p.type('y');
    await p.waitText("Ann's turn", 60000);
    await p.press('Enter');
    await p.waitText('Press \u25C4\u2518 to start your round #1', 60000);
    await p.press('Enter');
    await waitFor('the Push/Stop prompt', async () => ({ ok: (await p.rows())[24].includes('\u2191-Push') }), 60000);
    await p.press('ArrowUp');
    // Scored or lost: the prompt again, or the PC's turn.
    await sleep(500);
    await waitFor('the roll scored', async () => {
      const s = await p.screen();
      return { ok: (await p.rows())[24].includes('\u2191-Push') || s.includes("PC's turn"), show: s };
    }, 60000);
    await sleep(1500);
    const { asked, heard } = await p.page.evaluate(() => ({ asked: self.asked, heard: self.heard }));
    const want = askedRuns(asked);
    const got = heard.map((r) => (r.end - r.first) * 1000 / r.rate);
    const table = want.map((ms, i) => `${ms.toFixed(2)}/${got[i] === undefined ? '-' : got[i].toFixed(2)}`).join(' ');
    const worst = Math.max(...want.map((ms, i) => Math.abs((got[i] ?? Infinity) - ms)));
    console.log(`    ${got.length} tones heard for ${want.length} asked; the worst differs by ${worst.toFixed(2)} ms (asked/heard ms: ${table})`);
    if (want.length < silences.length + 5) throw new Error('too few tones in the turn: ' + table);
    if (got.length !== want.length || !(worst <= WITHIN_MS)) throw new Error('tones heard off their lengths (asked/heard ms): ' + table);
  });

  test('the audio output sleeps when no tone comes: suspended 2 s after the first key, after the last tone, and after a key that woke it', async (p) => {
    const state = () => p.page.evaluate(() => DicedareHost.audioState());
    const sleeps = (what) => waitFor(what, async () => ({ ok: (await state()) === 'suspended', show: await state() }), 5000);
    await p.open();
    await toNamesBox(p);
    await sleeps('the output asleep after the first keys');
    await p.press('ArrowLeft');
    await waitFor('the output awake for the beep', async () => ({ ok: (await state()) === 'running' }), 5000);
    await sleeps('the output asleep after the beep');
    await p.press('F2');  // a new colour, no tone
    await sleeps('the output asleep after a key without a tone');
  });

  test('muted by the page\'s button, a beep is not heard; sound on again, the next one is, whole', async (p) => {
    await p.page.evaluateOnNewDocument(installRecorder);
    await p.open();
    await toNamesBox(p);
    await waitFor('the recorder', async () => ({ ok: await p.page.evaluate(() => !!self.recorder) }));
    await sleep(500);
    await p.page.evaluate(() => { self.heard = []; });
    await p.page.click('#mute');
    await p.press('ArrowLeft');
    await sleep(BEEP_MS + 400);
    const whileMuted = await p.page.evaluate(() => self.heard.length);
    await p.page.click('#mute');
    await p.press('ArrowLeft');
    await waitFor('the beep heard', async () => ({ ok: await p.page.evaluate(() => self.heard.length > 0) }));
    const heard = await p.page.evaluate(() => self.heard.map((r) => (r.end - r.first) * 1000 / r.rate));
    if (whileMuted !== 0 || heard.length !== 1 || Math.abs(heard[0] - BEEP_MS) > WITHIN_MS) {
      throw new Error(`muted: ${whileMuted} tones heard; sound on: ${heard.map((ms) => ms.toFixed(2))} ms`);
    }
  });
};
