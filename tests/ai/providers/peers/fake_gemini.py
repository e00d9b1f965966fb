# Fake of the Gemini REST API (generateContent, Imagen predict, model list) for the Gemini client tests, built on
# tests/support/peers/fake_http.py (the server, the request log, queued replies and the /_ctl/ routes). Plain HTTP
# on 127.0.0.1; announces its port. The log keeps the path without its query and the query apart ("query": {..});
# a queued reply matches the path without the query.
#
# Wire behaviour, as the real service answers:
#   every call needs the configured key, in the x-goog-api-key header or else in the query parameter key=, else
#   400 INVALID_ARGUMENT "API key not valid"
#   POST bodies must be JSON objects sent as application/json; an unknown member or one of the wrong type gives
#   400 INVALID_ARGUMENT "Invalid JSON payload received. Unknown name ..." (so a wrong body never gets a good answer)
#   POST /<ver>/models/<model>:generateContent   echoes the user text ("echo: ..."); an inline_data part adds a
#       description of the decoded image; a text with "weather" gets a functionCall part, "two parts" gets two text
#       parts, "block me" gets promptFeedback.blockReason SAFETY; with responseModalities an inlineData PNG
#   POST /<ver>/models/imagen-*:predict         sampleCount predictions, each a PNG in bytesBase64Encoded
#   GET  /<ver>/models                          three models
#   unknown model or method                     404 NOT_FOUND
# The PNG bytes of a prompt p are b"\x89PNG\r\n\x1a\n" + p (UTF-8) + b"\x00\xff".
import base64, json, urllib.parse

import fake_http

NUM = (int, float)
TOP = {"contents": list, "system_instruction": dict, "generationConfig": dict, "safetySettings": list}
GEN = {"maxOutputTokens": int, "temperature": NUM, "topP": NUM, "responseMimeType": str, "stopSequences": list,
       "thinking_config": dict, "responseModalities": list, "imageConfig": dict}
THINK = {"include_thoughts": bool, "thinking_budget_token_count": int}
CATEGORIES = ("HARM_CATEGORY_HARASSMENT", "HARM_CATEGORY_HATE_SPEECH", "HARM_CATEGORY_SEXUALLY_EXPLICIT",
              "HARM_CATEGORY_DANGEROUS_CONTENT")
MODELS = [
    {"name": "models/gemini-2.5-flash", "version": "001", "displayName": "Gemini 2.5 Flash",
     "description": "Fast multimodal model. " + "x" * 177, "inputTokenLimit": 1048576, "outputTokenLimit": 65536,
     "supportedGenerationMethods": ["generateContent", "countTokens"]},
    {"name": "models/imagen-4.0-generate-001", "description": "Imagen", "inputTokenLimit": 480,
     "outputTokenLimit": 8192, "supportedGenerationMethods": ["predict"]},
    {"name": "embedding-001", "description": "", "inputTokenLimit": 2048, "outputTokenLimit": 1},
]


class BadBody(Exception):
    pass


def err(status, message, word):
    return status, {"error": {"code": status, "message": message, "status": word}}


def png(prompt):
    return b"\x89PNG\r\n\x1a\n" + prompt.encode("utf-8") + b"\x00\xff"


def check(obj, allowed, where):
    if not isinstance(obj, dict):
        raise BadBody("Invalid value at '%s'" % where)
    for name, value in obj.items():
        if name not in allowed:
            raise BadBody('Invalid JSON payload received. Unknown name "%s" at \'%s\'' % (name, where))
        kinds = allowed[name]
        if isinstance(value, bool) and kinds is not bool:
            raise BadBody("Invalid value at '%s.%s'" % (where, name))
        if not isinstance(value, kinds):
            raise BadBody("Invalid value at '%s.%s'" % (where, name))


def check_part(part, where):
    if set(part) == {"text"} and isinstance(part["text"], str):
        return
    if set(part) == {"inline_data"}:
        check(part["inline_data"], {"mime_type": str, "data": str}, where + ".inline_data")
        try:
            base64.b64decode(part["inline_data"]["data"], validate=True)
        except Exception:
            raise BadBody("Invalid value at '%s.inline_data.data' (TYPE_BYTES), Base64 decoding failed" % where)
        return
    raise BadBody("Invalid value at '%s'" % where)


