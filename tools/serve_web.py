#!/usr/bin/env python3
"""Serves the web edition's folder: serve_web.py SITE_DIR [PORT] [--host ADDRESS].

127.0.0.1:8000 by default. Prints the address once it serves; a port in use, or an address
it cannot serve on, is one line on standard error and exit code 1; a wrong argument, the
usage and exit code 2. Ctrl-C stops it.
"""
import errno
import functools
import http.server
import socket
import sys

USAGE = "usage: ./dev web serve [PORT] [--host ADDRESS]"


def fail(line, code):
    print(line, file=sys.stderr)
    sys.exit(code)


def arguments(argv):
    if not argv:
        fail(USAGE, 2)
    site, rest = argv[0], argv[1:]
    port, host = 8000, "127.0.0.1"
    port_given = False
    while rest:
        arg = rest.pop(0)
        if arg == "--host":
            if not rest or not rest[0]:
                fail("serve: --host takes an address\n" + USAGE, 2)
            host = rest.pop(0)
        elif arg.isdigit() and not port_given:
            port = int(arg)
            port_given = True
            if not 1 <= port <= 65535:
                fail(f"serve: the port is 1 to 65535, not {arg}\n" + USAGE, 2)
        else:
            fail(f"serve: unexpected '{arg}'\n" + USAGE, 2)
    return site, host, port


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".js": "text/javascript",
    }

    def end_headers(self):
        # Each visit asks for the files anew, so that a rebuilt site is the one that loads.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


def main():
    site, host, port = arguments(sys.argv[1:])
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    server_class = type("Server", (http.server.ThreadingHTTPServer,), {"address_family": family})
    try:
        server = server_class((host, port), functools.partial(Handler, directory=site))
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            fail(f"serve: port {port} on {host} is in use; choose another: "
                 f"./dev web serve PORT", 1)
        fail(f"serve: cannot serve on {host} port {port}: {e.strerror or e}", 1)
    shown = f"[{host}]" if family == socket.AF_INET6 else host
    print(f"taxcalc in a browser: http://{shown}:{port}/ (Ctrl-C stops serving)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
