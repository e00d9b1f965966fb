"""Varnholt.exe from its command line: the usage text, ending older instances, a port held by another program, and the
console tool-call mode run in its own process and brokered to a running instance (the real one, and a fake that
records what it was sent)."""

import http.server
import json
import os
import socket
import socketserver
import subprocess
import tempfile
import threading
import time
import unittest

from varnholt import BUILD, SOURCE, WINE, Program, free_port, port_open, probe, windows_path

HELPERS = os.path.join(BUILD, "tests", "helpers")
USAGE_REFERENCE = os.path.join(SOURCE, "tests", "shell", "data", "usage_text.txt")


def config_text(port):
    # The built-in chat API stays off so that no fixed port is needed.
    return json.dumps({"port": port, "local_only": True, "log_level": 2,
                       "EndpointSettings": {"BuiltinApiServer": {"Enabled": False}}})


def new_program(port, args=()):
    program = Program("Varnholt.exe")
    with open(program.path("mcp_config.json"), "w") as f:
        f.write(config_text(port))
    program.args = ["/CONFIG:" + windows_path(program.path("mcp_config.json"))] + list(args)
    return program


def run_windows(args, timeout=120):
    """Runs a Windows program to its end; (exit code, standard output)."""
    done = subprocess.run([WINE] + args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace")


class UsageText(unittest.TestCase):
    def capture(self, program, *args):
        """The console the program writes to, as the console capture helper read it after the program ended."""
        result = program.path("console.txt")
        code, _ = run_windows([os.path.join(HELPERS, "shell_console_capture.exe"), windows_path(result),
                               windows_path(program.exe)] + list(args))
        self.assertEqual(code, 0, "the console could not be read")
        with open(result, encoding="latin-1") as f:
            lines = f.read().split("\n")
        head = dict(line.split("=", 1) for line in lines[:3])
        return int(head["exit"]), head["title"], int(head["attribute"]), lines[3:-1]

    def test_help_prints_the_text_and_touches_nothing(self):
        with open(USAGE_REFERENCE, encoding="latin-1") as f:
            reference = f.read().split("\n")[:-1]
        self.assertEqual(len(reference), 152)
        running_port, help_port = free_port(), free_port()
        with new_program(running_port) as running, new_program(help_port) as helper:
            running.start()
            self.assertTrue(running.wait_port(running_port, 60), "the running instance did not listen")
            for args in (["/?"], ["/h"], ["HELP"], ["-help"], ["/HELP", "/DIALOG", "/TOOLCALL"]):
                with self.subTest(args=args):
                    code, title, attribute, shown = self.capture(helper, *(helper.args + args))
                    self.assertEqual(code, 0)
                    self.assertEqual(title, "System Messages")
                    self.assertEqual(attribute & 0x0F, 7, "white text")
                    self.assertEqual(shown, reference)
                    # The older instance of the same file name is left alone, and no listener was opened.
                    self.assertIsNone(running.process.poll())
                    self.assertTrue(port_open(running_port))
                    self.assertFalse(port_open(help_port))
            with open(helper.path("mcp_config.json")) as f:
                self.assertEqual(f.read(), config_text(help_port), "the configuration was not even read")


class OlderInstances(unittest.TestCase):
    def test_second_instance_ends_the_first_and_listens(self):
        first_port, second_port = free_port(), free_port()
        with new_program(first_port) as first, new_program(second_port) as second:
            first.start()
            self.assertTrue(first.wait_port(first_port, 60))
            # Another folder, the same file name: the newcomer ends the older server before it starts its own.
            # (Its Windows exit code, 1, is checked by the program's own test, which starts both from Windows:
            # the launcher does not hand a terminated program's code on.)
            second.start()
            self.assertIsNotNone(first.wait_exit(60), "the older instance ended")
            self.assertTrue(second.wait_port(second_port, 60))
            self.assertFalse(port_open(first_port))
            self.assertIsNone(second.process.poll())

    def test_port_held_by_another_program_is_explained_and_ends_the_server(self):
        with socket.socket() as other:
            other.bind(("127.0.0.1", 0))
            other.listen(5)
            port = other.getsockname()[1]
            with new_program(port) as program:
                program.start()
                box = probe("find", "Kestrane MCP Server", 30000)
                self.assertNotEqual(box, "0", "a box explains why the server does not listen")
                reason = f"The MCP server cannot listen on 127.0.0.1:{port}: the port is already in use by another " \
                         f"program (error 10048)."
                self.assertIn(reason, probe("text", box, 0xFFFF))
                self.assertIsNone(program.process.poll(), "the box waits for the user")
                probe("command", box, 1)  # OK
                self.assertEqual(program.wait_exit(10), 4)
                self.assertIn("Varnholt: " + reason, program.output()[1].decode("latin-1"))

    def test_another_file_name_is_not_touched(self):
        first_port, second_port = free_port(), free_port()
        with new_program(first_port) as first:
            other = Program("Varnholt.exe", exe_copy_name="Kestrane 01.exe")
            try:
                with open(other.path("mcp_config.json"), "w") as f:
                    f.write(config_text(second_port))
                other.args = ["/CONFIG:" + windows_path(other.path("mcp_config.json"))]
                other.start()
                self.assertTrue(other.wait_port(second_port, 60))
                first.start()
                self.assertTrue(first.wait_port(first_port, 60))
                time.sleep(1)
                self.assertIsNone(other.process.poll(), "a copy under another file name keeps running")
            finally:
                other.close()


class FakeBroker:
    """Answers the brokered call like a server instance would, and keeps every request body it got."""

    def __init__(self, payload):
        self.bodies = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle_expect_100(self):
                return True

            def do_POST(self):
                outer.bodies.append((self.path, self.headers.get("Content-Type"),
                                     self.rfile.read(int(self.headers.get("Content-Length") or 0))))
                answer = json.dumps({"jsonrpc": "2.0", "id": 1,
                                     "result": {"content": [{"type": "text", "text": payload}]}}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(answer)))
                self.end_headers()
                self.wfile.write(answer)

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ConsoleToolCall(unittest.TestCase):
    """Each call is one run of the program in console mode; its result file and exit code are checked."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vh_toolcall_")

    def args_file(self, text):
        """The arguments as a file: JSON written on the command line would reach the program with its quotes
        escaped by the launcher."""
        path = os.path.join(self.work, "args%d.json" % len(os.listdir(self.work)))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return "/TOOLARGSFILE:" + windows_path(path)

    def call(self, port, *options, output="out.json"):
        with new_program(port) as program:
            out = os.path.join(self.work, output)
            if os.path.exists(out):
                os.remove(out)
            args = program.args + list(options) + ["/OUTPUT:" + windows_path(out)]
            code, _ = run_windows([program.exe] + args)
            text = open(out, encoding="utf-8").read() if os.path.exists(out) else None
            return code, text

    def test_in_process_exit_codes_and_output_file(self):
        port = free_port()
        code, text = self.call(port, "/TOOLCALL", "/TOOL:ToolCatalog.ListCategories")
        self.assertEqual(code, 0)
        self.assertEqual(json.loads(text)["status"], "COMPLETED")
        code, text = self.call(port, "/TOOL:NoSuch::Tool", self.args_file('{"a":1}'))
        self.assertEqual(code, 1)
        self.assertEqual(json.loads(text)["status"], "FAILED")
        # Problems with the call itself: exit code 1, nothing written.
        for options in (["/TOOLCALL"], ["/TOOL:ToolCatalog.ListCategories", self.args_file("{broken")],
                        ["/TOOL:ToolCatalog.ListCategories", "/TOOLARGSFILE:" + windows_path(self.work + "/none")]):
            with self.subTest(options=options):
                self.assertEqual(self.call(port, *options), (1, None))
        # An output file that cannot be written: exit code 3, also over a failed call.
        code, _ = self.call(port, "/TOOL:ToolCatalog.ListCategories", output="missing/folder/out.json")
        self.assertEqual(code, 3)
        code, _ = self.call(port, "/TOOL:NoSuch::Tool", output="missing/folder/out.json")
        self.assertEqual(code, 3)

    def test_console_mode_leaves_a_running_instance_alone(self):
        port = free_port()
        with new_program(port) as server:
            server.start()
            self.assertTrue(server.wait_port(port, 60))
            code, _ = self.call(free_port(), "/TOOL:ToolCatalog.ListCategories")
            self.assertEqual(code, 0)
            self.assertIsNone(server.process.poll())
            self.assertTrue(port_open(port))

    def test_iq_tool_is_brokered_to_the_running_instance(self):
        port = free_port()
        with new_program(port) as server:
            server.start()
            self.assertTrue(server.wait_port(port, 60))
            # The running server refuses the research's provider, so its catalog call fails: status "failed", exit
            # code 1.
            code, text = self.call(port, "/TOOL:IQTools::Research",
                                   self.args_file('{"query":"q","provider":"nowhere"}'))
            self.assertEqual(code, 1)
            result = json.loads(text)
            self.assertNotEqual(result.get("error_code"), "BROKER_UNAVAILABLE", text)
            self.assertIn("IQTools::Research", text)
            self.assertIsNone(server.process.poll())

    def test_brokered_exit_codes_follow_the_payload(self):
        cases = [('{"status":"completed","response_text":"fine"}', 0),
                 ('{"status":"needs_input","question":"Which one?"}', 2),
                 ('{"status":"failed","error":"no"}', 1)]
        for payload, expected in cases:
            with self.subTest(payload=payload):
                broker = FakeBroker(payload)
                try:
                    code, text = self.call(broker.port, "/TOOL:IQTools::Debate", self.args_file('{"topic":"t"}'))
                    self.assertEqual(code, expected)
                    self.assertEqual(text, payload)
                    self.assertEqual(len(broker.bodies), 1)
                    path, content_type, body = broker.bodies[0]
                    self.assertEqual((path, content_type), ("/mcp", "application/json"))
                    self.assertEqual(body, b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":'
                                           b'"ToolCatalog.CallTool","arguments":{"tool_name":"IQTools::Debate",'
                                           b'"arguments":{"topic":"t"}}}}')
                finally:
                    broker.close()
        # Unwritable output over a brokered call: 3.
        broker = FakeBroker(cases[1][0])
        try:
            self.assertEqual(self.call(broker.port, "/TOOL:IQTools::Debate", output="no/dir/x.json")[0], 3)
        finally:
            broker.close()

    def test_console_mode_that_cannot_run_fails_without_a_server(self):
        # /IQCLI without a prompt has nothing to run.
        port = free_port()
        with new_program(port) as program:
            code, _ = run_windows([program.exe] + program.args + ["/IQCLI"])
            self.assertEqual(code, 1, "a mode that cannot run has not succeeded")
            self.assertFalse(port_open(port))

    def test_cloud_settings_self_test_runs_without_a_server_and_keeps_the_file(self):
        port = free_port()
        with new_program(port) as program:
            # The first start may complete the file as any start does; the self-test itself writes nothing.
            self.assertEqual(run_windows([program.exe] + program.args + ["/CSETDIAG"])[0], 0)
            with open(program.path("mcp_config.json"), "rb") as f:
                before = f.read()
            self.assertEqual(run_windows([program.exe] + program.args + ["/CSETDIAG"])[0], 0)
            self.assertFalse(port_open(port))
            with open(program.path("mcp_config.json"), "rb") as f:
                self.assertEqual(f.read(), before)

    def test_no_instance_gives_the_broker_failure(self):
        port = free_port()
        code, text = self.call(port, "/TOOL:chainofthought")
        self.assertEqual(code, 1)
        result = json.loads(text)
        self.assertEqual(result["status"], "failed")
        self.assertEqual(result["error_code"], "BROKER_UNAVAILABLE")
        self.assertTrue(result["error"].startswith(
            "Async IQ tool broker unavailable on http://127.0.0.1:%d/mcp (HTTP 0). " % port), result["error"])


if __name__ == "__main__":
    unittest.main()
