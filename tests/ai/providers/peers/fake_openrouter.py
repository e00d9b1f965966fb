# Fake of the OpenRouter REST API for the OpenRouter client tests, built on tests/support/peers/fake_http.py (the
# server, the request log, queued replies and the /_ctl/ routes; a queued reply's path includes the query). Plain
# HTTP on 127.0.0.1; announces its port. Every route lives under /api/v1.
#
# Wire behaviour, as the real service answers:
#   every /api/v1/ call needs "Authorization: Bearer <the configured key>", else 401 with the service's error document
#   POST bodies must be JSON objects sent as application/json; a member the endpoint does not take, or one of the
#   wrong type, gives 400 with an error document (so a body the client got wrong never gets a good answer)
#   POST /api/v1/chat/completions   echoes the last user text ("Echo: ..."); an image part gets a description of
#                                   the decoded image; with tools and a user text mentioning "weather" it answers
#                                   with tool_calls for the first tool
#   POST /api/v1/embeddings         data[0].embedding = [len(input), 0.5, -2.0]
#   POST /api/v1/images/generations data[0].url, or data[0].b64_json (the bytes "PNGDATA") for b64_json
#   GET  /api/v1/models             a list of four entries (one id twice) with architecture.modality
#   GET  /api/v1/generation?id=X    {"data": {"id": X, ...}} for an id starting "gen-", else 404
#   GET  /api/v1/auth/key           {"data": {"label", "usage", "limit", ...}}
import base64

import fake_http

NUMBER = (int, float)
CHAT_MEMBERS = {
    "model": str, "messages": list, "max_tokens": int, "temperature": NUMBER, "top_p": NUMBER, "top_k": int,
    "min_p": NUMBER, "top_a": NUMBER, "presence_penalty": NUMBER, "frequency_penalty": NUMBER,
    "repetition_penalty": NUMBER, "logit_bias": dict, "seed": int, "logprobs": bool, "top_logprobs": int,
    "stop": list, "tools": list, "tool_choice": (str, dict), "response_format": dict, "user": str,
    "structured_outputs": bool, "parallel_tool_calls": bool, "verbosity": str, "max_completion_tokens": int,
    "provider": dict, "plugins": list, "route": str, "session_id": str, "trace": dict, "models": list,
    "metadata": dict, "image_config": dict, "modalities": list}
EMBEDDINGS_MEMBERS = {"model": str, "input": str, "user": str}
IMAGES_MEMBERS = {"model": str, "prompt": str, "n": int, "size": str, "quality": str, "response_format": str,
                  "user": str}
MODELS = [
    {"id": "openai/gpt-4o", "architecture": {"modality": "text+image->text"}},
    {"id": "google/imagen-x", "architecture": {"modality": "text->image"}},
    {"id": "meta/llama-3-8b", "architecture": {"modality": "text->text"}},
    {"id": "OpenAI/GPT-4o", "architecture": {"modality": "text+image->text"}},
]


def error_doc(status, message, code=None):
    return status, {"error": {"message": message, "code": code if code is not None else status}}


def check_members(body, allowed, required):
    for name in required:
        if name not in body:
            return "Missing required parameter: '%s'." % name
    for name, value in body.items():
        if name not in allowed:
            return "Unrecognized request argument supplied: %s" % name
        kinds = allowed[name] if isinstance(allowed[name], tuple) else (allowed[name],)
        if isinstance(value, bool) and bool not in kinds:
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
            if not all(fake_http.part_ok(part) for part in content):
                return "Invalid content part in 'messages[%d]'." % i
        elif not isinstance(content, str):
            return "Invalid type for 'messages[%d].content'." % i
    return None


def chat(body):
    problem = check_members(body, CHAT_MEMBERS, ("model", "messages")) or check_messages(body["messages"])
    if problem is None and isinstance(body.get("tool_choice"), str) and body["tool_choice"] not in ("auto", "none"):
        problem = "Invalid value for 'tool_choice'."
    if problem is None and any(not isinstance(s, str) or not s for s in body.get("stop", [])):
        problem = "Invalid value for 'stop'."
    if problem:
        return error_doc(400, problem)
    content = body["messages"][-1]["content"]
    if isinstance(content, list):
        text = fake_http.describe_parts(content)
    else:
        text = "Echo: " + content
    choice = {"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}
    if body.get("tools") and isinstance(content, str) and "weather" in content:
        choice = {"index": 0, "finish_reason": "tool_calls",
                  "message": {"role": "assistant", "content": None, "tool_calls": [
                      {"id": "call_1", "type": "function",
                       "function": {"name": body["tools"][0]["function"]["name"], "arguments": "{}"}}]}}
    words = len(text.split(" "))
    return 200, {"id": "gen-1", "object": "chat.completion", "model": body["model"], "choices": [choice],
                 "usage": {"prompt_tokens": 7, "completion_tokens": words, "total_tokens": 7 + words}}


def embeddings(body):
    problem = check_members(body, EMBEDDINGS_MEMBERS, ("model", "input"))
    if problem:
        return error_doc(400, problem)
    return 200, {"object": "list", "model": body["model"],
                 "data": [{"object": "embedding", "index": 0, "embedding": [float(len(body["input"])), 0.5, -2.0]}],
                 "usage": {"prompt_tokens": 4, "total_tokens": 4}}


def images(body):
    problem = check_members(body, IMAGES_MEMBERS, ("model", "prompt"))
    if problem is None and body.get("response_format", "url") not in ("url", "b64_json"):
        problem = "Invalid value for 'response_format'."
    if problem:
        return error_doc(400, problem)
    if body.get("response_format") == "b64_json":
        item = {"b64_json": base64.b64encode(b"PNGDATA").decode("ascii")}
    else:
        item = {"url": "https://images.example/%s.png" % body.get("size", "1024x1024")}
    return 200, {"created": 1, "data": [item]}


def generation(query):
    gen = query.get("id", "")
    if not gen.startswith("gen-"):
        return error_doc(404, "Generation not found")
    return 200, {"data": {"id": gen, "model": "openai/gpt-4o", "tokens_prompt": 7, "total_cost": 0.0001}}


def route(req):
    if not req.bearer_ok():
        return error_doc(401, "No auth credentials found")
    base, _, query_text = req.path.partition("?")
    query = dict(p.split("=", 1) for p in query_text.split("&") if "=" in p)
    if req.method == "GET":
        if base == "/api/v1/models":
            return 200, {"data": MODELS}
        if base == "/api/v1/generation":
            return generation(query)
        if base == "/api/v1/auth/key":
            return 200, {"data": {"label": "sk-or-...test", "usage": 1.5, "limit": 10, "is_free_tier": False}}
    handlers = {"/api/v1/chat/completions": chat, "/api/v1/embeddings": embeddings,
                "/api/v1/images/generations": images}
    handler = handlers.get(base) if req.method == "POST" else None
    if handler is None:
        return error_doc(404, "Not Found (%s %s)" % (req.method, req.path))
    if not req.sent_json():
        return error_doc(400, "Content-Type must be application/json")
    body = req.json_object()
    if body is None:
        return error_doc(400, "Invalid JSON body")
    return handler(body)


fake_http.FakeService(route, "sk-or-test").run(announce)
