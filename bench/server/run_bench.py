#!/usr/bin/python3
"""Server benchmark: Varnholt's MCP endpoint against a reference MCP server and a bare responder.

Three targets are started by this script and measured with one client:
  varnholt  build/Varnholt.exe under Wine, configured through /CONFIG with a free loopback port;
  everything  the npm reference server (node, streamable HTTP transport, path /mcp);
  floor     build/bench/bench_floor.exe under Wine: a thread-per-connection responder with a fixed answer, the least
            any server of this build can cost per request.

The client speaks raw HTTP/1.1 over a new socket per request (Varnholt closes every connection), sends
"Accept: application/json, text/event-stream", the Mcp-Session-Id from initialize and the negotiated protocol version,
and reads a JSON body or an SSE-framed one. Every answer is checked (status 200, a JSON-RPC result, no tool error): a
failed call is counted and reported, never timed as a success.

Usage: /usr/bin/python3 bench/server/run_bench.py [--seq N] [--conc-calls N] [--clients N] [--rounds N]
                                                  [--only NAME,...] [--varnholt-config JSON] [--floor-backlog N]
"""

import argparse
import json
import multiprocessing
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
BUILD = os.environ.get("VARNHOLT_BUILD") or os.path.join(SOURCE, "build")
WINE = os.path.join(SOURCE, "scripts", "wine")
# Varnholt ends older instances of its own file name in its prefix, so the benchmark keeps a prefix of its own.
os.environ.setdefault("WINEPREFIX", os.path.join(BUILD, "wineprefix-bench"))

EVERYTHING_DIR = os.path.join(HERE, "node_modules", "@modelcontextprotocol", "server-everything")
EVERYTHING_MAIN = os.path.join(EVERYTHING_DIR, "dist", "index.js")

PROTOCOL_VERSION = "2025-03-26"
REQUEST_TIMEOUT = 10.0
STALL_SECONDS = 1.0  # a call this slow has waited for a retransmitted SYN or worse
MAX_FAILURES_PER_SERIES = 3  # a client stops its series after this many failed calls
MAX_ANSWER_BYTES = 16 * 1024 * 1024
START_TIMEOUT = 60.0


# ---------------------------------------------------------------------------------------------------------------------
# The client


class CallFailed(Exception):
    pass


