# Fake of a local LM Studio server for the LM Studio client tests, built on tests/support/peers/fake_http.py (the
# server, the request log, queued replies and the /_ctl/ routes). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real server answers:
#   with a token configured, the OpenAI-compatible routes (/v1/...) and the runtime list (/api/v0/models) need
#   "Authorization: Bearer <token>", else 401 with an error document; the native /api/v1 routes never look at it
#   POST bodies must be JSON objects; a member the route does not know, or one of the wrong type, gives 400
#   GET  /v1/models               {"object":"list","data":[{"id","object":"model"}]} for every model
#   GET  /api/v0/models           {"object":"list","data":[{"id","object","type","state"}]}, state "loaded" when the
#                                 model has a loaded instance, else "not-loaded"
#   GET  /api/v1/models           {"models":[{"type","key","display_name","loaded_instances":[{"id","state"?}]}]}
#   POST /api/v1/models/load      {"model", "context_length"?}: a new instance, id = key, then key:2, key:3 ...;
#                                 answers {"type","instance_id","status":"loaded"}; 404 for an unknown model
#   POST /api/v1/models/unload    {"instance_id"}: removes it; 404 when there is none
#   POST /v1/chat/completions     answers for the named model (which must be a loaded instance id or key, else 404):
#                                 "Echo: " + the last message's text ("Tool said: " + content for a tool message;
#                                 an image part adds "[image <mime> <bytes> bytes]")
#   POST /api/v1/chat             {"output":[{"type":"reasoning",...},{"type":"message","content":"Native: ..."}],
#                                 "response_id":"resp_<n>"}
#   POST /v1/responses            {"id":"resp_<n>","output":[{"type":"message","content":[{"type":"output_text",
#                                 "text":"Remote: ..."}]}]}
# Test control (never reached by the product), beside fake_http's queue and log:
#   POST /_ctl/setup   {"token", "models":[{"key","type","instances":[{"id","state"?}]}], "loading_reads": n,
#                      "vanish_after_reads": m}: resets everything; a freshly loaded instance reads "loading" in the
#                      managed list for n reads; after m reads of the managed list every model is gone (a server
#                      that unloads everything while a client is using it)
import base64, json, threading

import fake_http

lock = threading.Lock()  # guards state; routes run on the server's threads
state = {}

CHAT = {"model": str, "messages": list, "temperature": (int, float), "max_tokens": int, "stream": bool,
        "tools": list, "tool_choice": str, "ttl": int}
NATIVE = {"model": str, "input": (str, list), "temperature": (int, float), "stream": bool, "store": bool,
          "previous_response_id": str, "integrations": list}
RESPONSES = {"model": str, "input": (str, list), "temperature": (int, float), "max_tokens": int, "stream": bool,
             "tools": list}
LOAD = {"model": str, "context_length": int}
UNLOAD = {"instance_id": str}


def reset(cfg):
    state.clear()
    state.update(token=cfg.get("token") or "", counter=0,
                 loading_reads=int(cfg.get("loading_reads") or 0), loading={}, managed_reads=0,
                 vanish_after=int(cfg.get("vanish_after_reads") or 0),
                 models=[{"key": m["key"], "type": m.get("type", "llm"),
                          "instances": [dict(i) for i in m.get("instances", [])]} for m in cfg.get("models", [])])


reset({})


def check(body, allowed, required):
    if not isinstance(body, dict):
        return "body must be a JSON object"
    for name in required:
        if name not in body:
            return "Missing required field '%s'" % name
    for name, value in body.items():
        if name not in allowed:
            return "Unrecognized key '%s'" % name
        kinds = allowed[name]
        if isinstance(value, bool) and kinds is not bool:
            return "Invalid type for '%s'" % name
        if not isinstance(value, kinds):
            return "Invalid type for '%s'" % name
    return None


def find_instance(name):
    for m in state["models"]:
        for inst in m["instances"]:
            if inst["id"].lower() == name.lower():
                return m, inst
        if m["key"].lower() == name.lower() and m["instances"]:
            return m, m["instances"][0]
    return None, None


def message_text(m):
    content = m.get("content")
    if isinstance(content, list):
        parts = []
        for p in content:
            if p.get("type") == "text":
                parts.append(p["text"])
            elif p.get("type") == "image_url":
                url = p["image_url"]["url"]
                head, data = url[5:].split(";base64,", 1)
                parts.append("[image %s %d bytes]" % (head, len(base64.b64decode(data, validate=True))))
        return " ".join(parts)
    return content or ""


def chat(body):
    problem = check(body, CHAT, ("model", "messages"))
    if problem is None and not body["messages"]:
        problem = "'messages' must not be empty"
    for i, m in enumerate(body.get("messages", [])):
        if problem:
            break
        if not isinstance(m, dict) or m.get("role") not in ("system", "user", "assistant", "tool"):
            problem = "Invalid role in messages[%d]" % i
        elif m["role"] == "tool" and not isinstance(m.get("tool_call_id"), str):
            problem = "Missing tool_call_id in messages[%d]" % i
        elif m["role"] == "assistant" and "tool_calls" in m and not isinstance(m["tool_calls"], list):
            problem = "Invalid tool_calls in messages[%d]" % i
    if problem:
        return 400, {"error": {"message": problem, "type": "invalid_request_error"}}
    model, inst = find_instance(body["model"])
    if inst is None:
        return 404, {"error": {"message": "Model '%s' not found" % body["model"], "type": "invalid_request_error"}}
    last = body["messages"][-1]
    text = ("Tool said: " if last["role"] == "tool" else "Echo: ") + message_text(last)
    return 200, {"id": "chatcmpl-%d" % state["counter"], "object": "chat.completion", "model": inst["id"],
                 "choices": [{"index": 0, "message": {"role": "assistant", "content": text},
                              "finish_reason": "stop"}]}


