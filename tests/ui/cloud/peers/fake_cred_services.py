# Fake of the services whose credentials the cloud settings test live with a single key or a login, built on
# tests/support/peers/fake_http.py. Plain HTTP on 127.0.0.1; announces its port. Each service sits under a prefix
# of its own ("/openai/v1/models", "/ig/gateway/deal/session", ...) and checks the credential where the service
# reads it, answering a wrong one in the service's own shape:
#   openai, agnes   Authorization: Bearer <key>        401 {"error":{"code":"invalid_api_key",...}}
#   openrouter      Authorization: Bearer <key>        401 {"error":{"message":"No auth credentials found",...}}
#   serper          POST /search, X-API-KEY, JSON {"q"} 403 {"message":"Unauthorized."}
#   alphavantage    query apikey=<key>                  200 {"Error Message":"... apikey is invalid ..."}
#   cryptocompare   authorization: Apikey <key>         200 {"Response":"Error","Message":"... api key is invalid"}
#   coingecko       x-cg-pro-api-key: <key>             401 {"status":{"error_message":"Invalid API Key"}}
#   polygon         query apiKey and X-Polygon-API-Key  401 {"status":"ERROR","error":"Unknown API Key"}
#   bitpanda        Authorization: Bearer <key>         401 {"errors":[{"code":"INVALID_TOKEN"}]}
#   ig              POST /gateway/deal/session, X-IG-API-KEY, Version 2, JSON {"identifier","password"}
#                   a wrong key 403 {"errorCode":"error.security.api-key-invalid"}, wrong login 401
#                   {"errorCode":"error.security.invalid-details"}
# The log adds the fake's "verdict" ("ok", "bad key", ...; "queued" for a queued reply).
# Queued replies match the path without its query.
# Test control, beside fake_http's: POST /_ctl/setup {"key","user","password"}: the accepted credentials.
import json, threading, urllib.parse

import fake_http

lock = threading.Lock()  # guards state
state = {"user": "", "password": ""}


def compact(status, doc):
    return status, "application/json", json.dumps(doc, separators=(",", ":")).encode("utf-8")


def bearer(req, key, bad):
    if req.headers.get("Authorization") != "Bearer " + key:
        return bad + ("bad key",)
    return None


def openai_like(req, key, rest, query):
    bad = bearer(req, key, (401, {"error": {"message": "Incorrect API key provided.", "code": "invalid_api_key"}}))
    if bad:
        return bad
    return 200, {"object": "list", "data": [{"id": "model-a"}]}, "ok"


def openrouter(req, key, rest, query):
    bad = bearer(req, key, (401, {"error": {"message": "No auth credentials found", "code": 401}}))
    if bad:
        return bad
    return 200, {"data": [{"id": "openai/gpt-4o"}]}, "ok"


def serper(req, key, rest, query):
    if req.method != "POST" or not req.sent_json() or not isinstance((req.json_object() or {}).get("q"), str):
        return 400, {"message": "Missing query q parameter", "statusCode": 400}, "bad request"
    if req.headers.get("X-API-KEY") != key:
        return 403, {"message": "Unauthorized.", "statusCode": 403}, "bad key"
    return 200, {"searchParameters": {"q": "test"}, "organic": [{"title": "t"}]}, "ok"


def alphavantage(req, key, rest, query):
    if query.get("apikey") != key:
        return 200, {"Error Message": "the parameter apikey is invalid or missing."}, "bad key"
    return 200, {"Meta Data": {"2. Symbol": query.get("symbol", "")}, "Time Series (Daily)": {}}, "ok"


def cryptocompare(req, key, rest, query):
    if req.headers.get("authorization") != "Apikey " + key:
        return 200, {"Response": "Error", "Message": "Your api key is invalid."}, "bad key"
    return 200, {"BTC": {"USD": 37000.5}}, "ok"


def coingecko(req, key, rest, query):
    if req.headers.get("x-cg-pro-api-key") != key:
        return 401, {"status": {"error_code": 10002, "error_message": "Invalid API Key"}}, "bad key"
    return 200, {"plan": "Analyst", "monthly_call_credit": 500000}, "ok"


def polygon(req, key, rest, query):
    if query.get("apiKey") != key or req.headers.get("X-Polygon-API-Key") != key:
        return 401, {"status": "ERROR", "error": "Unknown API Key"}, "bad key"
    return 200, {"status": "OK", "results": [{"ticker": "A"}]}, "ok"


def bitpanda(req, key, rest, query):
    bad = bearer(req, key, (401, {"errors": [{"code": "INVALID_TOKEN", "title": "Unauthorized"}]}))
    if bad:
        return bad
    return 200, {"data": [{"attributes": {"currency_code": "BTC", "balance": "0.5"}}]}, "ok"


def ig(req, key, rest, query):
    if req.method != "POST" or req.headers.get("Version") != "2" or not req.sent_json():
        return 400, {"errorCode": "error.request.invalid"}, "bad request"
    body = req.json_object()
    if body is None or list(body.keys()) != ["identifier", "password"]:
        return 400, {"errorCode": "validation.null-not-allowed.request"}, "bad body"
    if req.headers.get("X-IG-API-KEY") != key:
        return 403, {"errorCode": "error.security.api-key-invalid"}, "bad key"
    with lock:
        good = body["identifier"] == state["user"] and body["password"] == state["password"]
    if not good:
        return 401, {"errorCode": "error.security.invalid-details"}, "bad login"
    return 200, {"clientId": "C1", "currentAccountId": "A1", "accountType": "SPREADBET"}, "ok"


SERVICES = {"openai": openai_like, "agnes": openai_like, "openrouter": openrouter, "serper": serper,
            "alphavantage": alphavantage, "cryptocompare": cryptocompare, "coingecko": coingecko,
            "polygon": polygon, "bitpanda": bitpanda, "ig": ig}
PATHS = {"openai": "/v1/models", "agnes": "/v1/models", "openrouter": "/api/v1/models", "serper": "/search",
         "alphavantage": "/query", "cryptocompare": "/data/pricemulti", "coingecko": "/api/v3/key",
         "polygon": "/v3/reference/tickers", "bitpanda": "/v1/account/balances", "ig": "/gateway/deal/session"}


def route(req):
    path, _, query_text = req.path.partition("?")
    parts = path.split("/")
    service, rest = parts[1], "/" + "/".join(parts[2:])
    query = dict(urllib.parse.parse_qsl(query_text, keep_blank_values=True))
    handler = SERVICES.get(service)
    if handler is None or PATHS[service] != rest:
        req.note(verdict="unknown")
        return 404, {"error": "Not found"}
    status, doc, verdict = handler(req, req.key, rest, query)
    req.note(verdict=verdict)
    return compact(status, doc)


def setup(cfg):
    state.update(user=cfg.get("user", ""), password=cfg.get("password", ""))


fake_http.FakeService(route, "", describe=lambda req: {"verdict": "queued"}, on_setup=setup,
                      queue_path=lambda req: req.path.partition("?")[0]).run(announce)