def _read_answer(sock):
    """Status, lower-cased headers and body of one HTTP/1.1 answer (Content-Length, chunked or read-to-close)."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise CallFailed("connection closed before the answer headers")
        data += chunk
        if len(data) > MAX_ANSWER_BYTES:
            raise CallFailed("answer headers too large")
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ", 2)
    if len(parts) < 2 or not parts[0].startswith("HTTP/"):
        raise CallFailed("not an HTTP answer: %r" % lines[0][:80])
    status = int(parts[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()

    def more():
        chunk = sock.recv(65536)
        if not chunk:
            return False
        nonlocal rest
        rest += chunk
        if len(rest) > MAX_ANSWER_BYTES:
            raise CallFailed("answer too large")
        return True

    if "content-length" in headers:
        length = int(headers["content-length"])
        while len(rest) < length:
            if not more():
                raise CallFailed("connection closed inside the body")
        return status, headers, rest[:length]
    if "chunked" in headers.get("transfer-encoding", "").lower():
        body = b""
        while True:
            while b"\r\n" not in rest:
                if not more():
                    raise CallFailed("connection closed inside a chunk header")
            size_line, _, rest = rest.partition(b"\r\n")
            size = int(size_line.split(b";")[0].strip(), 16)
            while len(rest) < size + 2:
                if not more():
                    raise CallFailed("connection closed inside a chunk")
            body += rest[:size]
            rest = rest[size + 2:]
            if size == 0:
                return status, headers, body
    while more():
        pass
    return status, headers, rest


def _json_from_body(headers, body):
    """The JSON-RPC message of a JSON or SSE-framed answer (the last `data:` event that carries a message)."""
    if headers.get("content-type", "").lower().startswith("text/event-stream"):
        found = None
        for event in body.decode("utf-8").replace("\r\n", "\n").split("\n\n"):
            data = "\n".join(line[5:].lstrip(" ") for line in event.split("\n") if line.startswith("data:"))
            if data:
                message = json.loads(data)
                if isinstance(message, dict) and ("result" in message or "error" in message):
                    found = message
        if found is None:
            raise CallFailed("SSE answer without a JSON-RPC message")
        return found
    return json.loads(body)


class Client:
    """One MCP client of one target: a new connection for every request."""

    def __init__(self, port):
        self.port = port
        self.session = None
        self.protocol = None
        self.next_id = 1

    def post(self, message):
        body = json.dumps(message, separators=(",", ":")).encode()
        head = ["POST /mcp HTTP/1.1", "Host: 127.0.0.1:%d" % self.port, "Content-Type: application/json",
                "Accept: application/json, text/event-stream", "Content-Length: %d" % len(body),
                "Connection: close"]
        if self.session:
            head.append("Mcp-Session-Id: " + self.session)
        if self.protocol:
            head.append("MCP-Protocol-Version: " + self.protocol)
        raw = ("\r\n".join(head) + "\r\n\r\n").encode() + body
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=REQUEST_TIMEOUT) as sock:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                sock.sendall(raw)
                return _read_answer(sock)
        except OSError as e:
            raise CallFailed("transport: %s" % e) from e
        except ValueError as e:  # a status line or length that is not a number
            raise CallFailed("malformed HTTP answer: %s" % e) from e

    def request(self, method, params):
        """The result of one JSON-RPC request; CallFailed on any HTTP, transport or JSON-RPC failure."""
        rid = self.next_id
        self.next_id += 1
        status, headers, body = self.post({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        if status != 200:
            raise CallFailed("%s: HTTP %d %r" % (method, status, body[:120]))
        try:
            message = _json_from_body(headers, body)
        except ValueError as e:
            raise CallFailed("%s: answer is not JSON-RPC: %s (%r)" % (method, e, body[:120])) from e
        if not isinstance(message, dict):
            raise CallFailed("%s: answer is not a JSON-RPC object: %r" % (method, body[:120]))
        if "result" not in message:
            raise CallFailed("%s: %r" % (method, message.get("error")))
        return headers, message["result"]

    def initialize(self):
        headers, result = self.request("initialize", {
            "protocolVersion": PROTOCOL_VERSION, "capabilities": {},
            "clientInfo": {"name": "varnholt-bench", "version": "1.0"}})
        self.session = headers.get("mcp-session-id") or self.session
        version = result.get("protocolVersion") if isinstance(result, dict) else None
        self.protocol = version if isinstance(version, str) and version else PROTOCOL_VERSION
        status, _, body = self.post({"jsonrpc": "2.0", "method": "notifications/initialized"})
        if status not in (200, 202, 204):
            raise CallFailed("notifications/initialized: HTTP %d %r" % (status, body[:120]))
        return result

    def tools_list(self):
        _, result = self.request("tools/list", {})
        return result

    def call(self, name, arguments):
        _, result = self.request("tools/call", {"name": name, "arguments": arguments})
        if isinstance(result, dict) and result.get("isError"):
            raise CallFailed("tools/call %s reported a tool error: %r" % (name, result.get("content")))
        return result


def timed(fn, *args):
    start = time.perf_counter()
    fn(*args)
    return time.perf_counter() - start


# ---------------------------------------------------------------------------------------------------------------------
# The targets


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Target:
    """One started server: its process group is ended by stop()."""

    def __init__(self, name, tool, arguments, is_floor=False):
        self.name = name
        self.tool = tool
        self.arguments = arguments
        self.is_floor = is_floor
        self.port = free_port()
        self.workdir = tempfile.mkdtemp(prefix="vh_bench_%s_" % name)
        self.process = None
        self.started_in = None

    def command(self):
        raise NotImplementedError

    def env(self):
        return dict(os.environ)

    def start(self):
        argv, cwd = self.command()
        log = open(os.path.join(self.workdir, "_output.txt"), "wb")
        begin = time.perf_counter()
        self.process = subprocess.Popen(argv, cwd=cwd, env=self.env(), stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            if port_open(self.port):
                self.started_in = time.perf_counter() - begin
                return
            if self.process.poll() is not None:
                break
            time.sleep(0.02)
        with open(os.path.join(self.workdir, "_output.txt"), "rb") as f:
            tail = f.read()[-2000:].decode("utf-8", "replace")
        self.stop()
        raise RuntimeError("%s did not listen on port %d:\n%s" % (self.name, self.port, tail))

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        for sig, grace in ((signal.SIGTERM, 5.0), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                return
            try:
                self.process.wait(timeout=grace)
                return
            except subprocess.TimeoutExpired:
                pass

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.workdir, ignore_errors=True)


class Varnholt(Target):
    def __init__(self, extra_config):
        super().__init__("varnholt", "ToolCatalog.ListCategories", {})
        self.extra_config = extra_config

    def command(self):
        exe = os.path.join(self.workdir, "Varnholt.exe")
        shutil.copy2(os.path.join(BUILD, "Varnholt.exe"), exe)
        config = os.path.join(self.workdir, "mcp_config.json")
        with open(config, "w") as f:
            json.dump(dict(self.extra_config, port=self.port, local_only=True), f)
        return [WINE, exe, "/CONFIG:" + windows_path(config)], self.workdir


class Everything(Target):
    def __init__(self):
        super().__init__("everything", "echo", {"message": "ping"})

    def command(self):
        return [shutil.which("node") or "node", EVERYTHING_MAIN, "streamableHttp"], self.workdir

    def env(self):
        env = dict(os.environ)
        env["PORT"] = str(self.port)
        return env


class Floor(Target):
    def __init__(self, backlog):
        super().__init__("floor", "any", {}, is_floor=True)
        self.backlog = backlog

    def command(self):
        exe = os.path.join(self.workdir, "bench_floor.exe")
        shutil.copy2(os.path.join(BUILD, "bench", "bench_floor.exe"), exe)
        return [WINE, exe, str(self.port)] + ([str(self.backlog)] if self.backlog else []), self.workdir


def start_wine_session():
    """Starts the prefix's display and wineserver from this script. A target runs in a process session of its own,
    which is ended as a whole when the target stops: started by a target, they would end with it, and the next run's
    programs would meet Wine's desktop process still bound to the ended display (a window cannot be made, the
    server ends)."""
    subprocess.run([WINE, "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=START_TIMEOUT)


# ---------------------------------------------------------------------------------------------------------------------
# Measurements


def _call_series(client, tool, arguments, calls, deadline):
    """Up to `calls` tools/call requests until the monotonic `deadline`. Latencies of the good ones (seconds), the
    failures' texts, and whether the series was cut short by the deadline."""
    latencies = []
    errors = []
    for _ in range(calls):
        if time.monotonic() > deadline:
            return latencies, errors, True
        t0 = time.perf_counter()
        try:
            client.call(tool, arguments)
            latencies.append(time.perf_counter() - t0)
        except CallFailed as e:
            errors.append(str(e))
            if len(errors) >= MAX_FAILURES_PER_SERIES:
                break
    return latencies, errors, False


