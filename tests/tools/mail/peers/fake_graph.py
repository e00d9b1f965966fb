# Graph test peer: one HTTP server on 127.0.0.1 that plays both the identity platform's token endpoint
# (POST /<tenant>/oauth2/v2.0/token, form-encoded refresh-token grant, JSON answer) and Microsoft Graph v1.0
# (/v1.0/..., JSON documents, Graph error bodies). Run through testenv::PythonPeer: announces its port, then one
# JSON line per request it receives: {"method", "target" (the request target exactly as sent), "path" (decoded),
# "query" (decoded, name -> value), "headers" (lower-case names), "body", "form" (decoded token request fields)}.
#
# Answers are chosen by what the request carries, so every test can steer them:
# - token endpoint, by the refresh token sent:
#     "rt-ok"       200, a fresh access token "at-<n>", expires_in 3599, no refresh_token
#     "rt-rotate"   200, a fresh access token and the new refresh token "rt-rotated"
#     "rt-rotated"  200 as rt-ok
#     "rt-noexp"    200 without expires_in
#     "rt-bad"      400 {"error": "invalid_grant", "error_description": "AADSTS70008: The refresh token has expired."}
#     "rt-html"     500 with an HTML page
#     "rt-long"     200 with an access token of 2000 characters (identity platform tokens are often that long)
#     "rt-401"      401 {"error": "invalid_client", ...}
#     "rt-once"     200 as rt-ok, but Graph takes the access token for one request only (then as a revoked one)
#     anything else 400 invalid_grant; a request that is not a well-formed grant gets 400 "invalid_request".
# - Graph: a bearer token that this peer did not issue gets 401 InvalidAuthenticationToken; a path holding the
#   segment "gone" 404 ErrorItemNotFound, "denied" 403, "busy" 429 with Retry-After, "broken" 503,
#   "unauthorized" 401 whatever the token. Otherwise:
#   DELETE 204, POST .../sendMail 202, other POST 201 and PATCH 200 with the document {"id": "new-1", "echo": body},
#   GET 200 with {"value": [{"id": "item-1"}], "path": decoded path}.
import json, threading, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

issued = set()
single_use = set()
counter = [0]
lock = threading.Lock()


def graph_error(code, message):
    return {"error": {"code": code, "message": message, "innerError": {"request-id": "00000000-fake"}}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, doc=None, raw=None, ctype="application/json", extra=None):
        data = raw if raw is not None else (json.dumps(doc).encode() if doc is not None else b"")
        self.send_response(status)
        if data:
            self.send_header("Content-Type", ctype)
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if data:
            self.wfile.write(data)

    def record(self, body):
        parts = urllib.parse.urlsplit(self.path)
        query = {k: v[0] for k, v in urllib.parse.parse_qs(parts.query, keep_blank_values=True).items()}
        rec = {"method": self.command, "target": self.path, "path": urllib.parse.unquote(parts.path),
               "query": query, "headers": {k.lower(): v for k, v in self.headers.items()},
               "body": body.decode("utf-8", "replace"), "form": {}}
        if parts.path.endswith("/oauth2/v2.0/token"):
            rec["form"] = {k: v[0] for k, v in urllib.parse.parse_qs(rec["body"], keep_blank_values=True).items()}
        announce(json.dumps(rec, separators=(",", ":")))
        return rec

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        rec = self.record(body)
        if rec["path"].endswith("/oauth2/v2.0/token"):
            return self.token(rec)
        return self.graph(rec)

    def token(self, rec):
        form = rec["form"]
        ctype = rec["headers"].get("content-type", "")
        if (self.command != "POST" or ctype != "application/x-www-form-urlencoded"
                or form.get("grant_type") != "refresh_token" or not form.get("client_id")):
            return self.answer(400, {"error": "invalid_request", "error_description": "fake: malformed grant"})
        rt = form.get("refresh_token", "")
        if rt == "rt-html":
            return self.answer(500, raw=b"<html><body>Server Error</body></html>", ctype="text/html")
        if rt == "rt-401":
            return self.answer(401, {"error": "invalid_client",
                                     "error_description": "AADSTS7000215: Invalid client secret provided."})
        if rt not in ("rt-ok", "rt-rotate", "rt-rotated", "rt-noexp", "rt-long", "rt-once"):
            return self.answer(400, {"error": "invalid_grant",
                                     "error_description": "AADSTS70008: The refresh token has expired."})
        with lock:
            counter[0] += 1
            token = "at-%d" % counter[0]
            if rt == "rt-long":
                token = (token + "." + "x" * 2000)[:2000]
            issued.add(token)
            if rt == "rt-once":
                single_use.add(token)
        doc = {"token_type": "Bearer", "scope": form.get("scope", ""), "access_token": token}
        if rt != "rt-noexp":
            doc["expires_in"] = 3599
        if rt == "rt-rotate":
            doc["refresh_token"] = "rt-rotated"
        return self.answer(200, doc)

    def graph(self, rec):
        auth = rec["headers"].get("authorization", "")
        with lock:
            known = auth.startswith("Bearer ") and auth[7:] in issued
            if known and auth[7:] in single_use:
                issued.discard(auth[7:])
        segments = rec["path"].split("/")
        if not known or "unauthorized" in segments:
            return self.answer(401, graph_error("InvalidAuthenticationToken", "Access token is empty or invalid."))
        if "gone" in segments:
            return self.answer(404, graph_error("ErrorItemNotFound", "The specified object was not found in the store."))
        if "denied" in segments:
            return self.answer(403, graph_error("ErrorAccessDenied", "Access is denied."))
        if "busy" in segments:
            return self.answer(429, graph_error("TooManyRequests", "Too many requests."), extra={"Retry-After": "2"})
        if "broken" in segments:
            return self.answer(503, graph_error("ServiceNotAvailable", "Service unavailable."))
        if self.command == "DELETE":
            return self.answer(204)
        if self.command == "POST" and rec["path"].endswith("/sendMail"):
            return self.answer(202)
        if self.command in ("POST", "PATCH"):
            return self.answer(201 if self.command == "POST" else 200, {"id": "new-1", "echo": rec["body"]})
        return self.answer(200, {"value": [{"id": "item-1"}], "path": rec["path"]})

    do_GET = do_POST = do_PATCH = do_DELETE = do_PUT = handle_any


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
announce(server.server_address[1])
server.serve_forever()
