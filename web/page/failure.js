// When the page cannot run: a box that says why, in place of the game.
import { $ } from './screen.js';

export function showFailure(title, text) {
  const box = $('failure');
  box.querySelector('h1').textContent = title;
  box.querySelector('p').textContent = text;
  box.hidden = false;
  $('stage').hidden = true;
  $('links').hidden = true;
  $('touch').hidden = true;
  window.DicedareHost = window.DicedareHost || {};
  window.DicedareHost.failed = title;
}

// Why this page cannot run the game here, or null.
export function cannotRun() {
  if (window.location.protocol === 'file:') {
    return ['Dicedare has to be served, not opened as a file',
            'Browsers do not load a game\'s WebAssembly from a file. In the game\'s source folder run ./web.sh ' +
            'and open http://localhost:8000, or copy the build-web folder to any web server.'];
  }
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function' || !window.XtermHeadless ||
      typeof window.startDicedare !== 'function') {
    return ['Dicedare cannot run in this browser',
            'It needs WebAssembly, which this browser does not offer or has switched off. ' +
            'A current Firefox, Chromium, Chrome, Edge or Safari runs it.'];
  }
  return null;
}