def _concurrent_worker(port, tool, arguments, calls, phase_limit, barrier, out):
    """One of the concurrent clients: its own session, then its call series from the common start."""
    client = Client(port)
    errors = []
    try:
        client.initialize()
    except CallFailed as e:
        errors.append("initialize: %s" % e)
    barrier.wait()
    if errors:
        out.put(([], time.perf_counter(), errors, False))
        return
    latencies, errors, cut = _call_series(client, tool, arguments, calls, time.monotonic() + phase_limit)
    out.put((latencies, time.perf_counter(), errors, cut))


def listen_queue(port):
    """How many connections wait to be accepted by the loopback listener on `port` (/proc/net/tcp); None if unknown."""
    try:
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                local, state, queues = fields[1], fields[3], fields[4]
                if state == "0A" and int(local.split(":")[1], 16) == port:
                    return int(queues.split(":")[1], 16)  # a listener's rx_queue is its accept queue
    except OSError:
        pass
    return None


def percentiles(ordered, fractions):
    """Milliseconds at the given fractions of an ascending list of seconds (None for an empty list)."""
    if not ordered:
        return tuple(None for _ in fractions)
    return tuple(ordered[min(len(ordered) - 1, int(len(ordered) * f))] * 1000 for f in fractions)


def measure_cold(target, args):
    """Start-up, initialize and tools/list figures of a freshly started target; the result record of the target."""
    client = Client(target.port)
    r = {"started_s": target.started_in, "errors": 0, "error_samples": [], "calls": 0, "cut_phases": 0,
         "stalled": None,
         "seq_latencies": [], "seq_rates": [], "conc_latencies": [], "conc_rates": []}
    r["init_cold_ms"] = timed(client.initialize) * 1000
    r["list_cold_ms"] = timed(client.tools_list) * 1000
    tools = client.tools_list()
    r["tools"] = len(tools.get("tools", [])) if isinstance(tools, dict) else 0
    if not target.is_floor:
        names = [t.get("name") for t in tools.get("tools", [])]
        if target.tool not in names:
            raise RuntimeError("%s does not list the tool %s" % (target.name, target.tool))
    init_times = []
    for _ in range(args.repeats):
        init_times.append(timed(Client(target.port).initialize) * 1000)
    r["init_ms"] = statistics.median(init_times)
    r["list_ms"] = statistics.median(timed(client.tools_list) * 1000 for _ in range(args.repeats))
    for _ in range(args.warmup):
        client.call(target.tool, target.arguments)
    r["client"] = client
    return r


