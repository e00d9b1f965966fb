"""The built-in chat API of a running Varnholt over raw HTTP, with the fake LM Studio behind it: the route table's
path rule, every error answer of both families, clients that drop, and chat requests running beside MCP tool calls
(neither waits for the other)."""

import json
import os
import socket
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

from varnholt import BUILD, free_port, port_open, start_server, windows_path

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = None
PORT = 0  # MCP endpoint
API_PORT = 0
UPSTREAM = None
UPSTREAM_PORT = 0
MODEL = "fake-model"
CHILD = windows_path(os.path.join(BUILD, "tests", "helpers", "system_child.exe"))


def start_upstream():
    """The fake LM Studio with one loaded model; (process, port)."""
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "chat_upstream.py")], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)
    port = int(proc.stdout.readline())
    upstream_control(port, "setup", {"models": [{"key": MODEL, "instances": [{"id": MODEL}]}]})
    return proc, port


def upstream_control(port, what, doc):
    request = urllib.request.Request("http://127.0.0.1:%d/_ctl/%s" % (port, what), data=json.dumps(doc).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as answer:
        return answer.read()


def setUpModule():
    global SERVER, PORT, API_PORT, UPSTREAM, UPSTREAM_PORT
    UPSTREAM, UPSTREAM_PORT = start_upstream()
    API_PORT = free_port()
    SERVER, PORT = start_server({
        "EndpointSettings": {
            "BuiltinApiServer": {"Enabled": 1, "BindPort": API_PORT, "AnthropicEnabled": 1},
            "LMStudio": {"Enabled": 1, "Host": "127.0.0.1", "Port": UPSTREAM_PORT},
        },
        "featureFlags": {"SystemTools::ExecuteCommand": 1},
    }, args=["/REGMODE:full"])
    deadline = time.monotonic() + 30
    while not port_open(API_PORT) and time.monotonic() < deadline:
        time.sleep(0.1)


def tearDownModule():
    SERVER.close()
    UPSTREAM.stdin.close()
    UPSTREAM.wait(10)


def exchange(raw, port=None, timeout=30.0):
    """Sends raw bytes and reads until the server closes the connection; (status line, head, body bytes)."""
    with socket.create_connection(("127.0.0.1", port or API_PORT), timeout=timeout) as s:
        s.sendall(raw)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    return head.split(b"\r\n")[0].decode(), head.decode(), body


def request(method, path, body=b"", headers=None, port=None):
    if isinstance(body, (dict, list)):
        body = json.dumps(body).encode()
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: 127.0.0.1:%d" % (port or API_PORT),
             "Content-Type: application/json", "Content-Length: %d" % len(body)]
    lines += ["%s: %s" % item for item in (headers or {}).items()]
    return exchange(("\r\n".join(lines) + "\r\n\r\n").encode() + body, port)


def chat(messages, **members):
    return request("POST", "/v1/chat/completions", dict(members, messages=messages))


