# A small web server for the web cache's tests, on 127.0.0.1 at a free port.
# Arguments: the request log (one path per line), the file that receives the
# port, and optionally a certificate and key file to serve https with.
#   /pic/NAME?delay=MS   waits MS milliseconds, then answers "picture NAME"
#   /png/NAME            a red PNG of 16 x 16 pixels
#   /missing             404
#   /big                 a 33 MiB answer
#   /to-file, /to-ftp    redirects to a file: and an ftp: address
#   /loop/N              redirects to /loop/N+1
import http.server
import os
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib

log_path, port_path = sys.argv[1], sys.argv[2]
lock = threading.Lock()


def red_png(size=16):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    rows = b''.join(b'\0' + b'\xff\0\0' * size for _ in range(size))
    header = struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'

    def log_message(self, *args):
        pass

    def answer(self, status, body=b'', headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def do_GET(self):
        with lock, open(log_path, 'a') as log:
            log.write(self.path + '\n')
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path.startswith('/pic/'):
            time.sleep(int(query.get('delay', ['0'])[0]) / 1000)
            self.answer(200, b'picture ' + url.path[5:].encode(), [('Content-Type', 'image/png')])
        elif url.path.startswith('/png/'):
            self.answer(200, red_png(), [('Content-Type', 'image/png')])
        elif url.path == '/big':
            self.answer(200, b'\0' * (33 << 20))
        elif url.path == '/to-file':
            self.answer(302, headers=[('Location', 'file:///etc/hostname')])
        elif url.path == '/to-ftp':
            self.answer(302, headers=[('Location', 'ftp://127.0.0.1/x')])
        elif url.path.startswith('/loop/'):
            self.answer(302, headers=[('Location', '/loop/%d' % (int(url.path[6:]) + 1))])
        else:
            self.answer(404)


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_path + '.part', 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(port_path + '.part', port_path)
server.serve_forever()
