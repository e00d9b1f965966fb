# Fake of the HuggingFace inference service for the provider-client tests, built on tests/support/peers/fake_http.py
# (the server, the request log, queued replies and the /_ctl/ routes). Plain HTTP on 127.0.0.1; announces its port.
# The log keeps the body's bytes as characters 0-255, since image uploads are not text.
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
import fake_http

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


def route(req):
    if not req.bearer_ok():
        return 401, {"error": "Invalid credentials in Authorization header"}
    model = req.path[len("/models/"):] if req.path.startswith("/models/") else None
    if req.method != "POST" or model is None:
        return 404, {"error": "Not Found"}
    ctype = req.content_type
    if model in ("image-classifier", "detector"):
        if not ctype.startswith("image/") or not req.raw:
            return bad("An image body is required.")
        if model == "detector":
            return 200, [{"label": "cat", "score": 0.9, "box": {"xmin": 1, "ymin": 2, "xmax": 3, "ymax": 4}}]
        return 200, [{"label": "%s %d bytes" % (ctype, len(req.raw)), "score": 0.9}]
    task = JSON_TASKS.get(model)
    if task is None:
        return 404, {"error": "Model %s does not exist" % model}
    if ctype != "application/json":
        return bad("Content-Type must be application/json")
    body = req.json_object()
    if body is None or "inputs" not in body:
        return bad("Body is not a JSON object with inputs.")
    return task(body)


fake_http.FakeService(route, "hf-test", body_text=lambda raw: raw.decode("latin-1")).run(announce)
