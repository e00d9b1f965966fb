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

# Trim, Lower and Upper start other names too (TrimOr, LowerBound, UpperLimit), so a helper's name is the verb
# followed only by words that say which end, which characters, which alphabet or encoding, or what is trimmed:
# TrimRight, TrimRightBlanks, INT_TrimTrailing, TrimChars, TrimSplitItem, WTrim, LowerTrimmed, UpperUtf8,
# LowerExtension, INT_Data_FoldUpper. ReplaceAll counts with an InPlace form; the conversions count by their exact
# names.
ALPHABET_WORDS = "W|Wide|A|Ascii|Ansi|Utf8|Unicode|Text"
TRIM_WORDS = ("Right|Left|Trailing|Leading|Ends|Chars|Blank|Blanks|Space|Spaces|White|Controls|CrLf|Horizontal|"
              "Lower|Upper|Split|Item|Field|Token|Line|" + ALPHABET_WORDS)
CASE_WORDS = "Case|Trim|Trimmed|Extension|" + ALPHABET_WORDS
TRIM_NAMES = r"W?Trim(?:" + TRIM_WORDS + r")*"
CASE_NAMES = r"(?:To|W|Fold)?(?:Lower|Upper)(?:" + CASE_WORDS + r")*"
REPLACE_NAMES = r"ReplaceAll(?:[A-Za-z0-9]*InPlace)?"
CONVERSION_NAMES = ("AnsiToWide|WideToAnsi|Utf8ToWide|WideToUtf8|Utf8ToAnsi|AnsiToUtf8|ToAnsi|ToWide|FromWide|Widen|"
                    "Wide|Utf8")
HELPER_NAMES = "|".join((TRIM_NAMES, CASE_NAMES, REPLACE_NAMES, CONVERSION_NAMES))
# A definition at the start of a line: a return type, the helper's name (bare, or behind module tags such as INT_,
# INT_Memory_, SSH_INT_ or CU_; the HTTP and JSON libraries' own converters, which the toolkit is built on, are no
# copies), parameters that begin with a string (helpers of single characters are another matter) and the opening
# brace. The name must end where the helper's name ends: LowerBound is no Lower.
DEFINITION = re.compile(r"^[ \t]*(?:static\s+|inline\s+)*(?:const\s+)?[\w:<>]+[ \t]+"
                        r"(?!(?:HTP|W_JSON)_(?:" + CONVERSION_NAMES + r")\b)"
                        r"((?:[A-Z][A-Za-z0-9]*_)*(?:" + HELPER_NAMES + r"))\s*"
                        r"\(\s*(?:const\s+)?std::w?string(?:_view)?\b[^;{)]*\)\s*\{", re.MULTILINE)
# A body that only hands over to the toolkit or to the converters of the HTTP and JSON libraries, returning its
# result or storing it in the text it was given, is a named entry point (a public routine, a folder's own wording),
# not a copy.
DELEGATION = re.compile(r"^\s*(?:return\s+|\w+\s*=\s*)(?:plain::|HTP_|W_JSON_)[^;]*;\s*$", re.DOTALL)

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
                      "std::string SSH_INT_TrimRight(const std::string& text) {\n"
                      "    return text.substr(0, text.find_last_not_of(' ') + 1);\n"
                      "}\n"
                      "void CU_ReplaceAllInPlace(std::string& text, const std::string& a, const std::string& b) {\n"
                      "    for (size_t at = text.find(a); at != std::string::npos; at = text.find(a, at + b.size()))\n"
                      "        text.replace(at, a.size(), b);\n"
                      "}\n"
                      "void TrimRight(std::string& text) {\n"
                      "    text = plain::TrimRight(text);  // hands over in place\n"
                      "}\n"
                      "std::wstring INT_TrimOr(const std::wstring& s, const std::wstring& fallback) {\n"  # starts alike
                      "    return s.empty() ? fallback : s;\n"
                      "}\n"
                      "}  // namespace\n")
        with open(os.path.join(tree, "core", "plain_text.cpp"), "w", encoding="utf-8") as out:
            out.write("std::string Trim(const std::string& s) {\n    return s;\n}\n")
        self.assertEqual(violations(tree, {}), (["net/copies.cpp: CU_ReplaceAllInPlace", "net/copies.cpp: INT_Trim",
                                                 "net/copies.cpp: SSH_INT_TrimRight", "net/copies.cpp: UpperW"], []))
        planted = {"INT_Trim", "UpperW", "SSH_INT_TrimRight", "CU_ReplaceAllInPlace"}
        self.assertEqual(violations(tree, {"net/copies.cpp": planted | {"ReplaceAll"}}),
                         ([], ["net/copies.cpp: ReplaceAll"]))


if __name__ == "__main__":
    unittest.main()
