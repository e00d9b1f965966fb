// A picture of a window's client area as the screen shows it (under Xvfb), for the window tests: colours sampled
// at known places and the picture kept as a BMP under build/test-results/screenshots for the eye.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testenv {

struct ClientShot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first

    // True when the pixel lies within `tolerance` of the colour in each component (fonts and edges vary).
    bool Near(int x, int y, COLORREF colour, int tolerance = 8) const;
    // Writes build/test-results/screenshots/<fileName>; true when written.
    bool Save(const std::wstring& fileName) const;
};

// Dispatches the calling thread's messages for ms milliseconds.
void PumpMessagesFor(DWORD ms);

// Pumps the calling thread's messages for settleMs (the X server shows what was painted only after that), then
// copies the client area from the screen. Empty (width 0) when the copy failed.
ClientShot CaptureClient(HWND window, DWORD settleMs = 700);

}  // namespace testenv
