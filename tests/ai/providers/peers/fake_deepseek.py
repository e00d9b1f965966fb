# Fake of the DeepSeek chat-completions API for the provider-client tests, built on tests/support/peers/fake_http.py
# (the server, the request log, queued replies and the /_ctl/ routes). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real service answers:
#   POST /v1/chat/completions needs "Authorization: Bearer <the configured key>" (else 401 with the service's error
#   document); the body must be a UTF-8 JSON object sent as application/json with "model" (string) and "messages"
#   (system/user turns with string content) and optionally "max_tokens" (integer), "temperature" (number 0..2),
#   "response_format" ({"type": "text"|"json_object"}) and "stream" (boolean); any other member, or a wrong type,
#   gives 400 invalid_request_error. The answer echoes the last user text, prefixed by the system prompt in
#   brackets when one was sent; with response_format json_object the content is a JSON text {"echo": ...}.
#   anything else: 404
import json

import fake_http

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


def route(req):
    if (req.method, req.path) != ("POST", "/v1/chat/completions"):
        return error_doc(404, "Not Found")
    if not req.bearer_ok():
        return error_doc(401, "Authentication Fails (no such user)", "authentication_error")
    if not req.sent_json():
        return error_doc(400, "Content-Type must be application/json")
    body = req.json_object()
    if body is None:
        return error_doc(400, "Failed to parse the request body as JSON")
    return chat(body)


fake_http.FakeService(route, "sk-ds-test").run(announce)