def measure_round(target, r, seq_calls, per_client, clients, phase_limit):
    """One round of tools/call: `seq_calls` in a row on one client, then `per_client` on each of `clients` at once.
    Each phase ends early after `phase_limit` seconds. A phase with failed calls marks the target as stalled (with
    the state of its listen queue), and no further rounds are run against it."""
    begin = time.perf_counter()
    latencies, errors, cut = _call_series(r["client"], target.tool, target.arguments, seq_calls,
                                          time.monotonic() + phase_limit)
    elapsed = time.perf_counter() - begin
    r["seq_rates"].append(len(latencies) / elapsed if elapsed > 0 else 0.0)
    r["seq_latencies"].extend(latencies)
    r["cut_phases"] += 1 if cut else 0
    r["calls"] += len(latencies) + len(errors)
    failures = errors

    ctx = multiprocessing.get_context("fork")
    barrier = ctx.Barrier(clients + 1)
    out = ctx.Queue()
    workers = [ctx.Process(target=_concurrent_worker,
                           args=(target.port, target.tool, target.arguments, per_client, phase_limit, barrier, out))
               for _ in range(clients)]
    for w in workers:
        w.start()
    barrier.wait(timeout=4 * REQUEST_TIMEOUT)
    begin = time.perf_counter()
    results = [out.get(timeout=phase_limit + (MAX_FAILURES_PER_SERIES + 2) * REQUEST_TIMEOUT) for _ in workers]
    for w in workers:
        w.join()
    end = max(res[1] for res in results)
    done = [t for res in results for t in res[0]]
    r["conc_rates"].append(len(done) / (end - begin) if end > begin else 0.0)
    r["conc_latencies"].extend(done)
    for res in results:
        failures = failures + res[2]
        r["cut_phases"] += 1 if res[3] else 0
        r["calls"] += len(res[0]) + len(res[2])
    r["errors"] += len(failures)
    r["error_samples"].extend(failures[:3])
    if failures:
        queue = listen_queue(target.port)
        r["stalled"] = "failed calls in round %d%s" % (len(r["seq_rates"]), (
            "; %d connections waiting in its listen queue" % queue if queue is not None else ""))


