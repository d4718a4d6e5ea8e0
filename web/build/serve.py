#!/usr/bin/env python3
"""Serves the built page: each file as its precompressed brotli or gzip twin
when the browser takes it, with validators so a visit after a new build
fetches only what changed.  python3 web/build/serve.py FOLDER [PORT]"""
import email.utils
import http.server
import os
import sys

TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
         '.css': 'text/css; charset=utf-8', '.wasm': 'application/wasm', '.svg': 'image/svg+xml',
         '.png': 'image/png', '.json': 'application/json', '.webmanifest': 'application/manifest+json'}
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))


class Handler(http.server.BaseHTTPRequestHandler):
    root = '.'
    protocol_version = 'HTTP/1.1'

    def do_HEAD(self):
        self.do_GET(body=False)

    def do_GET(self, body=True):
        name = self.path.split('?', 1)[0].split('#', 1)[0]
        if name.endswith('/'):
            name += 'index.html'
        path = os.path.realpath(os.path.join(self.root, name.lstrip('/')))
        kind = TYPES.get(os.path.splitext(path)[1])
        if kind is None or not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        accepted = {e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')}
        encoding = None
        for coding, suffix in ENCODINGS:
            if coding in accepted and os.path.isfile(path + suffix):
                encoding, path = coding, path + suffix
                break
        stat = os.stat(path)
        tag = '"%x-%x%s"' % (int(stat.st_mtime_ns // 1000), stat.st_size, '-' + encoding if encoding else '')
        headers = [('Content-Type', kind), ('ETag', tag), ('Vary', 'Accept-Encoding'),
                   ('Last-Modified', email.utils.formatdate(stat.st_mtime, usegmt=True)),
                   # Kept, but checked with the server on each visit: a new
                   # build is never mixed with an old one.
                   ('Cache-Control', 'no-cache')]
        if encoding:
            headers.append(('Content-Encoding', encoding))
        if self.headers.get('If-None-Match') == tag:
            self.send_response(304)
            for k, v in headers:
                self.send_header(k, v)
            self.end_headers()
            return
        with open(path, 'rb') as f:
            data = f.read()
        self.send_response(200)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)

    def log_message(self, *args):
        if os.environ.get('DICEDARE_SERVE_LOG'):
            super().log_message(*args)


def main():
    Handler.root = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else '.')
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
    # The chosen port on the first line, for scripts that ask for port 0.
    print('serving http://127.0.0.1:%d/' % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
