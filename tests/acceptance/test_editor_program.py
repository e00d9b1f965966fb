"""Cindrel.exe, the configuration editor, run under Wine: its main dialog on the screen in both themes (screenshots
kept under build/test-results/screenshots, checked by sampled colours and control positions), Close and the close
box ending the program with exit code 0, a tool state changed and saved and then seen by Varnholt, a corrupt file
refused and left whole, secrets of every format carried between the two programs, and the report switch writing
its report without any window."""

import json
import os
import subprocess
import time
import unittest
import urllib.request

import test_shell_window as screen
from varnholt import BUILD, WINE, Program, free_port, minimal_config, probe, windows_path

SERVER_TITLE = "Kestrane MCP Server v9.1.53"
TOGGLE, REVERSE, PATTERN = 102, 112, 113
PATTERN_EDIT, PATTERN_SELECT, PATTERN_DESELECT = 6001, 6002, 6003


def read_config(path):
    with open(path, "rb") as f:
        data = f.read()
    return json.loads(data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8"))


def rpc(port, method, params=None):
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params or {}}).encode()
    request = urllib.request.Request("http://127.0.0.1:%d/mcp" % port, data=body,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as response:
        return json.loads(response.read())

TITLE = "Cindrel v1.1.36 - mcp_config.json"
TOOL_LIST, SAVE, CLOSE, STATUS, PORT = 101, 106, 108, 199, 123


class EditorProgram(unittest.TestCase):
    def start(self, *args):
        self.program = Program("Cindrel.exe", args=args)
        self.addCleanup(self.program.close)
        self.program.start()

    def find_dialog(self):
        window = probe("find", TITLE, 30000)
        self.assertNotEqual(window, "0", "the main dialog appears")
        return window

    def client_place(self, window, origin, control):
        x, y, w, h = screen.numbers(probe("rect", window, control))
        return x - origin[0], y - origin[1], w, h

    def test_dialog_in_both_themes(self):
        # theme arguments, screenshot name, window colour, list colour, field colour
        cases = [((), "editor_standard", (240, 240, 240), [(255, 255, 255), (245, 245, 245), (255, 250, 235)],
                  (255, 255, 255)),
                 (("--lcars",), "editor_lcars", (0, 0, 0), [(16, 16, 16), (48, 40, 16)], (24, 24, 24))]
        for args, name, window_colour, list_colour, field_colour in cases:
            with self.subTest(theme=name):
                self.start(*args)
                window = self.find_dialog()
                self.wait_status(window, "Load failed, using defaults: ")  # no file beside the program
                self.assertEqual(probe("text", window, CLOSE), "Close")
                self.assertEqual(probe("enabled", window, CLOSE), "1")
                time.sleep(1.0)  # the first paint
                left, top, width, height = screen.numbers(probe("client", window))
                self.assertGreater(width, 850)
                path = screen.screenshot(name, left, top, width, height)
                lx, ly, lw, lh = self.client_place(window, (left, top), TOOL_LIST)
                self.assertEqual((lx, ly), (10, 142))
                sx, sy, sw, sh = self.client_place(window, (left, top), STATUS)
                self.assertEqual((sx, sy, sw, sh), (10, height - 64, width - 20, 54))
                self.assertEqual(self.client_place(window, (left, top), SAVE)[0], width - 122)
                px, py, pw, ph = self.client_place(window, (left, top), PORT)
                try:
                    self.assertNear(screen.pixel(path, 4, 4), window_colour, "window")
                    # the list shows the catalogue's rows: empty list, Enabled, Disabled or AskUser colours
                    got = screen.pixel(path, lx + lw - 30, ly + lh - 30)
                    self.assertTrue(any(all(abs(g - w) <= 8 for g, w in zip(got, want)) for want in list_colour),
                                    "list: %s" % (got,))
                    self.assertNear(screen.pixel(path, px + pw - 5, py + ph - 5), field_colour, "port field")
                finally:
                    probe("command", window, CLOSE)
                    self.assertEqual(self.program.wait_exit(30), 0)
                    self.program.close()

    def assertNear(self, got, want, where):
        # The system's button face differs a little between Wine's colour schemes.
        self.assertTrue(all(abs(g - w) <= 8 for g, w in zip(got, want)), "%s: %s, not %s" % (where, got, want))

    def wait_status(self, window, prefix, seconds=60):
        deadline = time.monotonic() + seconds
        status = ""
        while time.monotonic() < deadline:
            status = probe("text", window, STATUS)
            if status.startswith(prefix):
                return status
            time.sleep(0.3)
        self.fail("status %r never began with %r" % (status, prefix))

    def pattern(self, window, text, button):
        probe("command", window, PATTERN)
        box = probe("find", "Select by Pattern", 20000)
        self.assertNotEqual(box, "0", "the pattern box opens")
        probe("settext", box, PATTERN_EDIT, text)
        probe("command", box, button)
        deadline = time.monotonic() + 20
        while probe("find", "Select by Pattern", 200) != "0" and time.monotonic() < deadline:
            time.sleep(0.2)

    def test_state_changed_and_saved_is_seen_by_the_server(self):
        port = free_port()
        config = minimal_config(port)
        config["custom_section"] = {"kept": [1, 2, 3]}
        for args, name, window_colour in [((), "editor_saved_standard", (240, 240, 240)),
                                          (("--lcars",), "editor_saved_lcars", (0, 0, 0))]:
            with self.subTest(theme=name):
                self.program = Program("Cindrel.exe", args=args)
                self.addCleanup(self.program.close)
                config_path = self.program.path("mcp_config.json")
                with open(config_path, "w") as out:
                    json.dump(config, out)
                self.program.start()
                window = self.find_dialog()
                self.addCleanup(probe, "close", window)
                self.wait_status(window, "Loaded: ")
                # only FileTools::ReadFile selected, then Enabled -> AskUser -> Disabled
                self.pattern(window, "*", PATTERN_DESELECT)
                self.pattern(window, "FileTools::ReadFile", PATTERN_SELECT)
                probe("command", window, TOGGLE)
                probe("command", window, TOGGLE)
                self.wait_status(window, "Editing: ")
                probe("command", window, SAVE)
                self.wait_status(window, "Saved")
                left, top, width, height = screen.numbers(probe("client", window))
                path = screen.screenshot(name, left, top, width, height)
                self.assertNear(screen.pixel(path, 4, 4), window_colour, "window")
                saved = read_config(config_path)
                self.assertEqual(saved["featureFlags"]["FileTools::ReadFile"], "0")
                self.assertEqual(saved["custom_section"], {"kept": [1, 2, 3]})
                self.assertTrue(os.path.exists(config_path + ".bak"))
                probe("command", window, CLOSE)
                self.assertEqual(self.program.wait_exit(30), 0)
                saved_config = saved
        # the server started on the saved file leaves the tool out and refuses it
        server = Program("Varnholt.exe")
        self.addCleanup(server.close)
        with open(server.path("mcp_config.json"), "w") as out:
            json.dump(saved_config, out)
        server.args = ["/CONFIG:" + windows_path(server.path("mcp_config.json"))]
        server.start()
        self.assertTrue(server.wait_port(port, 60), "Varnholt did not listen")
        names = [t["name"] for t in rpc(port, "tools/list")["result"]["tools"]]
        self.assertIn("FileTools::WriteFile", names)
        self.assertNotIn("FileTools::ReadFile", names)
        answer = json.dumps(rpc(port, "tools/call", {"name": "FileTools::ReadFile",
                                                     "arguments": {"path": server.path("mcp_config.json")}}))
        self.assertNotIn("custom_section", answer, "a disabled tool read the file")

    def test_a_corrupt_file_is_refused_and_left_whole(self):
        self.start()
        corrupt = b'{"port": 5555, "featureFlags": {"FileTools::ReadFile": "0"'
        with open(self.program.path("mcp_config.json"), "wb") as out:
            out.write(corrupt)
        window = self.find_dialog()
        self.addCleanup(probe, "close", window)
        probe("command", window, 107)  # Reload
        self.wait_status(window, "Load failed, using defaults: ")
        probe("command", window, SAVE)
        status = self.wait_status(window, "Save failed: ")
        self.assertIn("left unchanged", status)
        with open(self.program.path("mcp_config.json"), "rb") as f:
            self.assertEqual(f.read(), corrupt)
        self.assertFalse(os.path.exists(self.program.path("mcp_config.json.bak")))
        probe("command", window, CLOSE)
        self.assertEqual(self.program.wait_exit(30), 0)

    # Values in the older formats are read by the editor and written back under the system protection (machine
    # binding) or the portable cipher; the server reads each of them as the same plain key.
    def test_secrets_of_every_format_between_the_programs(self):
        port = free_port()
        for binding in (True, False):
            with self.subTest(machine_binding=binding):
                self.program = Program("Cindrel.exe")
                self.addCleanup(self.program.close)
                config_path = self.program.path("mcp_config.json")
                config = minimal_config(port)
                config["log_level"] = 2  # the server's start-up diagnostics are Info lines
                config["ProtectKeysMachineBinding"] = binding
                with open(config_path, "w") as out:
                    json.dump(config, out)
                fixture = os.path.join(BUILD, "tests", "helpers", "editor_secret_fixture.exe")
                done = subprocess.run([WINE, fixture, windows_path(config_path)], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                self.assertEqual(done.returncode, 0, "the older-format fixture was written")
                older = read_config(config_path)
                self.program.start()
                window = self.find_dialog()
                self.addCleanup(probe, "close", window)
                self.wait_status(window, "Loaded: ")
                probe("command", window, SAVE)
                self.wait_status(window, "Saved")
                probe("command", window, CLOSE)
                self.assertEqual(self.program.wait_exit(30), 0)
                saved = read_config(config_path)
                for key in ("OpenAIAPIKey", "OpenRouterAPIKey", "PolygonAPIKey"):
                    self.assertTrue(saved[key].startswith("crypted-"), key)
                    self.assertNotEqual(saved[key], older[key], "%s is written in the current form" % key)
                    self.assertEqual(saved[key].startswith("crypted-dpapi:"), binding, key)
                with open(self.program.path("Cindrel_Diag.log"), "rb") as f:
                    diag = f.read().decode("latin-1")
                self.assertIn("UI_ConfigKeyLoadPlain[OpenAIAPIKey]: out_len=28, out_shape=sk-*", diag)
                self.assertIn("UI_ConfigKeyLoadPlain[OpenRouterAPIKey]: out_len=30, out_shape=sk-or-*", diag)
                self.assertNotIn("fixture", diag)
                # the server reads the values the editor wrote
                server = Program("Varnholt.exe")
                self.addCleanup(server.close)
                with open(server.path("mcp_config.json"), "w") as out:
                    json.dump(saved, out)
                server.args = ["/CONFIG:" + windows_path(server.path("mcp_config.json"))]
                server.start()
                self.assertTrue(server.wait_port(port, 60), "Varnholt did not listen")
                main = probe("find", SERVER_TITLE, 20000)
                self.assertNotEqual(main, "0")
                self.addCleanup(probe, "close", main)
                deadline = time.monotonic() + 60
                pane = ""
                while "startup credential diagnostics finished" not in pane and time.monotonic() < deadline:
                    time.sleep(0.5)
                    pane = probe("text", main, 0)
                self.assertIn("ConfigVerify[OpenAI]: key_shape len=28", pane)
                self.assertIn("ConfigVerify[OpenRouter]: key_shape len=30", pane)
                self.assertNotIn("ConfigVerify[Polygon]: configured but not decryptable", pane)
                self.assertNotIn("fixture", pane)
                server.close()

    def test_close_box_ends_the_program(self):
        self.start()
        window = self.find_dialog()
        probe("close", window)
        self.assertEqual(self.program.wait_exit(30), 0)

    def test_report_switch_opens_no_window(self):
        # a loadable file gives PASS, a corrupt one FAIL; the exit code is 0 either way
        for content, result in [(b'{"port": 5555}', "PASS"), (b'{"port": ', "FAIL")]:
            with self.subTest(result=result):
                self.program = Program("Cindrel.exe", args=("/diagcfg", "ignored"))
                self.addCleanup(self.program.close)
                with open(self.program.path("mcp_config.json"), "wb") as out:
                    out.write(content)
                self.program.start()
                self.assertEqual(self.program.wait_exit(120), 0)
                self.assertEqual(probe("find", TITLE, 500), "0")
                with open(self.program.path("Cindrel_Diag.log"), "rb") as f:
                    lines = f.read().decode("latin-1").splitlines()
                self.assertTrue(lines[0].endswith(" | DIAGCFG: START"), lines[0])
                self.assertTrue(lines[-1].endswith(" | DIAGCFG: END result=" + result), lines[-1])
                self.assertTrue(any(" | DIAGCFG: cfg_path=" in line and line.endswith("mcp_config.json")
                                    for line in lines))
                if result == "PASS":
                    self.assertIn("DIAGCFG: OpenAI verify state=UNKNOWN, http=0, key_len=0, key_shape=empty, "
                                  "detail=Missing or undecodable key.", "\n".join(lines))
                else:
                    self.assertTrue(any(" | DIAGCFG: load FAIL: " in line for line in lines))


if __name__ == "__main__":
    unittest.main()
