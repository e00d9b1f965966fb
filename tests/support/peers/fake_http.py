# The HTTP plumbing that every fake service of the client tests shares: a threaded server on 127.0.0.1, the request
# log, queued raw replies, dropped connections and the test-control routes. A fake keeps only its own routes and
# answer shapes: it builds a FakeService with a route function and runs it. Launched through
# testenv::FakeService (tests/support/fake_service.h), which puts this folder on the import path and defines
# `announce` for the script.
#
# A route function takes a Request and returns one of:
#   (status, doc)                    doc sent as JSON with the service's Content-Type
#   (status, content_type, bytes)    the bytes as they are
#   Chunked(...)                     a chunked body sent piece by piece
# Before the route runs, the request is logged and a queued reply or a drop for its path takes precedence; the
# route may add members of its own to the request's log entry with req.note(...).
#
# Test control (never reached by the product):
#   POST /_ctl/setup   {"key": ...}: the accepted key; clears the log, the queue and the drops; a fake with state of
#                      its own reads the rest of the document in its on_setup function
#   POST /_ctl/queue   {"path","status","body"[,"times","delay_ms","chunks","pause_ms","content_type"]}: the next
#                      `times` (default 1) requests whose logged path (or the fake's queue_path of the request) is
#                      exactly "path" get this raw reply, after delay_ms; the characters of "body" (and of each of
#                      "chunks") are its bytes (code points 0-255); with "chunks" the reply is a chunked body,
#                      pause_ms between the pieces
#   POST /_ctl/drop    {"path","count"}: the next count requests to this path are read, logged and answered by
#                      closing the connection without a status line
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{lower-case},"body",
#                      ...members the fake's describe function adds}]
import base64, http.server, json, socketserver, threading, time


class Request:
    """One request as a route sees it; key is the accepted key when it arrived; entry is its log entry."""

    def __init__(self, handler, raw, key, service):
        self.method = handler.command
        self.path = handler.path
        self.headers = handler.headers
        self.raw = raw
        self.key = key
        self.service = service
        self.entry = {}

    def note(self, **members):
        """Adds members to this request's log entry (a fake's own verdict on it, say)."""
        with self.service.lock:
            self.entry.update(members)

    @property
    def content_type(self):
        return self.headers.get("Content-Type") or ""

    def bearer_ok(self):
        return self.headers.get("Authorization") == "Bearer " + self.key

    def sent_json(self):
        return self.content_type.startswith("application/json")

    def json_object(self):
        """The body as a JSON object, or None when it is not one."""
        try:
            body = json.loads(self.raw.decode("utf-8"))
        except ValueError:
            return None
        return body if isinstance(body, dict) else None


class Chunked:
    """A reply sent with Transfer-Encoding: chunked, each of chunks (bytes) as its own chunk, pause_ms apart."""

    def __init__(self, status, chunks, pause_ms=0, content_type="text/event-stream"):
        self.status, self.chunks, self.pause_ms, self.content_type = status, chunks, pause_ms, content_type


# --- the content parts of OpenAI-style chat messages, which several compatible services take

def part_ok(part):
    """True for a text part or an image_url part with a URL."""
    if part.get("type") == "text" and isinstance(part.get("text"), str):
        return True
    return part.get("type") == "image_url" and isinstance(part.get("image_url", {}).get("url"), str)


def describe_image(url):
    """What an image part holds: the decoded data URL's type, size and first bytes, or its URL."""
    if not url.startswith("data:") or ";base64," not in url:
        return "image at " + url
    head, data = url[5:].split(";base64,", 1)
    raw = base64.b64decode(data, validate=True)
    return "image %s of %d bytes starting %s" % (head, len(raw), raw[:4].hex())


def describe_parts(parts):
    """The echo of a message made of parts: "Saw <each image> for: <the texts>"."""
    texts = [p["text"] for p in parts if p["type"] == "text"]
    images = [describe_image(p["image_url"]["url"]) for p in parts if p["type"] == "image_url"]
    return "Saw " + "; ".join(images) + " for: " + " ".join(texts)


def utf8_text(raw):
    return raw.decode("utf-8", "replace")


