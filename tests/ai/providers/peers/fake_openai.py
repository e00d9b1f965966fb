# Fake of the OpenAI REST API for the provider-client tests, run through testenv::PythonPeer (which defines
# `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real service answers:
#   every /v1/ call needs "Authorization: Bearer <the configured key>", else 401 with the service's error document
#   POST bodies must be JSON objects sent as application/json; a member the endpoint does not know, or one of the
#   wrong type, gives 400 "invalid_request_error" (so a body the client got wrong never gets a good answer)
#   POST /v1/chat/completions   echoes the last user text; an image part gets a description of the decoded image;
#                               with tools and a user text mentioning "weather" it answers with tool_calls for
#                               the first tool
#   POST /v1/responses          completion-form answer ("choices[0].text") echoing the input
#   POST /v1/embeddings         a three-value vector: [len(input), 0.25, -1.5e-05]
#   GET  .../v1/models          a list of three models
#   anything else               404 with the service's error document
# Test control (never reached by the product):
#   POST /_ctl/setup   {"key": ...}: the accepted key; clears the log and the queue
#   POST /_ctl/queue   {"path","status","body"}: the next request to exactly this path gets this raw reply
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import base64, http.server, json, socketserver, threading

lock = threading.Lock()
state = {"key": "sk-test", "log": [], "queue": []}

CHAT_MEMBERS = {"messages": list, "tools": list, "model": str, "max_tokens": int, "stream": bool,
                "temperature": (int, float), "top_p": (int, float), "presence_penalty": (int, float),
                "frequency_penalty": (int, float), "seed": int, "user": str, "stop": list, "response_format": dict}
RESPONSES_MEMBERS = {"model": str, "input": str, "store": bool, "max_output_tokens": int,
                     "previous_response_id": str, "image": str, "temperature": (int, float),
                     "top_p": (int, float), "presence_penalty": (int, float), "frequency_penalty": (int, float),
                     "stop": list, "seed": int, "user": str}
EMBEDDINGS_MEMBERS = {"model": str, "input": str, "user": str}
REQUIRED = {"/v1/chat/completions": ("model", "messages"), "/v1/responses": ("model", "input"),
            "/v1/embeddings": ("model", "input")}


def error_doc(status, message, etype, code=None):
    return status, {"error": {"message": message, "type": etype, "param": None, "code": code}}


def check_members(body, allowed, required):
    for name in required:
        if name not in body:
            return "Missing required parameter: '%s'." % name
    for name, value in body.items():
        if name not in allowed:
            return "Unrecognized request argument supplied: %s" % name
        kinds = allowed[name]
        if isinstance(value, bool) and kinds is not bool and bool not in (kinds if isinstance(kinds, tuple) else ()):
            return "Invalid type for '%s'." % name
        if not isinstance(value, kinds):
            return "Invalid type for '%s'." % name
    return None


def check_messages(messages):
    if not messages:
        return "'messages' must not be empty."
    for i, m in enumerate(messages):
        if not isinstance(m, dict) or m.get("role") not in ("system", "user", "assistant", "tool"):
            return "Invalid value for 'messages[%d].role'." % i
        content = m.get("content")
        if isinstance(content, list):
            for part in content:
                if part.get("type") == "text" and isinstance(part.get("text"), str):
                    continue
                if part.get("type") == "image_url" and isinstance(part.get("image_url", {}).get("url"), str):
                    continue
                return "Invalid content part in 'messages[%d]'." % i
        elif not isinstance(content, str):
            return "Invalid type for 'messages[%d].content'." % i
        if m["role"] == "tool" and not isinstance(m.get("tool_call_id"), str):
            return "Missing 'messages[%d].tool_call_id'." % i
    return None


def describe_image(url):
    if not url.startswith("data:") or ";base64," not in url:
        return "image at " + url
    head, data = url[5:].split(";base64,", 1)
    raw = base64.b64decode(data, validate=True)
    return "image %s of %d bytes starting %s" % (head, len(raw), raw[:4].hex())


