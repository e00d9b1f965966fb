"""Runs the built Windows programs under Wine for black-box tests.

A Program is copied into a fresh work folder (so that its configuration, logs and key files land there), started
through scripts/wine, watched for a listening port or for its exit within a deadline, and stopped by its process id.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SOURCE = os.environ.get("VARNHOLT_SOURCE") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("VARNHOLT_BUILD") or os.path.join(SOURCE, "build")
WINE = os.path.join(SOURCE, "scripts", "wine")


def probe(*args):
    """One action of the window probe helper (find, text, command, ...; see tests/shell/helpers); its answer line."""
    done = subprocess.run([WINE, os.path.join(BUILD, "tests", "helpers", "shell_window_probe.exe")] +
                          [str(a) for a in args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60)
    return done.stdout.decode("utf-8", "replace").strip()


def free_port():
    """A loopback port that was free a moment ago."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_open(port, host="127.0.0.1"):
    try:
        with socket.create_connection((host, port), timeout=0.2):
            return True
    except OSError:
        return False


def windows_path(path):
    """The Z: drive path under which Wine sees a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# The least configuration a test server needs: its port, local only, and no built-in chat API (whose fixed default
# port would make two test servers collide).
def minimal_config(port):
    return {"port": port, "local_only": True, "EndpointSettings": {"BuiltinApiServer": {"Enabled": 0}}}


def tool_call(port, name, arguments, timeout=300):
    """The JSON-RPC "result" of one tools/call request to the server on the port."""
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                       "params": {"name": name, "arguments": arguments}}).encode()
    request = urllib.request.Request(f"http://127.0.0.1:{port}/mcp", data=body,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=timeout) as response:
        return json.loads(response.read())["result"]


def start_server(extra_config=None, args=(), timeout=60.0):
    """Starts Varnholt.exe on a free port with the minimal configuration plus extra_config; returns (program, port).
    Raises when it does not listen in time (the program is closed first)."""
    port = free_port()
    program = Program("Varnholt.exe")
    config = minimal_config(port)
    config.update(extra_config or {})
    with open(program.path("mcp_config.json"), "w") as out:
        json.dump(config, out)
    program.args = ["/CONFIG:" + windows_path(program.path("mcp_config.json"))] + list(args)
    program.start()
    if not program.wait_port(port, timeout):
        program.close()
        raise RuntimeError("Varnholt did not listen on port %d" % port)
    return program, port


# Runs a peer script of the unit tests: it reports through `announce`, finds the shared HTTP fake on its import path,
# and ends once its standard input closes (so a test that dies takes its peers along).
PEER_LAUNCHER = """
import os, sys, threading
sys.path.insert(0, %r)
def announce(value):
    print(value, flush=True)
def _watch():
    while sys.stdin.buffer.read(64):
        pass
    os._exit(0)
threading.Thread(target=_watch, daemon=True).start()
script = sys.argv[1]
exec(compile(open(script).read(), script, "exec"), {"announce": announce, "__name__": "peer"})
""" % os.path.join(SOURCE, "tests", "support", "peers")


class Peer:
    """A peer script (path below the source tree) run beside a test; lines holds its first `count` announcements.
    Raises when the peer ends before it has made them."""

    def __init__(self, script, count):
        self.process = subprocess.Popen([sys.executable, "-c", PEER_LAUNCHER, os.path.join(SOURCE, script)],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = []
        for _ in range(count):
            line = self.process.stdout.readline()
            if not line:
                self.stop()
                raise RuntimeError("%s ended after announcing %r" % (script, self.lines))
            self.lines.append(line.decode("utf-8").strip())

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


class Program:
    """One run of a built program in its own work folder."""

    def __init__(self, exe_name, args=(), exe_copy_name=None, keep_dir=False):
        self.workdir = tempfile.mkdtemp(prefix="vh_accept_")
        self.keep_dir = keep_dir
        self.exe = os.path.join(self.workdir, exe_copy_name or exe_name)
        shutil.copy2(os.path.join(BUILD, exe_name), self.exe)
        self.args = list(args)
        self.process = None
        self._stdout = open(os.path.join(self.workdir, "_stdout.txt"), "wb")
        self._stderr = open(os.path.join(self.workdir, "_stderr.txt"), "wb")

    def path(self, *parts):
        return os.path.join(self.workdir, *parts)

    def start(self, env=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.process = subprocess.Popen([WINE, self.exe] + self.args, cwd=self.workdir, env=full_env,
                                        stdin=subprocess.DEVNULL, stdout=self._stdout, stderr=self._stderr,
                                        start_new_session=True)
        return self

    def wait_port(self, port, timeout=30.0):
        """True once the port accepts connections; False when the program ends or the deadline passes."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if port_open(port):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.05)
        return False

    def wait_exit(self, timeout=30.0):
        """The exit code, or None when the program is still running at the deadline."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, grace=5.0):
        """Ends the program: a terminate signal first, then a kill when it does not end within the grace time."""
        if self.process and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            if self.wait_exit(grace) is None:
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.process.wait()
        return self.process.returncode if self.process else None

    def output(self):
        self._stdout.flush()
        self._stderr.flush()
        with open(self._stdout.name, "rb") as out, open(self._stderr.name, "rb") as err:
            return out.read(), err.read()

    def files(self):
        found = []
        for root, _, names in os.walk(self.workdir):
            for name in names:
                found.append(os.path.relpath(os.path.join(root, name), self.workdir))
        return sorted(found)

    def close(self):
        self.stop()
        self._stdout.close()
        self._stderr.close()
        if not self.keep_dir:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