def summarise(r):
    """Turns the pooled latencies and per-round rates into the reported figures."""
    seq = sorted(r.pop("seq_latencies"))
    conc = sorted(r.pop("conc_latencies"))
    r["seq_p50_ms"], r["seq_p99_ms"] = percentiles(seq, (0.5, 0.99))
    r["conc_p50_ms"], r["conc_p99_ms"], r["conc_max_ms"] = percentiles(conc, (0.5, 0.99, 1.0))
    r["stalls"] = sum(1 for t in seq + conc if t >= STALL_SECONDS)
    r["seq_rate"] = statistics.median(r["seq_rates"]) if r["seq_rates"] else None
    r["conc_rate"] = statistics.median(r["conc_rates"]) if r["conc_rates"] else None
    r.pop("client", None)


# ---------------------------------------------------------------------------------------------------------------------
# Report

ROWS = [
    ("start-up until listening", "started_s", "s"),
    ("initialize, first after start", "init_cold_ms", "ms"),
    ("initialize, median", "init_ms", "ms"),
    ("tools/list, cold (first)", "list_cold_ms", "ms"),
    ("tools/list, cached (median)", "list_ms", "ms"),
    ("tools/call sequential, p50", "seq_p50_ms", "ms"),
    ("tools/call sequential, p99", "seq_p99_ms", "ms"),
    ("tools/call sequential", "seq_rate", "calls/s"),
    ("tools/call %d clients, p50", "conc_p50_ms", "ms"),
    ("tools/call %d clients, p99", "conc_p99_ms", "ms"),
    ("tools/call %d clients, max", "conc_max_ms", "ms"),
    ("tools/call %d clients", "conc_rate", "calls/s"),
    ("tools/call answers slower than 1 s", "stalls", ""),
    ("tools listed", "tools", ""),
    ("failed requests", "errors", ""),
]


def fmt(value, unit):
    if value is None:
        return "-"
    if isinstance(value, int) or unit == "":
        return "%d" % value
    if unit == "calls/s":
        return "%.0f" % value
    if unit == "s":
        return "%.2f" % value
    return "%.2f" % value


def ratio(a, b):
    if a is None or b is None or not b or a != a or b != b:
        return "-"
    return "%.2fx" % (a / b)


def report(results, args):
    names = [n for n in ("varnholt", "everything", "floor") if n in results]
    width = 32
    header = "%-*s %-8s" % (width, "measure", "unit") + "".join("%12s" % n for n in names)
    if "varnholt" in results and "floor" in results:
        header += "%12s" % "vh/floor"
    if "varnholt" in results and "everything" in results:
        header += "%12s" % "vh/every"
    print(header)
    print("-" * len(header))
    for label, key, unit in ROWS:
        if "%d" in label:
            label = label % args.clients
        line = "%-*s %-8s" % (width, label, unit) + "".join("%12s" % fmt(results[n].get(key), unit) for n in names)
        if unit:
            if "varnholt" in results and "floor" in results:
                line += "%12s" % ratio(results["varnholt"].get(key), results["floor"].get(key))
            if "varnholt" in results and "everything" in results:
                line += "%12s" % ratio(results["varnholt"].get(key), results["everything"].get(key))
        print(line)
    print()
    for n in names:
        print("%-10s rounds, calls/s in a row: %s; with %d clients: %s" % (
            n, " ".join("%.0f" % v for v in results[n]["seq_rates"]), args.clients,
            " ".join("%.0f" % v for v in results[n]["conc_rates"])))
    print()
    for n in names:
        if results[n]["stalled"]:
            print("%s STOPPED ANSWERING (%s); its later rounds were skipped" % (n, results[n]["stalled"]))
        if results[n]["cut_phases"]:
            print("%s: %d phase(s) reached the time limit" % (n, results[n]["cut_phases"]))
        for sample in results[n]["error_samples"][:3]:
            print("%s failure: %s" % (n, sample))
    if "varnholt" in results and "floor" in results:
        vh, fl = results["varnholt"], results["floor"]
        for key, label in (("seq_rate", "sequential"), ("conc_rate", "%d clients" % args.clients)):
            if vh[key] and fl[key]:
                own_ms = (1.0 / vh[key] - 1.0 / fl[key]) * 1000
                verdict = "within 15%" if vh[key] >= 0.85 * fl[key] else "NOT within 15%"
                if vh["stalled"]:
                    verdict += " (Varnholt stopped answering during the run)"
                print("tools/call %s: Varnholt at %.0f%% of the floor, %+.3f ms of its own per call: %s"
                      % (label, 100.0 * vh[key] / fl[key], own_ms, verdict))


