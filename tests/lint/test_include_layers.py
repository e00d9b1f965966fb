"""Include direction: a product folder may include its own layer and the layers below it, never one above.

The layers run from the bottom up. Folders of one layer are peers and may include each other. A file that wires
families together (a composition root) may include any layer; every other upward include that stands today is
listed by file below with its reason, so that a new one fails."""

import os
import re
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

LAYERS = [
    ["core"],  # containers, base routines, per-thread slots
    ["json"],  # JSON documents and tool-argument readers
    ["net"],  # HTTP client, server-side HTTP, sockets, clipboard text
    ["config"],  # mcp_config.json, key store, UTL_ utilities
    ["server"],  # MCP protocol server: JSON-RPC, sessions, activity, result builders, locks
    ["ai/providers"],  # clients of the outside AI services; they know nothing of tools
    ["tools/registry"],  # tool tables, tool I/O and result payloads that every family builds on
    # Tool families. They share helpers across family lines (paths, regex dialect, memory store), so they are peers.
    ["tools/system", "tools/files", "tools/data", "tools/computer_use", "tools/math", "tools/web", "tools/sftp",
     "tools/mail", "tools/office", "script"],
    ["ai/local"],  # LM Studio client, endpoint profiles and chat routing; its tool-call loop offers the tools
    ["ai/iq"],  # IQ task runtime and reasoning tools
    ["timers"],  # timed prompts run through the IQ runtime
    ["calendar"],
    ["trading/exchanges"],
    ["trading/intelligence"],
    ["trading/console", "trading/hub"],  # the console engine and the hub's strategies call each other
    ["trading/ui", "ui/chat", "ui/arena", "ui/iq", "ui/cloud"],  # windows
    ["shell"],  # program main, main window, console modes
    ["editor"],  # the configuration editor's program
]

# Files that wire families together; they may include any layer.
COMPOSITION_ROOTS = {
    "server/lifecycle.cpp": "MCP_Init starts every subsystem, has each family register and installs the hooks",
    "server/tools_call.cpp": "tools/call resolves the name and hands the call to the router",
    "tools/registry/dispatch.cpp": "the router: one family dispatcher per category",
    "tools/registry/registry.cpp": "calls every family's registration function in its fixed order",
    "tools/registry/timer_bridge.cpp": "runs a TimerTools tool through the family's dispatcher, as the router does",
    "ai/iq/iq_register.cpp": "the IQ category registers the TradingIQ, TradingAI and TradingKraken tools",
    "ai/iq/iq_dispatch.cpp": "the IQ category dispatches the TradingIQ, TradingAI and TradingKraken tools",
    "ai/local/lms_tools.cpp": "the local model's tool-call loop offers the registered tools and dispatches them",
    "server/chat_api_upstream.cpp": "the built-in chat API's answers come from the LM Studio client and the IQ runtime",
}

# Upward includes that stand today outside the composition roots, by file: each is a dependency to turn into a
# registration or a callback set by a composition root. Listed per header, so a new upward include still fails.
KNOWN_UPWARD = {
    # The server answers tools/list from the registry's cached list and reads the registration mode.
    "server/jsonrpc.cpp": ["tools/registry/reg_mode.h", "tools/registry/tools_list.h"],
    "server/methods.cpp": ["tools/registry/tool_io_memory.h", "tools/registry/tools_list.h"],
    "server/proactive.cpp": ["tools/registry/reg_mode.h", "tools/registry/tools_list.h"],
    # The script task handlers report and update the script runner's jobs and hand scripts to its front end.
    "server/task_handlers.cpp": ["script/jobs.h", "script/task_run.h"],
    # The listener thread creates the main log window and takes its accept notifications.
    "server/listener.cpp": ["shell/main_window.h"],
    # The tools/list payload describes the assistant tool from the knowledge base.
    "tools/registry/tools_list.cpp": ["script/assistant.h"],
    # Screen vision asks the local model through the LM Studio client.
    "tools/computer_use/cu_vision.cpp": ["ai/local/lms_selector.h", "ai/local/lms_state.h", "ai/local/lms_tools.h"],
    # Registration in LM Studio's mcp.json reports to the main window.
    "ai/local/lms_registration.cpp": ["shell/main_window.h"],
    # IQ execution reads timer records (IQ timer jobs), the trade console's settings and exchange pair names.
    "ai/iq/iq_exec_chain.cpp": ["timers/timer_schedule.h", "trading/console/kt_settings.h"],
    "ai/iq/iq_exec_worker.cpp": ["timers/timer_store.h"],
    "ai/iq/iq_result_text.cpp": ["timers/timer_store.h"],
    "ai/iq/iq_ensemble.cpp": ["trading/exchanges/exch_common.h"],
    # Every road that places an order passes the live-order gate, which lives with the hub's controls.
    "trading/exchanges/binance_client.cpp": ["trading/hub/controls/live_order_gate.h"],
    "trading/exchanges/cloud_handlers.cpp": ["trading/hub/controls/live_order_gate.h"],
    "trading/exchanges/kraken_client.cpp": ["trading/hub/controls/live_order_gate.h"],
    "trading/intelligence/tiq_execution.cpp": ["trading/hub/controls/live_order_gate.h",
                                               # and records each routed decision as the hub's run artifact
                                               "trading/hub/artifacts/run_artifacts.h"],
    "trading/intelligence/tradingai_menu.cpp": ["trading/hub/controls/live_order_gate.h"],
    # The trade console's model lists and its guard word are the IQ dialogs' own: the provider keys, the client
    # preparation, the cloud model-list cache and the canonical guard profiles.
    "trading/console/kt_models.cpp": ["ui/iq/st_models.h"],
    "trading/console/kt_lists.cpp": ["ui/iq/st_combos.h"],
    # TradingIQ's micro cycle uses the hub's swing strategy gate and identity.
    "trading/intelligence/tiq_micro.h": ["trading/hub/strategy/swing_gate.h", "trading/hub/strategy/swing_identity.h"],
}


