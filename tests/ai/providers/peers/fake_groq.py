# Fake of an OpenAI-compatible chat-completions service (the Groq API's wire format) for the chat client tests,
# run through testenv::PythonPeer (which defines `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real service answers:
#   POST /openai/v1/chat/completions
#     needs "Authorization: Bearer <the configured key>", else 401 with the service's error document
#     needs a Content-Type of application/json; a body that is not a JSON object, an unknown member, a member of
#     the wrong type, more than four stop texts or a bad message gives 400 "invalid_request_error"
#     answers "Echo: <last user text>", or for an image part "Saw image <mime> of <n> bytes starting <hex> for:
#     <text>"; with "stream": true the same text as server-sent events (one delta per word, chunked, then a
#     finish chunk and "data: [DONE]")
#   anything else: 404 with the service's error document
# Test control (never reached by the client):
#   POST /_ctl/setup  {"key": ...}: the accepted key; clears the log and the queue
#   POST /_ctl/queue  {"status", "body", "times", "chunks", "pause_ms", "content_type"}: the next `times` (default 1)
#                     chat requests get this reply; "chunks" (texts whose characters are bytes 0-255) are sent as
#                     separate chunks of a chunked body with pause_ms between them
#   GET  /_ctl/log    the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import base64, http.server, json, socketserver, threading, time

CHAT_PATH = "/openai/v1/chat/completions"
lock = threading.Lock()
state = {"key": "gsk-test", "log": [], "queue": []}

NUMBER = (int, float)
MEMBERS = {"model": str, "messages": list, "max_tokens": int, "temperature": NUMBER, "top_p": NUMBER,
           "stream": bool, "stop": list, "response_format": dict, "seed": int, "user": str,
           "presence_penalty": NUMBER, "frequency_penalty": NUMBER}


def error_doc(status, message, etype="invalid_request_error", code=None):
    return status, {"error": {"message": message, "type": etype, "code": code}}


def check_body(body):
    for name in ("model", "messages"):
        if name not in body:
            return "'%s' : property '%s' is missing" % (name, name)
    for name, value in body.items():
        kinds = MEMBERS.get(name)
        if kinds is None:
            return "property '%s' is unsupported" % name
        if isinstance(value, bool) and kinds is not bool:
            return "'%s' : value must be a number or string" % name
        if not isinstance(value, kinds):
            return "'%s' : wrong type" % name
    if body.get("stream") is False:
        return "'stream' : the client never sends false"  # the client leaves the member out instead
    stop = body.get("stop", [])
    if len(stop) > 4 or not all(isinstance(s, str) and s for s in stop):
        return "'stop' : at most 4 non-empty texts"
    if "response_format" in body and body["response_format"] != {"type": "json_object"}:
        return "'response_format.type' : value must be json_object"
    if not body["messages"]:
        return "'messages' : must not be empty"
    for i, m in enumerate(body["messages"]):
        if not isinstance(m, dict) or m.get("role") not in ("system", "user", "assistant") or set(m) != {"role",
                                                                                                          "content"}:
            return "'messages.%d' : bad message" % i
        content = m["content"]
        if isinstance(content, list):
            for part in content:
                if part.get("type") == "text" and isinstance(part.get("text"), str):
                    continue
                if part.get("type") == "image_url" and isinstance(part.get("image_url", {}).get("url"), str):
                    continue
                return "'messages.%d.content' : bad part" % i
        elif not isinstance(content, str):
            return "'messages.%d.content' : wrong type" % i
    return None


def describe_image(url):
    if not url.startswith("data:") or ";base64," not in url:
        return "image at " + url
    head, data = url[5:].split(";base64,", 1)
    raw = base64.b64decode(data, validate=True)
    return "image %s of %d bytes starting %s" % (head, len(raw), raw[:4].hex())


def answer_text(body):
    content = body["messages"][-1]["content"]
    if isinstance(content, list):
        texts = [p["text"] for p in content if p["type"] == "text"]
        images = [describe_image(p["image_url"]["url"]) for p in content if p["type"] == "image_url"]
        return "Saw " + "; ".join(images) + " for: " + " ".join(texts)
    return "Echo: " + content


