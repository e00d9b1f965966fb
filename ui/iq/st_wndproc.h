// The IQTools page's message handler and its way in: the Settings Hub passes its timer tick and the completion
// messages of the page's workers to INT_ST_WndProc, and INT_ST_OpenIQToolsPage opens the hub at the page.
// Window thread of the hub only.
#pragma once

#include <windows.h>

#include <cstdint>

// The hub's timer 1, WM_ST_TRANSCRIBE_DONE, WM_ST_RUN_DONE and WM_ST_DELETE_DONE: 0; anything else goes to
// DefWindowProc.
LRESULT INT_ST_WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Gives the Settings Hub this handler, the page's host window (where orphaned worker completions go), and its
// Scheduler page the timed result refresh and the trace view.
void INT_ST_InstallHubHooks();
// Opens the Settings Hub at its Scheduler page (the IQTools page), or brings the open hub there.
void INT_ST_OpenIQToolsPage(HWND owner);
