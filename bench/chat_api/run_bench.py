#!/usr/bin/python3
"""Chat API benchmark: chat-completions round trips through Varnholt's built-in chat API against the fake LM Studio
behind it, beside the same requests sent to the fake directly (the peer: what the upstream alone costs).

Two targets, measured with one client in alternating rounds:
  varnholt  build/Varnholt.exe under Wine with the chat API on a free loopback port, LM Studio pointed at the fake;
  upstream  the fake LM Studio of the tests (tests/acceptance/chat_upstream.py), Python's threaded HTTP server.

Every request is a new connection (the chat API closes each one), POST /v1/chat/completions with one user message,
and every answer is checked (status 200, the fake's echo as the assistant's content); a failed request is counted,
never timed as a success. Measured per round: requests per second with 1 client in a row and with 8 concurrent
clients (threads of this process), each for --seconds; p50 latency of the single client. Each rate is the median of
its rounds; the per-round rates are printed so the spread can be judged.

Usage: /usr/bin/python3 bench/chat_api/run_bench.py [--seconds N] [--rounds N] [--clients N]
"""

import argparse
import importlib.util
import json
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
# The server benchmark's Varnholt target (its own Wine prefix, the start and the stop) and its port helpers.
_spec = importlib.util.spec_from_file_location("server_bench", os.path.join(SOURCE, "bench", "server", "run_bench.py"))
server_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(server_bench)

MODEL = "fake-model"
REQUEST_TIMEOUT = 30.0


def upstream_setup(port):
    body = json.dumps({"models": [{"key": MODEL, "instances": [{"id": MODEL}]}]}).encode()
    status, _ = round_trip(port, "/_ctl/setup", body)
    if status != 200:
        raise RuntimeError("the fake LM Studio refused its setup: %d" % status)


def round_trip(port, path, body):
    """One POST on a new connection; (status, body bytes)."""
    with socket.create_connection(("127.0.0.1", port), timeout=REQUEST_TIMEOUT) as s:
        s.sendall(b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                  b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (path.encode(), port, len(body), body))
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, payload = data.partition(b"\r\n\r\n")
    parts = head.split(b" ", 2)
    return (int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0), payload


def chat_once(port, n):
    text = "bench %d" % n
    body = json.dumps({"model": MODEL, "messages": [{"role": "user", "content": text}]}).encode()
    status, payload = round_trip(port, "/v1/chat/completions", body)
    if status != 200:
        return False
    try:
        return json.loads(payload)["choices"][0]["message"]["content"] == "Echo: " + text
    except (ValueError, KeyError, IndexError, TypeError):
        return False


def series(port, seconds, out):
    """Requests in a row until the time is up; appends (latency, ok) pairs to out."""
    stop = time.monotonic() + seconds
    n = 0
    while time.monotonic() < stop:
        n += 1
        start = time.perf_counter()
        try:
            ok = chat_once(port, n)
        except OSError:
            ok = False
        out.append((time.perf_counter() - start, ok))


def measure(port, seconds, clients):
    """(requests/s, p50 ms, failures) for `clients` concurrent series."""
    results = [[] for _ in range(clients)]
    threads = [threading.Thread(target=series, args=(port, seconds, results[i])) for i in range(clients)]
    begin = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.perf_counter() - begin
    done = [r for part in results for r in part]
    good = sorted(latency for latency, ok in done if ok)
    p50 = good[len(good) // 2] * 1000 if good else float("nan")
    return len(good) / elapsed, p50, len(done) - len(good)


def spread(values):
    return "%.0f-%.0f" % (min(values), max(values))


def start_upstream():
    proc = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests", "acceptance", "chat_upstream.py")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    port = int(proc.stdout.readline())
    upstream_setup(port)
    return proc, port


def start_varnholt(upstream_port):
    api_port = server_bench.free_port()
    target = server_bench.Varnholt({"EndpointSettings": {
        "BuiltinApiServer": {"Enabled": 1, "BindPort": api_port},
        "LMStudio": {"Enabled": 1, "Host": "127.0.0.1", "Port": upstream_port}}})
    target.start()
    deadline = time.monotonic() + server_bench.START_TIMEOUT
    while not server_bench.port_open(api_port):
        if time.monotonic() > deadline:
            target.cleanup()
            raise RuntimeError("the chat API did not listen on port %d" % api_port)
        time.sleep(0.05)
    return target, api_port


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=5.0, help="length of each measured series (default 5)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds per target (default 3)")
    parser.add_argument("--clients", type=int, default=8, help="concurrent clients (default 8)")
    args = parser.parse_args()

    upstream, upstream_port = start_upstream()
    varnholt = None
    try:
        varnholt, api_port = start_varnholt(upstream_port)
        targets = {"varnholt": api_port, "upstream": upstream_port}
        for port in targets.values():
            measure(port, 1.0, 1)  # warm-up: first connections, parked threads, the fake's imports
        rates = {(name, c): [] for name in targets for c in (1, args.clients)}
        p50s = {name: [] for name in targets}
        failures = {name: 0 for name in targets}
        for r in range(args.rounds):
            for name, port in targets.items():
                for clients in (1, args.clients):
                    rate, p50, failed = measure(port, args.seconds, clients)
                    rates[(name, clients)].append(rate)
                    failures[name] += failed
                    if clients == 1:
                        p50s[name].append(p50)
                    print("round %d %-8s %d client(s): %7.1f req/s%s" % (
                        r + 1, name, clients, rate, ", %d failed" % failed if failed else ""), flush=True)
        print()
        print("| measure | varnholt | upstream alone | ratio |")
        print("|---|---|---|---|")
        for clients in (1, args.clients):
            v = rates[("varnholt", clients)]
            u = rates[("upstream", clients)]
            print("| chat completions, %d client(s), req/s | %.1f (%s) | %.1f (%s) | %.2fx |" % (
                clients, statistics.median(v), spread(v), statistics.median(u), spread(u),
                statistics.median(v) / statistics.median(u)))
        print("| p50 latency, 1 client, ms | %.1f | %.1f | |" % (statistics.median(p50s["varnholt"]),
                                                                 statistics.median(p50s["upstream"])))
        print("| failed requests | %d | %d | |" % (failures["varnholt"], failures["upstream"]))
    finally:
        if varnholt is not None:
            varnholt.cleanup()
        upstream.stdin.close()
        upstream.wait(10)


if __name__ == "__main__":
    main()