def usage(body, text):
    prompt = sum(len(m["content"]) if isinstance(m["content"], str) else 100 for m in body["messages"])
    completion = len(text.split(" "))
    return {"prompt_tokens": prompt, "completion_tokens": completion, "total_tokens": prompt + completion}


def event(model, delta, finish=None, extra=None):
    doc = {"id": "chatcmpl-9", "object": "chat.completion.chunk", "created": 1700000000, "model": model,
           "choices": [{"index": 0, "delta": delta, "logprobs": None, "finish_reason": finish}]}
    if extra:
        doc.update(extra)
    return "data: " + json.dumps(doc) + "\n\n"


def stream_chunks(body, text):
    chunks = [event(body["model"], {"role": "assistant", "content": ""})]
    words = text.split(" ")
    for i, w in enumerate(words):
        chunks.append(event(body["model"], {"content": w + (" " if i + 1 < len(words) else "")}))
    chunks.append(event(body["model"], {}, "stop", {"x_groq": {"id": "req_1", "usage": usage(body, text)}}))
    chunks.append("data: [DONE]\n\n")
    return [c.encode("utf-8") for c in chunks]


class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, doc, raw=None, content_type="application/json"):
        data = raw if raw is not None else json.dumps(doc).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def reply_chunked(self, status, chunks, pause_ms, content_type="text/event-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.flush()
        for c in chunks:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(c), c))
            self.wfile.flush()
            if pause_ms:
                time.sleep(pause_ms / 1000.0)
        self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def route(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        if self.path.startswith("/_ctl/"):
            return self.control(self.path[6:], raw)
        with lock:
            state["log"].append({"method": self.command, "path": self.path, "body": raw.decode("utf-8", "replace"),
                                 "headers": {k.lower(): v for k, v in self.headers.items()}})
            queued = state["queue"][0] if state["queue"] and self.path == CHAT_PATH else None
            if queued:
                queued["times"] -= 1
                if queued["times"] <= 0:
                    state["queue"].pop(0)
            key = state["key"]
        if queued:
            if queued.get("chunks") is not None:
                return self.reply_chunked(queued["status"], [c.encode("latin-1") for c in queued["chunks"]],
                                          queued.get("pause_ms", 0), queued.get("content_type", "text/event-stream"))
            return self.reply(queued["status"], None, queued["body"].encode("latin-1"),
                              queued.get("content_type", "application/json"))
        if (self.command, self.path) != ("POST", CHAT_PATH):
            return self.reply(*error_doc(404, "Unknown request URL: %s %s" % (self.command, self.path),
                                         code="unknown_url"))
        if self.headers.get("Authorization") != "Bearer " + key:
            return self.reply(*error_doc(401, "Invalid API Key", code="invalid_api_key"))
        if not (self.headers.get("Content-Type") or "").startswith("application/json"):
            return self.reply(*error_doc(400, "Content-Type must be application/json"))
        try:
            body = json.loads(raw.decode("utf-8"))
            assert isinstance(body, dict)
        except Exception:
            return self.reply(*error_doc(400, "We could not parse the JSON body of your request."))
        problem = check_body(body)
        if problem:
            return self.reply(*error_doc(400, problem))
        text = answer_text(body)
        if body.get("stream"):
            return self.reply_chunked(200, stream_chunks(body, text), 20)
        return self.reply(200, {"id": "chatcmpl-8", "object": "chat.completion", "created": 1700000000,
                                "model": body["model"],
                                "choices": [{"index": 0, "message": {"role": "assistant", "content": text},
                                             "logprobs": None, "finish_reason": "stop"}],
                                "usage": usage(body, text), "system_fingerprint": "fp_1",
                                "x_groq": {"id": "req_1"}})

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", "gsk-test"), log=[], queue=[])
                return self.reply(200, {"ok": True})
            if what == "queue":
                entry = json.loads(raw)
                entry.setdefault("times", 1)
                entry.setdefault("body", "")
                state["queue"].append(entry)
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
