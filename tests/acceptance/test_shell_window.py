"""Varnholt's main window on the screen: both colour themes (screenshots kept under build/test-results/screenshots,
checked by sampled colours), the button states, the Registration Filters dialog opened from Tool Access, and the
real "Confirm Shutdown" box answered with the mouse through xdotool."""

import json
import os
import subprocess
import time
import unittest

from varnholt import BUILD, SOURCE, Program, free_port, port_open, probe, windows_path

SHOTS = os.path.join(BUILD, "test-results", "screenshots")
TITLE = "Kestrane MCP Server v9.1.53"

# Control ids of the main window and of the dialog.
SHUTDOWN, TOOL_ACCESS, THEME, STATUS_BAR, MINIMIZE, MASCOT, LOG_LEVEL = 1006, 1015, 1028, 1010, 1001, 1018, 1008
INSTALL_LM_STUDIO, CALENDAR = 1007, 1026
LATER_WINDOWS = [1012, 1009, 1019, 1020, 1021, 1027, 1022]
PRESETS, USE_PRESET, STATUS, APPLY = 2306, 2307, 2309, 2304


def display():
    """The X display the Wine launcher uses for this prefix."""
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    prefix = os.environ.get("WINEPREFIX") or os.path.join(SOURCE, "build", "wineprefix")
    with open(prefix + ".state/xvfb.display") as f:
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


class MainWindow(unittest.TestCase):
    def start(self, *extra):
        self.port = free_port()
        self.program = Program("Varnholt.exe")
        self.addCleanup(self.program.close)
        with open(self.program.path("mcp_config.json"), "w") as f:
            f.write(config_text(self.port))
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
        for control in [SHUTDOWN, TOOL_ACCESS, THEME, MINIMIZE, MASCOT, LOG_LEVEL, INSTALL_LM_STUDIO, CALENDAR]:
            self.assertEqual(probe("enabled", self.window, control), "1", control)
        for control in LATER_WINDOWS:  # their windows are not part of this build
            self.assertEqual(probe("enabled", self.window, control), "0", control)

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

    def test_windows_requested_on_the_command_line(self):
        self.start("/REGFILTERS", "/TRADINGHUB", "/ABOUT")
        dialog = probe("find", "Registration Filters", 20000)
        self.assertNotEqual(dialog, "0", "the registration filters open at start-up")
        about = probe("find", "About Kestrane", 20000)
        self.assertNotEqual(about, "0")
        self.assertIn("Endpoint: http://127.0.0.1:%d/mcp" % self.port, probe("text", about, 0xFFFF))
        probe("command", about, 1)  # OK
        # A window of a part this build does not contain is reported, never pretended.
        deadline = time.monotonic() + 10
        while "Trading Hub form is not available" not in probe("text", self.window, 0) and \
                time.monotonic() < deadline:
            time.sleep(0.3)
        pane = probe("text", self.window, 0)
        self.assertIn("Trading Hub form is not available in this build; not opened.", pane)
        self.assertNotIn("Auto-opening Trading Hub", pane)
        self.assertEqual(probe("find", "About Kestrane", 300), "0", "the about box was closed")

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