def layer_ranks():
    ranks = {}
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            ranks[folder] = rank
    return ranks


RANKS = layer_ranks()
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The layer folder a root-relative path belongs to (the longest listed prefix), or None."""
    parts = path.split("/")
    for length in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:length])
        if folder in RANKS:
            return folder
    return None


def product_files(root):
    tops = sorted({folder.split("/")[0] for folder in RANKS})
    for top in tops:
        for base, dirs, names in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.relpath(os.path.join(base, name), root).replace(os.sep, "/")


def violations(root, roots=None, known=None):
    """Every upward include under `root` as 'file:line: folder (layer n) includes header (folder, layer m)', plus
    files outside every layer."""
    roots = COMPOSITION_ROOTS if roots is None else roots
    known = KNOWN_UPWARD if known is None else known
    found = []
    for path in product_files(root):
        source = folder_of(path)
        if source is None:
            found.append(f"{path}: its folder is in no layer")
            continue
        if path in roots:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                target = folder_of(header)
                if target is None or RANKS[target] <= RANKS[source] or header in known.get(path, ()):
                    continue
                found.append(f"{path}:{number}: {source} (layer {RANKS[source]}) includes {header} "
                             f"({target}, layer {RANKS[target]})")
    return found


class IncludeLayers(unittest.TestCase):
    def test_no_upward_includes_in_the_product(self):
        self.assertEqual(violations(ROOT), [])

    def test_allowances_name_existing_files(self):
        missing = [path for path in list(COMPOSITION_ROOTS) + list(KNOWN_UPWARD)
                   if not os.path.isfile(os.path.join(ROOT, path))]
        self.assertEqual(missing, [])

    def test_a_planted_upward_include_fails(self):
        with tempfile.TemporaryDirectory() as root:
            def write(path, text):
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                    out.write(text)

            write("json/parser.cpp", '#include "json/json.h"\n#include <string>\n  #include "server/methods.h"\n')
            write("json/load.cpp", '#include "core/log.h"\n#include "core/containers.h"\n')  # a lower layer: allowed
            write("tools/registry/dispatch.cpp", '#include "trading/hub/hub_tools.h"\n')  # composition root
            write("tools/files/read.cpp", '#include "tools/data/regex.h"\n#include "ai/iq/iq_tasks.h"\n')
            write("trading/hub/controls/gate.cpp", '#include "shell/main_window.h"\n')
            write("trading/newdesk/desk.cpp", "\n")
            known = {"tools/files/read.cpp": ["ai/iq/iq_tasks.h"]}
            self.assertEqual(violations(root, roots={"tools/registry/dispatch.cpp": ""}, known=known), [
                "json/parser.cpp:3: json (layer 1) includes server/methods.h (server, layer 4)",
                f"trading/hub/controls/gate.cpp:1: trading/hub (layer {RANKS['trading/hub']}) includes "
                f"shell/main_window.h (shell, layer {RANKS['shell']})",
                "trading/newdesk/desk.cpp: its folder is in no layer",
            ])
            # The same tree without the allowances: the known line and the root's include fail too.
            self.assertEqual(len(violations(root, roots={}, known={})), 5)


if __name__ == "__main__":
    unittest.main()
