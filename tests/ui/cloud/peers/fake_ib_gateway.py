# Fake of a user's IB Gateway for the credential tests, built on tests/support/peers/fake_http.py: HTTPS on
# 127.0.0.1 with a self-signed certificate for "localhost" made at start-up, as a gateway installed on the user's
# machine serves it; announces its port.
#   GET /v1/api/iserver/auth/status with Authorization: Bearer <token>: 200 {"authenticated":true,...} written
#   without spaces, as the gateway writes it; a wrong token 401 {"error":"not authenticated"}. The token
#   "spaced-token" gets the same 200 written with a space after each colon; "unlogged-token" a 200 of a gateway
#   connected to the broker whose session is not authenticated.
# The accepted session token is "ib-session-token". The control routes of fake_http answer over TLS too, which the
# tests' plain-HTTP control client cannot reach: the tests read only the gateway's answers.
import os, ssl, subprocess, tempfile

import fake_http


def route(req):
    if req.method != "GET" or req.path != "/v1/api/iserver/auth/status":
        return 404, {"error": "Not found"}
    if req.headers.get("Authorization") == "Bearer spaced-token":
        return 200, "application/json", b'{"authenticated": true, "connected": true}'
    if req.headers.get("Authorization") == "Bearer unlogged-token":
        return 200, "application/json", b'{"authenticated":false,"connected":true,"result":"ok"}'
    if not req.bearer_ok():
        return 401, "application/json", b'{"error":"not authenticated"}'
    return 200, "application/json", b'{"authenticated":true,"competing":false,"connected":true}'


def self_signed_context():
    folder = tempfile.mkdtemp(prefix="ibgw")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost", "-days", "2", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


fake_http.FakeService(route, "ib-session-token").run(announce, self_signed_context())
