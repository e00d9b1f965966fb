"""Runs the fake LM Studio of the LM Studio client tests as the upstream of the built-in chat API in acceptance runs.

usage: chat_upstream.py   (prints the fake's port on its first line; ends when its standard input closes, so a test
that dies takes the fake with it)
"""

import os
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FAKE = os.path.join(ROOT, "tests", "ai", "local", "peers", "fake_lmstudio.py")
sys.path.insert(0, os.path.join(ROOT, "tests", "support", "peers"))


def announce(value):
    print(value, flush=True)


def watch_stdin():
    while sys.stdin.buffer.read(64):
        pass
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
with open(FAKE) as source:
    exec(compile(source.read(), FAKE, "exec"), {"announce": announce, "__name__": "fake_lmstudio"})
