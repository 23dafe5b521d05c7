#!/usr/bin/env python3
"""HTTPS server for the update tests.

Usage: update-server.py ROOT CERT KEY PORT_FILE

Answers GET requests from ROOT/routes.json, read again for every request:
{"/path": {"status": 200, "file": "name in ROOT", "body": "text", "headers": {"Location": "..."}}}
Paths without a route get 404. Listens on a free port of 127.0.0.1, writes the port to
PORT_FILE once it listens, and ends when its parent process goes away.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

root, cert, key, port_file = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        try:
            with open(os.path.join(root, "routes.json"), encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            route = {"status": 404, "body": "not here"}
        if "file" in route:
            with open(os.path.join(root, route["file"]), "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode("utf-8")
        self.send_response(route.get("status", 200))
        for name, value in route.get("headers", {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def watch_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()
with open(port_file + ".part", "w", encoding="utf-8") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
