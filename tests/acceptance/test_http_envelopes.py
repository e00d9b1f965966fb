"""Exact JSON-RPC envelopes and HTTP refusals of the MCP endpoint, spoken over raw sockets."""

import json
import socket
import time
import unittest

from varnholt import start_server

SERVER = None
PORT = 0


def setUpModule():
    global SERVER, PORT
    SERVER, PORT = start_server()


def tearDownModule():
    SERVER.close()


def exchange(raw, timeout=10.0):
    """Sends raw bytes and reads until the server closes the connection or the deadline passes."""
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        s.sendall(raw)
        data = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                chunk = s.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
            if length and len(body) >= int(length[0].split(b":")[1]):
                break
        return data


def post(body, headers=(), path="/mcp"):
    if isinstance(body, str):
        body = body.encode()
    head = [f"POST {path} HTTP/1.1", f"Host: 127.0.0.1:{PORT}", "Content-Type: application/json",
            f"Content-Length: {len(body)}"] + list(headers)
    return split(exchange(("\r\n".join(head) + "\r\n\r\n").encode() + body))


def split(response):
    head, _, body = response.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1]) if lines and lines[0].startswith("HTTP/1.1 ") else 0
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), value.strip())
    return status, headers, body


class Envelopes(unittest.TestCase):
    def test_error_envelopes_are_exact(self):
        cases = [
            ("not json", b"{not json",
             b'{"jsonrpc":"2.0","error":{"code":-32700,"message":"Parse error"},"id":null}'),
            ("no method, no id", b'{"jsonrpc":"2.0"}',
             b'{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":null}'),
            ("no method, string id", b'{"jsonrpc":"2.0","id":"abc"}',
             b'{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid Request"},"id":"abc"}'),
        ]
        for label, body, expected in cases:
            with self.subTest(label):
                status, headers, answer = post(body)
                self.assertEqual(status, 200)
                self.assertEqual(answer, expected)

    def test_unknown_method_names_the_method(self):
        status, _, body = post(b'{"jsonrpc":"2.0","id":5,"method":"no/such"}')
        self.assertEqual(status, 200)
        answer = json.loads(body)
        self.assertEqual(answer["id"], 5)
        self.assertEqual(answer["error"]["code"], -32601)
        self.assertEqual(answer["error"]["message"], "Method not found")
        self.assertEqual(answer["error"]["data"], "no/such")

    def test_ping_echoes_ids_as_received(self):
        for raw_id in [b"17", b'"req-17"', b"null", b"4294967296", b"-3"]:
            with self.subTest(raw_id):
                status, headers, body = post(b'{"jsonrpc":"2.0","id":' + raw_id + b',"method":"ping"}')
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(body), {"jsonrpc": "2.0", "id": json.loads(raw_id), "result": {}})
                self.assertEqual(headers["content-type"], "application/json; charset=utf-8")
                self.assertNotIn("mcp-session-id", headers)

    def test_notification_gets_an_empty_answer(self):
        status, headers, body = post(b'{"jsonrpc":"2.0","method":"notifications/cancelled","params":{}}')
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-length"], "0")
        self.assertEqual(body, b"")

    def test_initialize_carries_session_and_version(self):
        status, headers, body = post(json.dumps({
            "jsonrpc": "2.0", "id": 1, "method": "initialize",
            "params": {"protocolVersion": "2025-03-26", "capabilities": {},
                       "clientInfo": {"name": "raw", "version": "1"}}}))
        self.assertEqual(status, 200)
        self.assertEqual(headers["mcp-protocol-version"], "2025-03-26")
        self.assertRegex(headers["mcp-session-id"], r"^[\x21-\x7e]{1,128}$")
        self.assertEqual(json.loads(body)["result"]["protocolVersion"], "2025-03-26")

    def test_unsafe_client_session_id_is_replaced(self):
        unsafe = "bad id\x01" + "x" * 200
        status, headers, _ = post(json.dumps({
            "jsonrpc": "2.0", "id": 2, "method": "initialize",
            "params": {"protocolVersion": "2025-03-26", "capabilities": {},
                       "clientInfo": {"name": "raw", "version": "1"}}}).encode(),
            headers=["Mcp-Session-Id: " + unsafe])
        self.assertEqual(status, 200)
        self.assertNotEqual(headers.get("mcp-session-id"), unsafe)
        self.assertRegex(headers["mcp-session-id"], r"^[\x21-\x7e]{1,128}$")


class Refusals(unittest.TestCase):
    def test_http_refusals(self):
        ping = b'{"jsonrpc":"2.0","id":1,"method":"ping"}'
        cases = [
            ("untrusted origin", post(ping, headers=["Origin: http://evil.example"]), 403,
             b'{"error":"Untrusted Origin or Host"}'),
            ("foreign host", post(ping, headers=[]) if False else
             split(exchange(b"POST /mcp HTTP/1.1\r\nHost: evil.example\r\nContent-Length: " +
                            str(len(ping)).encode() + b"\r\n\r\n" + ping)), 403,
             b'{"error":"Untrusted Origin or Host"}'),
            ("other path", post(ping, path="/other"), 404, b'{"error":"Not Found"}'),
            ("trailing slash", post(ping, path="/mcp/"), 404, b'{"error":"Not Found"}'),
        ]
        for label, (status, _, body), want_status, want_body in cases:
            with self.subTest(label):
                self.assertEqual(status, want_status)
                self.assertEqual(body, want_body)

    def test_path_is_case_insensitive_and_ignores_query(self):
        status, _, body = post(b'{"jsonrpc":"2.0","id":1,"method":"ping"}', path="/MCP?x=1")
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["result"], {})

    def test_unsupported_method_is_405(self):
        status, _, _ = split(exchange(f"DELETE /mcp HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n\r\n".encode(), 5))
        self.assertEqual(status, 405)

    def test_oversized_body_is_413(self):
        head = (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\nContent-Length: 25000001\r\n\r\n").encode()
        status, _, _ = split(exchange(head, 15))
        self.assertEqual(status, 413)


class BadInput(unittest.TestCase):
    def test_server_survives_malformed_requests(self):
        deep = b"[" * 100000 + b"]" * 100000
        attacks = [
            b"GARBAGE\r\n\r\n",
            b"POST /mcp HTTP/1.1\r\n" + b"X-Long: " + b"a" * 70000 + b"\r\n\r\n",
            b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\"",
            b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 12\r\n\r\n\xff\xfe\x00\x80\xc3\x28{}[]\"\\",
            b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + str(len(deep)).encode() + b"\r\n\r\n" + deep,
            b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\nbroken\r\n",
            b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: -5\r\n\r\n",
            b"\x00\x01\x02" * 5000,
            b"GET " + b"/" * 10000 + b" HTTP/1.1\r\n\r\n",
        ]
        for attack in attacks:
            try:
                exchange(attack, 5)
            except OSError:
                pass
        status, _, body = post(b'{"jsonrpc":"2.0","id":99,"method":"ping"}')
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), {"jsonrpc": "2.0", "id": 99, "result": {}})
        self.assertIsNone(SERVER.process.poll(), "the server ended")


if __name__ == "__main__":
    unittest.main()
