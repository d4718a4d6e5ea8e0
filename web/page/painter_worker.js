// The painter in a worker, on the canvas the page hands over: its first
// message brings the pixel module, the canvas and the size; then the
// changed cells of each picture.
import { createPainter } from './painter.js';

const painter = createPainter();
let ready = false;
self.onmessage = (e) => {
  const m = e.data;
  if (m.code) painter.setCode(m.code);
  if (m.canvas) painter.setCanvas(m.canvas);
  if (m.size) painter.setSize(m.size);
  if (m.cells) painter.draw(m.cells, m.cols);
  // The page learns when the game's first picture was made, in its time.
  if (m.report) self.postMessage({ drawnAt: performance.timeOrigin + performance.now() });
  if (m.takeover) self.postMessage({ takenOver: true });
  if (!ready && painter.ready()) {
    ready = true;
    self.postMessage({ ready: true });
  }
};
