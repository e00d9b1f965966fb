"""Through the MCP endpoint: a protected folder survives FileTools::Delete in every path spelling that names it,
and a memory value of 13,000,000 characters is stored and recalled whole."""

import os
import unittest

from varnholt import start_server, tool_call, windows_path

SERVER = None
PORT = 0
TOOLS = ["FileTools::Delete", "FileTools::ConfigureProtection", "MemoryTools::Store", "MemoryTools::Recall"]


def setUpModule():
    global SERVER, PORT
    # Enabled without confirmation (flag states are read from strings only), so that no confirmation box waits for
    # a click; both families fully offered.
    SERVER, PORT = start_server({"featureFlags": {name: "1" for name in TOOLS},
                                 "tool_registration_categories": {"FileTools": 2, "MemoryTools": 2}},
                                ["/REGMODE:full"])


def tearDownModule():
    SERVER.close()


def call(name, arguments, timeout=300):
    """The tools/call result of one request: (status word or None, text of the first content item)."""
    result = tool_call(PORT, name, arguments, timeout)
    return result.get("status"), result["content"][0]["text"], result.get("isError", False)


class ProtectedFolderSurvivesDelete(unittest.TestCase):
    def test_every_prefix_and_share_form_is_refused(self):
        folder = SERVER.path("guarded")
        os.makedirs(folder)
        with open(os.path.join(folder, "f.txt"), "w") as out:
            out.write("keep")
        local = windows_path(folder)  # Z:\...\guarded
        _, text, is_error = call("FileTools::ConfigureProtection", {"action": "add", "path": local})
        self.assertFalse(is_error, text)
        share = local[0] + "$" + local[2:]
        forms = [
            "\\\\?\\" + local,
            "\\\\.\\" + local,
            "\\\\?\\" + local + "\\..\\guarded",
            "\\\\localhost\\" + share,
            "\\\\127.0.0.1\\" + share,
            "\\\\?\\UNC\\localhost\\" + share,
        ]
        for form in forms:
            for arguments in ({"path": form, "target_type": "Dir", "recursive": True, "to_trash": False},
                              {"path": form + "\\f.txt", "target_type": "File", "to_trash": False},
                              {"path": form + "\\*.txt", "target_type": "File", "to_trash": False}):
                with self.subTest(path=arguments["path"]):
                    _, text, is_error = call("FileTools::Delete", arguments)
                    self.assertTrue(is_error, text)
                    self.assertIn("(Code: PATH_PROTECTED)", text)
        self.assertTrue(os.path.exists(os.path.join(folder, "f.txt")))


class LargeMemoryValue(unittest.TestCase):
    def test_thirteen_million_characters_round_trip(self):
        value = "x" * 12999999 + "\u00e9"
        for persistence in ("temp", "permanent"):
            with self.subTest(persistence=persistence):
                key = "big_" + persistence
                _, text, is_error = call("MemoryTools::Store",
                                         {"key": key, "text": value, "persistence": persistence})
                self.assertFalse(is_error, text[:300])
                _, text, is_error = call("MemoryTools::Recall", {"key": key, "raw": True})
                self.assertFalse(is_error, text[:300])
                self.assertEqual(len(text), len(value))
                self.assertEqual(text, value)


if __name__ == "__main__":
    unittest.main()
