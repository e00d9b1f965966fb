# Fake of an OpenAI-compatible chat-completions service (a configurable endpoint, or a cloud service that speaks
# the same wire format) for the routing and endpoint tests, run through testenv::PythonPeer (which defines
# `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as such a service answers:
#   POST <any path ending in /chat/completions>
#     with a key configured, needs "Authorization: Bearer <key>", else 401 {"error": {"message", "type", ...}}
#     needs a Content-Type of application/json and a JSON object body with "model" (string) and "messages" (a
#     non-empty array of objects with a string "role"); otherwise 400 with the error document. Other members are
#     accepted (services differ in what they take) and kept in the log for the test to check.
#     answers {"id", "object": "chat.completion", "model", "choices": [{"message": {"role": "assistant",
#     "content": "Echo: <last user content>"}, "finish_reason": "stop"}], "usage": {...}}
#   anything else: 404 with the error document
# Test control (never reached by the product):
#   POST /_ctl/setup  {"key": ...}: the accepted key ("" accepts any request); clears the log and the queue
#   POST /_ctl/queue  {"path", "status", "body", "delay_ms"}: the next request to exactly this path gets this raw
#                     reply, after delay_ms (queued replies are used in order)
#   GET  /_ctl/log    the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import http.server, json, socketserver, threading, time

lock = threading.Lock()
state = {"key": "", "log": [], "queue": []}


def error_doc(status, message, etype="invalid_request_error"):
    return status, json.dumps({"error": {"message": message, "type": etype, "param": None, "code": None}})


def chat(headers, raw):
    if state["key"] and headers.get("Authorization") != "Bearer " + state["key"]:
        return error_doc(401, "Incorrect API key provided.", "authentication_error")
    if not (headers.get("Content-Type") or "").startswith("application/json"):
        return error_doc(400, "Content-Type must be application/json")
    try:
        body = json.loads(raw.decode("utf-8"))
        assert isinstance(body, dict)
    except Exception:
        return error_doc(400, "We could not parse the JSON body of your request.")
    if not isinstance(body.get("model"), str) or not body["model"]:
        return error_doc(400, "Missing required parameter: 'model'.")
    messages = body.get("messages")
    if not isinstance(messages, list) or not messages:
        return error_doc(400, "'messages' must be a non-empty array.")
    for i, m in enumerate(messages):
        if not isinstance(m, dict) or not isinstance(m.get("role"), str):
            return error_doc(400, "Invalid value for 'messages[%d].role'." % i)
    users = [m.get("content") for m in messages if m.get("role") == "user"]
    text = "Echo: " + (users[-1] if users and isinstance(users[-1], str) else "")
    return 200, json.dumps({
        "id": "chatcmpl-1", "object": "chat.completion", "model": body["model"],
        "choices": [{"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}],
        "usage": {"prompt_tokens": 7, "completion_tokens": 3, "total_tokens": 10}})


class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, data):
        data = data.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def route(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        if self.path.startswith("/_ctl/"):
            return self.control(self.path[6:], raw)
        with lock:
            state["log"].append({"method": self.command, "path": self.path,
                                 "headers": {k.lower(): v for k, v in self.headers.items()},
                                 "body": raw.decode("utf-8", "replace")})
            queued = next((q for q in state["queue"] if q["path"] == self.path), None)
            if queued is not None:
                state["queue"].remove(queued)
        if queued is not None:
            time.sleep(queued.get("delay_ms", 0) / 1000.0)
            return self.reply(queued["status"], queued["body"])
        if self.command == "POST" and self.path.endswith("/chat/completions"):
            return self.reply(*chat(self.headers, raw))
        return self.reply(*error_doc(404, "Unknown request URL: %s %s" % (self.command, self.path)))

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", ""), log=[], queue=[])
                return self.reply(200, '{"ok": true}')
            if what == "queue":
                state["queue"].append(json.loads(raw))
                return self.reply(200, '{"ok": true}')
            if what == "log":
                log, state["log"] = state["log"], []
                return self.reply(200, json.dumps(log))
        return self.reply(404, '{"error": "unknown control"}')

    do_GET = do_POST = do_PUT = do_DELETE = route


class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


srv = S(("127.0.0.1", 0), H)
threading.Thread(target=srv.serve_forever, daemon=True).start()
announce(srv.server_address[1])
threading.Event().wait()
