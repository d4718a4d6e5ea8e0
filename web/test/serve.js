// The built page from a server of the tests' own on a free loopback port.
// server.offline: every request is refused (and noted in server.refused).
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.svg': 'image/svg+xml' };

function answer(folder, req, res) {
  let name = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(folder, path.normalize(name));
  if (!file.startsWith(folder + path.sep)) {
    res.writeHead(403);
    res.end();
    return;
  }
  fs.readFile(file, (err, data) => {
    if (err) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(data);
  });
}

function serve(folder) {
  const server = http.createServer((req, res) => {
    if (server.offline) {
      server.refused.push(req.url);
      req.socket.destroy();
      return;
    }
    answer(folder, req, res);
  });
  server.offline = false;
  server.refused = [];
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}/`;
    resolve(server);
  }));
}

module.exports = { serve };
