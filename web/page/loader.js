// The game's WebAssembly: the module the page's head began to compile, else
// a fetch of its own; a failure of either reaches the player as a readable
// page.
import { showFailure } from './failure.js';

// What a failure to start tells the player; listening from the start-up on.
export function listenForStartFailure(host) {
  function notStarted(what) {
    if (host.finishedCode !== null || host.firstWritten) return;
    showFailure('Dicedare could not start', 'The game\'s WebAssembly did not load (' + String(what).slice(0, 200) +
                '). Reloading the page may help; if it does not, the files on the server are incomplete.');
  }
  // A failed fetch of the WebAssembly surfaces as an unhandled rejection, a
  // broken file as an abort.
  window.addEventListener('unhandledrejection', (e) => notStarted(e.reason && e.reason.message || e.reason));
  return notStarted;
}

export function startGameModule(notStarted) {
  function instantiateWasm(imports, receive) {
    const fetchAgain = () => fetch('dicedare.wasm').then((r) => {
      if (!r.ok) throw new Error('dicedare.wasm: HTTP ' + r.status);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.compile(bytes));
    (window.dicedareWasm || Promise.reject(new Error('not begun'))).catch(fetchAgain)
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module)))
      .catch((e) => notStarted(e && e.message || e));
    return {};
  }
  return startDicedare({ onAbort: notStarted, instantiateWasm });
}
