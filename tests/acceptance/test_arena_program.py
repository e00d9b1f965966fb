"""The Dialog Arena from Varnholt's command line: the arena opens filled in, its discussion starts by itself against
a fake local model server (tests/ai/local/peers/fake_lmstudio.py) whose answer is held back, and a shutdown
requested meanwhile (the real "Confirm Shutdown" box answered with the mouse) ends the program while the discussion
is still running."""

import json
import os
import time
import unittest
import urllib.request

from test_shell_window import TITLE, SHUTDOWN, numbers, x11
from varnholt import Peer, Program, free_port, port_open, probe, windows_path

ARENA_TITLE = "Dialog Arena"
START, STOP, ROUND, STANDPOINT_A, MODEL_A = 2027, 2055, 2073, 2083, 2234

class ArenaFromTheCommandLine(unittest.TestCase):
    def setUp(self):
        self.fake = Peer(os.path.join("tests", "ai", "local", "peers", "fake_lmstudio.py"), 1)
        self.addCleanup(self.fake.stop)
        self.fake_port = int(self.fake.lines[0])
        self.control("setup", {"models": [{"key": "qwen", "type": "llm", "instances": [{"id": "qwen"}]}]})
        # The first answer comes only after a minute: the discussion is still running when the shutdown comes.
        self.control("queue", {"path": "/v1/chat/completions", "status": 200, "delay_ms": 60000,
                               "body": json.dumps({"choices": [{"message": {"role": "assistant",
                                                                            "content": "Too late."}}]})})

    def control(self, what, document):
        request = urllib.request.Request(f"http://127.0.0.1:{self.fake_port}/_ctl/{what}",
                                         data=json.dumps(document).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as response:
            return response.read()

    def chat_requests(self):
        """The chat requests the fake received since the last call."""
        with urllib.request.urlopen(f"http://127.0.0.1:{self.fake_port}/_ctl/log", timeout=30) as response:
            return [e for e in json.loads(response.read()) if e["path"] == "/v1/chat/completions"]

    def click_yes(self):
        box = probe("find", "Confirm Shutdown", 20000)
        self.assertNotEqual(box, "0", "the shutdown question appears")
        left, top, width, height = numbers(probe("rect", box, 6))
        clicked = x11("xdotool", "mousemove", "--sync", str(left + width // 2), str(top + height // 2), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)

    def test_shutdown_during_a_running_discussion_ends_the_program(self):
        port = free_port()
        program = Program("Varnholt.exe")
        self.addCleanup(program.close)
        with open(program.path("mcp_config.json"), "w") as f:
            json.dump({"port": port, "local_only": True, "log_level": 2,
                       "EndpointSettings": {"BuiltinApiServer": {"Enabled": False},
                                            "LMStudio": {"Host": "127.0.0.1", "Port": self.fake_port}}}, f)
        program.args = ["/CONFIG:" + windows_path(program.path("mcp_config.json")), "/DIALOG",
                        "/PROMPT:Tea_or_coffee", "/MODELA:qwen", "/ROUNDS:4", "/AUTOSTART"]
        program.start()
        self.assertTrue(program.wait_port(port, 60), "Varnholt did not listen")
        arena = probe("find", ARENA_TITLE, 30000)
        self.assertNotEqual(arena, "0", "the arena opened from the command line")

        # The discussion started by itself: Stop is enabled, Start is not, and the model was asked.
        deadline = time.monotonic() + 30
        requests = []
        while time.monotonic() < deadline and not requests:
            requests = self.chat_requests()  # the log is emptied by each read
            time.sleep(0.2)
        time.sleep(1.0)
        requests += self.chat_requests()
        self.assertEqual(len(requests), 1, "one slot speaks at a time and the first answer is held back")
        self.assertIn("Tea_or_coffee", json.loads(requests[0]["body"])["messages"][-1]["content"])
        self.assertEqual(probe("enabled", arena, STOP), "1")
        self.assertEqual(probe("enabled", arena, START), "0")
        self.assertEqual(probe("text", arena, ROUND), "Round Nr. 0 / 4")
        self.assertEqual(probe("text", arena, STANDPOINT_A), "", "the standpoints are emptied when a run starts")

        window = probe("find", TITLE, 20000)
        self.assertNotEqual(window, "0")
        probe("command", window, SHUTDOWN)
        self.click_yes()
        self.assertEqual(program.wait_exit(40), 0, "the program ends while the model has not answered")
        self.assertFalse(port_open(port))


if __name__ == "__main__":
    unittest.main()
