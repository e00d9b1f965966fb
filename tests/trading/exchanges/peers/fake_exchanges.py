# Fake of the REST interfaces of six crypto exchanges for the exchange-client tests, built on
# tests/support/peers/fake_http.py (the server, the request log, queued replies and the /_ctl/ routes). Plain HTTP
# on 127.0.0.1; announces its port.
#
# Each signed request is checked as the exchange checks it, with the credentials set through /_ctl/setup, and a
# wrong key or signature gets the exchange's own error shape:
#   Kraken   POST /0/private/<E>: API-Sign = b64(HMAC-SHA512(b64dec(secret), path + SHA256(nonce + body))), nonces
#            must grow; errors are HTTP 200 {"error":["EAPI:Invalid key"|"EAPI:Invalid signature"|...]}
#   Binance  signed /api/v3/...: X-MBX-APIKEY, signature = hex HMAC-SHA256(secret, query before "&signature=")
#            (either letter case); 401 {"code":-2015,...} / 400 {"code":-1022,...}
#   KuCoin   /api/v1/... with KC-API-*: b64 HMAC-SHA256(secret, ts + method + path?query + body); 401 {"code":"400005"}
#   OKX      /api/v5/... with OK-ACCESS-*: b64 HMAC-SHA256(secret, ts + METHOD + path?query + body); 401 {"code":"50113"}
#   Bybit    /v5/... with X-BAPI-*: hex HMAC-SHA256(secret, ts + key + recvWindow + query|body); 401 retCode 10004
#   Bitget   /api/v2/... with ACCESS-*: b64 HMAC-SHA256(secret, ts + METHOD + path[?query] + body); 400 code "40009"
#   KuCoin with KC-API-KEY-VERSION 2 takes the passphrase signed: b64 HMAC-SHA256(secret, passphrase)
#   Coinbase /v2/... with CB-ACCESS-* and CB-VERSION: b64 HMAC-SHA256(b64dec(secret), ts + METHOD + path + body),
#            ts in whole seconds; 401 {"errors":[{"id":"authentication_error",...}]}
# Public market data answers canned documents in each exchange's shape; a path no route knows gets 404.
# The log keeps each request's path with its query and adds the fake's "verdict" on it ("ok", "bad signature", ...;
# "queued" when the route did not answer it: a queued reply or a drop); queued replies match the path with the query
# left out.
# Test control (never reached by the product), beside fake_http's queue and log:
#   POST /_ctl/setup   {"key","secret","passphrase"}: accepted credentials; clears the log, the queue and the last
#                      Kraken nonce (a new key starts its nonces afresh)
import base64, hashlib, hmac, json, threading, urllib.parse

import fake_http

lock = threading.Lock()  # guards state; routes run on the server's threads
state = {"key": "", "secret": "", "passphrase": "", "kraken_nonce": 0}


def hmac_hex(secret, text):
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


def hmac_b64(secret, text):
    return base64.b64encode(hmac.new(secret.encode(), text.encode(), hashlib.sha256).digest()).decode()


def passphrase_signed(method, path, query, body, h, prefix, bad_key, bad_sign, ok, passphrase=None):
    """A request of the exchanges that sign b64 HMAC-SHA256(secret, ts + METHOD + path[?query] + body) and send a
    passphrase, with headers <prefix>key/-sign/-timestamp/-passphrase. bad_key and bad_sign are the (status, doc)
    replies of a wrong credential; ok(full path) makes the success document; passphrase is the form the exchange
    expects (the plain passphrase when None)."""
    full = path + ("?" + query if query else "")
    want_passphrase = state["passphrase"] if passphrase is None else passphrase
    if h.get(prefix + "key") != state["key"] or h.get(prefix + "passphrase") != want_passphrase:
        return bad_key + ("bad key",)
    if h.get(prefix + "sign") != hmac_b64(state["secret"], h.get(prefix + "timestamp", "") + method + full + body):
        return bad_sign + ("bad signature",)
    return 200, ok(full), "ok"


