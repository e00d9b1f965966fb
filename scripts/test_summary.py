"""Counts the results of one scripts/test run and prints the closing line.

Every test program and acceptance suite writes a JUnit file into build/test-results/. A CTest entry that failed
without leaving a file (a crash, a time-out, a program that would not start) counts as one failed test.
usage: test_summary.py <results dir> <ctest failed-tests log>
"""

import glob
import os
import sys
import xml.etree.ElementTree as ET


def count_file(path):
    passed = failed = skipped = 0
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        return 0, 1, 0
    for case in root.iter("testcase"):
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
        elif case.find("skipped") is not None or case.get("result") == "skipped" or case.get("status") == "notrun":
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def print_stopped(results_dir):
    """Shows the end of what each program printed before the launcher stopped it for hanging."""
    for path in sorted(glob.glob(os.path.join(results_dir, "*.stopped-*.log"))):
        with open(path, errors="replace") as log:
            tail = log.read().splitlines()[-40:]
        print(f"test_summary: {os.path.basename(path).split('.stopped-')[0]} hung and was stopped; its last lines:")
        for line in tail:
            print("  " + line)


def main():
    results_dir, failed_log = sys.argv[1], sys.argv[2]
    print_stopped(results_dir)
    totals = [0, 0, 0]
    counted = set()
    for path in sorted(glob.glob(os.path.join(results_dir, "*.xml"))):
        name = os.path.splitext(os.path.basename(path))[0]
        p, f, s = count_file(path)
        totals[0] += p
        totals[1] += f
        totals[2] += s
        counted.add((name, f > 0))
    if os.path.exists(failed_log):
        with open(failed_log) as log:
            for line in log:
                name = line.strip().split(":", 1)[-1]
                if name and (name, True) not in counted:
                    print(f"test_summary: {name} failed without a test result (crash or time-out)")
                    totals[1] += 1
    line = f"{totals[0]} passed, {totals[1]} failed"
    if totals[2]:
        line += f", {totals[2]} skipped"
    print(line)
    return 1 if totals[1] else 0


if __name__ == "__main__":
    sys.exit(main())
