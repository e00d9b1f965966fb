# Fake of the DeepSeek chat-completions API for the provider-client tests, run through testenv::PythonPeer (which
# defines `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real service answers:
#   POST /v1/chat/completions needs "Authorization: Bearer <the configured key>" (else 401 with the service's error
#   document); the body must be a UTF-8 JSON object sent as application/json with "model" (string) and "messages"
#   (system/user turns with string content) and optionally "max_tokens" (integer), "temperature" (number 0..2),
#   "response_format" ({"type": "text"|"json_object"}) and "stream" (boolean); any other member, or a wrong type,
#   gives 400 invalid_request_error. The answer echoes the last user text, prefixed by the system prompt in
#   brackets when one was sent; with response_format json_object the content is a JSON text {"echo": ...}.
#   anything else: 404
# Test control (never reached by the product):
#   POST /_ctl/setup   {"key": ...}: the accepted key; clears the log and the queue
#   POST /_ctl/queue   {"path","status","body"}: the next request to this path gets this raw reply (in queue order)
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import http.server, json, socketserver, threading

lock = threading.Lock()
state = {"key": "sk-ds-test", "log": [], "queue": []}
MEMBERS = {"model": str, "messages": list, "max_tokens": int, "temperature": (int, float),
           "response_format": dict, "stream": bool}


def error_doc(status, message, etype="invalid_request_error"):
    return status, {"error": {"message": message, "type": etype, "param": None, "code": "invalid_request_error"}}


def check(body):
    for name in ("model", "messages"):
        if name not in body:
            return "Missing required parameter: '%s'" % name
    for name, value in body.items():
        kind = MEMBERS.get(name)
        if kind is None:
            return "Unknown parameter: '%s'" % name
        if isinstance(value, bool) != (kind is bool) or not isinstance(value, kind):
            return "Invalid type for '%s'" % name
    if "temperature" in body and not 0 <= body["temperature"] <= 2:
        return "temperature out of range"
    if body.get("response_format", {"type": "text"}) not in ({"type": "text"}, {"type": "json_object"}):
        return "Invalid response_format"
    if not body["messages"]:
        return "messages must not be empty"
    for i, m in enumerate(body["messages"]):
        if not isinstance(m, dict) or m.get("role") not in ("system", "user", "assistant") \
                or not isinstance(m.get("content"), str) or set(m) != {"role", "content"}:
            return "Invalid messages[%d]" % i
    return None


def chat(body):
    problem = check(body)
    if problem:
        return error_doc(400, problem)
    system = [m["content"] for m in body["messages"] if m["role"] == "system"]
    text = body["messages"][-1]["content"]
    reply = ("[" + system[0] + "] " if system else "") + "Echo: " + text
    if body.get("response_format") == {"type": "json_object"}:
        reply = json.dumps({"echo": text})
    return 200, {"id": "chatcmpl-ds1", "object": "chat.completion", "created": 1700000000, "model": body["model"],
                 "choices": [{"index": 0, "message": {"role": "assistant", "content": reply}, "logprobs": None,
                              "finish_reason": "stop"}],
                 "usage": {"prompt_tokens": len(text.split(" ")), "completion_tokens": len(reply.split(" ")),
                           "total_tokens": len(text.split(" ")) + len(reply.split(" "))}}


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
        if (self.command, path) != ("POST", "/v1/chat/completions"):
            return self.reply(*error_doc(404, "Not Found"))
        if self.headers.get("Authorization") != "Bearer " + key:
            return self.reply(*error_doc(401, "Authentication Fails (no such user)", "authentication_error"))
        if not (self.headers.get("Content-Type") or "").startswith("application/json"):
            return self.reply(*error_doc(400, "Content-Type must be application/json"))
        try:
            body = json.loads(raw.decode("utf-8"))
            assert isinstance(body, dict)
        except Exception:
            return self.reply(*error_doc(400, "Failed to parse the request body as JSON"))
        return self.reply(*chat(body))

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", "sk-ds-test"), log=[], queue=[])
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
