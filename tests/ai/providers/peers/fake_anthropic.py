# Fake of the Anthropic messages API for the provider-client tests, built on tests/support/peers/fake_http.py (the
# server, the request log, queued replies and the /_ctl/ routes). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real service answers:
#   POST /v1/messages needs "x-api-key: <the configured key>" (else 401 authentication_error) and
#   "anthropic-version: 2023-06-01" (else 400); the body must be a JSON object sent as application/json with
#   "model" (string), "max_tokens" (integer 1..8192), "messages" (user/assistant turns whose content is a string or
#   a list of text blocks) and optionally "system" (string); any other member gives 400 invalid_request_error.
#   The answer echoes the last user text, prefixed by the system prompt in brackets when one was sent.
#   anything else: 404 not_found_error
import fake_http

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


def route(req):
    if (req.method, req.path) != ("POST", "/v1/messages"):
        return error_doc(404, "not_found_error", "Not Found")
    if req.headers.get("x-api-key") != req.key:
        return error_doc(401, "authentication_error", "invalid x-api-key")
    if req.headers.get("anthropic-version") != "2023-06-01":
        return error_doc(400, "invalid_request_error", "anthropic-version: header is required")
    if not req.sent_json():
        return error_doc(400, "invalid_request_error", "content-type must be application/json")
    body = req.json_object()
    if body is None:
        return error_doc(400, "invalid_request_error", "There was an error parsing the body")
    return messages(body)


fake_http.FakeService(route, "sk-ant-test").run(announce)
