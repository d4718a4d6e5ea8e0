// The terminal build in a private tmux server at 80x25, for comparing its
// screens with the page's row for row.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { trimRows, Screen } = require('./helpers.js');

const TMUX_KEYS = { Escape: 'Escape', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
                    Backspace: 'BSpace' };

class TmuxRun extends Screen {
  constructor(binary, args, scoreFile) {
    super();
    this.who = 'terminal build: ';
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'dicedare-web-ref-'));
    if (scoreFile) fs.writeFileSync(path.join(this.dir, 'DCDARE.SCR'), scoreFile);
    this.socket = 'dicedare-web-' + process.pid + '-' + Math.floor(Math.random() * 1e9);
    // The page draws the picture of a UTF-8 locale, so the build it is compared
    // with gets one too, whatever the runner has (a fresh system has none).
    const command = `unset LC_ALL LC_CTYPE LANGUAGE; export LANG=C.UTF-8; cd '${this.dir}' && ` +
                    `exec '${binary}' ${args.join(' ')}`;
    this.tmux(['start-server', ';', 'set-option', '-g', 'default-terminal', 'xterm-256color', ';',
               'set-option', '-g', 'status', 'off', ';', 'set-option', '-g', 'exit-empty', 'off', ';',
               'new-session', '-d', '-s', 'dd', '-x', '80', '-y', '25', 'sh', '-c', command]);
  }
  tmux(args) {
    return childProcess.execFileSync('tmux', ['-u', '-L', this.socket, '-f', '/dev/null', ...args],
                                     { encoding: 'utf8', env: { ...process.env, TMUX: '' } });
  }
  rows() {
    const text = this.tmux(['capture-pane', '-p', '-t', 'dd']);
    const rows = text.split('\n').slice(0, 25);
    while (rows.length < 25) rows.push('');
    return trimRows(rows);
  }
  // Keys by the names the page's tests give them, so that one sequence of
  // steps drives both builds.
  press(key) { this.tmux(['send-keys', '-t', 'dd', TMUX_KEYS[key] || key]); }
  type(text) { this.tmux(['send-keys', '-t', 'dd', '-l', text]); }
  close() {
    try { this.tmux(['kill-server']); } catch (e) { /* already gone */ }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

module.exports = { TmuxRun };
