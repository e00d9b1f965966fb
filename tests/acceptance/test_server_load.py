"""Bounded load on the loopback endpoint: steady tool calls from 8 clients, a burst of 200 simultaneous
connections, event streams up to the connection-thread limit (the next connection gets 503 "Server busy"), and
more idle connections than there are connection threads, after which the server recovers. Every request must get
its own answer, and the server must stay up."""

import json
import resource
import select
import socket
import threading
import time
import unittest

from varnholt import start_server

SERVER = None
PORT = 0

WORKER_SLOTS = 1024
STEADY_SECONDS = 30
STEADY_CLIENTS = 8
BURST = 200
IDLE = WORKER_SLOTS + 6


def setUpModule():
    global SERVER, PORT
    # Idle sessions are dropped after session_timeout_sec (300 s by default); on a busy machine opening a thousand
    # streams can take longer than that, and a dropped stream's thread would free an entry before the test is done.
    SERVER, PORT = start_server({"session_timeout_sec": 3600})


def tearDownModule():
    SERVER.close()


def read_response(s, timeout):
    data = b""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        head, sep, body = data.partition(b"\r\n\r\n")
        if sep:
            length = [l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
            if length and len(body) >= int(length[0].split(b":")[1]):
                break
        s.settimeout(max(0.05, deadline - time.monotonic()))
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            break
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data


def request_bytes(message):
    body = json.dumps(message).encode()
    return (f"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode() + body


def answer_of(response):
    """(status, JSON answer or None)."""
    head, _, body = response.partition(b"\r\n\r\n")
    first = head.split(b"\r\n", 1)[0]
    status = int(first.split(b" ")[1]) if first.startswith(b"HTTP/1.1 ") else 0
    try:
        return status, json.loads(body) if body else None
    except ValueError:
        return status, None


def call(message, timeout=60.0):
    with socket.create_connection(("127.0.0.1", PORT), timeout=timeout) as s:
        s.sendall(request_bytes(message))
        return answer_of(read_response(s, timeout))


def server_alive():
    return SERVER.process.poll() is None


def ping_until_served(rid, seconds):
    """The last answer to pings sent until one is served (200) or the time is up."""
    deadline = time.monotonic() + seconds
    answer = None
    while time.monotonic() < deadline:
        try:
            answer = call({"jsonrpc": "2.0", "id": rid, "method": "ping"}, timeout=10)
        except OSError:
            answer = None
        if answer == (200, {"jsonrpc": "2.0", "result": {}, "id": rid}):
            break
        time.sleep(0.25)
    return answer


def allow_open_files(wanted):
    """Raises this process's open-file limit towards wanted (Wine raises its own to the hard limit); False when the
    hard limit is too low."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < wanted:
        return False
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))
    return True


def answers_within(sockets, seconds):
    """{index: bytes} for each socket that sent something and closed (or sent a whole answer) within the time."""
    got = {n: b"" for n in range(len(sockets))}
    done = {}
    poller = select.poll()
    by_fd = {}
    for n, s in enumerate(sockets):
        s.setblocking(False)
        poller.register(s, select.POLLIN)
        by_fd[s.fileno()] = n
    deadline = time.monotonic() + seconds
    while by_fd and time.monotonic() < deadline:
        for fd, _ in poller.poll(max(1, int((deadline - time.monotonic()) * 1000))):
            n = by_fd[fd]
            try:
                chunk = sockets[n].recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                chunk = b""
            got[n] += chunk
            if not chunk:
                done[n] = got[n]
                poller.unregister(fd)
                del by_fd[fd]
    return done


class Load(unittest.TestCase):
    def test_1_eight_clients_call_tools_for_thirty_seconds(self):
        stop = time.monotonic() + STEADY_SECONDS
        problems = []
        counts = [0] * STEADY_CLIENTS

        def client(n):
            i = 0
            while time.monotonic() < stop:
                i += 1
                rid = f"c{n}-{i}"
                name = "ToolCatalog.ListCategories" if i % 2 else "ToolCatalog.ListTools"
                arguments = {} if i % 2 else {"category": "nothing"}
                try:
                    status, answer = call({"jsonrpc": "2.0", "id": rid, "method": "tools/call",
                                           "params": {"name": name, "arguments": arguments}})
                except OSError as e:
                    problems.append(f"{rid}: {e}")
                    continue
                if status != 200 or not answer or answer.get("id") != rid or "result" not in answer:
                    problems.append(f"{rid}: {status} {str(answer)[:200]}")
                    continue
                if bool(answer["result"].get("isError")) != (i % 2 == 0):
                    problems.append(f"{rid}: unexpected result {str(answer)[:200]}")
                counts[n] += 1

        threads = [threading.Thread(target=client, args=(n,)) for n in range(STEADY_CLIENTS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(problems, [])
        self.assertTrue(all(c > 0 for c in counts), counts)
        print(f"\n    steady load: {sum(counts)} tool calls in {STEADY_SECONDS} s, per client {counts}")
        self.assertTrue(server_alive())

    def test_2_two_hundred_simultaneous_connections(self):
        barrier = threading.Barrier(BURST)
        opened = [None] * BURST

        def connect(n):
            try:
                barrier.wait(timeout=30)
                opened[n] = socket.create_connection(("127.0.0.1", PORT), timeout=60)
            except (OSError, threading.BrokenBarrierError) as e:
                opened[n] = e

        threads = [threading.Thread(target=connect, args=(n,)) for n in range(BURST)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        try:
            failed = [(n, str(s)) for n, s in enumerate(opened) if not isinstance(s, socket.socket)]
            self.assertEqual(failed, [])
            # All 200 are open at once; now each carries one request.
            for n, s in enumerate(opened):
                s.sendall(request_bytes({"jsonrpc": "2.0", "id": n, "method": "ping"}))
            results = [None] * BURST

            def read(n):
                results[n] = answer_of(read_response(opened[n], 90))

            readers = [threading.Thread(target=read, args=(n,)) for n in range(BURST)]
            for t in readers:
                t.start()
            for t in readers:
                t.join()
            lost = [(n, r) for n, r in enumerate(results) if r != (200, {"jsonrpc": "2.0", "result": {}, "id": n})]
            self.assertEqual(lost, [])
        finally:
            for s in opened:
                if isinstance(s, socket.socket):
                    s.close()
        self.assertTrue(server_alive())

    def test_3_event_streams_up_to_the_thread_limit_then_busy_then_recovery(self):
        time.sleep(2)  # the connection threads of the earlier tests have ended
        streams = []
        try:
            busy = None
            while len(streams) <= WORKER_SLOTS:
                s = socket.create_connection(("127.0.0.1", PORT), timeout=30)
                try:
                    s.sendall(f"GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:{PORT}\r\n\r\n".encode())
                except OSError:
                    pass  # a refused connection may be closed before the request is written
                got = b""
                deadline = time.monotonic() + 30
                while b"\r\n\r\nevent: endpoint\r\ndata: " not in got and time.monotonic() < deadline:
                    s.settimeout(max(0.05, deadline - time.monotonic()))
                    try:
                        chunk = s.recv(65536)
                    except (socket.timeout, OSError):
                        break
                    if not chunk:
                        break
                    got += chunk
                if got.startswith(b"HTTP/1.1 200 OK\r\n") and b"event: endpoint" in got:
                    streams.append(s)
                    continue
                busy = got
                s.close()
                break
            self.assertEqual(len(streams), WORKER_SLOTS, f"open streams when refused: {busy[:200]!r}")
            self.assertIsNotNone(busy)
            status, body = answer_of(busy)
            self.assertEqual(status, 503, busy[:200])
            self.assertTrue(busy.startswith(b"HTTP/1.1 503 Service Unavailable\r\n"), busy[:200])
            self.assertEqual(body, {"error": "Server busy"})
            self.assertTrue(server_alive())
        finally:
            for s in streams:
                s.close()
        # Closed streams free their connection threads: new connections are served again.
        self.assertEqual(ping_until_served("back", 30), (200, {"jsonrpc": "2.0", "result": {}, "id": "back"}))
        for n in range(50):
            self.assertEqual(call({"jsonrpc": "2.0", "id": n, "method": "ping"}),
                             (200, {"jsonrpc": "2.0", "result": {}, "id": n}))
        self.assertTrue(server_alive())

    def test_4_idle_connections_beyond_the_thread_limit_are_refused_at_once(self):
        # Clients that connect and send nothing hold a connection thread each; the ones past the table's size are
        # answered with 503 and closed while the others still wait, and a new client is answered at once.
        if not allow_open_files(IDLE + 256):
            self.skipTest("the open-file limit is below %d" % (IDLE + 256))
        self.assertEqual(ping_until_served("before", 30), (200, {"jsonrpc": "2.0", "result": {}, "id": "before"}))
        idle = []
        try:
            for _ in range(IDLE):
                idle.append(socket.create_connection(("127.0.0.1", PORT), timeout=30))
            started = time.monotonic()
            refused = answers_within(idle, 2.0)
            waited = time.monotonic() - started
            self.assertEqual(len(refused), IDLE - WORKER_SLOTS,
                             f"{len(refused)} of {IDLE} idle connections answered within {waited:.1f} s")
            for n, answer in refused.items():
                self.assertTrue(answer.startswith(b"HTTP/1.1 503 Service Unavailable\r\n"), (n, answer[:200]))
                self.assertEqual(answer_of(answer)[1], {"error": "Server busy"})
            started = time.monotonic()
            status, body = call({"jsonrpc": "2.0", "id": "new", "method": "ping"}, timeout=10)
            waited = time.monotonic() - started
            self.assertEqual((status, body), (503, {"error": "Server busy"}))
            self.assertLess(waited, 2.0)
            self.assertTrue(server_alive())
        finally:
            for s in idle:
                s.close()
        # The idle connections' threads end with their sockets.
        self.assertEqual(ping_until_served("after", 30), (200, {"jsonrpc": "2.0", "result": {}, "id": "after"}))
        self.assertTrue(server_alive())


if __name__ == "__main__":
    unittest.main()
