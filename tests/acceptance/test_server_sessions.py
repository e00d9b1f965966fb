"""Sessions over raw sockets: which answers announce a session, the protocol-version echo, and the bytes of the
older event-stream transport (handshake, answers routed as events, direct answers once the stream is gone)."""

import json
import re
import socket
import time
import unittest

from varnholt import start_server

SERVER = None
PORT = 0

GUID = r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}"


def setUpModule():
    global SERVER, PORT
    SERVER, PORT = start_server()


def tearDownModule():
    SERVER.close()


def read_response(s, timeout=10.0):
    """Reads one response: the head and a body of Content-Length bytes (or up to the close)."""
    data = b""
    deadline = time.monotonic() + timeout
    s.settimeout(timeout)
    while time.monotonic() < deadline:
        head, sep, body = data.partition(b"\r\n\r\n")
        if sep:
            length = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
            if length and len(body) >= int(length[0].split(b":")[1]):
                break
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            break
        data += chunk
    return data


def post(body, headers=(), path="/mcp"):
    if isinstance(body, (dict, list)):
        body = json.dumps(body)
    body = body.encode()
    head = [f"POST {path} HTTP/1.1", f"Host: 127.0.0.1:{PORT}", "Content-Type: application/json",
            f"Content-Length: {len(body)}"] + list(headers)
    with socket.create_connection(("127.0.0.1", PORT), timeout=10) as s:
        s.sendall(("\r\n".join(head) + "\r\n\r\n").encode() + body)
        return split(read_response(s))


def split(response):
    head, _, body = response.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split(" ")[1]) if lines and lines[0].startswith("HTTP/1.1 ") else 0
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), value.strip())
    return status, headers, body


