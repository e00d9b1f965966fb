"""Runs one acceptance test module with unittest and writes a JUnit file that scripts/test counts.

usage: run_suite.py <test_module.py> <junit.xml>
"""

import importlib.util
import os
import sys
import time
import unittest
from xml.sax.saxutils import quoteattr, escape


class _Recorder(unittest.TextTestResult):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.cases = []
        self._started = 0.0

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def _record(self, test, outcome, detail=""):
        self.cases.append((test.id(), time.monotonic() - self._started, outcome, detail))

    def addSuccess(self, test):
        super().addSuccess(test)
        self._record(test, "passed")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._record(test, "failed", self._exc_info_to_string(err, test))

    def addError(self, test, err):
        super().addError(test, err)
        self._record(test, "failed", self._exc_info_to_string(err, test))

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self._record(test, "skipped", reason)

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self._record(test, "failed", "unexpected success")


def write_junit(path, suite_name, cases):
    failures = sum(1 for c in cases if c[2] == "failed")
    skipped = sum(1 for c in cases if c[2] == "skipped")
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        out.write(f'<testsuites><testsuite name={quoteattr(suite_name)} tests="{len(cases)}" '
                  f'failures="{failures}" skipped="{skipped}">\n')
        for name, seconds, outcome, detail in cases:
            out.write(f'  <testcase name={quoteattr(name)} time="{seconds:.3f}">')
            if outcome == "failed":
                out.write(f'<failure message="failed">{escape(detail)}</failure>')
            elif outcome == "skipped":
                out.write(f'<skipped message={quoteattr(detail)}/>')
            out.write('</testcase>\n')
        out.write('</testsuite></testsuites>\n')


def main():
    module_path, junit_path = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.dirname(os.path.abspath(module_path)))
    name = os.path.splitext(os.path.basename(module_path))[0]
    spec = importlib.util.spec_from_file_location(name, module_path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module  # unittest finds setUpModule through sys.modules
    spec.loader.exec_module(module)
    suite = unittest.defaultTestLoader.loadTestsFromModule(module)
    runner = unittest.TextTestRunner(verbosity=2, resultclass=_Recorder)
    result = runner.run(suite)
    write_junit(junit_path, name, result.cases)
    sys.exit(0 if result.wasSuccessful() and result.testsRun > 0 else 1)


if __name__ == "__main__":
    main()
