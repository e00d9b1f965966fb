# Fake of the HuggingFace inference service for the provider-client tests, run through testenv::PythonPeer (which
# defines `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour: POST /models/<model>, "Authorization: Bearer <the configured key>" (else 401); errors are
# {"error": text} as the service writes them. The model name picks the task, and the body must be what that task
# takes (else 400), so a body the client got wrong never gets a good answer:
#   gpt2 / text-gen     {"inputs": str, "parameters"?: generation members}   [{"generated_text": inputs + " and more"}]
#   classifier          {"inputs": str}                                      [[{"label","score"}, ...]]
#   zero-shot           {"inputs": str, "parameters": {"candidate_labels": [str, ...]}}  {"sequence","labels","scores"}
#   qa                  {"inputs": {"question": str, "context": str}}        {"answer": first word of the context, ...}
#   summarizer          {"inputs": str, "parameters": {"max_length", "min_length"}}  [{"summary_text": first 3 words}]
#   embedder            {"inputs": str}                                      [[0.1, 0.2, 0.3]]
#   image-classifier    image bytes with an image/* Content-Type             [{"label": "<type> <n> bytes", "score"}]
#   detector            image bytes                                          [{"label","score","box"}]
# Test control (never reached by the product):
#   POST /_ctl/setup   {"key": ...}: the accepted key; clears the log and the queue
#   POST /_ctl/queue   {"path","status","body"}: the next request to exactly this path gets this raw reply
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{lower-case},"body"}]
import http.server, json, socketserver, threading

lock = threading.Lock()
state = {"key": "hf-test", "log": [], "queue": []}

NUMBER = (int, float)
GEN_PARAMS = {"max_new_tokens": int, "min_length": int, "temperature": NUMBER, "top_p": NUMBER, "top_k": NUMBER,
              "repetition_penalty": NUMBER, "do_sample": bool}


def bad(message):
    return 400, {"error": message}


def typed(value, kinds):
    return isinstance(value, kinds) and not (isinstance(value, bool) and kinds is not bool)


def only(body, allowed):
    for name, value in body.items():
        if name not in allowed or not typed(value, allowed[name]):
            return "Unexpected or mistyped member '%s'." % name
    return None


def text_generation(body):
    problem = only(body, {"inputs": str, "parameters": dict}) or only(body.get("parameters", {}), GEN_PARAMS)
    if problem:
        return bad(problem)
    return 200, [{"generated_text": body["inputs"] + " and more"}]


def classifier(body):
    problem = only(body, {"inputs": str})
    return bad(problem) if problem else (200, [[{"label": "POSITIVE", "score": 0.98},
                                                {"label": "NEGATIVE", "score": 0.02}]])


def zero_shot(body):
    problem = only(body, {"inputs": str, "parameters": dict}) or only(body.get("parameters", {}),
                                                                      {"candidate_labels": list})
    labels = body.get("parameters", {}).get("candidate_labels")
    if problem or not labels or not all(isinstance(l, str) for l in labels):
        return bad(problem or "candidate_labels must be a non-empty list of strings")
    return 200, {"sequence": body["inputs"], "labels": labels, "scores": [1.0 / len(labels)] * len(labels)}


def qa(body):
    inputs = body.get("inputs")
    if only(body, {"inputs": dict}) or only(inputs, {"question": str, "context": str}) or len(inputs) != 2:
        return bad("inputs must hold question and context")
    return 200, {"answer": inputs["context"].split()[0], "score": 0.9, "start": 0, "end": 1}


def summarizer(body):
    problem = only(body, {"inputs": str, "parameters": dict}) or only(body.get("parameters", {}),
                                                                      {"max_length": int, "min_length": int})
    return bad(problem) if problem else (200, [{"summary_text": " ".join(body["inputs"].split()[:3])}])


def embedder(body):
    problem = only(body, {"inputs": str})
    return bad(problem) if problem else (200, [[0.1, 0.2, 0.3]])


JSON_TASKS = {"gpt2": text_generation, "text-gen": text_generation, "classifier": classifier,
              "zero-shot": zero_shot, "qa": qa, "summarizer": summarizer, "embedder": embedder}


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
            state["log"].append({"method": self.command, "path": path, "body": raw.decode("latin-1"),
                                 "headers": {k.lower(): v for k, v in self.headers.items()}})
            queued = next((q for q in state["queue"] if q["path"] == path), None)
            if queued:
                state["queue"].remove(queued)
            key = state["key"]
        if queued:
            return self.reply(queued["status"], None, queued["body"])
        if self.headers.get("Authorization") != "Bearer " + key:
            return self.reply(401, {"error": "Invalid credentials in Authorization header"})
        model = path[len("/models/"):] if path.startswith("/models/") else None
        if self.command != "POST" or model is None:
            return self.reply(404, {"error": "Not Found"})
        ctype = self.headers.get("Content-Type") or ""
        if model in ("image-classifier", "detector"):
            if not ctype.startswith("image/") or not raw:
                return self.reply(*bad("An image body is required."))
            if model == "detector":
                return self.reply(200, [{"label": "cat", "score": 0.9,
                                         "box": {"xmin": 1, "ymin": 2, "xmax": 3, "ymax": 4}}])
            return self.reply(200, [{"label": "%s %d bytes" % (ctype, len(raw)), "score": 0.9}])
        task = JSON_TASKS.get(model)
        if task is None:
            return self.reply(404, {"error": "Model %s does not exist" % model})
        if ctype != "application/json":
            return self.reply(*bad("Content-Type must be application/json"))
        try:
            body = json.loads(raw.decode("utf-8"))
            assert isinstance(body, dict) and "inputs" in body
        except Exception:
            return self.reply(*bad("Body is not a JSON object with inputs."))
        return self.reply(*task(body))

    def control(self, what, raw):
        with lock:
            if what == "setup":
                cfg = json.loads(raw or b"{}")
                state.update(key=cfg.get("key", "hf-test"), log=[], queue=[])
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
