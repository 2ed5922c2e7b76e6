#!/usr/bin/python3
"""A SOAP endpoint on the loopback interface for the transport's tests and benchmarks.

  soap_server.py --answers DIR [--record DIR] [--tls CERT KEY]
      serves on 127.0.0.1 at a port of the system's choosing and prints the port on its first
      line. The path of a POST picks the answer:
        /ok/FILE            200 with DIR/FILE            /gzip/FILE     the same, gzip-compressed
        /fault/FILE         500 with DIR/FILE            /status/CODE   CODE with a line of text
        /html/CODE          CODE with an HTML page
        /slow/MS/FILE       200 with DIR/FILE after MS milliseconds
        /big/BYTES          200 with a body of BYTES bytes (Content-Length)
        /bigchunked/BYTES   the same without a length, in chunks
        /malformed          200 with XML that breaks off   /close          no answer at all
      With --record each request is written to that folder as N.head (request line and header
      lines), N.body (the bytes received) and N.c14n (the body's canonical form, or why it has
      none), N counting from 1; all three exist before the answer goes out.
  soap_server.py --canonical FILE
      prints FILE's canonical form.

Canonical form: XML C14N 2.0 without the blank text between elements and with namespace prefixes
renamed in order of use (xsi:type values included), so that two documents that differ only in
prefixes, in where namespaces are declared or in indentation compare equal.
"""

import gzip
import http.server
import io
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET

XSI_TYPE = "{http://www.w3.org/2001/XMLSchema-instance}type"


def canonical(data):
    out = io.StringIO()
    ET.canonicalize(xml_data=data, out=out, strip_text=True, rewrite_prefixes=True,
                    qname_aware_attrs=[XSI_TYPE])
    return out.getvalue()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # An answer leaves in one piece and at once, not held back waiting for an acknowledgement.
    wbufsize = -1
    disable_nagle_algorithm = True
    answers = "."
    record = None
    counter = 0
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.record:
            self.keep(body)
        parts = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
        mode, args = parts[0], parts[1:]
        if mode == "ok":
            self.send(200, self.file(args[0]))
        elif mode == "gzip":
            self.send(200, gzip.compress(self.file(args[0])), {"Content-Encoding": "gzip"})
        elif mode == "fault":
            self.send(500, self.file(args[0]))
        elif mode == "status":
            self.send(int(args[0]), "Serviço indisponível".encode("utf-8"), {}, "text/plain; charset=utf-8")
        elif mode == "html":
            self.send(int(args[0]), b"<html><body>Erro interno</body></html>", {}, "text/html")
        elif mode == "slow":
            time.sleep(int(args[0]) / 1000)
            self.send(200, self.file(args[1]))
        elif mode == "big":
            self.send(200, b"<a>" + b"x" * (int(args[0]) - 7) + b"</a>")
        elif mode == "bigchunked":
            self.chunked(int(args[0]))
        elif mode == "malformed":
            self.send(200, b'<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                           b"<s:Body><Resposta>")
        elif mode == "close":
            self.close_connection = True
            self.connection.shutdown(2)
        else:
            self.send(404, b"", {}, "text/plain")

    def file(self, name):
        with open(os.path.join(self.answers, name), "rb") as f:
            return f.read()

    def send(self, status, body, headers=None, ctype="text/xml; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def chunked(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"x" * 65536
        while size > 0:
            n = min(size, len(chunk))
            self.wfile.write(b"%x\r\n%s\r\n" % (n, chunk[:n]))
            size -= n
        self.wfile.write(b"0\r\n\r\n")

    def keep(self, body):
        with Handler.lock:
            Handler.counter += 1
            n = Handler.counter
        base = os.path.join(self.record, str(n))
        try:
            c14n = canonical(body)
        except Exception as e:  # what the transport sent is not XML
            c14n = "not XML: %s" % e
        for suffix, data in ((".body", body), (".c14n", c14n.encode("utf-8")),
                             (".head", (self.requestline + "\n" + str(self.headers)).encode("latin-1"))):
            with open(base + suffix + ".part", "wb") as f:
                f.write(data)
            os.replace(base + suffix + ".part", base + suffix)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that hangs up (a timeout, a refused certificate) is part of the tests


def main(argv):
    if len(argv) == 3 and argv[1] == "--canonical":
        with open(argv[2], "rb") as f:
            sys.stdout.write(canonical(f.read()))
        return 0
    args = argv[1:]
    tls = None
    while args:
        if args[0] == "--answers":
            Handler.answers, args = args[1], args[2:]
        elif args[0] == "--record":
            Handler.record, args = args[1], args[2:]
        elif args[0] == "--tls":
            tls, args = (args[1], args[2]), args[3:]
        else:
            sys.stderr.write(__doc__)
            return 2
    server = Server(("127.0.0.1", 0), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
