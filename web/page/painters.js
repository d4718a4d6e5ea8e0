// Who paints the picture: the page draws the first pictures itself, since a
// worker takes a moment to start and the first frame should not wait for
// it; then a worker, where the browser can hand a canvas over, so that a
// picture costs the page's own thread a scan of the cells and no pass of
// the browser's page pipeline (most of what an animated screen cost).
//
// The worker's canvas lies under the page's, transparent to the mouse and
// hidden from screen readers. Once the worker has drawn a whole picture and
// that picture has reached the screen, the page's canvas turns transparent
// (it keeps the keys and clicks) and the page stops drawing. Should the
// worker fail, the page draws again.
import { $ } from './screen.js';
import { createPainter } from './painter.js';

const HANDOVER = { none: 0, starting: 1, whole: 2, sent: 3, done: 4 };

// hooks: redrawAll() (every cell is sent again), place() (the canvases are
// laid out again).
export function createPainters(canvas, host, hooks) {
  const pixelCode = Uint8Array.from(atob(dicedarePixels), (c) => c.charCodeAt(0));
  const state = { lastSize: null, local: null, worker: null, workerCanvas: null, handover: HANDOVER.none,
                  workerStarted: false };

  function pagePainter() {
    const p = createPainter();
    p.setCode(pixelCode);
    p.setCanvas(canvas);
    if (state.lastSize) p.setSize(state.lastSize);
    return p;
  }
  state.local = pagePainter();
  const inWorker = () => state.handover === HANDOVER.done;

  // The loading word gives way to the game's first picture.
  function noteFirstFrame(at) {
    host.firstFrameAt = at;
    $('loading').hidden = true;
  }

  function send(m, transfer) {
    if (m.size) state.lastSize = m.size;
    const { local } = state;
    if (local) {
      if (m.size) local.setSize(m.size);
      if (m.cells) {
        local.draw(m.cells, m.cols);
        if (m.report && !host.firstFrameAt) {
          noteFirstFrame(performance.now());
          // Once this picture is on its way to the screen (the next frame's
          // turn comes after it), the worker can start.
          requestAnimationFrame(() => setTimeout(startWorker));
        }
      }
    }
    if (!state.worker || (m.cells && state.handover < HANDOVER.whole)) return;
    if (m.cells && state.handover === HANDOVER.whole) {
      m.takeover = true;
      state.handover = HANDOVER.sent;
    }
    state.worker.postMessage(m, transfer);
  }

  function drawOnPage() {
    if (state.worker) state.worker.terminate();
    state.worker = null;
    if (state.workerCanvas) state.workerCanvas.remove();
    state.workerCanvas = null;
    state.handover = HANDOVER.none;
    canvas.style.opacity = '';
    if (!state.local) {
      state.local = pagePainter();
      hooks.redrawAll();
    }
  }

  // The worker's canvas takes the size of the frames that reach it: once it
  // has the picture's size, its picture is on its way to the screen, and a
  // frame later it is there.
  function whenArrived() {
    requestAnimationFrame(() => {
      if (!state.worker) return;
      const { workerCanvas, lastSize } = state;
      if (workerCanvas.width !== lastSize.w || workerCanvas.height !== lastSize.h) {
        whenArrived();
        return;
      }
      requestAnimationFrame(() => {
        if (!state.worker) return;
        state.handover = HANDOVER.done;
        canvas.style.opacity = '0';
        state.local = null;
        canvas.width = 1;  // the page's own pixels are no longer shown
        canvas.height = 1;
      });
    });
  }

  function heard(e, source) {
    if (e.data.ready) {
      URL.revokeObjectURL(source);
      state.handover = HANDOVER.whole;
      hooks.redrawAll();
    } else if (e.data.drawnAt) {
      if (!host.firstFrameAt) noteFirstFrame(e.data.drawnAt - performance.timeOrigin);
    } else if (e.data.takenOver && state.worker) {
      whenArrived();
    }
  }

  // The worker starts after the game's first picture: its start takes from
  // the page's thread and from the machine's other core what the first
  // picture needs (in loads taken in turn, first frames came sooner), and
  // the page draws until it takes over anyway. A game that has not drawn
  // within a second (a slow module) does not hold it back.
  function startWorker() {
    if (state.workerStarted) return;
    state.workerStarted = true;
    if (typeof HTMLCanvasElement.prototype.transferControlToOffscreen !== 'function' ||
        typeof Worker !== 'function' || typeof OffscreenCanvas !== 'function') return;
    let source = '';
    try {
      source = URL.createObjectURL(new Blob([dicedarePainterWorker], { type: 'text/javascript' }));
      state.worker = new Worker(source);
    } catch (e) {
      state.worker = null;  // a page that may not start workers keeps drawing on its own
      return;
    }
    const workerCanvas = document.createElement('canvas');
    state.workerCanvas = workerCanvas;
    workerCanvas.id = 'screen-painted';
    workerCanvas.setAttribute('aria-hidden', 'true');
    canvas.before(workerCanvas);
    const offscreen = workerCanvas.transferControlToOffscreen();
    state.worker.postMessage({ code: pixelCode, canvas: offscreen, size: state.lastSize }, [offscreen]);
    state.handover = HANDOVER.starting;
    state.worker.onmessage = (e) => heard(e, source);
    state.worker.onerror = (e) => {
      e.preventDefault();
      drawOnPage();
    };
    hooks.place();
  }
  setTimeout(startWorker, 1000);

  return {
    send, inWorker, drawOnPage,
    lastSize: () => state.lastSize,
    canvases: () => (state.workerCanvas ? [canvas, state.workerCanvas] : [canvas]),
  };
}