class FakeService:
    """route(Request) answers what the queue does not; describe(Request) adds or replaces members of the request's
    log entry (a fake that logs its query apart gives "path" without it); body_text turns the body into the logged
    text; content_type goes with JSON replies, queued ones included. on_setup(doc) takes the whole /_ctl/setup
    document, under the service's lock, for a fake with state of its own; queue_path(Request) is the path that
    queued replies and drops match, where it is not the logged path (a fake that logs the query but queues by the
    path alone)."""

    def __init__(self, route, default_key, content_type="application/json", describe=None, body_text=utf8_text,
                 on_setup=None, queue_path=None):
        self.route, self.default_key, self.content_type = route, default_key, content_type
        self.describe, self.body_text = describe, body_text
        self.on_setup, self.queue_path = on_setup, queue_path
        self.lock = threading.Lock()  # guards state; handlers run on the server's threads
        self.state = {"key": default_key, "log": [], "queue": [], "drop": {}}
        self.port = 0

    def run(self, announce, tls_context=None):
        """Serves on a free loopback port, announces it, and serves until the test ends the peer; over TLS with
        tls_context (an ssl.SSLContext with its certificate loaded) when given."""
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle_any(self):
                service.handle(self)

            do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

        srv = Server(("127.0.0.1", 0), Handler)
        if tls_context is not None:
            srv.socket = tls_context.wrap_socket(srv.socket, server_side=True)
        self.port = srv.server_address[1]
        threading.Thread(target=srv.serve_forever, daemon=True).start()
        announce(self.port)
        threading.Event().wait()

    # --- one request

    def handle(self, handler):
        length = int(handler.headers.get("Content-Length") or 0)
        raw = handler.rfile.read(length) if length else b""
        if handler.path.startswith("/_ctl/"):
            return self.control(handler, handler.path[6:], raw)
        with self.lock:
            req = Request(handler, raw, self.state["key"], self)
        entry = req.entry
        entry.update({"method": req.method, "path": req.path, "body": self.body_text(raw),
                      "headers": {k.lower(): v for k, v in req.headers.items()}})
        if self.describe is not None:
            entry.update(self.describe(req))
        path = entry["path"] if self.queue_path is None else self.queue_path(req)
        with self.lock:
            self.state["log"].append(entry)
            drop = self.state["drop"]
            dropped = drop.get(path, 0) > 0
            if dropped:
                drop[path] -= 1
            queued = None if dropped else next((q for q in self.state["queue"] if q["path"] == path), None)
            if queued:
                queued["times"] -= 1
                if queued["times"] <= 0:
                    self.state["queue"].remove(queued)
        if dropped:
            handler.close_connection = True  # no status line: the client sees the connection end
            return
        if queued:
            return self.send_queued(handler, queued)
        self.send(handler, self.route(req))

    def send_queued(self, handler, queued):
        time.sleep(queued.get("delay_ms", 0) / 1000.0)
        content_type = queued.get("content_type", self.content_type)
        if queued.get("chunks") is not None:
            chunks = [c.encode("latin-1") for c in queued["chunks"]]
            return self.send(handler, Chunked(queued["status"], chunks, queued.get("pause_ms", 0),
                                              queued.get("content_type", "text/event-stream")))
        self.send(handler, (queued["status"], content_type, queued.get("body", "").encode("latin-1")))

    def send(self, handler, answer):
        if isinstance(answer, Chunked):
            return self.send_chunked(handler, answer)
        if len(answer) == 2:
            answer = (answer[0], self.content_type, json.dumps(answer[1]).encode("utf-8"))
        status, content_type, data = answer
        handler.send_response(status)
        handler.send_header("Content-Type", content_type)
        handler.send_header("Content-Length", str(len(data)))
        self.close_after(handler)
        handler.end_headers()
        handler.wfile.write(data)

    @staticmethod
    def close_after(handler):
        # One connection per request: the client never reuses a pooled connection that a dropped request or a
        # finished test left half closed, which it would report as a request without any status.
        handler.send_header("Connection", "close")
        handler.close_connection = True

    def send_chunked(self, handler, answer):
        handler.send_response(answer.status)
        handler.send_header("Content-Type", answer.content_type)
        handler.send_header("Cache-Control", "no-cache")
        handler.send_header("Transfer-Encoding", "chunked")
        self.close_after(handler)
        handler.end_headers()
        handler.wfile.flush()
        for c in answer.chunks:
            handler.wfile.write(b"%x\r\n%s\r\n" % (len(c), c))
            handler.wfile.flush()
            if answer.pause_ms:
                time.sleep(answer.pause_ms / 1000.0)
        handler.wfile.write(b"0\r\n\r\n")
        handler.wfile.flush()

    # --- test control

    def control(self, handler, what, raw):
        with self.lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                self.state.update(key=cfg.get("key", self.default_key), log=[], queue=[], drop={})
                if self.on_setup is not None:
                    self.on_setup(cfg)
                answer = (200, {"ok": True})
            elif what == "queue":
                entry = json.loads(raw)
                entry.setdefault("times", 1)
                self.state["queue"].append(entry)
                answer = (200, {"ok": True})
            elif what == "drop":
                cfg = json.loads(raw)
                self.state["drop"][cfg["path"]] = int(cfg.get("count", 1))
                answer = (200, {"ok": True})
            elif what == "log":
                log, self.state["log"] = self.state["log"], []
                answer = (200, log)
            else:
                answer = (404, {"error": "unknown control"})
        self.send(handler, answer)