def kraken(method, path, query, body, h):
    name = path[len("/0/public/"):] if path.startswith("/0/public/") else path[len("/0/private/"):]
    if path.startswith("/0/public/"):
        if method != "GET":
            return 405, {"error": ["EGeneral:Invalid arguments"]}, "public needs GET"
        if name == "Time":
            return 200, {"error": [], "result": {"unixtime": 1700000000, "rfc1123": "Tue, 14 Nov 23 22:13:20 +0000"}}, "ok"
        if name == "Ticker":
            pair = urllib.parse.parse_qs(query).get("pair", ["XXBTZUSD"])[0]
            return 200, {"error": [], "result": {pair: {"c": ["37000.1", "0.5"]}}}, "ok"
        return 200, {"error": [], "result": {"endpoint": name, "query": query}}, "ok"
    if method != "POST":
        return 405, {"error": ["EGeneral:Invalid arguments"]}, "private needs POST"
    if h.get("api-key") != state["key"]:
        return 200, {"error": ["EAPI:Invalid key"]}, "bad key"
    form = urllib.parse.parse_qs(body, keep_blank_values=True)
    nonce = form.get("nonce", [""])[0]
    try:
        secret = base64.b64decode(state["secret"])
        digest = hashlib.sha256((nonce + body).encode()).digest()
        want = base64.b64encode(hmac.new(secret, path.encode() + digest, hashlib.sha512).digest()).decode()
    except Exception:
        want = None
    if h.get("api-sign") != want:
        return 200, {"error": ["EAPI:Invalid signature"]}, "bad signature"
    if not nonce.isdigit() or int(nonce) <= state["kraken_nonce"]:
        return 200, {"error": ["EAPI:Invalid nonce"]}, "bad nonce"
    state["kraken_nonce"] = int(nonce)
    return 200, {"error": [], "result": {"endpoint": name, "form": {k: v[0] for k, v in form.items()}}}, "ok"


BINANCE_SIGNED = ("/api/v3/account", "/api/v3/openOrders", "/api/v3/allOrders", "/api/v3/order")


def binance(method, path, query, body, h):
    if path in BINANCE_SIGNED:
        if h.get("x-mbx-apikey") != state["key"]:
            return 401, {"code": -2015, "msg": "Invalid API-key, IP, or permissions for action."}, "bad key"
        signed, _, signature = query.rpartition("&signature=")
        if not signed or signature.lower() != hmac_hex(state["secret"], signed):
            return 400, {"code": -1022, "msg": "Signature for this request is not valid."}, "bad signature"
        q = urllib.parse.parse_qs(signed)
        if path == "/api/v3/account":
            return 200, {"makerCommission": 10, "balances": [{"asset": "BTC", "free": "0.25000000", "locked": "0"},
                                                             {"asset": "USDT", "free": "1000.5", "locked": "0"}]}, "ok"
        if path == "/api/v3/order":
            return 200, {"symbol": q.get("symbol", [""])[0], "orderId": 28, "status": method,
                         "params": {k: v[0] for k, v in q.items()}}, "ok"
        return 200, [], "ok"
    if path == "/api/v3/time":
        return 200, {"serverTime": 1700000000123}, "ok"
    if path == "/api/v3/ticker/price":
        q = urllib.parse.parse_qs(query)
        return 200, {"symbol": q.get("symbol", [""])[0], "price": "37000.10000000"}, "ok"
    if path in ("/api/v3/ticker/24hr", "/api/v3/depth", "/api/v3/klines", "/api/v3/exchangeInfo"):
        return 200, {"path": path, "query": query}, "ok"
    return 404, {"code": -1, "msg": "Not found"}, "unknown"


def kucoin(method, path, query, body, h):
    if "kc-api-key" in h:
        return passphrase_signed(method, path, query, body, h, "kc-api-",
                                 (401, {"code": "400003", "msg": "KC-API-KEY not exists"}),
                                 (401, {"code": "400005", "msg": "Invalid KC-API-SIGN"}),
                                 lambda full: {"code": "200000", "data": {"path": full, "body": body}},
                                 hmac_b64(state["secret"], state["passphrase"])
                                 if h.get("kc-api-key-version") == "2" else None)
    if path == "/api/v1/timestamp":
        return 200, {"code": "200000", "data": 1700000000123}, "ok"
    if path == "/api/v1/time":
        return 200, {"code": "200000", "data": {"serverTime": "1700000000123"}}, "ok"
    if path == "/api/v1/market/orderbook/level1":
        return 200, {"code": "200000", "data": {"price": "37000.5", "query": query}}, "ok"
    return 404, {"code": "404000", "msg": "Not Found"}, "unknown"


