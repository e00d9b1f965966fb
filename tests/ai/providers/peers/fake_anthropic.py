# Fake of the Anthropic messages API for the provider-client tests, run through testenv::PythonPeer (which
# defines `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real service answers:
#   POST /v1/messages needs "x-api-key: <the configured key>" (else 401 authentication_error) and
#   "anthropic-version: 2023-06-01" (else 400); the body must be a JSON object sent as application/json with
#   "model" (string), "max_tokens" (integer 1..8192), "messages" (user/assistant turns whose content is a string or
#   a list of text blocks) and optionally "system" (string); any other member gives 400 invalid_request_error.
#   The answer echoes the last user text, prefixed by the system prompt in brackets when one was sent.
#   anything else: 404 not_found_error
# Test control (never reached by the product):
#   POST /_ctl/setup   {"key": ...}: the accepted key; clears the log and the queue
#   POST /_ctl/queue   {"path","status","body"}: the next request to this path gets this raw reply (in queue order)
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import http.server, json, socketserver, threading

lock = threading.Lock()
state = {"key": "sk-ant-test", "log": [], "queue": []}
MEMBERS = {"model": str, "max_tokens": int, "messages": list, "system": str}


def error_doc(status, etype, message):
    return status, {"type": "error", "error": {"type": etype, "message": message}}


def check(body):
    for name in ("model", "max_tokens", "messages"):
        if name not in body:
            return "%s: Field required" % name
    for name, value in body.items():
        kind = MEMBERS.get(name)
        if kind is None:
            return "%s: Extra inputs are not permitted" % name
        if isinstance(value, bool) or not isinstance(value, kind):
            return "%s: Input should be a valid %s" % (name, kind.__name__)
    if not 1 <= body["max_tokens"] <= 8192:
        return "max_tokens: out of range"
    if not body["messages"]:
        return "messages: at least one message is required"
    for i, m in enumerate(body["messages"]):
        if not isinstance(m, dict) or m.get("role") not in ("user", "assistant") or set(m) != {"role", "content"}:
            return "messages.%d: invalid message" % i
        content = m["content"]
        if isinstance(content, list):
            for block in content:
                if not (isinstance(block, dict) and set(block) == {"type", "text"} and block["type"] == "text"
                        and isinstance(block["text"], str)):
                    return "messages.%d.content: invalid block" % i
        elif not isinstance(content, str):
            return "messages.%d.content: invalid" % i
    if body["messages"][-1]["role"] != "user":
        return "messages: the last message must be a user message"
    return None


def messages(body):
    problem = check(body)
    if problem:
        return error_doc(400, "invalid_request_error", problem)
    content = body["messages"][-1]["content"]
    text = content if isinstance(content, str) else " ".join(b["text"] for b in content)
    reply = ("[" + body["system"] + "] " if "system" in body else "") + "Echo: " + text
    return 200, {"id": "msg_01", "type": "message", "role": "assistant", "model": body["model"],
                 "content": [{"type": "text", "text": reply}], "stop_reason": "end_turn", "stop_sequence": None,
                 "usage": {"input_tokens": len(text.split(" ")), "output_tokens": len(reply.split(" "))}}


class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, doc, raw=None):
        data = raw.encode("utf-8") if raw is not None else json.dumps(doc).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def route(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        path = self.path
        if path.startswith("/_ctl/"):
            return self.control(path[6:], raw)
        with lock:
            state["log"].append({"method": self.command, "path": path, "body": raw.decode("utf-8", "replace"),
                                 "headers": {k.lower(): v for k, v in self.headers.items()}})
            queued = next((q for q in state["queue"] if q["path"] == path), None)
            if queued:
                state["queue"].remove(queued)
            key = state["key"]
        if queued:
            return self.reply(queued["status"], None, queued["body"])
        if (self.command, path) != ("POST", "/v1/messages"):
            return self.reply(*error_doc(404, "not_found_error", "Not Found"))
        if self.headers.get("x-api-key") != key:
            return self.reply(*error_doc(401, "authentication_error", "invalid x-api-key"))
        if self.headers.get("anthropic-version") != "2023-06-01":
            return self.reply(*error_doc(400, "invalid_request_error", "anthropic-version: header is required"))
        if not (self.headers.get("Content-Type") or "").startswith("application/json"):
            return self.reply(*error_doc(400, "invalid_request_error", "content-type must be application/json"))
        try:
            body = json.loads(raw.decode("utf-8"))
            assert isinstance(body, dict)
        except Exception:
            return self.reply(*error_doc(400, "invalid_request_error", "There was an error parsing the body"))
        return self.reply(*messages(body))

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", "sk-ant-test"), log=[], queue=[])
                return self.reply(200, {"ok": True})
            if what == "queue":
                state["queue"].append(json.loads(raw))
                return self.reply(200, {"ok": True})
            if what == "log":
                log, state["log"] = state["log"], []
                return self.reply(200, log)
        return self.reply(404, {"error": "unknown control"})

    do_GET = do_POST = do_PUT = do_DELETE = route


class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


srv = S(("127.0.0.1", 0), H)
threading.Thread(target=srv.serve_forever, daemon=True).start()
announce(srv.server_address[1])
threading.Event().wait()
