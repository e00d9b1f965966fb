# Fake of the Google OAuth2 token endpoint and the Gmail REST API v1 for the Gmail tests, run through
# testenv::PythonPeer (which defines `announce`). Plain HTTP on 127.0.0.1; announces its port.
#
# Wire behaviour, as the real services answer:
#   POST /token, /o/oauth2/token form-encoded refresh-token grant; 401 invalid_client for an unknown client,
#                               400 invalid_grant for an unknown refresh token, else 200 with a new access token
#                               ("refresh_token" only when a rotation is armed, which then becomes the valid one)
#   /gmail/v1/users/me/...      every call needs "Authorization: Bearer <a token this fake issued and not revoked>",
#                               else 401 with Google's error document
#     GET  messages?maxResults&labelIds(repeated)&q&pageToken   ids of matching messages, newest first
#     GET  messages/<id>?format=minimal|full|raw|metadata       the message resource (MIME parts in base64url)
#     POST messages/send        {"raw": base64url RFC 822}; the message is parsed and stored with label SENT
#     POST messages/<id>/trash  adds TRASH, removes INBOX
#     POST messages/<id>/modify {"addLabelIds":[..],"removeLabelIds":[..]}; 400 for a label that does not exist
#     GET  labels
# Test control (never reached by the product):
#   POST /_ctl/setup   {"client_id","client_secret","refresh_token","expires_in" (null: omitted),"rotate_to"}
#   POST /_ctl/queue   {"prefix","status","body","content_type"}: the next request whose path starts with prefix
#                      gets this reply instead (one shot each, in order)
#   POST /_ctl/revoke  every access token issued so far stops working
#   GET  /_ctl/log     the requests received since the last read: [{"method","path","headers":{..},"body"}]
#   GET  /_ctl/sent    the messages stored by messages/send: [{"body","raw_text"}] (decoded body, whole message)
import base64, email, email.policy, http.server, json, socketserver, threading, urllib.parse

lock = threading.Lock()
state = {}


