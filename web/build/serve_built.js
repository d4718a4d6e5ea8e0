// The built page served as ./web.sh serves it (web/build/serve.py: compressed
// twins, validators), on a port of its own, for the tests and the bench.
'use strict';

const childProcess = require('child_process');
const path = require('path');

// Resolves to { server, url } once the server has said its port.
function serveBuilt(site) {
  const server = childProcess.spawn('python3', [path.join(__dirname, 'serve.py'), site, '0'],
                                    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => {
      const m = /:(\d+)\//.exec(String(d));
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
      else reject(new Error('the server said ' + d));
    });
  });
}

module.exports = { serveBuilt };
