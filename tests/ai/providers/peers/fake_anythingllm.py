# Fake of an AnythingLLM server's OpenAI-compatible interface for the provider-client tests, run through
# testenv::PythonPeer (which defines `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour:
#   every call needs "Authorization: Bearer <the configured key>", else 403 {"error": {"message": ...}}
#   POST bodies must be JSON objects sent as application/json; an unknown member or one of the wrong type gives
#   400 with an error document, so a body the client got wrong never gets a good answer
#   POST <prefix>/v1/chat/completions    echoes the user text; usage counts words
#   POST <prefix>/v1/embeddings          one vector per input, [len(input), 0.5, -1]
#   POST <prefix>/v1/images/generations  n items, each a url or b64_json as response_format asks
#   anything else                        404 with an error document
# Test control (never reached by the product):
#   POST /_ctl/setup   {"key": ...}: the accepted key; clears the log and the queue
#   POST /_ctl/queue   {"path","status","body"}: the next request to exactly this path gets this raw reply
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import http.server, json, socketserver, threading

lock = threading.Lock()
state = {"key": "ak-test", "log": [], "queue": []}

NUMBER = (int, float)
MEMBERS = {
    "/v1/chat/completions": ({"model": str, "messages": list, "max_tokens": int, "temperature": NUMBER,
                              "stream": bool, "workspace_slug": str}, ("model", "messages")),
    "/v1/embeddings": ({"model": str, "input": list}, ("model", "input")),
    "/v1/images/generations": ({"model": str, "prompt": str, "n": int, "size": str, "response_format": str},
                               ("model", "prompt")),
}


def error(status, message):
    return status, {"error": {"message": message, "type": "invalid_request_error"}}


def check(body, allowed, required):
    for name in required:
        if name not in body:
            return "Missing required parameter: '%s'." % name
    for name, value in body.items():
        kinds = allowed.get(name)
        if kinds is None:
            return "Unrecognized request argument supplied: %s" % name
        if isinstance(value, bool) and kinds is not bool:
            return "Invalid type for '%s'." % name
        if not isinstance(value, kinds):
            return "Invalid type for '%s'." % name
    return None


def chat(body):
    msgs = body["messages"]
    if not msgs or any(not isinstance(m, dict) or m.get("role") not in ("system", "user", "assistant")
                       or not isinstance(m.get("content"), str) for m in msgs):
        return error(400, "Invalid 'messages'.")
    if body.get("stream"):
        return error(400, "Streaming is not served here.")
    text = "Echo: " + msgs[-1]["content"]
    return 200, {"id": "chatcmpl-a1", "object": "chat.completion", "model": body["model"],
                 "choices": [{"index": 0, "message": {"role": "assistant", "content": text},
                              "finish_reason": "stop"}],
                 "usage": {"prompt_tokens": 3, "completion_tokens": len(text.split()),
                           "total_tokens": 3 + len(text.split())}}


def embeddings(body):
    if not body["input"] or not all(isinstance(i, str) for i in body["input"]):
        return error(400, "'input' must be a non-empty list of strings.")
    return 200, {"object": "list", "model": body["model"],
                 "data": [{"object": "embedding", "index": k, "embedding": [float(len(t)), 0.5, -1.0]}
                          for k, t in enumerate(body["input"])]}


def images(body):
    fmt = body.get("response_format", "url")
    if fmt not in ("url", "b64_json"):
        return error(400, "Invalid 'response_format'.")
    n = body.get("n", 1)
    item = (lambda k: {"url": "http://images.local/%d.png" % k}) if fmt == "url" else \
        (lambda k: {"b64_json": "iVBORw0KGgo%d" % k})
    return 200, {"created": 1, "data": [item(k) for k in range(n)]}


HANDLERS = {"/v1/chat/completions": chat, "/v1/embeddings": embeddings, "/v1/images/generations": images}


class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, doc, raw=None):
        data = raw.encode("utf-8") if raw is not None else json.dumps(doc).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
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
        if self.headers.get("Authorization") != "Bearer " + key:
            return self.reply(*error(403, "Invalid API Key"))
        route = next((r for r in HANDLERS if path.endswith(r)), None)
        if route is None or self.command != "POST":
            return self.reply(*error(404, "Cannot %s %s" % (self.command, path)))
        if not (self.headers.get("Content-Type") or "").startswith("application/json"):
            return self.reply(*error(400, "Content-Type must be application/json"))
        try:
            body = json.loads(raw.decode("utf-8"))
            assert isinstance(body, dict)
        except Exception:
            return self.reply(*error(400, "Body is not a JSON object."))
        problem = check(body, *MEMBERS[route])
        if problem:
            return self.reply(*error(400, problem))
        return self.reply(*HANDLERS[route](body))

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", "ak-test"), log=[], queue=[])
                return self.reply(200, {"ok": True})
            if what == "queue":
                state["queue"].append(json.loads(raw))
                return self.reply(200, {"ok": True})
            if what == "log":
                log, state["log"] = state["log"], []
                return self.reply(200, log)
        return self.reply(404, {"error": "unknown control"})

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = route


class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


srv = S(("127.0.0.1", 0), H)
threading.Thread(target=srv.serve_forever, daemon=True).start()
announce(srv.server_address[1])
threading.Event().wait()