def b64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def unb64url(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def reset(cfg):
    state.clear()
    state.update(client_id=cfg.get("client_id", "cid"), client_secret=cfg.get("client_secret", "csecret"),
                 refresh_token=cfg.get("refresh_token", "rtoken"), expires_in=cfg.get("expires_in", 3599),
                 rotate_to=cfg.get("rotate_to"), tokens=set(), issued=0, log=[], queue=[], sent=[])
    plain = "Hello from the fake.\r\nSecond line \u00e4\u00f6\u00fc.\r\n".encode("utf-8")
    html = "<p>Hello <b>HTML</b></p>".encode("utf-8")
    state["labels"] = [
        {"id": "INBOX", "name": "INBOX", "type": "system"},
        {"id": "UNREAD", "name": "UNREAD", "type": "system"},
        {"id": "SENT", "name": "SENT", "type": "system"},
        {"id": "TRASH", "name": "TRASH", "type": "system"},
        {"id": "STARRED", "name": "STARRED", "type": "system"},
        {"id": "Label_7", "name": "Projects/Zeta", "type": "user"},
    ]
    state["messages"] = {
        "18c1": {"threadId": "18c1", "labelIds": ["INBOX", "UNREAD"], "from": "alice@example.test",
                 "subject": "Quarterly numbers", "date": "Tue, 1 Dec 2026 10:00:00 +0000",
                 "parts": [("text/plain", plain), ("text/html", html)]},
        "18c2": {"threadId": "18c2", "labelIds": ["INBOX"], "from": "bob@example.test",
                 "subject": "Lunch?", "date": "Tue, 1 Dec 2026 11:00:00 +0000",
                 "parts": [("text/plain", b"Noon at the usual place.")]},
        "a/b": {"threadId": "a-b", "labelIds": ["Label_7"], "from": "carol@example.test",
                "subject": "Odd id", "date": "Tue, 1 Dec 2026 12:00:00 +0000",
                "parts": [("text/plain", b"The id holds a slash.")]},
    }


reset({})


def message_resource(mid, fmt):
    m = state["messages"][mid]
    res = {"id": mid, "threadId": m["threadId"], "labelIds": m["labelIds"]}
    if fmt == "minimal":
        return res
    headers = [{"name": "From", "value": m["from"]}, {"name": "Subject", "value": m["subject"]},
               {"name": "Date", "value": m["date"]}]
    if fmt == "raw":
        text = "From: %s\r\nSubject: %s\r\n\r\n" % (m["from"], m["subject"])
        res["raw"] = b64url(text.encode() + m["parts"][0][1])
        return res
    if fmt == "metadata":
        res["payload"] = {"mimeType": "multipart/alternative", "headers": headers}
        return res
    parts = [{"partId": str(i), "mimeType": mt, "body": {"size": len(data), "data": b64url(data)}}
             for i, (mt, data) in enumerate(m["parts"])]
    res["snippet"] = m["parts"][0][1].decode("utf-8")[:40]
    res["payload"] = {"partId": "", "mimeType": "multipart/alternative", "headers": headers, "parts": parts}
    return res


def google_error(code, message, status):
    return code, {"error": {"code": code, "message": message, "status": status}}


class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *a):
        pass

    def handle_expect_100(self):
        return True  # Wine's WinHTTP fails on an interim 100 answer

    def reply(self, code, body, ctype="application/json; charset=UTF-8"):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def route(self):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/_ctl/"):
            return self.control(url.path[6:], body)
        with lock:
            state["log"].append({"method": self.command, "path": self.path,
                                 "headers": {k: v for k, v in self.headers.items()},
                                 "body": body.decode("utf-8", "replace")})
            for i, q in enumerate(state["queue"]):
                if url.path.startswith(q["prefix"]):
                    del state["queue"][i]
                    return self.reply(q["status"], q["body"].encode(), q.get("content_type", "application/json"))
            if url.path in ("/token", "/o/oauth2/token"):  # the token endpoint under either of its paths
                code, doc = self.token(body)
            elif url.path.startswith("/gmail/v1/users/me/"):
                code, doc = self.gmail(url, body)
            else:
                code, doc = google_error(404, "Not Found", "NOT_FOUND")
        self.reply(code, doc)

    def control(self, what, body):
        with lock:
            if what == "setup":
                reset(json.loads(body or b"{}"))
                return self.reply(200, {})
            if what == "queue":
                state["queue"].append(json.loads(body))
                return self.reply(200, {})
            if what == "revoke":
                state["tokens"].clear()
                return self.reply(200, {})
            if what == "log":
                log, state["log"] = state["log"], []
                return self.reply(200, log)
            if what == "sent":
                return self.reply(200, state["sent"])
        self.reply(404, {})

    def token(self, body):
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            return 400, {"error": "invalid_request", "error_description": "Bad content type"}
        form = urllib.parse.parse_qs(body.decode(), keep_blank_values=True)
        one = lambda k: form.get(k, [""])[0]
        if one("grant_type") != "refresh_token":
            return 400, {"error": "unsupported_grant_type", "error_description": "Invalid grant_type: " + one("grant_type")}
        if one("client_id") != state["client_id"] or one("client_secret") != state["client_secret"]:
            return 401, {"error": "invalid_client", "error_description": "The OAuth client was not found."}
        if one("refresh_token") != state["refresh_token"]:
            return 400, {"error": "invalid_grant", "error_description": "Token has been expired or revoked."}
        state["issued"] += 1
        token = "ya29.fake-%d" % state["issued"]
        state["tokens"].add(token)
        doc = {"access_token": token, "scope": one("scope"), "token_type": "Bearer"}
        if state["expires_in"] is not None:
            doc["expires_in"] = state["expires_in"]
        if state["rotate_to"]:
            doc["refresh_token"] = state["refresh_token"] = state["rotate_to"]
            state["rotate_to"] = None
        return 200, doc

    def gmail(self, url, body):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer ") or auth[7:] not in state["tokens"]:
            return google_error(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED")
        # The raw path keeps %2F, so an id holding a slash stays one segment.
        segs = [urllib.parse.unquote(s) for s in url.path[len("/gmail/v1/users/me/"):].split("/")]
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if segs == ["labels"] and self.command == "GET":
            return 200, {"labels": state["labels"]}
        if segs == ["messages"] and self.command == "GET":
            return self.list(query)
        if segs == ["messages", "send"] and self.command == "POST":
            return self.send_raw(body)
        if len(segs) >= 2 and segs[0] == "messages":
            mid = segs[1]
            if mid not in state["messages"]:
                return google_error(404, "Requested entity was not found.", "NOT_FOUND")
            m = state["messages"][mid]
            if len(segs) == 2 and self.command == "GET":
                fmt = query.get("format", ["full"])[0]
                if fmt not in ("minimal", "full", "raw", "metadata"):
                    return google_error(400, "Invalid value at 'format'", "INVALID_ARGUMENT")
                return 200, message_resource(mid, fmt)
            if segs[2:] == ["trash"] and self.command == "POST":
                m["labelIds"] = [l for l in m["labelIds"] if l != "INBOX"] + ["TRASH"]
                return 200, message_resource(mid, "minimal")
            if segs[2:] == ["modify"] and self.command == "POST":
                req = json.loads(body or b"{}")
                known = {l["id"] for l in state["labels"]}
                for lid in req.get("addLabelIds", []) + req.get("removeLabelIds", []):
                    if lid not in known:
                        return google_error(400, "Invalid label: " + lid, "INVALID_ARGUMENT")
                m["labelIds"] = [l for l in m["labelIds"] if l not in req.get("removeLabelIds", [])]
                m["labelIds"] += [l for l in req.get("addLabelIds", []) if l not in m["labelIds"]]
                return 200, message_resource(mid, "minimal")
        return google_error(404, "Not Found", "NOT_FOUND")

    def list(self, query):
        mx = int(query.get("maxResults", ["100"])[0])
        labels = query.get("labelIds", [])
        q = query.get("q", [""])[0]
        ids = sorted(state["messages"], reverse=True)
        hits = []
        for mid in ids:
            m = state["messages"][mid]
            if any(l not in m["labelIds"] for l in labels):
                continue
            if q.startswith("from:") and q[5:] not in m["from"]:
                continue
            if q and not q.startswith("from:") and q.lower() not in m["subject"].lower():
                continue
            hits.append(mid)
        start = int(query.get("pageToken", ["0"])[0] or 0)
        page = hits[start:start + mx]
        doc = {"messages": [{"id": i, "threadId": state["messages"][i]["threadId"]} for i in page],
               "resultSizeEstimate": len(hits)}
        if not page:
            del doc["messages"]
        if start + mx < len(hits):
            doc["nextPageToken"] = str(start + mx)
        return 200, doc

    def send_raw(self, body):
        try:
            raw = json.loads(body)["raw"]
            data = unb64url(raw)
        except Exception as e:
            return google_error(400, "Invalid raw message: %s" % e, "INVALID_ARGUMENT")
        if any(c in raw for c in "+/="):
            return google_error(400, "raw is not base64url without padding", "INVALID_ARGUMENT")
        msg = email.message_from_bytes(data, policy=email.policy.compat32)
        if not msg.get("To"):
            return google_error(400, "Invalid To header", "INVALID_ARGUMENT")
        mid = "sent%d" % (len(state["sent"]) + 1)
        state["sent"].append({"body": msg.get_payload(decode=True).decode("utf-8", "replace"),
                              "raw_text": data.decode("utf-8", "replace")})
        state["messages"][mid] = {"threadId": mid, "labelIds": ["SENT"], "from": msg.get("From", "me"),
                                  "subject": msg.get("Subject", ""), "date": "", "parts": [("text/plain", b"")]}
        return 200, {"id": mid, "threadId": mid, "labelIds": ["SENT"]}

    do_GET = do_POST = do_PUT = do_DELETE = route


class S(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


srv = S(("127.0.0.1", 0), H)
threading.Thread(target=srv.serve_forever, daemon=True).start()
announce(srv.server_address[1])
threading.Event().wait()