def check_generate(body):
    check(body, TOP, "")
    contents = body.get("contents")
    if not contents:
        raise BadBody("* GenerateContentRequest.contents: contents is not specified")
    for i, c in enumerate(contents):
        check(c, {"role": str, "parts": list}, "contents[%d]" % i)
        if c.get("role") not in ("user", "model") or not c.get("parts"):
            raise BadBody("Invalid value at 'contents[%d]'" % i)
        for j, part in enumerate(c["parts"]):
            check_part(part, "contents[%d].parts[%d]" % (i, j))
    if "system_instruction" in body:
        check(body["system_instruction"], {"parts": list}, "system_instruction")
        for part in body["system_instruction"]["parts"]:
            check_part(part, "system_instruction.parts")
    gen = body.get("generationConfig", {})
    check(gen, GEN, "generation_config")
    if any(not isinstance(s, str) or not s for s in gen.get("stopSequences", [])):
        raise BadBody("Invalid value at 'generation_config.stop_sequences'")
    check(gen.get("thinking_config", {}), THINK, "generation_config.thinking_config")
    for s in body.get("safetySettings", []):
        check(s, {"category": str, "threshold": str}, "safety_settings")
        if s.get("category") not in CATEGORIES:
            raise BadBody("Invalid value at 'safety_settings.category'")


def generate(model, body):
    check_generate(body)
    parts = body["contents"][-1]["parts"]
    text = "".join(p.get("text", "") for p in parts)
    if "image" in model and "imagen" not in model:
        if body.get("generationConfig", {}).get("responseModalities") != ["TEXT", "IMAGE"]:
            raise BadBody("Model only supports text and image output")
        out = [{"text": "Here is your image."},
               {"inlineData": {"mimeType": "image/png", "data": base64.b64encode(png(text)).decode()}}]
        return 200, {"candidates": [{"content": {"role": "model", "parts": out}, "finishReason": "STOP"}],
                     "usageMetadata": {"promptTokenCount": 3, "totalTokenCount": 1293}}
    if "block me" in text:
        return 200, {"promptFeedback": {"blockReason": "SAFETY"}, "usageMetadata": {"promptTokenCount": 2,
                                                                                   "totalTokenCount": 2}}
    for p in parts:
        if "inline_data" in p:
            raw = base64.b64decode(p["inline_data"]["data"])
            text += " [%s, %d bytes]" % (p["inline_data"]["mime_type"], len(raw))
    if "weather" in text:
        out = [{"functionCall": {"name": "get_weather", "args": {"city": "Paris"}}}]
    elif "two parts" in text:
        out = [{"text": "first "}, {"text": "second"}]
    else:
        out = [{"text": "echo: " + text}]
    words = len(text.split())
    return 200, {"candidates": [{"content": {"role": "model", "parts": out}, "finishReason": "STOP", "index": 0}],
                 "usageMetadata": {"promptTokenCount": words, "candidatesTokenCount": 5,
                                   "totalTokenCount": words + 5}, "modelVersion": model}


def predict(body):
    check(body, {"instances": list, "parameters": dict}, "")
    check(body["parameters"], {"aspectRatio": str, "sampleCount": int}, "parameters")
    if len(body["instances"]) != 1 or set(body["instances"][0]) != {"prompt"}:
        raise BadBody("Invalid value at 'instances'")
    if body["parameters"].get("aspectRatio") not in ("1:1", "3:4", "4:3", "9:16", "16:9"):
        raise BadBody("Unsupported aspect ratio")
    n = body["parameters"].get("sampleCount", 1)
    if not 1 <= n <= 4:
        raise BadBody("sampleCount must be between 1 and 4")
    data = base64.b64encode(png(body["instances"][0]["prompt"])).decode()
    return 200, {"predictions": [{"mimeType": "image/png", "bytesBase64Encoded": data}] * n}


def describe(req):
    url = urllib.parse.urlsplit(req.path)
    return {"path": url.path, "query": dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))}


def route(req):
    url = urllib.parse.urlsplit(req.path)
    query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
    sent_key = req.headers.get("x-goog-api-key")
    if (sent_key if sent_key is not None else query.get("key")) != req.key:
        return err(400, "API key not valid. Please pass a valid API key.", "INVALID_ARGUMENT")
    segments = url.path.split("/")
    if len(segments) < 3 or segments[2] != "models" or segments[1] not in ("v1", "v1beta"):
        return err(404, "Not found: " + url.path, "NOT_FOUND")
    if req.method == "GET" and len(segments) == 3:
        return 200, {"models": MODELS}
    if req.method != "POST" or len(segments) != 4 or ":" not in segments[3]:
        return err(404, "Not found: " + url.path, "NOT_FOUND")
    model, method = segments[3].split(":", 1)
    if not req.sent_json():
        return err(400, "Invalid Content-Type", "INVALID_ARGUMENT")
    try:
        body = json.loads(req.raw.decode("utf-8"))
        if method == "generateContent" and model.startswith("gemini"):
            return generate(model, body)
        if method == "predict" and model.startswith("imagen"):
            return predict(body)
    except BadBody as e:
        return err(400, str(e), "INVALID_ARGUMENT")
    except ValueError:
        return err(400, "Invalid JSON payload received.", "INVALID_ARGUMENT")
    return err(404, "models/%s is not found for API version %s, or is not supported for %s."
               % (model, segments[1], method), "NOT_FOUND")


fake_http.FakeService(route, "gk-test", content_type="application/json; charset=UTF-8", describe=describe).run(
    announce)
