#!/usr/bin/env python3
"""A small device-provisioning service for the tests and the demo.

Serves on 127.0.0.1 (port 0 picks a free one) and prints its address on the first line of
standard output. Paths:

  POST /site/ilogin?LoginForm[username]=U&LoginForm[password]=P   log in
  GET  /user/manufactory                                           the provider list
  GET  /device/create?Device[device_model]=M&Device[manufacturer_id]=ID
                                                                   create a device: serial number and key

Behaviour comes from a JSON file (--config), re-read at every request so a test can change it
between requests. Keys, all optional:

  accounts              {"user": "password", ...}; default {"kvttop": "123456"}
  wrongPasswordStatus   HTTP status of the reply to a wrong account or password (default 200:
                        the service answers with a JSON error body and status 200)
  providersReply        the provider list's body, as text; default: two providers
  providersStatus       HTTP status of the provider list (default 200)
  createReply           the creation's body, as text; "{n}" is replaced by a running number.
                        Default: status 0 and a fresh serial number and key for each device
  createStatus          HTTP status of the creation (default 200)
  delayMs               wait this long before every answer
  hangPaths             paths that are never answered (the connection stays open)
  tlsCertificate        a PEM file with certificate and key: serve https (read at start)

A successful login sets the cookie "session=N".

Every request is appended to the --log file as one JSON line: method, path, the raw query, the
decoded query values and the request headers.
"""

import argparse
import json
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_PROVIDERS = json.dumps(
    {"status": 0, "data": [{"id": "3", "name": "北京电池服务"}, {"id": 7, "name": "Shenzhen Pack Service"}]},
    ensure_ascii=True)
DEFAULT_CREATE = '{"status":0,"data":{"device_sn":"KV2026%06d","device_key":"K%08X"}}'


class Service:
    def __init__(self, config_path, log_path):
        self.config_path = config_path
        self.log_path = log_path
        self.lock = threading.Lock()
        self.created = 0
        self.sessions = 0

    def config(self):
        if not self.config_path:
            return {}
        try:
            with open(self.config_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def record(self, entry):
        if not self.log_path:
            return
        with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def next_session(self):
        with self.lock:
            self.sessions += 1
            return self.sessions

    def next_number(self):
        with self.lock:
            self.created += 1
            return self.created


def make_handler(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def answer(self, status, body, cookie=None):
            data = body.encode("utf-8")
            self.send_response(status)
            if cookie:
                self.send_header("Set-Cookie", cookie + "; Path=/; HttpOnly")
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def handle_any(self, method):
            config = service.config()
            parts = urllib.parse.urlsplit(self.path)
            query = urllib.parse.parse_qs(parts.query, keep_blank_values=True, encoding="utf-8", errors="replace")
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
            service.record({
                "method": method,
                "path": parts.path,
                "query": parts.query,
                "values": {k: v[0] for k, v in query.items()},
                "body": body,
                "headers": {k: v for k, v in self.headers.items()},
            })
            if parts.path in config.get("hangPaths", []):
                time.sleep(3600)
                return
            if config.get("delayMs"):
                time.sleep(config["delayMs"] / 1000.0)

            if parts.path == "/site/ilogin" and method == "POST":
                accounts = config.get("accounts", {"kvttop": "123456"})
                user = query.get("LoginForm[username]", [""])[0]
                password = query.get("LoginForm[password]", [""])[0]
                if accounts.get(user) == password and user in accounts:
                    self.answer(200, json.dumps({"status": 0, "message": "welcome " + user}, ensure_ascii=False),
                                cookie="session=%d" % service.next_session())
                else:
                    self.answer(config.get("wrongPasswordStatus", 200),
                                json.dumps({"status": 1, "message": "wrong account or password"}))
            elif parts.path == "/user/manufactory" and method == "GET":
                self.answer(config.get("providersStatus", 200), config.get("providersReply", DEFAULT_PROVIDERS))
            elif parts.path == "/device/create" and method == "GET":
                n = service.next_number()
                if "createReply" in config:
                    body = config["createReply"].replace("{n}", str(n))
                else:
                    body = DEFAULT_CREATE % (n, n * 2654435761 & 0xFFFFFFFF)
                self.answer(config.get("createStatus", 200), body)
            else:
                self.answer(404, '{"status":404,"message":"no such page"}')

        def do_GET(self):
            self.handle_any("GET")

        def do_POST(self):
            self.handle_any("POST")

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--config", help="JSON file with the service's behaviour")
    parser.add_argument("--log", help="append every request to this file (JSON lines)")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), make_handler(Service(args.config, args.log)))
    server.daemon_threads = True
    scheme = "http"
    certificate = Service(args.config, None).config().get("tlsCertificate")
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    print("%s://127.0.0.1:%d" % (scheme, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
