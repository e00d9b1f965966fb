"""Cindrel.exe, the configuration editor, run under Wine: its main dialog on the screen in both themes (screenshots
kept under build/test-results/screenshots, checked by sampled colours and control positions), Close and the close
box ending the program with exit code 0, and the report switch running without any window."""

import time
import unittest

import test_shell_window as screen
from varnholt import Program, probe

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
        cases = [((), "editor_standard", (240, 240, 240), (255, 255, 255), (255, 255, 255)),
                 (("--lcars",), "editor_lcars", (0, 0, 0), (16, 16, 16), (24, 24, 24))]
        for args, name, window_colour, list_colour, field_colour in cases:
            with self.subTest(theme=name):
                self.start(*args)
                window = self.find_dialog()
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
                    self.assertNear(screen.pixel(path, lx + lw - 30, ly + lh - 30), list_colour, "list")
                    self.assertNear(screen.pixel(path, px + pw - 5, py + ph - 5), field_colour, "port field")
                finally:
                    probe("command", window, CLOSE)
                    self.assertEqual(self.program.wait_exit(30), 0)
                    self.program.close()

    def assertNear(self, got, want, where):
        # The system's button face differs a little between Wine's colour schemes.
        self.assertTrue(all(abs(g - w) <= 8 for g, w in zip(got, want)), "%s: %s, not %s" % (where, got, want))

    def test_close_box_ends_the_program(self):
        self.start()
        window = self.find_dialog()
        probe("close", window)
        self.assertEqual(self.program.wait_exit(30), 0)

    def test_report_switch_opens_no_window(self):
        self.start("/diagcfg", "ignored")
        self.assertEqual(self.program.wait_exit(60), 0)
        self.assertEqual(probe("find", TITLE, 500), "0")


if __name__ == "__main__":
    unittest.main()
