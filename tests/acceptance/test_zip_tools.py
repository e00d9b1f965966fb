"""Through the MCP endpoint: a folder with non-Latin names zipped, listed and unzipped byte for byte, a second
extraction over it refused unless it asks to overwrite, and a hostile archive refused with nothing written outside its
destination. The platform's PowerShell runs nothing, so the test puts its stand-in
(tests/tools/files/helpers/archive_powershell.cpp) at the trusted path of the prefix for the module's run; it accepts
only the archive back-end's command line and scripts."""

import os
import shutil
import unittest
import zipfile

from varnholt import BUILD, start_server, tool_call, windows_path

SERVER = None
PORT = 0
TRUSTED = os.path.join(BUILD, "wineprefix", "drive_c", "windows", "system32", "WindowsPowerShell", "v1.0",
                       "powershell.exe")
SAVED = TRUSTED + ".platform"
TOOLS = ["FileTools::Zip", "FileTools::Unzip", "FileTools::ListZipContents"]


def setUpModule():
    global SERVER, PORT
    if not os.path.exists(SAVED) and os.path.exists(TRUSTED):
        os.rename(TRUSTED, SAVED)
    os.makedirs(os.path.dirname(TRUSTED), exist_ok=True)
    shutil.copy(os.path.join(BUILD, "tests", "helpers", "archive_powershell.exe"), TRUSTED)
    SERVER, PORT = start_server({"featureFlags": {name: "1" for name in TOOLS},
                                 "tool_registration_categories": {"FileTools": 2}}, ["/REGMODE:full"])


def tearDownModule():
    SERVER.close()
    if os.path.exists(SAVED):
        os.replace(SAVED, TRUSTED)


def call(name, arguments):
    result = tool_call(PORT, name, arguments)
    return result.get("status"), result["content"][0]["text"]


def tree(root):
    """{relative path: bytes or None for a folder} of everything below root."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            found[os.path.relpath(os.path.join(folder, name), root)] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                found[os.path.relpath(os.path.join(folder, name), root)] = f.read()
    return found


class ZipThroughTheEndpoint(unittest.TestCase):
    def test_non_latin_folder_round_trip(self):
        source = SERVER.path("Quelle €")
        os.makedirs(os.path.join(source, "Ордер", "空"))
        with open(os.path.join(source, "Ордер", "données.txt"), "wb") as f:
            f.write("Größe, размер, 大小\r\n".encode("utf-8"))
        with open(os.path.join(source, "binär.bin"), "wb") as f:
            f.write(bytes(range(256)) * 300)
        archive = windows_path(SERVER.path("Архив.zip"))
        status, text = call("FileTools::Zip", {"source_path": windows_path(source), "zip_path": archive,
                                               "include_top_folder": "yes"})
        self.assertEqual(status, "COMPLETED", text)

        status, text = call("FileTools::ListZipContents", {"zip_path": archive, "include_dirs": "false"})
        self.assertEqual(status, "COMPLETED", text)
        self.assertIn('"Quelle €/Ордер/données.txt"', text)

        target = SERVER.path("Ziel")
        status, text = call("FileTools::Unzip", {"zip_path": archive, "dest_folder": windows_path(target)})
        self.assertEqual(status, "COMPLETED", text)
        self.assertEqual(tree(os.path.join(target, "Quelle €")), tree(source))

        # The files are there now: a second extraction replaces them only when the call says so.
        changed = os.path.join(target, "Quelle €", "Ордер", "données.txt")
        with open(changed, "wb") as f:
            f.write(b"edited")
        status, text = call("FileTools::Unzip", {"zip_path": archive, "dest_folder": windows_path(target)})
        self.assertEqual(status, "FAILED", text)
        self.assertIn("DEST_COLLISION", text)
        with open(changed, "rb") as f:
            self.assertEqual(f.read(), b"edited")
        status, text = call("FileTools::Unzip", {"zip_path": archive, "dest_folder": windows_path(target),
                                                 "overwrite": True})
        self.assertEqual(status, "COMPLETED", text)
        self.assertEqual(tree(os.path.join(target, "Quelle €")), tree(source))

    def test_hostile_archive_writes_nothing_outside(self):
        hostile = SERVER.path("hostile.zip")
        with zipfile.ZipFile(hostile, "w") as z:
            z.writestr("fine.txt", "fine")
            z.writestr("..\\..\\escaped.txt", "escaped")
        target = SERVER.path("inside", "dest")
        status, text = call("FileTools::Unzip", {"zip_path": windows_path(hostile),
                                                 "dest_folder": windows_path(target)})
        self.assertEqual(status, "FAILED", text)
        self.assertIn("UNSAFE_ENTRY_PATH", text)
        self.assertFalse(os.path.exists(SERVER.path("inside")))
        self.assertFalse(os.path.exists(SERVER.path("escaped.txt")))
        self.assertEqual([n for n in os.listdir(SERVER.workdir) if "mcp-unzip" in n], [])


if __name__ == "__main__":
    unittest.main()
