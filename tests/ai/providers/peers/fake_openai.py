# Fake of the OpenAI REST API for the provider-client tests, built on tests/support/peers/fake_http.py (the server,
# the request log, queued replies, dropped connections and the /_ctl/ routes). Plain HTTP on 127.0.0.1; announces
# its port.
#
# Wire behaviour, as the real service answers:
#   every /v1/ call needs "Authorization: Bearer <the configured key>", else 401 with the service's error document
#   POST bodies must be JSON objects sent as application/json; a member the endpoint does not know, or one of the
#   wrong type, gives 400 "invalid_request_error" (so a body the client got wrong never gets a good answer)
#   POST /v1/chat/completions   echoes the last user text; an image part gets a description of the decoded image;
#                               with tools and a user text mentioning "weather" it answers with tool_calls for
#                               the first tool
#   POST /v1/responses          completion-form answer ("choices[0].text") echoing the input
#   POST /v1/embeddings         a three-value vector: [len(input), 0.25, -1.5e-05]
#   GET  .../v1/models          a list of three models
#   POST .../images/generations JSON; members checked by model family (gpt-image: quality low|medium|high|auto,
#                               background, output_format, output_compression only for jpeg/webp, no
#                               response_format; dall-e: n, quality standard|hd, response_format url|b64_json);
#                               answers data[0].b64_json (a small PNG naming the prompt) or data[0].url
#   POST .../images/edits       multipart/form-data, parsed as the service does: an "image" file part (png, jpeg
#                               or webp), "prompt", "model" and the family's fields (dall-e-2: response_format, no
#                               quality, sizes 256/512/1024); answers data[0].b64_json, a PNG naming the upload
#   POST .../audio/transcriptions  multipart: a "file" audio part, "model", "response_format" (text answers
#                               text/plain), optional "language" (two letters) and "prompt"
#   POST .../audio/speech       JSON {model, input, voice, response_format}: audio/mpeg bytes naming them
#   The multipart routes log their parsed parts in order as "parts": text fields {"name","value"}, the file part
#   {"name","filename","type","size"}.
#   anything else               404 with the service's error document
import base64, json, struct, threading, zlib
from email import policy
from email.parser import BytesParser

import fake_http

lock = threading.Lock()
images_made = [0]  # generated images so far, for the file names of url answers; guarded by lock

CHAT_MEMBERS = {"messages": list, "tools": list, "model": str, "max_tokens": int, "stream": bool,
                "temperature": (int, float), "top_p": (int, float), "presence_penalty": (int, float),
                "frequency_penalty": (int, float), "seed": int, "user": str, "stop": list, "response_format": dict}
RESPONSES_MEMBERS = {"model": str, "input": str, "store": bool, "max_output_tokens": int,
                     "previous_response_id": str, "image": str, "temperature": (int, float),
                     "top_p": (int, float), "presence_penalty": (int, float), "frequency_penalty": (int, float),
                     "stop": list, "seed": int, "user": str}
EMBEDDINGS_MEMBERS = {"model": str, "input": str, "user": str}
REQUIRED = {"/v1/chat/completions": ("model", "messages"), "/v1/responses": ("model", "input"),
            "/v1/embeddings": ("model", "input")}


def error_doc(status, message, etype, code=None):
    return status, {"error": {"message": message, "type": etype, "param": None, "code": code}}


def check_members(body, allowed, required):
    for name in required:
        if name not in body:
            return "Missing required parameter: '%s'." % name
    for name, value in body.items():
        if name not in allowed:
            return "Unrecognized request argument supplied: %s" % name
        kinds = allowed[name]
        if isinstance(value, bool) and kinds is not bool and bool not in (kinds if isinstance(kinds, tuple) else ()):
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
        if m["role"] == "tool" and not isinstance(m.get("tool_call_id"), str):
            return "Missing 'messages[%d].tool_call_id'." % i
    return None


