"""Varnholt's main window on the screen: both colour themes (screenshots kept under build/test-results/screenshots,
checked by sampled colours), the button states, the Registration Filters dialog opened from Tool Access, and the
real "Confirm Shutdown" box answered with the mouse through xdotool."""

import glob
import json
import os
import subprocess
import sys
import time
import unittest
import urllib.request

from varnholt import BUILD, SOURCE, Program, free_port, port_open, probe, windows_path

SHOTS = os.path.join(BUILD, "test-results", "screenshots")
TITLE = "Kestrane MCP Server v9.1.53"

# Control ids of the main window and of the dialog.
SHUTDOWN, TOOL_ACCESS, THEME, STATUS_BAR, MINIMIZE, MASCOT, LOG_LEVEL = 1006, 1015, 1028, 1010, 1001, 1018, 1008
INSTALL_LM_STUDIO, CALENDAR, TRADING_HUB, CHAT, DIALOG_ARENA = 1007, 1026, 1021, 1022, 1009
SCHEDULER, TASK_MONITOR, CLOUD_SETTINGS, PROVIDER_MODEL = 1012, 1020, 1019, 1027
HUB_TITLE, CONSOLE_TITLE = "Trading", "Kraken Trade Console"
MONITOR_TITLE, SETTINGS_TITLE = "Kestrane | IQ Progress Monitor", "MCP Server Settings"
QUICK_START_TITLE, MANUAL_TITLE = "Kraken AI Trading Quick Start", "Manual Trading Platform"
ARENA_TITLE, PLANNER_TITLE, CLOUD_SETTINGS_TITLE = ("Dialog Arena", "CalendarTools - Standalone Planner",
                                                    "Cloud and Endpoint Settings")
CONSOLE_PAIR = 5205
CHAT_TITLE, CHAT_INPUT, CHAT_CLOSE, CHAT_STATUS = "Chat-Window - Multi-Expert Conversation", 7042, 7005, 7018
CHAT_ACTION, AUTOSAVE = 7043, "LMChat_Autosave_Conversation.txt"
HUB_FIRST_LIGHT, HUB_LAST_VENUE, HUB_STATUS = 6750, 6714, 6731
PRESETS, USE_PRESET, STATUS, APPLY = 2306, 2307, 2309, 2304
SETTINGS_TITLE, SETTINGS_HEADING, SETTINGS_APPLY, SETTINGS_CANCEL, PRIMARY_MODEL = (
    "MCP Server Settings", 7620, 7630, 7632, 5503)


def wine_prefix():
    return os.environ.get("WINEPREFIX") or os.path.join(SOURCE, "build", "wineprefix")


def display():
    """The X display the Wine launcher uses for this prefix."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    with open(wine_prefix() + ".state/xvfb.display") as f:
        return f.read().strip()


def numbers(text):
    return [int(x) for x in text.split()]


def x11(*command):
    env = dict(os.environ, DISPLAY=display())
    return subprocess.run(list(command), env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def screenshot(name, left, top, width, height):
    """Saves the screen area as build/test-results/screenshots/<name>.png and returns the file's path."""
    os.makedirs(SHOTS, exist_ok=True)
    whole = os.path.join(SHOTS, name + "_screen.png")
    path = os.path.join(SHOTS, name + ".png")
    x11("import", "-window", "root", whole)
    subprocess.run(["convert", whole, "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage", path],
                   check=True, timeout=60)
    os.remove(whole)
    return path


def pixel(path, x, y):
    """(r, g, b) of one pixel of an image file."""
    out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8", "txt:-"],
                         stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()
    line = out.strip().splitlines()[-1]
    colour = line[line.index("(") + 1:line.index(")")]
    return tuple(int(float(v)) for v in colour.split(",")[:3])


def config_text(port):
    return json.dumps({"port": port, "local_only": True, "log_level": 2, "gui": {"show_clock": 1},
                       "EndpointSettings": {"BuiltinApiServer": {"Enabled": False}}})


def chat_config(upstream_port):
    """The configuration text maker for a run whose LM Studio endpoint is the fake at upstream_port."""
    def config(port):
        return json.dumps({"port": port, "local_only": True, "log_level": 2,
                           "EndpointSettings": {"LMStudio": {"Enabled": True, "Host": "127.0.0.1",
                                                             "Port": upstream_port},
                                                "BuiltinApiServer": {"Enabled": False}}})
    return config


