// The IQTools page's message handler and its way in: the Settings Hub passes its timer tick and the completion
// messages of the page's workers to INT_ST_WndProc, and INT_ST_OpenIQToolsPage opens the hub at the page.
// Window thread of the hub only.
#pragma once

#include <windows.h>

#include <cstdint>

// Opens the Settings Hub at its Scheduler page (the IQTools page), or brings the open hub there.
void INT_ST_OpenIQToolsPage(HWND owner);