def usage(prompt, completion):
    return {"prompt_tokens": prompt, "completion_tokens": completion, "total_tokens": prompt + completion}


def chat(body):
    problem = check_members(body, CHAT_MEMBERS, REQUIRED["/v1/chat/completions"]) or check_messages(body["messages"])
    if problem is None:
        for t in body.get("tools", []):
            if not (isinstance(t, dict) and t.get("type") == "function" and isinstance(t.get("function"), dict)
                    and isinstance(t["function"].get("name"), str)):
                problem = "Invalid value for 'tools'."
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    last = body["messages"][-1]
    content = last["content"]
    if isinstance(content, list):
        text = fake_http.describe_parts(content)
    else:
        text = "Echo: " + content
    choice = {"index": 0, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}
    if body.get("tools") and isinstance(content, str) and "weather" in content:
        name = body["tools"][0]["function"]["name"]
        choice = {"index": 0, "finish_reason": "tool_calls",
                  "message": {"role": "assistant", "content": None, "tool_calls": [
                      {"id": "call_1", "type": "function",
                       "function": {"name": name, "arguments": "{\"city\":\"Oslo\"}"}}]}}
    return 200, {"id": "chatcmpl-1", "object": "chat.completion", "model": body["model"], "choices": [choice],
                 "usage": usage(len(body["messages"]), len(text.split(" ")))}


def responses(body):
    problem = check_computer_use(body) if "tools" in body else None
    problem = problem or check_members(body, RESPONSES_MEMBERS, REQUIRED["/v1/responses"])
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    text = "Echo: " + body["input"]
    return 200, {"id": "resp-1", "object": "text_completion", "model": body["model"],
                 "choices": [{"index": 0, "text": text, "finish_reason": "stop"}],
                 "usage": usage(len(body["input"].split(" ")), len(text.split(" ")))}


def embeddings(body):
    problem = check_members(body, EMBEDDINGS_MEMBERS, REQUIRED["/v1/embeddings"])
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    vector = [float(len(body["input"])), 0.25, -1.5e-05]
    return 200, {"object": "list", "model": body["model"],
                 "data": [{"object": "embedding", "index": 0, "embedding": vector}],
                 "usage": {"prompt_tokens": 3, "total_tokens": 3}}


def models():
    return 200, {"object": "list", "data": [{"id": i, "object": "model", "owned_by": "system"}
                                            for i in ("gpt-4.1-nano", "gpt-4o", "text-embedding-3-small")]}


# --- images and audio

GPT_IMAGE_SIZES = ("auto", "1024x1024", "1536x1024", "1024x1536")
DALLE_SIZES = {"dall-e-3": ("1024x1024", "1792x1024", "1024x1792"), "dall-e-2": ("256x256", "512x512", "1024x1024")}
STT_MODELS = ("whisper-1", "gpt-4o-transcribe", "gpt-4o-mini-transcribe", "gpt-4o-transcribe-diarize")
VOICES = ("alloy", "ash", "ballad", "coral", "echo", "fable", "nova", "onyx", "sage", "shimmer", "verse")


