# Fake of an AnythingLLM server's OpenAI-compatible interface for the provider-client tests, built on
# tests/support/peers/fake_http.py (the server, the request log, queued replies and the /_ctl/ routes). Plain HTTP
# on 127.0.0.1; announces its port.
#
# Wire behaviour:
#   every call needs "Authorization: Bearer <the configured key>", else 403 {"error": {"message": ...}}
#   POST bodies must be JSON objects sent as application/json; an unknown member or one of the wrong type gives
#   400 with an error document, so a body the client got wrong never gets a good answer
#   POST <prefix>/v1/chat/completions    echoes the user text; usage counts words
#   POST <prefix>/v1/embeddings          one vector per input, [len(input), 0.5, -1]
#   POST <prefix>/v1/images/generations  n items, each a url or b64_json as response_format asks
#   anything else                        404 with an error document
import fake_http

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


def route(req):
    if not req.bearer_ok():
        return error(403, "Invalid API Key")
    found = next((r for r in HANDLERS if req.path.endswith(r)), None)
    if found is None or req.method != "POST":
        return error(404, "Cannot %s %s" % (req.method, req.path))
    if not req.sent_json():
        return error(400, "Content-Type must be application/json")
    body = req.json_object()
    if body is None:
        return error(400, "Body is not a JSON object.")
    problem = check(body, *MEMBERS[found])
    if problem:
        return error(400, problem)
    return HANDLERS[found](body)


fake_http.FakeService(route, "ak-test", content_type="application/json; charset=utf-8").run(announce)
