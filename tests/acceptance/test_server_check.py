"""scripts/server_check.py, the check by which scripts/run tells Varnholt from another program on its port: only an
MCP initialize answered with Varnholt's server name counts; a port held by any other program is reported as taken,
and a free port as nobody listening."""

import json
import os
import socket
import subprocess
import sys
import threading
import unittest

from varnholt import SOURCE, free_port, start_server

CHECK = os.path.join(SOURCE, "scripts", "server_check.py")


def run_check(port):
    """(exit code, printed line)."""
    done = subprocess.run([sys.executable, CHECK, str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=30)
    return done.returncode, done.stdout.decode().strip()


def http_answer(status, body, content_type="application/json"):
    return (f"HTTP/1.1 {status}\r\nContent-Type: {content_type}\r\nContent-Length: {len(body)}\r\n"
            f"Connection: close\r\n\r\n{body}").encode()


class Peer:
    """A program of another kind on a loopback port: answers every connection with `reply` (None: reads and says
    nothing until the client gives up)."""

    def __init__(self, reply):
        self.reply = reply
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(5)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(10)
                try:
                    conn.recv(65536)
                    if self.reply is None:
                        conn.recv(65536)  # until the client closes
                    else:
                        conn.sendall(self.reply)
                except OSError:
                    pass

    def close(self):
        self.listener.close()


class ServerCheck(unittest.TestCase):
    def test_other_programs_on_the_port_are_reported_as_taken(self):
        other_mcp = json.dumps({"jsonrpc": "2.0", "id": 1,
                                "result": {"serverInfo": {"name": "another-server", "version": "1"}}})
        cases = {
            "web server": http_answer("200 OK", "<html>hello</html>", "text/html"),
            "another MCP server": http_answer("200 OK", other_mcp),
            "refusal": http_answer("404 Not Found", ""),
            "not HTTP": b"SSH-2.0-OpenSSH_9.2\r\n",
            "silent": None,
        }
        for name, reply in cases.items():
            with self.subTest(name):
                peer = Peer(reply)
                try:
                    code, line = run_check(peer.port)
                finally:
                    peer.close()
                self.assertEqual(code, 2, line)
                self.assertIn(f"port {peer.port} is taken by another program", line)

    def test_a_free_port_and_varnholt_itself(self):
        port = free_port()
        self.assertEqual(run_check(port), (1, f"nothing listens on port {port}"))
        server, port = start_server()
        try:
            self.assertEqual(run_check(port), (0, f"Varnholt answers on port {port}"))
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