def input_text(body, problem):
    """(refusal, None) for a native or responses request that has a problem or names no loaded model, else
    (None, the text of its input)."""
    if problem:
        return (400, {"error": {"message": problem}}), None
    if find_instance(body["model"])[1] is None:
        return (404, {"error": {"message": "Model not found"}}), None
    inp = body["input"]
    return None, inp if isinstance(inp, str) else message_text(inp[-1])


def native(body):
    problem = check(body, NATIVE, ("model", "input"))
    if problem is None and any(not isinstance(i, str) for i in body.get("integrations", [])):
        problem = "integrations must be strings"
    refusal, text = input_text(body, problem)
    if refusal:
        return refusal
    return 200, {"model_instance_id": body["model"],
                 "output": [{"type": "reasoning", "content": "thinking about it"},
                            {"type": "message", "content": "Native: " + text}],
                 "response_id": "resp_%d" % state["counter"]}


def responses(body):
    problem = check(body, RESPONSES, ("model", "input"))
    for t in body.get("tools", []):
        if problem:
            break
        if not (isinstance(t, dict) and t.get("type") == "mcp" and isinstance(t.get("server_label"), str)
                and isinstance(t.get("server_url"), str)):
            problem = "Invalid tool entry"
    refusal, text = input_text(body, problem)
    if refusal:
        return refusal
    return 200, {"id": "resp_%d" % state["counter"], "object": "response",
                 "output": [{"type": "message", "role": "assistant",
                             "content": [{"type": "output_text", "text": "Remote: " + text}]}]}


def load(body):
    problem = check(body, LOAD, ("model",))
    if problem:
        return 400, {"error": {"message": problem}}
    for m in state["models"]:
        if m["key"].lower() == body["model"].lower():
            n = len(m["instances"])
            iid = m["key"] if n == 0 else "%s:%d" % (m["key"], n + 1)
            m["instances"].append({"id": iid})
            state["loading"][iid] = state["loading_reads"]
            return 200, {"type": m["type"], "instance_id": iid, "status": "loaded"}
    return 404, {"error": {"message": "Model '%s' not found" % body["model"]}}


def unload(body):
    problem = check(body, UNLOAD, ("instance_id",))
    if problem:
        return 400, {"error": {"message": problem}}
    for m in state["models"]:
        for inst in m["instances"]:
            if inst["id"] == body["instance_id"]:
                m["instances"].remove(inst)
                return 200, {"instance_id": inst["id"]}
    return 404, {"error": {"message": "No loaded instance '%s'" % body["instance_id"]}}


def managed():
    state["managed_reads"] += 1
    if state["vanish_after"] and state["managed_reads"] > state["vanish_after"]:
        state["models"] = []
    out = []
    for m in state["models"]:
        instances = []
        for inst in m["instances"]:
            entry = dict(inst)
            if state["loading"].get(inst["id"], 0) > 0:
                state["loading"][inst["id"]] -= 1
                entry["state"] = "loading"
            instances.append(entry)
        out.append({"type": m["type"], "key": m["key"], "display_name": m["key"], "loaded_instances": instances})
    return 200, {"models": out}


def runtime():
    return 200, {"object": "list", "data": [
        {"id": m["key"], "object": "model", "type": m["type"],
         "state": "loaded" if m["instances"] else "not-loaded"} for m in state["models"]]}


def openai_models():
    return 200, {"object": "list", "data": [{"id": m["key"], "object": "model"} for m in state["models"]]}


def route(req):
    path = req.path
    with lock:
        state["counter"] += 1
        if state["token"] and (path.startswith("/v1/") or path.startswith("/api/v0/")) and \
                req.headers.get("Authorization") != "Bearer " + state["token"]:
            return 401, {"error": {"message": "Invalid or missing API token"}}
        gets = {"/v1/models": openai_models, "/api/v0/models": runtime, "/api/v1/models": managed}
        posts = {"/v1/chat/completions": chat, "/api/v1/chat": native, "/v1/responses": responses,
                 "/api/v1/models/load": load, "/api/v1/models/unload": unload}
        if req.method == "GET" and path in gets:
            return gets[path]()
        handler = posts.get(path) if req.method == "POST" else None
        if handler is None:
            return 404, {"error": {"message": "Unexpected endpoint %s %s" % (req.method, path)}}
        if not req.sent_json():
            return 400, {"error": {"message": "Content-Type must be application/json"}}
        try:
            body = json.loads(req.raw.decode("utf-8"))
        except ValueError:
            return 400, {"error": {"message": "Invalid JSON body"}}
        return handler(body)


def setup(cfg):
    with lock:
        reset(cfg)


fake_http.FakeService(route, "", content_type="application/json; charset=utf-8", on_setup=setup).run(announce)
