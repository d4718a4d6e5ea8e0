// The page's own controls under the picture, and leaving the page: after
// any control the keyboard is the game's again, and a game under way asks
// before the page goes.
import { $ } from './screen.js';

function listenForFullScreen(focusGame) {
  const button = $('fullscreen');
  if (!document.fullscreenEnabled) button.hidden = true;
  button.addEventListener('click', () => {
    const done = () => focusGame();
    if (document.fullscreenElement) document.exitFullscreen().then(done, done);
    else document.documentElement.requestFullscreen().then(done, done);
  });
  document.addEventListener('fullscreenchange', () => {
    button.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
  });
}

// quit(): ends a waiting game as a hang-up ends it on a terminal.
export function listenForControls(host, input, focusGame, quit) {
  listenForFullScreen(focusGame);
  // The file chooser's own window closes first; "Play again" leaves the
  // page anyway.
  for (const id of ['download', 'load', 'mute', 'fullscreen']) {
    $(id).addEventListener('click', () => { if (host.finishedCode === null) focusGame(); });
  }
  window.addEventListener('focus', () => {
    if (host.finishedCode === null && (document.activeElement === document.body || document.activeElement === null)) {
      focusGame();
    }
  });
  window.addEventListener('beforeunload', (e) => {
    if (host.underWay && host.finishedCode === null) {
      e.preventDefault();
      e.returnValue = '';
    }
  });
  // Leaving the page while the game waits: a changed Top Ten is saved first.
  window.addEventListener('pagehide', () => {
    if (input.waiting() && host.finishedCode === null) quit();
  });
}
