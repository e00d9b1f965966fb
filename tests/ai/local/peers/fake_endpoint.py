# Fake of an OpenAI-compatible chat-completions service (a configurable endpoint, or a cloud service that speaks
# the same wire format) for the routing and endpoint tests, built on tests/support/peers/fake_http.py (the server,
# the request log, queued replies and the /_ctl/ routes). Plain HTTP on 127.0.0.1; announces its port.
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
# The accepted key is the one of /_ctl/setup; "" (the default) accepts any request.
import fake_http


def error_doc(status, message, etype="invalid_request_error"):
    return status, {"error": {"message": message, "type": etype, "param": None, "code": None}}


def chat(req):
    if req.key and not req.bearer_ok():
        return error_doc(401, "Incorrect API key provided.", "authentication_error")
    if not req.sent_json():
        return error_doc(400, "Content-Type must be application/json")
    body = req.json_object()
    if body is None:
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
    return 200, {
        "id": "chatcmpl-1", "object": "chat.completion", "model": body["model"],
        "choices": [{"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}],
        "usage": {"prompt_tokens": 7, "completion_tokens": 3, "total_tokens": 10}}


def route(req):
    if req.method == "POST" and req.path.endswith("/chat/completions"):
        return chat(req)
    return error_doc(404, "Unknown request URL: %s %s" % (req.method, req.path))


fake_http.FakeService(route, "").run(announce)