def usage(prompt, completion):
    return {"prompt_tokens": prompt, "completion_tokens": completion, "total_tokens": prompt + completion}


def chat(body):
    problem = check_members(body, CHAT_MEMBERS, REQUIRED["/v1/chat/completions"]) or check_messages(body["messages"])
    if problem is None:
        for t in body.get("tools", []):
            if not (isinstance(t, dict) and t.get("type") == "function" and isinstance(t.get("function"), dict)
                    and isinstance(t["function"].get("name"), str)):
                problem = "Invalid value for 'tools'."
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    last = body["messages"][-1]
    content = last["content"]
    if isinstance(content, list):
        texts = [p["text"] for p in content if p["type"] == "text"]
        images = [describe_image(p["image_url"]["url"]) for p in content if p["type"] == "image_url"]
        text = "Saw " + "; ".join(images) + " for: " + " ".join(texts)
    else:
        text = "Echo: " + content
    choice = {"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}
    if body.get("tools") and isinstance(content, str) and "weather" in content:
        name = body["tools"][0]["function"]["name"]
        choice = {"index": 0, "finish_reason": "tool_calls",
                  "message": {"role": "assistant", "content": None, "tool_calls": [
                      {"id": "call_1", "type": "function",
                       "function": {"name": name, "arguments": "{\"city\":\"Oslo\"}"}}]}}
    return 200, {"id": "chatcmpl-1", "object": "chat.completion", "model": body["model"], "choices": [choice],
                 "usage": usage(len(body["messages"]), len(text.split(" ")))}


def responses(body):
    problem = check_members(body, RESPONSES_MEMBERS, REQUIRED["/v1/responses"])
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    text = "Echo: " + body["input"]
    return 200, {"id": "resp-1", "object": "text_completion", "model": body["model"],
                 "choices": [{"index": 0, "text": text, "finish_reason": "stop"}],
                 "usage": usage(len(body["input"].split(" ")), len(text.split(" ")))}


def embeddings(body):
    problem = check_members(body, EMBEDDINGS_MEMBERS, REQUIRED["/v1/embeddings"])
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    vector = [float(len(body["input"])), 0.25, -1.5e-05]
    return 200, {"object": "list", "model": body["model"],
                 "data": [{"object": "embedding", "index": 0, "embedding": vector}],
                 "usage": {"prompt_tokens": 3, "total_tokens": 3}}


def models():
    return 200, {"object": "list", "data": [{"id": i, "object": "model", "owned_by": "system"}
                                            for i in ("gpt-4.1-nano", "gpt-4o", "text-embedding-3-small")]}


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
        if self.headers.get("Authorization") != "Bearer " + key:
            return self.reply(*error_doc(401, "Incorrect API key provided.", "invalid_request_error",
                                         "invalid_api_key"))
        handlers = {("POST", "/v1/chat/completions"): chat, ("POST", "/v1/responses"): responses,
                    ("POST", "/v1/embeddings"): embeddings}
        if self.command == "GET" and path.endswith("/v1/models"):  # compatible services put a prefix first
            return self.reply(*models())
        handler = handlers.get((self.command, path))
        if handler is None:
            return self.reply(*error_doc(404, "Invalid URL (%s %s)" % (self.command, path), "invalid_request_error"))
        if not (self.headers.get("Content-Type") or "").startswith("application/json"):
            return self.reply(*error_doc(400, "Content-Type must be application/json", "invalid_request_error"))
        try:
            body = json.loads(raw.decode("utf-8"))
            assert isinstance(body, dict)
        except Exception:
            return self.reply(*error_doc(400, "We could not parse the JSON body of your request.",
                                         "invalid_request_error"))
        return self.reply(*handler(body))

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", "sk-test"), log=[], queue=[])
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
