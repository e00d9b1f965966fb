"""Tells who answers on a loopback port: Varnholt, another program, or nobody.

A port that accepts connections proves nothing by itself: another program may hold it, and then Varnholt cannot
listen there. Varnholt is recognised by its answer to an MCP "initialize" request (a JSON-RPC result whose server
name is Varnholt's).

    server_check.py PORT     prints one line; exit code 0 Varnholt answers, 1 nobody listens, 2 another program
"""

import json
import socket
import sys

SERVER_NAME = "Quorvant MCP-Server"
VARNHOLT, NOBODY, OTHER = 0, 1, 2
TIMEOUT = 3.0
MAX_ANSWER = 65536


def initialize_request(port):
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                       "params": {"protocolVersion": "2025-03-26", "capabilities": {},
                                  "clientInfo": {"name": "scripts/run", "version": "1"}}}).encode()
    head = (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
            f"Accept: application/json, text/event-stream\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n")
    return head.encode() + body


def read_answer(s):
    """The bytes the peer sends until it closes, the time-out passes or the answer is complete."""
    data = b""
    while len(data) < MAX_ANSWER:
        try:
            chunk = s.recv(MAX_ANSWER)
        except (socket.timeout, OSError):
            break
        if not chunk:
            break
        data += chunk
        head, sep, body = data.partition(b"\r\n\r\n")
        length = [line for line in head.split(b"\r\n") if line.lower().startswith(b"content-length:")]
        if sep and length and len(body) >= int(length[0].split(b":", 1)[1] or 0):
            break
    return data


def server_name(answer):
    """The serverInfo name of a JSON-RPC answer to initialize (plain JSON or one event), else None."""
    head, _, body = answer.partition(b"\r\n\r\n")
    if not head.startswith(b"HTTP/1.1 200"):
        return None
    texts = [body] + [line[5:] for line in body.split(b"\n") if line.startswith(b"data:")]
    for text in texts:
        try:
            message = json.loads(text)
        except ValueError:
            continue
        if isinstance(message, dict) and isinstance(message.get("result"), dict):
            info = message["result"].get("serverInfo")
            if isinstance(info, dict):
                return info.get("name")
    return None


def check(port):
    """(verdict, one line for the user)."""
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    except OSError:
        return NOBODY, f"nothing listens on port {port}"
    with s:
        try:
            s.sendall(initialize_request(port))
        except OSError:
            pass  # a peer that closes at once still tells something by what it sent
        answer = read_answer(s)
    name = server_name(answer)
    if name == SERVER_NAME:
        return VARNHOLT, f"Varnholt answers on port {port}"
    first = answer.split(b"\r\n", 1)[0].decode("latin-1")[:120] if answer else "no answer"
    return OTHER, f"port {port} is taken by another program (it answered MCP initialize with: {first!r})"


def main(argv):
    if len(argv) != 2 or not argv[1].isdigit():
        print("usage: server_check.py PORT", file=sys.stderr)
        return 64
    verdict, text = check(int(argv[1]))
    print(text)
    return verdict


if __name__ == "__main__":
    sys.exit(main(sys.argv))
