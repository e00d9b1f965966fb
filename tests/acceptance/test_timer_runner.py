"""Through the MCP endpoint: stored timers fire by themselves. A timer set due now runs its prompt against the
fake local model server (tests/ai/local/peers/fake_lmstudio.py), stores its result record under
"Timer::Result::<id>::<stamp>" with the model's answer, and ListTimers shows its last and next run; a model that
fails leaves a failed timer with the reason; a paused timer never reaches the model."""

import json
import os
import time
import unittest
import urllib.request

from varnholt import Peer, start_server, tool_call

SERVER = None
PORT = 0
FAKE = None
FAKE_PORT = 0
TOOLS = ["TimerTools::SetTimer", "TimerTools::UpdateTimer", "TimerTools::ListTimers", "TimerTools::GetTimer",
         "MemoryTools::Recall"]

def control(what, document):
    request = urllib.request.Request(f"http://127.0.0.1:{FAKE_PORT}/_ctl/{what}", data=json.dumps(document).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as response:
        return json.loads(response.read())


def chat_prompts():
    """The user texts of the chat requests the fake received since the last call."""
    request = urllib.request.Request(f"http://127.0.0.1:{FAKE_PORT}/_ctl/log")
    with urllib.request.urlopen(request, timeout=30) as response:
        log = json.loads(response.read())
    texts = []
    for entry in log:
        if entry["path"] == "/v1/chat/completions":
            texts.append(json.loads(entry["body"])["messages"][-1]["content"])
    return texts


def setUpModule():
    global SERVER, PORT, FAKE, FAKE_PORT
    FAKE = Peer(os.path.join("tests", "ai", "local", "peers", "fake_lmstudio.py"), 1)
    FAKE_PORT = int(FAKE.lines[0])
    control("setup", {"models": [{"key": "qwen", "type": "llm", "instances": [{"id": "qwen"}]}]})
    SERVER, PORT = start_server({"featureFlags": {name: "1" for name in TOOLS},
                                 "tool_registration_categories": {"TimerTools": 2, "MemoryTools": 2},
                                 "EndpointSettings": {"BuiltinApiServer": {"Enabled": 0},
                                                      "LMStudio": {"Host": "127.0.0.1", "Port": FAKE_PORT}}},
                                ["/REGMODE:full"])


def tearDownModule():
    SERVER.close()
    FAKE.stop()


def call(name, arguments, timeout=300):
    """The JSON answer of a timer or memory tool (its first content item parsed)."""
    text = tool_call(PORT, name, arguments, timeout)["content"][0]["text"]
    try:
        return json.loads(text)
    except ValueError:
        return text


def minute(offset_minutes=0):
    """The local time, in minutes, as timers write it."""
    return time.strftime("%Y-%m-%d %H:%M", time.localtime(time.time() + 60 * offset_minutes))


def set_timer(prompt, **extra):
    arguments = {"prompt": prompt, "schedule_type": "once", "run_at": minute(-1), "model": "qwen"}
    arguments.update(extra)
    answer = call("TimerTools::SetTimer", arguments)
    return answer["timer_id"]


def timer(timer_id):
    return call("TimerTools::GetTimer", {"timer_id": timer_id})["timer"]


def wait_for(timer_id, condition, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        record = timer(timer_id)
        if condition(record):
            return record
        time.sleep(0.5)
    return timer(timer_id)


def listed(timer_id):
    for item in call("TimerTools::ListTimers", {"include_disabled": True})["timers"]:
        if item["id"] == timer_id:
            return item
    return None


class StoredTimersFire(unittest.TestCase):
    def test_a_due_timer_runs_and_stores_the_model_answer(self):
        chat_prompts()
        # Due when the next minute begins; then every minute, until the test pauses it.
        timer_id = set_timer("Weather in Oslo?", schedule_type="interval", every_minutes=1, run_at="")
        try:
            record = wait_for(timer_id, lambda r: r.get("last_result_key"), seconds=120)
            item = listed(timer_id)
        finally:
            call("TimerTools::UpdateTimer", {"timer_id": timer_id, "enabled": False})
        key = record["last_result_key"]
        self.assertRegex(key, r"^Timer::Result::" + timer_id + r"::\d{12}$")
        self.assertEqual("completed", record["status"])
        result = call("MemoryTools::Recall", {"key": key, "raw": "true"})  # the record itself, parsed
        self.assertEqual("completed", result["status"])
        self.assertIn("Echo: Weather in Oslo?", result["response_text"])
        self.assertEqual(timer_id, result["timer_id"])
        self.assertIn("Weather in Oslo?", chat_prompts())
        self.assertEqual(record["last_run"], item["last_run"])
        self.assertEqual(key[-12:], item["last_run"].replace("-", "").replace(" ", "").replace(":", ""))
        self.assertEqual(1, item["run_count"])
        self.assertGreater(item["next_run"], item["last_run"])  # the next minute of its interval

    def test_a_failing_model_leaves_a_failed_timer_with_the_reason(self):
        control("queue", {"path": "/v1/chat/completions", "status": 500,
                          "body": '{"error":{"message":"model crashed"}}', "times": 50})
        try:
            timer_id = set_timer("Will this fail?")
            record = wait_for(timer_id, lambda r: r.get("status") == "failed")
        finally:
            control("setup", {"models": [{"key": "qwen", "type": "llm", "instances": [{"id": "qwen"}]}]})
        self.assertEqual("failed", record["status"])
        self.assertTrue(record["last_error"])
        self.assertEqual("", record["last_result_key"])
        self.assertEqual(0, record["enabled"])  # a "once" timer that failed is not retried

    def test_a_paused_timer_does_not_fire(self):
        chat_prompts()
        timer_id = set_timer("Paused question", enabled=False)
        sentinel = set_timer("Unpaused question")  # fires in the same passes as the paused one would
        self.assertTrue(wait_for(sentinel, lambda r: r.get("last_result_key"))["last_result_key"])
        time.sleep(3)
        record = timer(timer_id)
        self.assertEqual(0, record["run_count"])
        self.assertEqual("", record["last_run"])
        self.assertNotIn("Paused question", chat_prompts())
        self.assertIsNotNone(listed(timer_id))


if __name__ == "__main__":
    unittest.main()
