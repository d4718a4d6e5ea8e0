// The page as a screen of a room on a Dicedare server. The room's game runs
// on the server and sends this screen its own picture as terminal bytes,
// which the page draws with its renderer; keys, clicks, touch buttons and
// the terminal's answers go back as the bytes a terminal sends. The page
// plays the room's tones and speaks its words itself. The start-up runs this
// in place of the game's module when the page was loaded from /r/CODE.

const TOKEN_PREFIX = 'dicedare-room:';
const CODE = /^\/r\/([0-9a-z]{13}|new)$/;

function codeIn(location) {
  const m = CODE.exec(location.pathname);
  return m ? m[1] : null;
}

function remember(room, token) {
  try { window.localStorage.setItem(TOKEN_PREFIX + room, token); } catch (e) { /* storage off: no seat kept */ }
}

function recall(room) {
  try { return window.localStorage.getItem(TOKEN_PREFIX + room) || ''; } catch (e) { return ''; }
}

// The seats, under the picture: a screen takes a player's seat, and the
// host takes back a seat whose screen has gone, or gives it to the PC.
function showSeats(box, m, send) {
  const buttons = [];
  const button = (label, message) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', () => send(message));
    buttons.push(b);
  };
  for (const p of m.players || []) {
    const name = String(p.name);
    const lost = p.taken && !p.here;
    if (m.mine === name) continue;
    if (!m.host && !p.taken && !m.mine) button('Sit as ' + name, { t: 'seat', name: name });
    if (m.host && (lost || p.pc)) button('Play ' + name + ' again', { t: 'seat', name: name });
    if (m.host && lost && !p.pc) button('Give ' + name + ' to the PC', { t: 'seat', name: name, to: 'pc' });
  }
  const mine = document.createElement('span');
  mine.textContent = m.mine ? 'You play ' + m.mine + '.' : m.host ? 'You are the host.' : 'You are watching.';
  box.replaceChildren(mine, ...buttons);
}

function start(host) {
  let room = codeIn(window.location);
  const links = document.getElementById('links');
  const box = document.createElement('span');
  box.id = 'seats';
  links.prepend(box);
  const link = document.createElement('a');
  link.id = 'room-link';
  link.hidden = true;
  links.prepend(link);

  const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
  const ws = new WebSocket(scheme + '//' + window.location.host + '/ws/' + room);
  ws.binaryType = 'arraybuffer';
  const encoder = new TextEncoder();
  let open = false;
  let said = '';
  const sendJson = (m) => { if (open) ws.send(JSON.stringify(m)); };
  const sendBytes = (bytes) => {
    // The contract's largest frame.
    for (let at = 0; open && at < bytes.length; at += 4096) ws.send(bytes.subarray(at, at + 4096));
  };

  ws.addEventListener('open', () => {
    open = true;
    sendJson({ t: 'hello', term: 'xterm-256color', cols: 80, rows: 25, colorterm: 'truecolor', lang: 'C.UTF-8',
               token: room === 'new' ? '' : recall(room) });
  });
  ws.addEventListener('message', (e) => {
    if (typeof e.data !== 'string') {
      host.write(new Uint8Array(e.data));
      return;
    }
    let m;
    try { m = JSON.parse(e.data); } catch (err) { return; }
    if (m.t === 'welcome') {
      room = String(m.room);
      remember(room, String(m.token));
      if (window.location.pathname !== '/r/' + room) window.history.replaceState(null, '', '/r/' + room);
      link.href = link.textContent = String(m.link);
      link.hidden = false;
    } else if (m.t === 'tone') {
      host.tone(Number(m.hz) | 0);
    } else if (m.t === 'say') {
      host.narrate(String(m.text));
    } else if (m.t === 'keys') {
      const lines = (m.keys || []).map((k) => String(k[0]) + '\t' + String(k[1]) + '\n').join('');
      host.offer(lines, !!m.typing, String(m.text || ''));
    } else if (m.t === 'seats') {
      showSeats(box, m, sendJson);
    } else if (m.t === 'bye') {
      said = String(m.message);
    }
  });
  ws.addEventListener('close', () => {
    open = false;
    host.tone(0);
    host.finished(0, said || 'The connection to the room was lost.');
    document.getElementById('again').href = '/';
  });

  // The terminal's answers (to the room's frame questions) go back as a
  // terminal would send them; so do keys, clicks and touch buttons, which
  // the page queues for its game.
  host.term.onData((data) => sendBytes(encoder.encode(data)));
  const taken = new Uint8Array(4096);
  const pump = () => host.wait(-1, () => {
    for (let n = host.takeInput(taken); n > 0; n = host.takeInput(taken)) sendBytes(taken.slice(0, n));
    if (host.finishedCode === null) pump();
  });
  pump();
  return { room: () => room, socket: ws };
}

// The page was served by a room server: it offers to open a room.
function offer() {
  if (!document.querySelector('meta[name="dicedare-rooms"]') || codeIn(window.location)) return;
  const a = document.createElement('a');
  a.id = 'together';
  a.href = '/r/new';
  a.textContent = 'Play together';
  a.title = 'Opens a room on this server: share its link, each player on their own screen';
  document.getElementById('links').append(a);
}

export const room = { wanted: (location) => codeIn(location) !== null, start, offer };