def png(text):
    """A valid 1x1 PNG whose tEXt chunk holds text, so a test can tell which request produced a file."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"tEXt", b"Comment\x00" + text.encode("utf-8")) +
            chunk(b"IDAT", zlib.compress(b"\x00\xff\x00\x00")) + chunk(b"IEND", b""))


def gpt_image_family(model):
    return model.startswith("gpt-image") or model == "chatgpt-image-latest"


def check_gpt_image_options(o):
    """Options of the gpt-image family, as texts or numbers; a problem text or None."""
    if "response_format" in o:
        return "Unknown parameter: 'response_format'."
    if "size" in o and o["size"] not in GPT_IMAGE_SIZES:
        return "Invalid value: '%s'. Supported values are: %s." % (o["size"], ", ".join(GPT_IMAGE_SIZES))
    if "quality" in o and o["quality"] not in ("low", "medium", "high", "auto"):
        return "Invalid value for 'quality': '%s'." % o["quality"]
    if "background" in o and o["background"] not in ("auto", "transparent", "opaque"):
        return "Invalid value for 'background'."
    if "output_format" in o and o["output_format"] not in ("png", "jpeg", "webp"):
        return "Invalid value for 'output_format'."
    if "output_compression" in o:
        try:
            level = int(o["output_compression"])
        except (TypeError, ValueError):
            return "Invalid type for 'output_compression'."
        if isinstance(o["output_compression"], float) or not 0 <= level <= 100:
            return "Invalid value for 'output_compression'."
        if o.get("output_format", "png") == "png":
            return "output_compression is only supported for jpeg and webp output formats."
    return None


def images_generate(body):
    problem = None
    model, prompt = body.get("model"), body.get("prompt")
    if not isinstance(prompt, str) or not prompt.strip():
        problem = "Missing required parameter: 'prompt'."
    elif not isinstance(model, str):
        problem = "Invalid type for 'model'."
    elif model.startswith("gpt-image"):
        allowed = {"model": str, "prompt": str, "size": str, "quality": str, "background": str,
                   "output_format": str, "output_compression": int, "user": str, "n": int}
        problem = check_members(body, allowed, ()) if "response_format" not in body else None
        problem = problem or check_gpt_image_options(body)
    elif model in DALLE_SIZES or model == "chatgpt-image-latest":
        allowed = {"model": str, "prompt": str, "size": str, "quality": str, "response_format": str, "n": int,
                   "style": str, "user": str}
        problem = check_members(body, allowed, ())
        sizes = DALLE_SIZES.get(model, DALLE_SIZES["dall-e-3"])
        if problem is None and "size" in body and body["size"] not in sizes:
            problem = "Invalid value: '%s'. Supported values are: %s." % (body["size"], ", ".join(sizes))
        if problem is None and body.get("quality", "standard") not in (("standard",) if model == "dall-e-2"
                                                                       else ("standard", "hd")):
            problem = "Invalid value for 'quality': '%s'." % body["quality"]
        if problem is None and body.get("response_format", "url") not in ("url", "b64_json"):
            problem = "Invalid value for 'response_format'."
        if problem is None and model == "dall-e-3" and body.get("n", 1) != 1:
            problem = "Invalid value for 'n': dall-e-3 only supports n=1."
    else:
        problem = "The model '%s' does not exist." % model
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    with lock:
        images_made[0] += 1
        number = images_made[0]
    image = png("generated by %s: %s" % (model, prompt))
    if model.startswith("gpt-image") or body.get("response_format") == "b64_json":
        item = {"b64_json": base64.b64encode(image).decode("ascii")}
    else:
        item = {"url": "http://127.0.0.1:%d/files/img-%d.png" % (service.port, number)}
    return 200, {"created": 1700000000, "data": [item]}


def parse_multipart(content_type, raw):
    """The parts of a multipart/form-data body in order, or a problem text."""
    if not content_type.startswith("multipart/form-data") or "boundary=" not in content_type:
        return "Content-Type must be multipart/form-data with a boundary"
    head = b"Content-Type: " + content_type.encode("latin-1") + b"\r\nMIME-Version: 1.0\r\n\r\n"
    msg = BytesParser(policy=policy.HTTP).parsebytes(head + raw)
    if not msg.is_multipart() or msg.defects:
        return "Could not parse multipart form: %s" % [type(d).__name__ for d in msg.defects]
    parts = []
    for p in msg.iter_parts():
        if p.get_content_disposition() != "form-data" or p.get_param("name", header="content-disposition") is None:
            return "Each part needs Content-Disposition: form-data with a name"
        data = p.get_payload(decode=True) or b""
        filename = p.get_filename()
        part = {"name": p.get_param("name", header="content-disposition"), "filename": filename,
                "type": p.get_content_type() if filename is not None else None, "data": data}
        parts.append(part)
    return parts


def form_fields(parts, file_field):
    """(fields, file part, problem): text fields by name; the one file part under file_field."""
    fields, upload = {}, None
    for part in parts:
        if part["filename"] is not None:
            if part["name"] != file_field or upload is not None:
                return None, None, "Unexpected file field '%s'." % part["name"]
            upload = part
        elif part["name"] in fields:
            return None, None, "Duplicate parameter: '%s'." % part["name"]
        else:
            fields[part["name"]] = part["data"].decode("utf-8")
    if upload is None:
        return None, None, "Missing required parameter: '%s'." % file_field
    return fields, upload, None


def images_edit(parts):
    fields, image, problem = form_fields(parts, "image")
    if problem is None:
        model = fields.get("model", "dall-e-2")
        if not fields.get("prompt", "").strip():
            problem = "Missing required parameter: 'prompt'."
        elif gpt_image_family(model):
            known = ("model", "prompt", "size", "quality", "background", "output_format", "output_compression",
                     "user", "n")
            unknown = [k for k in fields if k not in known]
            problem = ("Unknown parameter: '%s'." % unknown[0]) if unknown else check_gpt_image_options(fields)
            if problem is None and image["type"] not in ("image/png", "image/jpeg", "image/webp"):
                problem = "Invalid file type '%s'." % image["type"]
        elif model == "dall-e-2":
            unknown = [k for k in fields if k not in ("model", "prompt", "size", "response_format", "n", "user")]
            if unknown:
                problem = "Unknown parameter: '%s'." % unknown[0]
            elif fields.get("size", "1024x1024") not in DALLE_SIZES["dall-e-2"]:
                problem = "Invalid value for 'size'."
            elif fields.get("response_format", "url") not in ("url", "b64_json"):
                problem = "Invalid value for 'response_format'."
            elif image["type"] != "image/png":
                problem = "Invalid file type '%s': dall-e-2 edits need a PNG." % image["type"]
        else:
            problem = "Image edits are not supported for model '%s'." % model
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    edited = png("edited %s (%d bytes): %s" % (image["filename"], len(image["data"]), fields["prompt"]))
    return 200, {"created": 1700000000, "data": [{"b64_json": base64.b64encode(edited).decode("ascii")}]}


def transcribe(parts):
    fields, audio, problem = form_fields(parts, "file")
    if problem is None:
        known = ("model", "response_format", "language", "prompt", "temperature")
        unknown = [k for k in fields if k not in known]
        if unknown:
            problem = "Unknown parameter: '%s'." % unknown[0]
        elif fields.get("model") not in STT_MODELS:
            problem = "Invalid model '%s'." % fields.get("model")
        elif fields.get("response_format", "json") not in ("json", "text"):
            problem = "Invalid value for 'response_format'."
        elif "language" in fields and not (len(fields["language"]) == 2 and fields["language"].isalpha()):
            problem = "Invalid language '%s'. Language parameter must be specified in ISO-639-1 format." % \
                fields["language"]
        elif not (audio["type"] or "").startswith("audio/"):
            problem = "Invalid file format. Supported formats: ['flac', 'm4a', 'mp3', 'mp4', 'mpeg', 'ogg', 'wav']"
    if problem:
        return error_doc(400, problem, "invalid_request_error")
    text = "Transcript of %s (%d bytes)" % (audio["filename"], len(audio["data"]))
    if "language" in fields:
        text += " in " + fields["language"]
    if "prompt" in fields:
        text += ", prompted: " + fields["prompt"]
    if fields.get("response_format", "json") == "text":
        return 200, "text/plain; charset=utf-8", (text + "\n").encode("utf-8")
    return 200, "application/json", json.dumps({"text": text}).encode("utf-8")


def speech(body):
    allowed = {"model": str, "input": str, "voice": str, "response_format": str, "speed": (int, float),
               "instructions": str}
    problem = check_members(body, allowed, ("model", "input", "voice"))
    if problem is None and body["model"] not in ("tts-1", "tts-1-hd", "gpt-4o-mini-tts"):
        problem = "Invalid model '%s'." % body["model"]
    if problem is None and body["voice"] not in VOICES:
        problem = "Invalid value for 'voice'."
    if problem is None and not body["input"]:
        problem = "Input must not be empty."
    if problem is None and body.get("response_format", "mp3") not in ("mp3", "opus", "aac", "flac", "wav", "pcm"):
        problem = "Invalid value for 'response_format'."
    if problem:
        status, doc = error_doc(400, problem, "invalid_request_error")
        return status, "application/json", json.dumps(doc).encode("utf-8")
    audio = b"ID3\x04\x00\x00\x00\x00\x00\x00" + ("%s|%s|%s" % (body["model"], body["voice"], body["input"])).encode(
        "utf-8") + b"\xff\xfb\x90\x00"
    return 200, "audio/mpeg", audio


def check_computer_use(body):
    """Takes the computer_use_preview tool out of a Responses body; a problem text or None."""
    tools = body.pop("tools")
    if not isinstance(tools, list) or len(tools) != 1 or not isinstance(tools[0], dict):
        return "Invalid value for 'tools'."
    t = tools[0]
    if (t.get("type") != "computer_use_preview" or not isinstance(t.get("display_width"), int)
            or not isinstance(t.get("display_height"), int)
            or t.get("environment") not in ("browser", "mac", "windows", "ubuntu")):
        return "Invalid computer_use_preview tool."
    if body.get("model") != "computer-use-preview":
        return "The computer_use_preview tool is only supported with model computer-use-preview."
    return None


MEDIA_ROUTES = (("/images/generations", "json", images_generate), ("/images/edits", "multipart", images_edit),
                ("/audio/transcriptions", "multipart", transcribe), ("/audio/speech", "json", speech))


def parts_of(req):
    """The parsed multipart body (a list of parts or a problem text), or None for another body; parsed once."""
    if not hasattr(req, "parts"):
        req.parts = parse_multipart(req.content_type, req.raw) if req.content_type.startswith("multipart/") else None
    return req.parts


def describe(req):
    parts = parts_of(req)
    if not isinstance(parts, list):
        return {}
    return {"parts": [{"name": p["name"], "filename": p["filename"], "type": p["type"], "size": len(p["data"])}
                      if p["filename"] is not None
                      else {"name": p["name"], "value": p["data"].decode("utf-8", "replace")} for p in parts]}


def json_body(req, handler):
    if not req.sent_json():
        return error_doc(400, "Content-Type must be application/json", "invalid_request_error")
    body = req.json_object()
    if body is None:
        return error_doc(400, "We could not parse the JSON body of your request.", "invalid_request_error")
    return handler(body)


def media(req, route):
    _, kind, handler = route
    if kind == "multipart":
        parts = parts_of(req)
        if not isinstance(parts, list):
            return error_doc(400, parts or "Content-Type must be multipart/form-data", "invalid_request_error")
        return handler(parts)
    return json_body(req, handler)


def route(req):
    if not req.bearer_ok():
        return error_doc(401, "Incorrect API key provided.", "invalid_request_error", "invalid_api_key")
    handlers = {("POST", "/v1/chat/completions"): chat, ("POST", "/v1/responses"): responses,
                ("POST", "/v1/embeddings"): embeddings}
    if req.method == "GET" and req.path.endswith("/v1/models"):  # compatible services put a prefix first
        return models()
    found = next((m for m in MEDIA_ROUTES if req.method == "POST" and req.path.endswith(m[0])), None)
    if found is not None:
        return media(req, found)
    handler = handlers.get((req.method, req.path))
    if handler is None:
        return error_doc(404, "Invalid URL (%s %s)" % (req.method, req.path), "invalid_request_error")
    return json_body(req, handler)


service = fake_http.FakeService(route, "sk-test", describe=describe)
service.run(announce)
