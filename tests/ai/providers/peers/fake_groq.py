# Fake of an OpenAI-compatible chat-completions service (the Groq API's wire format) for the chat client tests,
# built on tests/support/peers/fake_http.py (the server, the request log, queued replies, chunked replies and the
# /_ctl/ routes). Plain HTTP on 127.0.0.1; announces its port.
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
import json

import fake_http

CHAT_PATH = "/openai/v1/chat/completions"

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
            if not all(fake_http.part_ok(part) for part in content):
                return "'messages.%d.content' : bad part" % i
        elif not isinstance(content, str):
            return "'messages.%d.content' : wrong type" % i
    return None


def answer_text(body):
    content = body["messages"][-1]["content"]
    if isinstance(content, list):
        return fake_http.describe_parts(content)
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


def route(req):
    if (req.method, req.path) != ("POST", CHAT_PATH):
        return error_doc(404, "Unknown request URL: %s %s" % (req.method, req.path), code="unknown_url")
    if not req.bearer_ok():
        return error_doc(401, "Invalid API Key", code="invalid_api_key")
    if not req.sent_json():
        return error_doc(400, "Content-Type must be application/json")
    body = req.json_object()
    if body is None:
        return error_doc(400, "We could not parse the JSON body of your request.")
    problem = check_body(body)
    if problem:
        return error_doc(400, problem)
    text = answer_text(body)
    if body.get("stream"):
        return fake_http.Chunked(200, stream_chunks(body, text), 20)
    return 200, {"id": "chatcmpl-8", "object": "chat.completion", "created": 1700000000, "model": body["model"],
                 "choices": [{"index": 0, "message": {"role": "assistant", "content": text}, "logprobs": None,
                              "finish_reason": "stop"}],
                 "usage": usage(body, text), "system_fingerprint": "fp_1", "x_groq": {"id": "req_1"}}


fake_http.FakeService(route, "gsk-test").run(announce)
