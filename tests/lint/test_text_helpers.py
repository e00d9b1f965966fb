"""Trimming, case mapping, replacing and text conversion live in one toolkit (core/plain_text.h, namespace plain).
A product file that defines its own copy of one of those helpers drifts from it: one copy trims tabs and another
does not, one folds by the locale and another by ASCII. This check finds such definitions by their name and shape."""

import os
import re
import shutil
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PRODUCT = ["core", "json", "net", "config", "server", "shell", "tools", "script", "ai", "timers", "calendar",
           "trading", "ui", "editor"]
TOOLKIT = {"core/plain_text.h", "core/plain_text.cpp"}

HELPER_NAMES = ("Trim|TrimW|TrimWide|TrimBlanks|TrimBlanksA|TrimSpace|TrimSpaces|TrimWhite|TrimControls|"
                "Lower|LowerW|LowerWide|LowerAscii|LowerAnsi|ToLower|"
                "Upper|UpperW|UpperWide|UpperAscii|UpperAnsi|UpperText|ToUpper|"
                "ReplaceAll|AnsiToWide|WideToAnsi|Utf8ToWide|WideToUtf8|ToAnsi|ToWide|FromWide|Widen|Wide|Utf8")
# A definition at the start of a line: a return type, the helper's name (bare, or behind INT_ and a module tag such
# as INT_Memory_), parameters that begin with a string (helpers of single characters are another matter) and the
# opening brace.
DEFINITION = re.compile(r"^[ \t]*(?:static\s+|inline\s+)*(?:const\s+)?[\w:<>]+[ \t]+"
                        r"((?:INT_(?:[A-Za-z0-9]+_)?)?(?:" + HELPER_NAMES + r"))\s*"
                        r"\(\s*(?:const\s+)?std::w?string(?:_view)?\b[^;{)]*\)\s*\{", re.MULTILINE)
# A body that only hands over to the toolkit or to the converters of the HTTP and JSON libraries is a named entry
# point (a public routine, a folder's own wording), not a copy.
DELEGATION = re.compile(r"^\s*return\s+(?:plain::|HTP_|W_JSON_)[^;]*;\s*$", re.DOTALL)

# Files allowed to keep a copy for a time, with the copies they hold. Empty: every product file uses the toolkit; an
# entry is for a move in progress and goes when the move lands (a stale entry fails the check).
ALLOWED = {}


def body_after(text, brace):
    depth = 0
    for at in range(brace, len(text)):
        if text[at] == "{":
            depth += 1
        elif text[at] == "}":
            depth -= 1
            if depth == 0:
                return text[brace + 1:at]
    return text[brace + 1:]


def without_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def local_copies(root):
    """{relative path: {helper name, ...}} for every product file defining a copy of a toolkit helper."""
    found = {}
    for folder in PRODUCT:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(base, name)
                relative = os.path.relpath(path, root).replace(os.sep, "/")
                if relative in TOOLKIT:
                    continue
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in DEFINITION.finditer(text):
                    if not DELEGATION.match(without_comments(body_after(text, match.end() - 1))):
                        found.setdefault(relative, set()).add(match.group(1))
    return found


def violations(root, allowed):
    """Copies outside the allow-list, then allow-list entries that no longer hold the copy they name."""
    found = local_copies(root)
    new = sorted(f"{path}: {name}" for path, names in found.items() for name in names - allowed.get(path, set()))
    stale = sorted(f"{path}: {name}" for path, names in allowed.items() for name in names - found.get(path, set()))
    return new, stale


class TextHelpers(unittest.TestCase):
    def test_no_local_copies_outside_the_toolkit(self):
        new, stale = violations(ROOT, ALLOWED)
        self.assertEqual(new, [], "use the helpers of core/plain_text.h instead of these copies")
        self.assertEqual(stale, [], "these copies are gone: remove them from ALLOWED")

    def test_a_planted_copy_is_found(self):
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        os.makedirs(os.path.join(tree, "net"))
        os.makedirs(os.path.join(tree, "core"))
        with open(os.path.join(tree, "net", "copies.cpp"), "w", encoding="utf-8") as out:
            out.write("namespace {\n"
                      "std::string INT_Trim(const std::string& s) {\n"
                      "    return s.substr(s.find_first_not_of(' '));\n"
                      "}\n"
                      "std::wstring UpperW(std::wstring text) {\n"
                      "    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));\n"
                      "    return text;\n"
                      "}\n"
                      "std::string Lower(std::string s);\n"  # a declaration is no copy
                      "std::wstring Wide(const std::string& s) {\n"
                      "    return plain::Wide(s);  // hands over\n"
                      "}\n"
                      "std::string LowerBound(const std::string& s) {\n"  # another name that only starts alike
                      "    return s;\n"
                      "}\n"
                      "}  // namespace\n")
        with open(os.path.join(tree, "core", "plain_text.cpp"), "w", encoding="utf-8") as out:
            out.write("std::string Trim(const std::string& s) {\n    return s;\n}\n")
        self.assertEqual(violations(tree, {}), (["net/copies.cpp: INT_Trim", "net/copies.cpp: UpperW"], []))
        self.assertEqual(violations(tree, {"net/copies.cpp": {"INT_Trim", "UpperW", "ReplaceAll"}}),
                         ([], ["net/copies.cpp: ReplaceAll"]))


if __name__ == "__main__":
    unittest.main()