def okx(method, path, query, body, h):
    if "ok-access-key" in h:
        return passphrase_signed(method, path, query, body, h, "ok-access-",
                                 (401, {"code": "50111", "msg": "Invalid OK-ACCESS-KEY"}),
                                 (401, {"code": "50113", "msg": "Invalid Sign"}),
                                 lambda full: {"code": "0", "data": [{"path": full, "body": body}]})
    if path == "/api/v5/public/time":
        return 200, {"code": "0", "data": [{"ts": "1700000000123"}]}, "ok"
    if path in ("/api/v5/market/ticker", "/api/v5/market/books"):
        return 200, {"code": "0", "data": [{"last": "37000.9", "query": query}]}, "ok"
    return 404, {"code": "51000", "msg": "Not found"}, "unknown"


def bybit(method, path, query, body, h):
    if "x-bapi-api-key" in h:
        payload = query if method == "GET" else body
        text = h.get("x-bapi-timestamp", "") + h.get("x-bapi-api-key", "") + h.get("x-bapi-recv-window", "") + payload
        if h.get("x-bapi-api-key") != state["key"]:
            return 401, {"retCode": 10003, "retMsg": "API key is invalid."}, "bad key"
        if h.get("x-bapi-sign") != hmac_hex(state["secret"], text):
            return 401, {"retCode": 10004, "retMsg": "error sign! origin_string[%s]" % text}, "bad signature"
        return 200, {"retCode": 0, "retMsg": "OK", "result": {"path": path, "query": query, "body": body}}, "ok"
    if path.startswith("/v5/market/"):
        return 200, {"retCode": 0, "retMsg": "OK", "result": {"path": path, "query": query}}, "ok"
    return 404, {"retCode": 10001, "retMsg": "Not found"}, "unknown"


def bitget(method, path, query, body, h):
    if "access-key" in h:
        return passphrase_signed(method, path, query, body, h, "access-",
                                 (400, {"code": "40006", "msg": "Invalid ACCESS_KEY"}),
                                 (400, {"code": "40009", "msg": "sign signature error"}),
                                 lambda full: {"code": "00000", "msg": "success", "data": {"path": full, "body": body}})
    if path.startswith("/api/v2/spot/market/") or path == "/api/v2/public/time":
        return 200, {"code": "00000", "msg": "success", "data": {"path": path, "query": query}}, "ok"
    return 404, {"code": "40404", "msg": "Request URL NOT FOUND"}, "unknown"


def coinbase(method, path, query, body, h):
    if h.get("cb-access-key") != state["key"] or h.get("cb-access-passphrase") != state["passphrase"]:
        return 401, {"errors": [{"id": "authentication_error", "message": "invalid api key"}]}, "bad key"
    stamp = h.get("cb-access-timestamp", "")
    try:
        secret = base64.b64decode(state["secret"], validate=True)
        want = base64.b64encode(hmac.new(secret, (stamp + method + path + body).encode(),
                                         hashlib.sha256).digest()).decode()
    except Exception:
        want = None
    if not stamp.isdigit() or len(stamp) != 10 or not h.get("cb-version") or h.get("cb-access-sign") != want:
        return 401, {"errors": [{"id": "authentication_error", "message": "invalid signature"}]}, "bad signature"
    if path == "/v2/accounts":
        return 200, {"data": [{"id": "acct-1", "currency": {"code": "BTC"}}]}, "ok"
    return 404, {"errors": [{"id": "not_found", "message": "Not found"}]}, "unknown"


ROUTES = (("/0/", kraken), ("/api/v3/", binance), ("/api/v1/", kucoin), ("/api/v5/", okx), ("/v5/", bybit),
          ("/api/v2/", bitget), ("/v2/", coinbase))


def route_exchange(method, path, query, body, h):
    for prefix, exchange in ROUTES:
        if path.startswith(prefix):
            return exchange(method, path, query, body, h)
    return 404, {"error": "no route"}, "unknown"


def route(req):
    path, _, query = req.path.partition("?")
    h = {k.lower(): v for k, v in req.headers.items()}
    with lock:
        status, doc, verdict = route_exchange(req.method, path, query, fake_http.utf8_text(req.raw), h)
    req.note(verdict=verdict)
    return status, "application/json", json.dumps(doc, separators=(",", ":")).encode("utf-8")


def setup(cfg):
    with lock:
        state.update(key=cfg.get("key", ""), secret=cfg.get("secret", ""), passphrase=cfg.get("passphrase", ""),
                     kraken_nonce=0)


fake_http.FakeService(route, "", describe=lambda req: {"verdict": "queued"}, on_setup=setup,
                      queue_path=lambda req: req.path.partition("?")[0]).run(announce)