class MainWindow(unittest.TestCase):
    def start(self, *extra, config=None):
        """config: the configuration text for the program's port; None gives config_text."""
        self.port = free_port()
        self.program = Program("Varnholt.exe")
        self.addCleanup(self.program.close)
        with open(self.program.path("mcp_config.json"), "w") as f:
            f.write((config or config_text)(self.port))
        self.program.args = ["/CONFIG:" + windows_path(self.program.path("mcp_config.json"))] + list(extra)
        self.program.start()
        self.assertTrue(self.program.wait_port(self.port, 60), "Varnholt did not listen")
        self.window = probe("find", TITLE, 20000)
        self.assertNotEqual(self.window, "0")
        time.sleep(1.5)  # the first paint and a few timer ticks

    def shoot(self, name):
        left, top, width, height = numbers(probe("client", self.window))
        self.assertGreater(width, 900)
        return screenshot(name, left, top, width, height), width, height

    def check_colours(self, path, height, expected):
        # Client coordinates: band 1 beside the clock line, the navigation accent beside the buttons, the clock
        # line's own background, the Shutdown button (the ninth in the column) and the empty end of the log pane.
        y0 = 56
        points = {"band1": (3, 20), "accent": (7, y0 + 100), "clock": (15, 15), "shutdown": (14, y0 + 8 * 42 + 17),
                  "log": (700, height - 40)}
        for name, (x, y) in points.items():
            with self.subTest(point=name):
                self.assertEqual(pixel(path, x, y), expected[name], "%s at %d,%d in %s" % (name, x, y, path))

    def test_both_themes_on_screen(self):
        self.start()
        self.assertEqual(probe("text", self.window, THEME), "Switch to LCARS")
        path, _, height = self.shoot("main_window_standard")
        self.check_colours(path, height, {"band1": (60, 80, 110), "accent": (100, 140, 190), "clock": (40, 60, 90),
                                          "shutdown": (160, 60, 60), "log": (255, 255, 255)})
        probe("command", self.window, THEME)
        time.sleep(1.0)
        self.assertEqual(probe("text", self.window, THEME), "Switch to Standard")
        path, _, height = self.shoot("main_window_lcars_toggled")
        self.check_colours(path, height, {"band1": (0, 0, 0), "accent": (255, 144, 102), "clock": (0, 0, 0),
                                          "shutdown": (132, 34, 40), "log": (16, 16, 16)})

    def test_lcars_from_the_command_line(self):
        self.start("--lcars")
        self.assertEqual(probe("text", self.window, THEME), "Switch to Standard")
        path, _, height = self.shoot("main_window_lcars")
        self.check_colours(path, height, {"band1": (0, 0, 0), "accent": (255, 144, 102), "clock": (0, 0, 0),
                                          "shutdown": (132, 34, 40), "log": (16, 16, 16)})

    def test_controls_and_the_registration_filters(self):
        self.start()
        self.assertEqual(probe("text", self.window, STATUS_BAR), "Listening on Port  %d" % self.port)
        for control in [SHUTDOWN, TOOL_ACCESS, THEME, MINIMIZE, MASCOT, LOG_LEVEL, INSTALL_LM_STUDIO, CALENDAR,
                        TRADING_HUB, CHAT, DIALOG_ARENA, SCHEDULER, TASK_MONITOR, CLOUD_SETTINGS, PROVIDER_MODEL]:
            self.assertEqual(probe("enabled", self.window, control), "1", control)

        probe("command", self.window, TOOL_ACCESS)
        dialog = probe("find", "Registration Filters", 20000)
        self.assertNotEqual(dialog, "0")
        self.assertEqual(probe("text", dialog, STATUS), "Visible: 22   ON: 22   OFF: 0")
        probe("select", dialog, PRESETS, 5)  # "Minimal"
        probe("command", dialog, USE_PRESET)
        deadline = time.monotonic() + 10
        while probe("text", dialog, STATUS) != "Visible: 22   ON: 6   OFF: 16" and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(probe("text", dialog, STATUS), "Visible: 22   ON: 6   OFF: 16")
        left, top, width, height = numbers(probe("client", dialog))
        shot = screenshot("registration_filters_minimal", left, top, width, height)
        self.assertEqual(pixel(shot, 5, 5), (12, 0, 8), "the dialog's background")

        probe("command", dialog, APPLY)
        deadline = time.monotonic() + 15
        while probe("find", "Registration Filters", 200) != "0" and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(probe("find", "Registration Filters", 200), "0", "Apply closes the dialog")
        # The levels are in the configuration file, and the log pane notes the rebuilt payload.
        with open(self.program.path("mcp_config.json"), "rb") as f:
            raw = f.read()
        text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8-sig")
        levels = json.loads(text)["tool_registration_categories"]
        self.assertEqual(levels["FileTools"], 2)
        self.assertEqual(levels["WebTools"], 0)
        self.assertEqual(levels["GMail"], 0)
        deadline = time.monotonic() + 10
        while "[RegFilters] Category registration profile updated" not in probe("text", self.window, 0) and \
                time.monotonic() < deadline:
            time.sleep(0.3)
        self.assertIn("[RegFilters] Category registration profile updated and registration payload rebuilt.",
                      probe("text", self.window, 0))

    def wait_for_pane(self, line, seconds=15):
        deadline = time.monotonic() + seconds
        while line not in probe("text", self.window, 0) and time.monotonic() < deadline:
            time.sleep(0.3)
        return probe("text", self.window, 0)

    def test_windows_requested_on_the_command_line(self):
        self.start("/REGFILTERS", "/TRADINGHUB", "/ABOUT")
        dialog = probe("find", "Registration Filters", 20000)
        self.assertNotEqual(dialog, "0", "the registration filters open at start-up")
        self.assertNotEqual(probe("find", HUB_TITLE, 20000), "0", "the trading hub opens at start-up")
        about = probe("find", "About Kestrane", 20000)
        self.assertNotEqual(about, "0")
        self.assertIn("Endpoint: http://127.0.0.1:%d/mcp" % self.port, probe("text", about, 0xFFFF))
        probe("command", about, 1)  # OK
        self.assertEqual(probe("find", "About Kestrane", 300), "0", "the about box was closed")

    def type_into_chat(self, chat, typed):
        """Types the text into the chat's input box on the keyboard through xdotool, non-Latin characters included."""
        x, y, w, h = numbers(probe("rect", chat, CHAT_INPUT))

        def click_and_type(*command):
            # A click below the text puts the focus and the caret at its end, whatever took the focus meanwhile.
            x11("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h - 8), "click", "1")
            time.sleep(0.3)
            x11("xdotool", *command)
            time.sleep(0.2)

        # Wine takes in a changed key map late: a key that xdotool has just remapped can arrive as the character it
        # stood for before, or not at all. Each try starts from an empty box with one character to warm it up.
        for _ in range(3):
            probe("settext", chat, CHAT_INPUT, "")
            click_and_type("type", "--delay", "150", "\u0436")
            time.sleep(1.0)
            probe("settext", chat, CHAT_INPUT, "")
            for character in typed:  # one at a time: xdotool maps each non-Latin character to a spare key first
                click_and_type("type", "--delay", "150", character)
            deadline = time.monotonic() + 5
            while probe("text", chat, CHAT_INPUT) != typed and time.monotonic() < deadline:
                time.sleep(0.3)
            if probe("text", chat, CHAT_INPUT) == typed:
                break
        self.assertEqual(probe("text", chat, CHAT_INPUT), typed)

    def wait_closed(self, chat):
        # The window is hidden at once but destroyed only when the main window's thread has taken its part of the
        # destruction: wait until the handle names no window (the probe then prints nothing).
        deadline = time.monotonic() + 20
        while probe("client", chat) != "" and time.monotonic() < deadline:
            time.sleep(0.2)
        return probe("client", chat) == ""

    def test_chat_window_from_the_command_line_and_the_button(self):
        # /LMCHAT opens the chat window over the main window, filled from the command line when a prompt is given;
        # text typed on the keyboard (non-Latin included) reaches its input box; Close closes it and the Chat button
        # opens it again.
        self.start("/LMCHAT", "/PROMPT:draft", "/IQTOOLS:validate")
        chat = probe("find", CHAT_TITLE, 20000)
        self.assertNotEqual(chat, "0")
        pane = self.wait_for_pane("LMChat window opened successfully.")
        self.assertIn("Auto-opening LMChat window...", pane)
        self.assertIn("LMChat_IQ[CmdLineApply]: chain=validate", self.wait_for_pane("CmdLineApply"))
        self.assertEqual(probe("text", chat, CHAT_STATUS), "LMChat populated from command-line parameters.")
        self.assertEqual(probe("text", chat, CHAT_INPUT), "draft")
        typed = "\u00e4 \u041f\u0440\u0438\u0432\u0435\u0442 \u4e2d\u6587"
        self.type_into_chat(chat, typed)
        probe("command", chat, CHAT_CLOSE)
        self.assertTrue(self.wait_closed(chat), "Close closes the idle chat window")
        probe("command", self.window, CHAT)
        self.assertNotEqual(probe("find", CHAT_TITLE, 20000), "0", "the Chat button opens it again")

    def test_provider_page_from_the_command_line_and_the_button(self):
        # /PROVIDERDIALOG opens the settings hub on its Provider + Model page for the main application, and a model
        # name in non-Latin script set into the page is committed as it stands. In a new run the Provider + Model
        # button opens the page.
        self.start("/PROVIDERDIALOG")
        hub = probe("find", SETTINGS_TITLE, 20000)
        self.assertNotEqual(hub, "0", "the provider page opens at start-up")
        pane = self.wait_for_pane("Auto-opening Provider + Models dialog... target=dummy")
        self.assertIn("Auto-opening Provider + Models dialog... target=dummy, hwnd=", pane)
        self.assertEqual(probe("text", hub, SETTINGS_HEADING), "Provider + Model")
        model = "\u6a21\u578b-\u00fc-\u0434"
        probe("settext", hub, PRIMARY_MODEL, model)
        probe("command", hub, SETTINGS_APPLY)
        line = "SettingsHub: provider selection committed: provider=lm-studio, primary=" + model
        self.assertIn(line, self.wait_for_pane(line))
        self.program.close()

        self.start()
        self.assertEqual(probe("enabled", self.window, PROVIDER_MODEL), "1")
        probe("command", self.window, PROVIDER_MODEL)
        again = probe("find", SETTINGS_TITLE, 20000)
        self.assertNotEqual(again, "0", "the button opens the page")
        self.assertEqual(probe("text", again, SETTINGS_HEADING), "Provider + Model")
        self.assertIn("Main GUI: opening Provider + Models dialog from main command panel. hwnd=%s" % self.window,
                      self.wait_for_pane("Main GUI: opening Provider + Models dialog"))

    def start_chat_upstream(self):
        """Starts the fake LM Studio server with the model "qwen" loaded and removes an earlier conversation file;
        returns the fake's port."""
        upstream = subprocess.Popen([sys.executable, os.path.join(SOURCE, "tests", "acceptance", "chat_upstream.py")],
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(upstream.kill)
        upstream_port = int(upstream.stdout.readline())
        setup = json.dumps({"models": [{"key": "qwen", "instances": [{"id": "qwen"}]}]}).encode()
        urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%d/_ctl/setup" % upstream_port, data=setup,
                                                      headers={"Content-Type": "application/json"}), timeout=10)
        for path in glob.glob(os.path.join(wine_prefix(), "drive_c", "users", "*", "Temp", AUTOSAVE)):
            os.remove(path)
        return upstream_port

    def wait_answered_and_saved(self, chat):
        """Waits until the sent message has left the input box, closes the chat and returns the conversation file's
        text (read as UTF-8)."""
        deadline = time.monotonic() + 60
        while probe("text", chat, CHAT_INPUT) != "" and time.monotonic() < deadline:
            time.sleep(0.3)
        self.assertEqual(probe("text", chat, CHAT_INPUT), "", "the answered message leaves the input box; status: " +
                         probe("text", chat, CHAT_STATUS) + "\n" + probe("text", self.window, 0)[-3000:])
        probe("command", chat, CHAT_CLOSE)
        self.assertTrue(self.wait_closed(chat))
        saved = glob.glob(os.path.join(wine_prefix(), "drive_c", "users", "*", "Temp", AUTOSAVE))
        self.assertEqual(len(saved), 1, "the conversation file was written")
        with open(saved[0], "rb") as f:
            return f.read().decode("utf-8")

    def test_typed_chat_message_answered_by_the_model_and_saved_as_utf8(self):
        # Text typed on the keyboard (non-Latin included) is sent to the fake LM Studio server, its answer lands in
        # the conversation, and closing the window saves the conversation file in UTF-8.
        upstream_port = self.start_chat_upstream()
        self.start("/LMCHAT", config=chat_config(upstream_port))
        chat = probe("find", CHAT_TITLE, 20000)
        self.assertNotEqual(chat, "0")
        typed = "Gr\u00fc\u00dfe \u041f\u0440\u0438\u0432\u0435\u0442 \u4e2d\u6587"
        self.type_into_chat(chat, typed)
        probe("command", chat, CHAT_ACTION)
        text = self.wait_answered_and_saved(chat)
        self.assertIn(typed, text)
        self.assertIn("Echo: " + typed, text)

    def test_chat_prompt_from_the_command_line_sent_to_the_model(self):
        # /LMCHAT /PROMPT:<text> /AUTOSTART fills the chat's message box and presses Send: the model (named with its
        # provider word) receives the prompt as UTF-8 and its answer lands in the conversation.
        upstream_port = self.start_chat_upstream()
        prompt = "Gr\u00fc\u00dfe,\u041f\u0440\u0438\u0432\u0435\u0442,\u4e2d\u6587"
        self.start("/LMCHAT", "/PROMPT:" + prompt, "/MODELA:local:qwen", "/AUTOSTART",
                   config=chat_config(upstream_port))
        chat = probe("find", CHAT_TITLE, 20000)
        self.assertNotEqual(chat, "0")
        pane = self.wait_for_pane("Auto-triggering LMChat send from command-line...")
        self.assertIn("Applying command-line parameters to LMChat...", pane)
        self.assertIn("Auto-triggering LMChat send from command-line...", pane)
        self.assertNotIn("Cannot auto-trigger LMChat", pane)
        text = self.wait_answered_and_saved(chat)
        self.assertIn(prompt, text)
        self.assertIn("Echo: " + prompt, text)
        with urllib.request.urlopen("http://127.0.0.1:%d/_ctl/log" % upstream_port, timeout=10) as answer:
            requests = json.loads(answer.read().decode("utf-8"))
        sent = [json.loads(r["body"]) for r in requests if r["path"] == "/v1/chat/completions"]
        self.assertTrue(sent, "the model was asked: %r" % [r["path"] for r in requests])
        self.assertEqual(sent[-1]["model"], "qwen")
        self.assertEqual(sent[-1]["messages"][-1]["content"], prompt)

    def each_option_opens_its_window(self, cases):
        """cases: (options, the title of the window they open, the log line of that step), one program each."""
        for option, title, line in cases:
            with self.subTest(option=option):
                self.start(*option.split())
                self.assertNotEqual(probe("find", title, 20000), "0", "%s opens %s" % (option, title))
                self.assertIn(line, self.wait_for_pane(line))
                self.program.close()

    def test_trading_options_open_their_windows(self):
        # option, the title of the window it opens, the log line of its step
        cases = [
            ("/TRADINGHUB", HUB_TITLE, "Auto-opening Trading Hub form..."),
            ("/THUB", HUB_TITLE, "Auto-opening Trading Hub form..."),
            ("/KRAKEN", CONSOLE_TITLE, "Auto-opening Kraken Trade form..."),
            ("/KT", CONSOLE_TITLE, "Auto-opening Kraken Trade form..."),
            ("/KTBEGINNER", QUICK_START_TITLE, "Kraken beginner form populated from command-line parameters"),
            ("/KTMANUAL", MANUAL_TITLE, "Auto-opening Manual Trading form from command-line..."),
            ("/KRAKEN /KTPAIR:XBTUSD", CONSOLE_TITLE, "Kraken form populated from command-line parameters"),
        ]
        self.each_option_opens_its_window(cases)

    def test_iq_windows_open_from_the_command_line(self):
        cases = [
            ("/IQPROGRESS", MONITOR_TITLE, "Auto-opening IQ Progress form..."),
            ("/TASKMONITOR", MONITOR_TITLE, "Auto-opening IQ Progress form..."),
            ("/SETTIMER", SETTINGS_TITLE, "Auto-opening SetTimer form..."),
            # The provider dialog opened after the timer form edits the timer form's provider.
            ("/SETTIMER /PROVIDERDIALOG", SETTINGS_TITLE, "Auto-opening Provider + Models dialog... target=settimer"),
        ]
        self.each_option_opens_its_window(cases)

    def test_iq_buttons_open_their_windows(self):
        self.start()
        for button, title in [(TASK_MONITOR, MONITOR_TITLE), (SCHEDULER, SETTINGS_TITLE)]:
            with self.subTest(button=button):
                probe("command", self.window, button)
                self.assertNotEqual(probe("find", title, 20000), "0", "button %d opens %s" % (button, title))

    def close_and_wait(self, title):
        window = probe("find", title, 300)
        probe("close", window)
        deadline = time.monotonic() + 20
        while probe("find", title, 300) != "0" and time.monotonic() < deadline:
            time.sleep(0.2)
        return probe("find", title, 300) == "0"

    def test_every_button_opens_its_window(self):
        self.start()
        cases = [(TRADING_HUB, HUB_TITLE), (PROVIDER_MODEL, SETTINGS_TITLE), (CHAT, CHAT_TITLE),
                 (SCHEDULER, SETTINGS_TITLE), (CALENDAR, PLANNER_TITLE), (TASK_MONITOR, MONITOR_TITLE),
                 (TOOL_ACCESS, "Registration Filters"), (DIALOG_ARENA, ARENA_TITLE),
                 (CLOUD_SETTINGS, CLOUD_SETTINGS_TITLE)]
        for index, (button, title) in enumerate(cases):
            with self.subTest(button=button):
                probe("command", self.window, button)
                self.assertNotEqual(probe("find", title, 20000), "0", "button %d opens %s" % (button, title))
                if any(later == title for _, later in cases[index + 1:]):
                    # The next button of this window must open it afresh, not find it still open.
                    self.assertTrue(self.close_and_wait(title), "%s closes again" % title)

    def test_every_window_option_opens_its_window(self):
        # All at once: the program opens them in its fixed order after the server has started.
        self.start("/DIALOG", "/REGFILTERS", "/TRADINGHUB", "/CALENDAR", "/SETTIMER", "/LMCHAT", "/CSET",
                   "/IQPROGRESS")
        for title in [ARENA_TITLE, "Registration Filters", HUB_TITLE, PLANNER_TITLE, SETTINGS_TITLE, CHAT_TITLE,
                      CLOUD_SETTINGS_TITLE, MONITOR_TITLE]:
            with self.subTest(title=title):
                self.assertNotEqual(probe("find", title, 30000), "0", "%s opens at start-up" % title)

    def test_trading_windows_in_their_fixed_order(self):
        # Given in the reverse order: the hub comes before the planner, the planner before the quick start, and the
        # quick start before the trade console.
        self.start("/KRAKEN", "/KTBEGINNER", "/CALENDAR", "/TRADINGHUB")
        self.assertNotEqual(probe("find", CONSOLE_TITLE, 20000), "0")
        pane = self.wait_for_pane("Auto-opening Kraken Trade form...")
        steps = ["Auto-opening Trading Hub form...", "Auto-opening CalendarTools planner...",
                 "Auto-opening Kraken beginner trading form...",
                 "Auto-opening Kraken Trade form..."]
        positions = [pane.find(step) for step in steps]
        self.assertNotIn(-1, positions, pane)
        self.assertEqual(positions, sorted(positions), pane)
        self.assertNotEqual(probe("find", HUB_TITLE, 2000), "0")
        self.assertNotIn("did not open", pane)

    def test_console_filled_and_manual_form_closed_from_the_command_line(self):
        self.start("/KRAKEN", "/KTPAIR:ETH/USD", "/KTMANUAL", "/KTMANUALCLOSEMS:1500", "/KTMANUALMSG:closing_now")
        console = probe("find", CONSOLE_TITLE, 20000)
        self.assertNotEqual(console, "0")
        self.assertEqual(probe("text", console, CONSOLE_PAIR), "ETH/USD")
        self.assertNotEqual(probe("find", MANUAL_TITLE, 20000), "0", "the manual form opens after its delay")
        note = "Manual trading form closed; main server remains active (expected)."
        pane = self.wait_for_pane(note, 20)
        steps = ["Command-line requested Manual Trading form; scheduling delayed open...",
                 "Auto-opening Manual Trading form from command-line...",
                 "[Manual] Auto-close armed (1500 ms).", "[Manual] closing_now", note]
        positions = [pane.find(step) for step in steps]
        self.assertNotIn(-1, positions, pane)
        self.assertEqual(positions, sorted(positions), pane)
        self.assertEqual(pane.count(note), 1)
        self.assertEqual(probe("find", MANUAL_TITLE, 500), "0", "the manual form was closed")
        self.assertTrue(port_open(self.port), "the server goes on")

    def test_certification_record_of_the_quick_start(self):
        report = os.path.join(BUILD, "test-results", "trading_cert_commandline.json")
        if os.path.exists(report):
            os.remove(report)
        # The queued action opens the trade console, which takes the quick start's place.
        self.start("/KTACTION:expert", "/KTAIMODE:advisor", "/KTLIVEUNLOCK:NO", "/KTCERTREPORT:" + windows_path(report))
        self.assertNotEqual(probe("find", CONSOLE_TITLE, 20000), "0")
        deadline = time.monotonic() + 15
        while not os.path.exists(report) and time.monotonic() < deadline:
            time.sleep(0.3)
        with open(report, "rb") as f:
            line = f.read()
        self.assertTrue(line.endswith(b"}\r\n"), line)
        record = json.loads(line)
        self.assertEqual([record[k] for k in ("stage", "status", "action", "decision_mode", "execution_mode",
                                              "live_unlock_response", "window_shown")],
                         ["beginner_open", "ready", "expert", "advisor", "paper", "no", True])
        self.assertGreater(record["hwnd"], 0)
        self.assertEqual(record["notes"], "Beginner window opened and action is queued.")
        self.assertNotIn(b" ", line.replace(b"Beginner window opened and action is queued.", b""))

    def shoot_hub(self, name):
        """Screenshot of the hub's client area and the client positions of its first light, last venue button and
        status line."""
        hub = probe("find", HUB_TITLE, 20000)
        self.assertNotEqual(hub, "0")
        time.sleep(1.0)
        left, top, width, height = numbers(probe("client", hub))
        at = {}
        for key, control in [("light", HUB_FIRST_LIGHT), ("last_venue", HUB_LAST_VENUE), ("status", HUB_STATUS)]:
            x, y, w, h = numbers(probe("rect", hub, control))
            at[key] = (x - left, y - top, w, h)
        return screenshot(name, left, top, width, height), at

    def test_hub_from_the_button_in_both_themes(self):
        # The hub takes the program's theme: the light window colour in the standard theme, black in LCARS; its
        # status lights keep their colours in both.
        lights = []
        for extra, name, back in [((), "trading_hub_standard", (236, 241, 247)),
                                  (("--lcars",), "trading_hub_lcars", (0, 0, 0))]:
            with self.subTest(theme=name):
                self.start(*extra)
                self.assertEqual(probe("find", HUB_TITLE, 500), "0", "no hub before the button")
                probe("command", self.window, TRADING_HUB)
                path, at = self.shoot_hub(name)
                self.assertEqual(pixel(path, 4, 4), back, path)
                lx, ly, lw, lh = at["light"]
                lights.append(pixel(path, lx + lw // 2, ly + lh // 2))
                self.assertNotEqual(lights[-1], back, "a light is drawn at %s" % (at["light"],))
                _, vy, _, vh = at["last_venue"]
                self.assertGreaterEqual(at["status"][1], vy + vh, "the status line lies below the venue buttons")
                self.program.close()
        self.assertEqual(len(set(lights)), 1, lights)

    def click_box_button(self, button):
        """Clicks Yes (6) or No (7) of the "Confirm Shutdown" box with the real mouse."""
        box = probe("find", "Confirm Shutdown", 20000)
        self.assertNotEqual(box, "0", "the shutdown question appears")
        left, top, width, height = numbers(probe("rect", box, button))
        clicked = x11("xdotool", "mousemove", "--sync", str(left + width // 2), str(top + height // 2), "click", "1")
        self.assertEqual(clicked.returncode, 0, clicked.stderr)

    def test_confirm_shutdown_answered_with_the_mouse(self):
        self.start()
        probe("close", self.window)  # the close box asks the same question as Shutdown
        self.click_box_button(7)
        time.sleep(1.5)
        self.assertIsNone(self.program.process.poll(), "No keeps the server running")
        self.assertTrue(port_open(self.port))

        probe("command", self.window, SHUTDOWN)
        self.click_box_button(6)
        self.assertEqual(self.program.wait_exit(30), 0)
        self.assertFalse(port_open(self.port))


if __name__ == "__main__":
    unittest.main()
