// What goes to the game: the bytes a terminal would send for keys, clicks
// and touch buttons, queued until the game takes them, and the game's
// wake-up while it waits for them.

// The queue; host.inputLog keeps the last inputs for tests.
export function createInput(host) {
  const encoder = new TextEncoder();
  let bytes = new Uint8Array(0);
  let waiter = null;  // the game's wake-up while it waits
  let waitTimer = 0;

  function stopWaiting() {
    waiter = null;
    if (waitTimer) clearTimeout(waitTimer);
    waitTimer = 0;
  }

  function wake() {
    if (!waiter) return;
    const w = waiter;
    stopWaiting();
    w();
  }

  function add(text) {
    host.inputLog.push(text);
    if (host.inputLog.length > 64) host.inputLog.shift();
    const more = encoder.encode(text);
    const joined = new Uint8Array(bytes.length + more.length);
    joined.set(bytes);
    joined.set(more, bytes.length);
    bytes = joined;
    wake();
  }

  // The game waits until input comes or timeoutMs passes (never, if negative).
  function wait(timeoutMs, wakeUp) {
    waiter = wakeUp;
    if (bytes.length > 0) {
      wake();
    } else if (timeoutMs >= 0) {
      waitTimer = setTimeout(wake, timeoutMs);
    }
  }

  // As much of the queue as fits into `into`; how much that was.
  function take(into) {
    const n = Math.min(into.length, bytes.length);
    into.set(bytes.subarray(0, n));
    bytes = bytes.slice(n);
    return n;
  }

  return { add, wake, wait, take, stopWaiting, pending: () => bytes.length, waiting: () => waiter !== null };
}
