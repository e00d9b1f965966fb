"""Cindrel.exe, the configuration editor, run under Wine: its main dialog on the screen in both themes (screenshots
kept under build/test-results/screenshots, checked by sampled colours and control positions), Close and the close
box ending the program with exit code 0, a tool state changed and saved and then seen by Varnholt, an SFTP profile
and an SMTP login entered in the editor's windows, saved, and used by Varnholt against real local peers, a corrupt
file refused and left whole, secrets of every format carried between the two programs, and the report switch
writing its report without any window."""

import glob
import json
import os
import shutil
import subprocess
import time
import unittest
import urllib.request

import test_shell_window as screen
from varnholt import BUILD, WINE, Peer, Program, free_port, minimal_config, probe, tool_call, windows_path

SERVER_TITLE = "Kestrane MCP Server v9.1.53"
TOGGLE, REVERSE, PATTERN = 102, 112, 113
PATTERN_EDIT, PATTERN_SELECT, PATTERN_DESELECT = 6001, 6002, 6003


def config_text(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8")


def read_config(path):
    return json.loads(config_text(path))


def rpc(port, method, params=None):
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params or {}}).encode()
    request = urllib.request.Request("http://127.0.0.1:%d/mcp" % port, data=body,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as response:
        return json.loads(response.read())

TITLE = "Cindrel v1.1.36 - mcp_config.json"
TOOL_LIST, SAVE, CLOSE, STATUS, PORT, CLOUD_APIS, SFTP_PROFILES = 101, 106, 108, 199, 123, 138, 139
SFTP_TITLE, SFTP_NAME, SFTP_HOST, SFTP_PORT, SFTP_USER, SFTP_ROOT = "SFTP Profiles", 7602, 7603, 7604, 7605, 7607
SFTP_FINGERPRINT, SFTP_PASSWORD, SFTP_TEST, SFTP_STATUS, SFTP_SAVE = 7609, 7610, 7612, 7614, 7615
CLOUD_TITLE, CLOUD_SMTP_SUMMARY, CLOUD_SMTP_SETUP, CLOUD_CLOSE = "Cloud API Credentials", 7173, 7174, 7122
SMTP_TITLE, SMTP_HOST, SMTP_PORT, SMTP_TLS, SMTP_AUTH = "SMTP / IMAP Credentials", 7310, 7311, 7312, 7313
SMTP_USER, SMTP_FROM, SMTP_PASSWORD, SMTP_TO, CREDENTIAL_SAVE = 7314, 7315, 7316, 7319, 7204
# The account of the SMTP peer (tests/tools/mail/peers/smtp_peer.py): a quote and a backslash in the password.
SMTP_PEER_USER, SMTP_PEER_PASSWORD = "tester", 'pa"ss\\word'


class EditorProgram(unittest.TestCase):
    def start(self, *args):
        self.program = Program("Cindrel.exe", args=args)
        self.addCleanup(self.program.close)
        self.program.start()

    def find_dialog(self):
        window = probe("find", TITLE, 30000)
        self.assertNotEqual(window, "0", "the main dialog appears")
        return window

    def open_on(self, config, args=()):
        """Starts Cindrel with `config` written beside it; returns the file's path and the main dialog once loaded."""
        self.program = Program("Cindrel.exe", args=args)
        self.addCleanup(self.program.close)
        config_path = self.program.path("mcp_config.json")
        with open(config_path, "w") as out:
            json.dump(config, out)
        self.program.start()
        window = self.find_dialog()
        self.addCleanup(probe, "close", window)
        self.wait_status(window, "Loaded: ")
        return config_path, window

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
                config_path, window = self.open_on(config, args)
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

    def wait_gone(self, title, seconds=30):
        deadline = time.monotonic() + seconds
        while probe("find", title, 200) != "0":
            self.assertLess(time.monotonic(), deadline, "%r is still open" % title)
            time.sleep(0.2)

    def open_window(self, owner, command, title):
        probe("command", owner, command)
        window = probe("find", title, 20000)
        self.assertNotEqual(window, "0", "%r opens" % title)
        return window

    def fill(self, window, texts):
        for control, text in texts.items():
            probe("settext", window, control, text)

    # Slot 1 of the SFTP Profiles dialog, tested there against the peer, then kept in memory.
    def enter_sftp_profile(self, window, port, user, password, fingerprint, root):
        box = self.open_window(window, SFTP_PROFILES, SFTP_TITLE)
        self.fill(box, {SFTP_NAME: "Peer", SFTP_HOST: "127.0.0.1", SFTP_PORT: port, SFTP_USER: user,
                        SFTP_ROOT: root, SFTP_FINGERPRINT: fingerprint, SFTP_PASSWORD: password})
        probe("command", box, SFTP_TEST)
        deadline = time.monotonic() + 120
        status = ""
        while status != "SFTP login succeeded for 1 - Peer." and time.monotonic() < deadline:
            time.sleep(0.5)
            status = probe("text", box, SFTP_STATUS)
        self.assertEqual(status, "SFTP login succeeded for 1 - Peer.")
        probe("command", box, SFTP_SAVE)
        self.wait_status(window, "SFTP profiles updated in memory.")

    # The SMTP row of the Cloud API Credentials window: no TLS (the peer is on this computer), AUTH PLAIN.
    def enter_smtp_login(self, window, port):
        cloud = self.open_window(window, CLOUD_APIS, CLOUD_TITLE)
        box = self.open_window(cloud, CLOUD_SMTP_SETUP, SMTP_TITLE)
        self.fill(box, {SMTP_HOST: "127.0.0.1", SMTP_PORT: port, SMTP_USER: SMTP_PEER_USER,
                        SMTP_FROM: "cindrel@peer.test", SMTP_PASSWORD: SMTP_PEER_PASSWORD, SMTP_TO: "inbox@peer.test"})
        probe("select", box, SMTP_TLS, 0)
        probe("select", box, SMTP_AUTH, 1)
        probe("command", box, CREDENTIAL_SAVE)
        self.wait_status(window, "SMTP/IMAP credentials saved.")
        self.wait_gone(SMTP_TITLE)
        summary = probe("text", cloud, CLOUD_SMTP_SUMMARY)
        self.assertIn("SMTP: host=127.0.0.1, port=%d, tls=0, auth=1, user set (6 chars)" % port, summary)
        self.assertIn("pass set (%d chars)" % len(SMTP_PEER_PASSWORD), summary)
        probe("command", cloud, CLOUD_CLOSE)
        self.wait_gone(CLOUD_TITLE)

    def test_sftp_profile_and_smtp_login_entered_in_the_windows_are_used_by_the_server(self):
        sftp = Peer(os.path.join("tests", "tools", "sftp", "peers", "password_peer.py"), 6)
        self.addCleanup(sftp.stop)
        sftp_port, sftp_base, fingerprint, sftp_user, sftp_password = sftp.lines[:5]
        root = sftp_base + "/root"
        with open(os.path.join(root, "left-by-the-test.txt"), "w") as f:
            f.write("listed over SFTP")
        smtp = Peer(os.path.join("tests", "tools", "mail", "peers", "smtp_peer.py"), 8)
        self.addCleanup(smtp.stop)
        mail_folder, smtp_port = smtp.lines[0], int(smtp.lines[3])  # the port without TLS
        port = free_port()
        config = minimal_config(port)
        config["custom_section"] = {"kept": [1, 2, 3]}
        config["featureFlags"] = {"FTPTools::List": "1", "SMTPTools::Send": "1"}
        config_path, window = self.open_on(config)
        self.enter_sftp_profile(window, sftp_port, sftp_user, sftp_password, fingerprint, root)
        self.enter_smtp_login(window, smtp_port)
        probe("command", window, SAVE)
        self.wait_status(window, "Saved")
        probe("command", window, CLOSE)
        self.assertEqual(self.program.wait_exit(30), 0)

        # Both secrets are stored protected: neither appears in the file, as it stands or JSON-escaped.
        saved = read_config(config_path)
        text = config_text(config_path)
        with open(self.program.path("Cindrel_Diag.log"), "rb") as f:
            diag = f.read().decode("latin-1")
        for secret in (sftp_password, SMTP_PEER_PASSWORD):
            self.assertNotIn(secret, text)
            self.assertNotIn(json.dumps(secret)[1:-1], text)
            self.assertNotIn(secret, diag)
        self.assertTrue(saved["FTPTools_Profile1_Password"].startswith("crypted-"))
        self.assertTrue(saved["SMTPConfigBundle"].startswith("crypted-"))
        profile = saved["ftp_tools"]["profile1"]
        self.assertEqual({k: profile[k] for k in ("name", "host", "port", "username", "auth_mode", "remote_root",
                                                  "expected_host_fingerprint")},
                         {"name": "Peer", "host": "127.0.0.1", "port": int(sftp_port), "username": sftp_user,
                          "auth_mode": "password", "remote_root": root, "expected_host_fingerprint": fingerprint})
        self.assertEqual(saved["ftp_tools"]["default_profile"], "profile1")
        self.assertEqual(saved["custom_section"], {"kept": [1, 2, 3]})
        self.assertEqual(saved["EndpointSettings"], config["EndpointSettings"])

        # The server on the file as the editor left it lists the folder over SFTP with the profile and sends a
        # mail that the peer accepts only after AUTH with exactly the password typed in the editor.
        server = Program("Varnholt.exe")
        self.addCleanup(server.close)
        shutil.copyfile(config_path, server.path("mcp_config.json"))
        server.args = ["/CONFIG:" + windows_path(server.path("mcp_config.json"))]
        server.start()
        self.assertTrue(server.wait_port(port, 60), "Varnholt did not listen")
        listed = tool_call(port, "FTPTools::List", {"remote_path": root})
        self.assertFalse(listed.get("isError"), listed)
        entries = json.loads(listed["content"][0]["text"])["entries"]
        self.assertIn("left-by-the-test.txt", [e["name"] for e in entries])
        sent = tool_call(port, "SMTPTools::Send", {"subject": "Saved by Cindrel", "body_text": "hello"})
        self.assertFalse(sent.get("isError"), sent)
        received = []
        for path in sorted(glob.glob(os.path.join(mail_folder, "*.json"))):
            with open(path) as f:
                received.append(json.load(f))
        self.assertEqual(received, [{"from": "cindrel@peer.test", "rcpts": ["inbox@peer.test"], "tls": False,
                                     "auth": "PLAIN:" + SMTP_PEER_USER}])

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