def ensure_everything():
    if os.path.exists(EVERYTHING_MAIN):
        return
    npm = shutil.which("npm")
    if npm is None:
        raise RuntimeError("npm is needed to install the reference server (bench/server/package-lock.json)")
    subprocess.run([npm, "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seq", type=int, default=2000, help="sequential tools/call requests per target")
    parser.add_argument("--conc-calls", type=int, default=4000, help="concurrent tools/call requests per target")
    parser.add_argument("--clients", type=int, default=8, help="concurrent clients")
    parser.add_argument("--repeats", type=int, default=25, help="repeats of initialize and tools/list")
    parser.add_argument("--rounds", type=int, default=4, help="alternating measurement rounds")
    parser.add_argument("--phase-limit", type=float, default=30.0,
                        help="seconds after which one phase of a round stops (a stalled server is not waited for)")
    parser.add_argument("--warmup", type=int, default=20, help="untimed calls before the sequential run")
    parser.add_argument("--varnholt-config", default="{}", type=json.loads,
                        help='more keys for Varnholt\'s configuration file, as a JSON object, e.g. \'{"log_level": 1}\'')
    parser.add_argument("--floor-backlog", type=int, default=0,
                        help="listen backlog of the floor (default: the system's maximum)")
    parser.add_argument("--only", default="varnholt,everything,floor", help="targets to run, comma-separated")
    args = parser.parse_args()

    wanted = [n.strip() for n in args.only.split(",") if n.strip()]
    if not isinstance(args.varnholt_config, dict):
        parser.error("--varnholt-config takes a JSON object")
    makers = {"varnholt": lambda: Varnholt(args.varnholt_config), "everything": Everything,
              "floor": lambda: Floor(args.floor_backlog)}
    for n in wanted:
        if n not in makers:
            parser.error("unknown target %r" % n)
    if "everything" in wanted:
        ensure_everything()
    if "varnholt" in wanted or "floor" in wanted:
        start_wine_session()

    # All targets run side by side and are measured in alternating rounds, so that load from elsewhere on the machine
    # falls on all of them alike; each rate is the median of its rounds.
    targets = {n: makers[n]() for n in wanted}
    results = {}
    failed = {}
    try:
        for n, target in list(targets.items()):
            print("starting %s on port %d ..." % (n, target.port), file=sys.stderr, flush=True)
            try:
                target.start()
                results[n] = measure_cold(target, args)
            except (RuntimeError, CallFailed) as e:
                failed[n] = str(e).strip()
                print("  %s left out: %s" % (n, failed[n]), file=sys.stderr, flush=True)
                target.cleanup()
                del targets[n]
        seq_calls = max(1, args.seq // args.rounds)
        per_client = max(1, args.conc_calls // (args.rounds * args.clients))
        for round_no in range(args.rounds):
            for n, target in targets.items():
                if results[n]["stalled"]:
                    continue
                t0 = time.perf_counter()
                measure_round(target, results[n], seq_calls, per_client, args.clients, args.phase_limit)
                print("round %d/%d %-10s %5.1f s: %4.0f calls/s in a row, %4.0f calls/s with %d clients"
                      % (round_no + 1, args.rounds, n, time.perf_counter() - t0, results[n]["seq_rates"][-1],
                         results[n]["conc_rates"][-1], args.clients), file=sys.stderr, flush=True)
                if results[n]["stalled"]:
                    print("  %s stopped answering: %s" % (n, results[n]["stalled"]), file=sys.stderr, flush=True)
        for r in results.values():
            summarise(r)
    finally:
        for target in targets.values():
            target.cleanup()
    report(results, args)
    for n, reason in failed.items():
        print("%s could not be measured: %s" % (n, reason))
    return 1 if failed or any(r["errors"] for r in results.values()) else 0


if __name__ == "__main__":
    sys.exit(main())
