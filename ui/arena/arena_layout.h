// The Dialog Arena's four tabs (0 Setup, 1 Debate, 2 Logs, 3 Thinking): which controls each tab and view shows,
// and where each visible control goes for the window's client size and DPI. Both answers are pure functions of a
// small state record, so they are testable without a window; DialogForm_ApplyTabVisibility and Layout read the
// state from the arena window and apply the answers to its controls. Window thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct DialogViewState {
    int32_t tab = 0;  // any value outside 0..3 counts as 0
    bool arenaView = false;
    bool showThinking = false;  // the "Show Thinking" box itself; it counts only in the arena view
    int32_t debateView = 0;     // 0 transcript, 1 participants
    bool slotCUsed = false;
    int32_t leftPane = 1;   // 1 A, 2 B, 3 C
    int32_t rightPane = 2;  // likewise
};

struct DialogPlacement {
    int32_t id = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Every id that the state shows; the rest are hidden.
std::vector<int32_t> DialogForm_VisibleControls(const DialogViewState& state);
// Every control the current tab places (in pixels), for a client area of width × height at the DPI.
std::vector<DialogPlacement> DialogForm_ComputeLayout(const DialogViewState& state,
                                                      int32_t width,
                                                      int32_t height,
                                                      int32_t dpi);
// (n × dpi + 48) / 96, 0 for 0.
int32_t DialogForm_ScaleBy(int32_t dpi, int32_t n);

// --- on the arena window
DialogViewState DialogForm_ReadViewState(HWND window);
void DialogForm_ApplyTabVisibility(HWND window);
void Layout(HWND window);
