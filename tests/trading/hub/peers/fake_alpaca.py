# Fake of the paper-trading account endpoint of the Alpaca REST service for the Trading Hub's credential test,
# built on tests/support/peers/fake_http.py. Plain HTTP on 127.0.0.1; announces its port.
#   GET /v2/account with APCA-API-KEY-ID and APCA-API-SECRET-KEY: 200 and an account document when both match the
#   credentials set through /_ctl/setup {"key","secret"}; else 401 {"code":40110000,"message":"request is not
#   authorized"}, as the service answers. Any other path gets 404. The log notes the fake's "verdict".
import threading

import fake_http

lock = threading.Lock()  # guards state; routes run on the server's threads
state = {"key": "", "secret": ""}


def route(req):
    path = req.path.partition("?")[0]
    if req.method != "GET" or path != "/v2/account":
        req.note(verdict="unknown")
        return 404, {"code": 40410000, "message": "endpoint not found"}
    with lock:
        ok = req.headers.get("APCA-API-KEY-ID") == state["key"] and \
            req.headers.get("APCA-API-SECRET-KEY") == state["secret"]
    req.note(verdict="ok" if ok else "bad credentials")
    if not ok:
        return 401, {"code": 40110000, "message": "request is not authorized"}
    return 200, {"id": "4c1b9a1e-paper", "account_number": "PA3TEST", "status": "ACTIVE", "currency": "USD",
                 "buying_power": "200000", "cash": "100000"}


def setup(cfg):
    with lock:
        state.update(key=cfg.get("key", ""), secret=cfg.get("secret", ""))


fake_http.FakeService(route, "", describe=lambda req: {"verdict": "queued"}, on_setup=setup).run(announce)
