// What the trade console's buttons, boxes, edits and combos do, and what it does with the quick start's request.
// Each command is a fixed sequence of calls into the console engine, the settings hub entry points, the learning
// lab, the manual platform or the IQ runtime; the window itself decides nothing about trading. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The "Details..." box (no owner, information icon, OK); nullptr restores MessageBoxW.
using KT_ConsoleDetailsBoxFn = int (*)(const std::string& text, const std::string& caption, UINT style);
void KT_SetConsoleDetailsBox(KT_ConsoleDetailsBoxFn fn);

// Runs the command of control `id` with notification `code`; false for a control or notification without one.
bool KT_ConsoleCommand(HWND console, int32_t id, UINT code);
// The quick start's request after it opened the console: 1 one decision, 2 paper, 3 live automation.
void KT_ConsoleQuickAction(HWND console, WPARAM action);

// The shared IQ chain after a click on "BetterPrompt" or "MultiVote": "betterprompt" goes first, "multivote" last,
// an unchecked step leaves the list (only items equal to it); the result is a clean comma list.
std::string INT_KT_EditIqChain(const std::string& chain, bool betterPrompt, bool multiVote);