def mcp_call(name, arguments):
    return request("POST", "/mcp", {"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                                    "params": {"name": name, "arguments": arguments}}, port=PORT)


class RouteTable(unittest.TestCase):
    def test_paths_are_compared_after_normalising(self):
        not_found = b'{"error":"Not Found"}'
        cases = [
            ("GET", "/v1/models", "HTTP/1.1 200 OK", None),
            ("GET", "/V1/Models?limit=2", "HTTP/1.1 200 OK", None),
            ("GET", "/v1/models/", "HTTP/1.1 404 Not Found", not_found),
            ("GET", "/v1", "HTTP/1.1 404 Not Found", not_found),
            ("GET", "/mcp", "HTTP/1.1 404 Not Found", not_found),
            ("POST", "/v1/models", "HTTP/1.1 404 Not Found", not_found),
            ("GET", "/v1/chat/completions", "HTTP/1.1 404 Not Found", not_found),
            ("GET", "/v1/messages", "HTTP/1.1 404 Not Found", not_found),
        ]
        for method, path, status, body in cases:
            with self.subTest(method=method, path=path):
                got_status, head, got_body = request(method, path)
                self.assertEqual(got_status, status)
                self.assertIn("\r\nConnection: close", head)
                if body is not None:
                    self.assertEqual(got_body, body)
                else:
                    self.assertEqual(json.loads(got_body)["object"], "list")

    def test_refusals_of_the_connection_side(self):
        cases = [
            ({"method": "OPTIONS", "path": "/v1/chat/completions"}, "HTTP/1.1 204 No Content", b""),
            ({"method": "PUT", "path": "/v1/chat/completions"}, "HTTP/1.1 405 Method Not Allowed",
             b'{ "error": "HTTP 405 Method Not Allowed" }'),
            ({"method": "DELETE", "path": "/v1/messages"}, "HTTP/1.1 405 Method Not Allowed", None),
            ({"method": "GET", "path": "/v1/models", "headers": {"Origin": "http://evil.example"}},
             "HTTP/1.1 403 Forbidden", b'{"error":"Untrusted Origin or Host"}'),
            ({"method": "GET", "path": "/v1/models", "headers": {"Origin": "http://localhost:3000"}},
             "HTTP/1.1 200 OK", None),
        ]
        for args, status, body in cases:
            with self.subTest(**args):
                got_status, _, got_body = request(**args)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)
        status, _, body = exchange(b"GET /v1/models HTTP/1.1\r\nHost: evil.example\r\n\r\n")
        self.assertEqual((status, body), ("HTTP/1.1 403 Forbidden", b'{"error":"Untrusted Origin or Host"}'))
        status, _, body = exchange(b"POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   b"Content-Length: 25000001\r\n\r\n{")
        self.assertEqual((status, body), ("HTTP/1.1 413 Payload Too Large",
                                          b'{ "error": "HTTP 413 Payload Too Large" }'))


class ErrorBodies(unittest.TestCase):
    def openai_error(self, status, message, code, **kwargs):
        got_status, head, body = request("POST", "/v1/chat/completions", **kwargs)
        self.assertEqual(got_status, status, body)
        self.assertIn("Content-Type: application/json; charset=utf-8", head)
        error = json.loads(body)["error"]
        self.assertEqual(error["message"], message)
        self.assertEqual(error["code"], code)
        return error

    def test_openai_family(self):
        cases = [
            (b"", "request body is empty", "empty_body"),
            (b'{"model": "m", "messages": [', "invalid JSON body", "invalid_json"),
            ({"model": MODEL}, "messages must be a non-empty array", "invalid_messages"),
            ({"model": MODEL, "messages": []}, "messages must be a non-empty array", "invalid_messages"),
            ({"model": MODEL, "messages": [{"role": "user", "content": [{"type": "text", "text": "hi"}]}]},
             "no user prompt found in messages", "missing_user_message"),
        ]
        for body, message, code in cases:
            with self.subTest(body=body):
                error = self.openai_error("HTTP/1.1 400 Bad Request", message, code, body=body)
                self.assertEqual(error["type"], "invalid_request_error")

    def test_unknown_model_without_a_loaded_one_gives_500_in_each_family(self):
        # With a model loaded, the LM Studio client's recovery answers an unknown model with the loaded one.
        upstream_control(UPSTREAM_PORT, "setup", {"models": []})
        try:
            status, _, body = chat([{"role": "user", "content": "hi"}], model="no-such-model")
            status2, _, body2 = request("POST", "/v1/messages", {"model": "no-such-model",
                                                                 "messages": [{"role": "user", "content": "hi"}]})
        finally:
            upstream_control(UPSTREAM_PORT, "setup", {"models": [{"key": MODEL, "instances": [{"id": MODEL}]}]})
        self.assertEqual(status, "HTTP/1.1 500 Internal Server Error", body)
        error = json.loads(body)["error"]
        self.assertEqual((error["type"], error["code"]), ("server_error", "upstream_failed"))
        self.assertTrue(error["message"])
        self.assertEqual(status2, "HTTP/1.1 500 Internal Server Error", body2)
        doc = json.loads(body2)
        self.assertEqual((doc["type"], doc["error"]["type"]), ("error", "api_error"))
        self.assertTrue(doc["error"]["message"])

    def test_tools_requested_and_a_failing_upstream_give_500(self):
        # Tools requested: both attempts fail, then 500.
        upstream_control(UPSTREAM_PORT, "queue", {"path": "/v1/chat/completions", "status": 500,
                                                  "body": '{"error":"down"}', "times": 20})
        try:
            status, _, body = chat([{"role": "user", "content": "hi"}], model=MODEL,
                                   tools=[{"type": "function", "function": {"name": "f", "parameters": {}}}])
        finally:
            upstream_control(UPSTREAM_PORT, "setup", {"models": [{"key": MODEL, "instances": [{"id": MODEL}]}]})
        self.assertEqual(status, "HTTP/1.1 500 Internal Server Error", body)
        self.assertEqual(json.loads(body)["error"]["code"], "upstream_failed")

    def test_anthropic_family(self):
        cases = [
            ("HTTP/1.1 400 Bad Request", b"  ", "request body is empty", "invalid_request_error"),
            ("HTTP/1.1 400 Bad Request", b"{]", "invalid JSON body", "invalid_request_error"),
            ("HTTP/1.1 400 Bad Request", {"model": MODEL, "messages": "x"}, "messages must be a non-empty array",
             "invalid_request_error"),
            ("HTTP/1.1 400 Bad Request", {"messages": [{"role": "assistant", "content": "only me"}]},
             "no user prompt found in messages", "invalid_request_error"),
        ]
        for status, body, message, kind in cases:
            with self.subTest(body=body):
                got_status, _, got_body = request("POST", "/v1/messages", body)
                self.assertEqual(got_status, status, got_body)
                doc = json.loads(got_body)
                self.assertEqual(doc["type"], "error")
                self.assertEqual(doc["error"]["type"], kind)
                self.assertEqual(doc["error"]["message"], message)

    def test_anthropic_ignores_stream_and_tools(self):
        status, _, body = request("POST", "/v1/messages", {
            "model": MODEL, "stream": True, "tools": [{"name": "t"}], "system": [{"type": "text", "text": "S"}],
            "messages": [{"role": "user", "content": [{"type": "text", "text": "first"}, {"type": "text",
                                                                                           "text": "second"}]}]})
        self.assertEqual(status, "HTTP/1.1 200 OK", body)
        doc = json.loads(body)
        self.assertEqual(doc["content"], [{"type": "text", "text": "Echo: first"}])
        self.assertEqual(doc["stop_reason"], "end_turn")


def upstream_requests():
    """The chat requests the fake received since the last read, as parsed bodies."""
    with urllib.request.urlopen("http://127.0.0.1:%d/_ctl/log" % UPSTREAM_PORT, timeout=10) as answer:
        log = json.loads(answer.read())
    return [json.loads(entry["body"]) for entry in log if entry["path"] == "/v1/chat/completions"]


def events(body):
    """The data lines of an event stream, in order."""
    return [block[len(b"data: "):] for block in body.split(b"\r\n\r\n") if block.startswith(b"data: ")]


class Answers(unittest.TestCase):
    def test_bounds_sent_upstream(self):
        cases = [
            ({"temperature": 0}, 0.7, 2048),
            ({"temperature": 3.5, "max_tokens": 2.6}, 2.0, 3),
            ({"temperature": 1.25, "max_tokens": -5}, 1.25, 2048),
            ({"temperature": "hot", "max_tokens": 100}, 0.7, 100),
        ]
        for members, temperature, max_tokens in cases:
            with self.subTest(**members):
                upstream_requests()
                status, _, body = chat([{"role": "user", "content": "bounds"}], model=MODEL, **members)
                self.assertEqual(status, "HTTP/1.1 200 OK", body)
                sent = upstream_requests()
                self.assertEqual(len(sent), 1, sent)
                self.assertAlmostEqual(sent[0]["temperature"], temperature, places=5)
                self.assertEqual(sent[0]["max_tokens"], max_tokens)

    def test_system_text_and_prompt_choice(self):
        upstream_requests()
        status, _, body = chat([{"role": "system", "content": ""}, {"role": "system", "content": "Sys"},
                                {"role": "user", "content": "first"}, {"role": "assistant", "content": "a"},
                                {"role": " USER ", "content": "last"}, {"role": "user", "content": ""}], model=MODEL)
        self.assertEqual(status, "HTTP/1.1 200 OK", body)
        self.assertEqual(json.loads(body)["choices"][0]["message"]["content"], "Echo: last")
        sent = upstream_requests()[0]["messages"]
        self.assertEqual(sent[0], {"role": "system", "content": "Sys"})
        # Only a system message: its content is the prompt.
        status, _, body = chat([{"role": "system", "content": "alone"}], model=MODEL)
        self.assertEqual(json.loads(body)["choices"][0]["message"]["content"], "Echo: alone")

    def test_iq_selector_is_answered_by_the_prompt_executors(self):
        # The IQ run hands the executors no system text, so they add the default one of their caller; the direct
        # chat of a plain model sends none. Without the executors linked, the IQ route fell back to that chat.
        # "custom" without options switches no strategy on: the executors answer with their direct model call alone
        # (a chain such as chain-of-thought makes many calls and takes tens of seconds under Wine).
        upstream_requests()
        status, _, body = chat([{"role": "user", "content": "think"}], model="iq/custom:" + MODEL)
        self.assertEqual(status, "HTTP/1.1 200 OK", body)
        answer = json.loads(body)
        self.assertEqual(answer["iq_profile"], "custom")
        self.assertEqual(answer["model"], "iq/custom:" + MODEL)
        self.assertEqual(answer["choices"][0]["message"]["content"], "Echo: think")
        sent = upstream_requests()
        self.assertEqual(len(sent), 1, sent)
        self.assertEqual(sent[0]["model"], MODEL)
        self.assertEqual([m["role"] for m in sent[0]["messages"]], ["system", "user"], sent)
        status, _, body = chat([{"role": "user", "content": "plain"}], model=MODEL)
        self.assertEqual([m["role"] for m in upstream_requests()[0]["messages"]], ["user"])

    def test_stream_is_four_events_and_carries_tool_calls(self):
        calls = [{"id": "call_1", "type": "function", "function": {"name": "f", "arguments": "{\"x\":1}"}}]
        reply = json.dumps({"choices": [{"message": {"role": "assistant", "content": "calling", "tool_calls": calls}}]})
        upstream_control(UPSTREAM_PORT, "queue", {"path": "/v1/chat/completions", "status": 200, "body": reply,
                                                  "times": 2})
        tools = [{"type": "function", "function": {"name": "f", "parameters": {"type": "object"}}}]
        status, head, body = chat([{"role": "user", "content": "use f"}], model=MODEL, tools=tools, stream=True)
        self.assertEqual(status, "HTTP/1.1 200 OK", body)
        for line in ("Connection: keep-alive", "Content-Type: text/event-stream; charset=utf-8",
                     "Cache-Control: no-cache"):
            self.assertIn("\r\n" + line + "\r\n", head + "\r\n")
        self.assertNotIn("Content-Length", head)
        data = events(body)
        self.assertEqual(len(data), 4, body)
        self.assertEqual(data[3], b"[DONE]")
        chunks = [json.loads(d) for d in data[:3]]
        self.assertEqual([c["choices"][0]["delta"] for c in chunks],
                         [{"role": "assistant"}, {"content": "calling", "tool_calls": calls}, {}])
        self.assertEqual([c["choices"][0]["finish_reason"] for c in chunks], [None, None, "stop"])
        self.assertEqual(len({c["id"] for c in chunks}), 1)
        status, _, body = chat([{"role": "user", "content": "use f"}], model=MODEL, tools=tools)
        message = json.loads(body)["choices"][0]["message"]
        self.assertEqual(message, {"role": "assistant", "content": "calling", "tool_calls": calls})


class Robustness(unittest.TestCase):
    def test_clients_that_drop_leave_the_server_answering(self):
        for raw in (b"", b"POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n{",
                    b"GET /v1/mod"):
            with socket.create_connection(("127.0.0.1", API_PORT), timeout=5) as s:
                s.sendall(raw)
        # A client that leaves while its chat is being answered slowly, and one that leaves mid-stream.
        upstream_control(UPSTREAM_PORT, "queue", {"path": "/v1/chat/completions", "status": 200, "delay_ms": 1500,
                                                  "body": json.dumps({"choices": [{"message": {
                                                      "role": "assistant", "content": "late"}}]})})
        body = json.dumps({"model": MODEL, "stream": True, "messages": [{"role": "user", "content": "x"}]}).encode()
        with socket.create_connection(("127.0.0.1", API_PORT), timeout=5) as s:
            s.sendall(b"POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n%s"
                      % (len(body), body))
        time.sleep(2.5)
        status, _, answer = chat([{"role": "user", "content": "still here"}], model=MODEL)
        self.assertEqual(status, "HTTP/1.1 200 OK", answer)
        self.assertEqual(json.loads(answer)["choices"][0]["message"]["content"], "Echo: still here")


class Concurrency(unittest.TestCase):
    """Chat requests never take the MCP request lock: each side is answered while the other is busy."""

    def run_beside(self, slow, quick):
        """Starts slow() on a thread, runs quick() once it is under way; (quick's result, seconds quick took, whether
        slow was still running when quick ended, slow's result)."""
        result = {}
        worker = threading.Thread(target=lambda: result.setdefault("slow", slow()))
        worker.start()
        time.sleep(0.7)
        started = time.monotonic()
        quick_result = quick()
        took = time.monotonic() - started
        still_running = worker.is_alive()
        worker.join(60)
        return quick_result, took, still_running, result.get("slow")

    def test_tool_call_is_answered_during_a_slow_chat(self):
        upstream_control(UPSTREAM_PORT, "queue", {"path": "/v1/chat/completions", "status": 200, "delay_ms": 6000,
                                                  "body": json.dumps({"choices": [{"message": {
                                                      "role": "assistant", "content": "slow answer"}}]})})
        quick, took, still_running, slow = self.run_beside(
            lambda: chat([{"role": "user", "content": "take your time"}], model=MODEL),
            lambda: mcp_call("ToolCatalog.ListCategories", {}))
        self.assertEqual(quick[0], "HTTP/1.1 200 OK", quick)
        self.assertIn("result", json.loads(quick[2]))
        self.assertTrue(still_running, "the chat ended before the tool call was answered (%.2f s)" % took)
        self.assertLess(took, 4.0)
        self.assertEqual(slow[0], "HTTP/1.1 200 OK", slow)
        self.assertEqual(json.loads(slow[2])["choices"][0]["message"]["content"], "slow answer")

    def test_chat_is_answered_during_a_slow_tool_call(self):
        quick, took, still_running, slow = self.run_beside(
            lambda: mcp_call("SystemTools::ExecuteCommand",
                             {"command": '"%s" sleep 6000' % CHILD, "use_shell": False, "timeout_ms": 20000}),
            lambda: chat([{"role": "user", "content": "meanwhile"}], model=MODEL))
        self.assertEqual(quick[0], "HTTP/1.1 200 OK", quick)
        self.assertEqual(json.loads(quick[2])["choices"][0]["message"]["content"], "Echo: meanwhile")
        self.assertTrue(still_running, "the tool call ended before the chat was answered (%.2f s)" % took)
        self.assertLess(took, 4.0)
        self.assertEqual(slow[0], "HTTP/1.1 200 OK", slow)
        self.assertNotIn('"isError":true', slow[2].decode())


if __name__ == "__main__":
    unittest.main()