class EventStream:
    """A GET on /mcp held open: its handshake bytes and the events that arrive on it."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", PORT), timeout=10)
        self.sock.sendall(f"GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\nAccept: text/event-stream\r\n\r\n"
                          .encode())
        self.buffer = b""
        self.handshake = self.read_until(b"\r\n\r\nevent: endpoint\r\ndata: ")
        self.handshake += self.read_until(b"\r\n\r\n")
        match = re.search(rb"data: (/mcp\?session_id=(" + GUID.encode() + rb"))\r\n\r\n$", self.handshake)
        self.endpoint = match.group(1).decode() if match else None
        self.session_id = match.group(2).decode() if match else None

    def read_until(self, marker, timeout=10.0):
        deadline = time.monotonic() + timeout
        while marker not in self.buffer and time.monotonic() < deadline:
            self.sock.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                break
            self.buffer += chunk
        at = self.buffer.find(marker)
        if at < 0:
            return b""
        taken, self.buffer = self.buffer[:at + len(marker)], self.buffer[at + len(marker):]
        return taken

    def next_event(self, timeout=10.0):
        return self.read_until(b"\r\n\r\n", timeout)

    def close(self):
        self.sock.close()


class SessionHeaders(unittest.TestCase):
    def test_only_initialize_and_initialized_announce_the_session(self):
        status, headers, body = post({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                                      "params": {"protocolVersion": "2025-03-26",
                                                 "clientInfo": {"name": "raw", "version": "1"}}})
        self.assertEqual(status, 200)
        session = headers.get("mcp-session-id")
        self.assertRegex(session or "", "^" + GUID + "$")
        self.assertEqual(json.loads(body)["result"]["protocolVersion"], "2025-03-26")

        status, headers, body = post({"jsonrpc": "2.0", "method": "notifications/initialized"},
                                     [f"Mcp-Session-Id: {session}"])
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(headers.get("content-length"), "0")
        self.assertEqual(headers.get("mcp-session-id"), session)

        for request in ({"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
                        {"jsonrpc": "2.0", "id": 3, "method": "ping"},
                        {"jsonrpc": "2.0", "id": 4, "method": "no/such"},
                        {"jsonrpc": "2.0", "method": "notifications/cancelled", "params": {"requestId": 2}}):
            with self.subTest(method=request["method"]):
                status, headers, _ = post(request, [f"Mcp-Session-Id: {session}"])
                self.assertEqual(status, 200)
                self.assertNotIn("mcp-session-id", headers)

    def test_client_chosen_session_is_kept_when_header_safe(self):
        _, headers, _ = post({"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {}},
                             ["Mcp-Session-Id: client-chosen-7"])
        self.assertEqual(headers.get("mcp-session-id"), "client-chosen-7")
        _, headers, _ = post({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                              "params": {"session_id": "bad id\twith blanks"}})
        self.assertRegex(headers.get("mcp-session-id", ""), "^" + GUID + "$")

    def test_protocol_version_is_negotiated_and_stays_per_session(self):
        cases = [("2025-06-18", "2025-06-18"), ("1999-01-01", "2025-11-25"), (None, "2024-10-07")]
        sessions = []
        for given, expected in cases:
            with self.subTest(given=given):
                params = {"protocolVersion": given} if given else {}
                status, headers, body = post({"jsonrpc": "2.0", "id": 5, "method": "initialize", "params": params})
                self.assertEqual(status, 200)
                self.assertEqual(json.loads(body)["result"]["protocolVersion"], expected)
                self.assertEqual(headers.get("mcp-protocol-version"), expected)
                sessions.append((headers["mcp-session-id"], expected))
        # Later answers carry the version of their own session's initialize, whichever client came last.
        for session, expected in sessions:
            with self.subTest(session=session):
                _, headers, _ = post({"jsonrpc": "2.0", "id": 6, "method": "ping"}, [f"Mcp-Session-Id: {session}"])
                self.assertEqual(headers.get("mcp-protocol-version"), expected)
        _, headers, _ = post({"jsonrpc": "2.0", "id": 6, "method": "ping"})
        self.assertEqual(headers.get("mcp-protocol-version"), "2024-10-07")
        _, _, body = post({"jsonrpc": "2.0", "id": 7, "method": "initialize", "params": {}})
        self.assertEqual(json.loads(body)["result"], {
            "protocolVersion": "2024-10-07",
            "serverInfo": {"name": "Quorvant MCP-Server", "version": "9.1.53"},
            "capabilities": {"tools": {"list": True, "listChanged": True}, "resources": {"list": True},
                             "prompts": {}}})


class OlderEventStreamTransport(unittest.TestCase):
    def test_handshake_bytes(self):
        stream = EventStream()
        try:
            head, _, first = stream.handshake.partition(b"\r\n\r\n")
            self.assertEqual(head.split(b"\r\n"), [
                b"HTTP/1.1 200 OK",
                b"Connection: keep-alive",
                b"Content-Type: text/event-stream; charset=utf-8",
                b"Cache-Control: no-cache",
                b"Access-Control-Allow-Methods: GET, POST, OPTIONS",
                b"Access-Control-Allow-Headers: Content-Type, Mcp-Session-Id",
                b"Access-Control-Allow-Headers: mcp-protocol-version",
                b"Access-Control-Expose-Headers: Mcp-Session-Id",
                b"Access-Control-Expose-Headers: mcp-protocol-version",
            ])
            self.assertRegex(first, rb"^event: endpoint\r\ndata: /mcp\?session_id=" + GUID.encode() + rb"\r\n\r\n$")
        finally:
            stream.close()

    def test_answers_travel_as_events_until_the_stream_is_closed(self):
        stream = EventStream()
        self.assertIsNotNone(stream.endpoint, stream.handshake)
        try:
            status, headers, body = post({"jsonrpc": "2.0", "id": 11, "method": "ping"}, path=stream.endpoint)
            self.assertEqual((status, body), (202, b""))
            self.assertEqual(headers.get("content-length"), "0")
            self.assertEqual(stream.next_event(),
                             b'event: message\r\ndata: {"jsonrpc":"2.0","result":{},"id":11}\r\n\r\n')

            status, _, _ = post({"jsonrpc": "2.0", "id": 12, "method": "tools/list"},
                                [f"Mcp-Session-Id: {stream.session_id}"])
            self.assertEqual(status, 202)
            event = stream.next_event()
            self.assertTrue(event.startswith(b"event: message\r\ndata: "), event[:80])
            self.assertEqual(json.loads(event[len(b"event: message\r\ndata: "):])["id"], 12)

            # A notification is accepted without an event.
            status, _, _ = post({"jsonrpc": "2.0", "method": "notifications/initialized"}, path=stream.endpoint)
            self.assertEqual(status, 202)
        finally:
            stream.close()
        # Once the client has closed the stream, the session's answers come back directly.
        deadline = time.monotonic() + 5
        while True:
            status, _, body = post({"jsonrpc": "2.0", "id": 13, "method": "ping"}, path=stream.endpoint)
            if status == 200 or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(status, 200)
        self.assertEqual(body, b'{"jsonrpc":"2.0","result":{},"id":13}')

    def test_two_streams_receive_only_their_own_answers(self):
        first, second = EventStream(), EventStream()
        try:
            self.assertNotEqual(first.session_id, second.session_id)
            post({"jsonrpc": "2.0", "id": 21, "method": "ping"}, path=second.endpoint)
            post({"jsonrpc": "2.0", "id": 22, "method": "ping"}, path=first.endpoint)
            self.assertIn(b'"id":22', first.next_event())
            self.assertIn(b'"id":21', second.next_event())
            self.assertEqual(first.next_event(timeout=0.5), b"")
        finally:
            first.close()
            second.close()


if __name__ == "__main__":
    unittest.main()
