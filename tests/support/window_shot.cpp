/*
 * Copies a window's client area from the screen into a pixel vector, which can then be sampled at
 * single points or written out as a BMP. CaptureClient repaints the window and lets its messages
 * run before it copies. The capture and the saved file use the same header layout, so the pixels
 * go to disk in the order they were captured.
 */
#include "support/window_shot.h"

#include <cstdlib>

#include "support/test_env.h"

namespace testenv {

namespace {

BITMAPINFO TopDownInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row, so pixel (x, y) sits at y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return info;
}

}  // namespace

void PumpMessagesFor(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    // The queue is emptied before the deadline is looked at again, so slow handlers can stretch
    // the call beyond ms. The sleep keeps the wait from spinning.
    while (GetTickCount64() < until) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

bool ClientShot::Near(int x, int y, COLORREF colour, int tolerance) const {
    // An empty shot has width 0, so every point is outside it and no colour matches.
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return false;
    }
    const uint32_t rgb = pixels[static_cast<size_t>(y) * width + x];
    // COLORREF keeps red in the low byte while the pixel keeps blue there, so the components are
    // compared one by one.
    return std::abs(static_cast<int>((rgb >> 16) & 0xFF) - GetRValue(colour)) <= tolerance &&
           std::abs(static_cast<int>((rgb >> 8) & 0xFF) - GetGValue(colour)) <= tolerance &&
           std::abs(static_cast<int>(rgb & 0xFF) - GetBValue(colour)) <= tolerance;
}

bool ClientShot::Save(const std::wstring& fileName) const {
    const std::wstring results = TestBinDir() + L"\\..\\test-results";
    // CreateDirectoryW makes one level only, so the parent comes first. The results are ignored
    // because the folders may already exist.
    CreateDirectoryW(results.c_str(), nullptr);
    CreateDirectoryW((results + L"\\screenshots").c_str(), nullptr);
    const BITMAPINFO info = TopDownInfo(width, height);
    const size_t bytesOfPixels = pixels.size() * 4;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes: 32-bit images need no
    // palette, and their rows no padding.
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = static_cast<DWORD>(file.bfOffBits + bytesOfPixels);
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof(file));
    bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
    for (uint32_t pixel : pixels) {
        const uint32_t opaque = pixel | 0xFF000000u;  // viewers must not read the spare byte as alpha
        bytes.append(reinterpret_cast<const char*>(&opaque), 4);
    }
    return WriteBytes(results + L"\\screenshots\\" + fileName, bytes);
}

ClientShot CaptureClient(HWND window, DWORD settleMs) {
    ClientShot shot;
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessagesFor(settleMs);
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    // The copy reads from the screen, so the client corner is needed in screen coordinates. The
    // client rectangle starts at 0,0, so its right and bottom are the size.
    ClientToScreen(window, &origin);
    const int width = client.right;
    const int height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = TopDownInfo(width, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        // A bitmap must not be deleted while it is selected into a device context.
        SelectObject(memory, old);
        const uint32_t* from = static_cast<const uint32_t*>(bits);
        shot.pixels.assign(from, from + static_cast<size_t>(width) * height);
        for (uint32_t& pixel : shot.pixels) {
            // Clears the spare byte, so that a pixel is exactly 0x00RRGGBB.
            pixel &= 0xFFFFFF;
        }
        shot.width = width;
        shot.height = height;
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

}  // namespace testenv
