"""Source rules that keep the code healthy: no banned calls in the product, and no text that belongs to the
planning documents rather than to the code."""

import os
import re
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = ["core", "json", "net", "config", "server", "shell", "tools", "script", "ai", "timers", "calendar",
           "trading", "ui", "editor"]
EVERYTHING = PRODUCT + ["tests", "bench", "scripts", "cmake", "resources"]
SOURCE_SUFFIXES = (".cpp", ".h", ".py", ".mjs", ".rc", ".cmake", ".txt", ".json", ".md")

# Calls that hide failures or deadlock: formatting without bounds, unchecked number parsing, killing threads.
BANNED = re.compile(r"\b(wsprintf[AW]?|lstrcpy[AW]?|strcpy|sprintf|atoi|_wtoi|TerminateThread)\s*\(")
# A thread_local object with a destructor can crash its thread's exit with this toolchain's emulated TLS (the storage
# may be freed before the destructor runs); such per-thread objects live in a ThreadSlot (core/thread_slot.h).
THREAD_LOCAL = re.compile(r"\bthread_local\s+(?:static\s+)?([\w:]+)\s*(\*?)")
TRIVIAL_THREAD_LOCAL_TYPES = {"bool", "int", "int32_t", "int64_t", "uint32_t", "uint64_t", "size_t", "double", "DWORD",
                              "HANDLE", "HWND", "std::mt19937"}
PLANNING_WORDS = re.compile(r"\bspecification\b|\bpiece-\d+|\bPart \d+\.\d+", re.IGNORECASE)


def files_under(folders, suffixes):
    """Source files of the folders; the scripts folder also holds programs without a suffix."""
    for folder in folders:
        for root, dirs, names in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d != "node_modules"]
            for name in names:
                if name.endswith(suffixes) or (folder == "scripts" and "." not in name):
                    yield os.path.join(root, name)


def offending_lines(paths, pattern, skip_comments=False):
    found = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if skip_comments and line.lstrip().startswith("//"):
                    continue
                if pattern.search(line):
                    found.append(f"{os.path.relpath(path, ROOT)}:{number}: {line.strip()}")
    return found


class SourceRules(unittest.TestCase):
    def test_no_banned_calls_in_product_code(self):
        paths = list(files_under(PRODUCT, (".cpp", ".h")))
        self.assertGreater(len(paths), 0)
        self.assertEqual(offending_lines(paths, BANNED, skip_comments=True), [])

    def test_thread_local_objects_have_no_destructor(self):
        found = []
        for path in files_under(PRODUCT, (".cpp", ".h")):
            with open(path, encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = THREAD_LOCAL.search(line.split("//", 1)[0])
                    if match and not match.group(2) and match.group(1) not in TRIVIAL_THREAD_LOCAL_TYPES:
                        found.append(f"{os.path.relpath(path, ROOT)}:{number}: {line.strip()}")
        self.assertEqual(found, [])

    def test_no_planning_document_references(self):
        paths = list(files_under(EVERYTHING, SOURCE_SUFFIXES))
        self.assertEqual(offending_lines(paths, PLANNING_WORDS), [])


if __name__ == "__main__":
    unittest.main()
