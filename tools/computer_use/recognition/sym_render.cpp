// Screen recognition: text drawn into captures (the templates of text finding), inversion, the dark/light analysis
// of a capture, and the one-call text search on the primary screen. Everything runs on the calling thread with
// GDI objects it creates and releases itself.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/container_mem.h"
#include "tools/computer_use/recognition/sym_internal.h"
#include "tools/computer_use/recognition/sym_match.h"

namespace {

constexpr size_t kMaxFaceBytes = 63;   // LOGFONT face names hold 63 characters and the terminator
constexpr size_t kMaxTextBytes = 255;  // the longest text drawn into one template

}  // namespace

// Draws the text black on white, at (2, 2) of a bitmap 4 pixels larger than its extent, into a new 32-bit capture.
// Every DC, font and section is released on every path; a failure leaves the capture without pixels.
int32_t SYM_RenderTextToBitmap(const std::string& text,
                               const std::string& faceName,
                               int32_t height,
                               int32_t bold,
                               SymCapture& capture) {
    const char* fn = "SYM_RenderTextToBitmap";
    if (text.empty() || faceName.empty() || height <= 0) {
        return SYM_SetError(fn, "Invalid parameters", kSymErrInvalid);
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        return SYM_SetError(fn, "CreateCompatibleDC failed", kSymErrSystem);
    }
    const std::string face = faceName.substr(0, kMaxFaceBytes);
    const std::string drawn = text.substr(0, kMaxTextBytes);
    HFONT font = CreateFontA(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face.c_str());
    if (!font) {
        DeleteDC(dc);
        return SYM_SetError(fn, "CreateFontA failed", kSymErrSystem);
    }
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, drawn.c_str(), static_cast<int>(drawn.size()), &extent);
    const int32_t width = std::max<int32_t>(1, extent.cx + 4);
    const int32_t bitmapHeight = std::max<int32_t>(1, extent.cy + 4);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -bitmapHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section || !bits) {
        if (section) {
            DeleteObject(section);
        }
        SelectObject(dc, oldFont);
        DeleteObject(font);
        DeleteDC(dc);
        return SYM_SetError(fn, "CreateDIBSection failed", kSymErrNoMemory);
    }
    HGDIOBJ oldBitmap = SelectObject(dc, section);
    RECT all = {0, 0, width, bitmapHeight};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, 2, 2, drawn.c_str(), static_cast<int>(drawn.size()));
    GdiFlush();  // the section's bits are read directly below

    uint8_t* pixels = INT_SYM_AllocPixels(width, bitmapHeight);
    if (pixels) {
        std::memcpy(pixels, bits, static_cast<size_t>(width) * bitmapHeight * 4);
    }
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(section);
    DeleteObject(font);
    DeleteDC(dc);
    if (!pixels) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    capture.pixels = pixels;
    INT_SYM_SetCaptureSize(capture, width, bitmapHeight, INT_SYM_TimeStampNow());
    return kSymOk;
}

// The text template of text finding: regular weight, inverted (light on dark) when invert is exactly 1.
int32_t SYM_RenderTextTemplate(const std::string& text,
                               const std::string& faceName,
                               int32_t height,
                               int32_t invert,
                               SymCapture& capture) {
    const int32_t rc = SYM_RenderTextToBitmap(text, faceName, height, 0, capture);
    if (rc == kSymOk && invert == 1) {
        SYM_InvertCapture(capture);
    }
    return rc;
}

int32_t SYM_InvertCapture(SymCapture& capture) {
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return kSymOk;
    }
    const int64_t n = static_cast<int64_t>(capture.width) * capture.height;
    for (int64_t i = 0; i < n; ++i) {
        uint8_t* p = capture.pixels + i * 4;
        p[0] = static_cast<uint8_t>(255 - p[0]);
        p[1] = static_cast<uint8_t>(255 - p[1]);
        p[2] = static_cast<uint8_t>(255 - p[2]);
    }
    return kSymOk;
}

// isDark when the mean luminance of up to about 60000 evenly spread pixels is below 128; confidence is the
// distance from 128 as a fraction of 128 (at most 1).
int32_t SYM_AnalyzeCaptureTheme(const SymCapture& capture, int32_t& isDark, double& confidence) {
    const char* fn = "SYM_AnalyzeCaptureTheme";
    isDark = 0;
    confidence = 0.0;
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return SYM_SetError(fn, "Invalid capture", kSymErrInvalid);
    }
    const int64_t n = static_cast<int64_t>(capture.width) * capture.height;
    if (n <= 0) {
        return SYM_SetError(fn, "Invalid pixel count", kSymErrInvalid);
    }
    const int64_t step = std::max<int64_t>(1, n / 60000);
    int64_t sum = 0;
    int64_t samples = 0;
    for (int64_t i = 0; i < n; i += step) {
        const uint8_t* p = capture.pixels + i * 4;
        sum += (30 * p[2] + 59 * p[1] + 11 * p[0]) / 100;
        ++samples;
    }
    if (samples == 0) {
        return SYM_SetError(fn, "Theme sampling failed", kSymErrSystem);
    }
    const double mean = static_cast<double>(sum) / static_cast<double>(samples);
    isDark = mean < 128.0 ? 1 : 0;
    confidence = std::min(1.0, std::fabs(mean - 128.0) / 128.0);
    return kSymOk;
}

// Renders the text, captures the primary screen and template-matches on the calling thread. Returns the first
// failing step's code; both captures are freed on every path.
int32_t SYM_FindTextOnScreen(const std::string& text,
                             const std::string& faceName,
                             int32_t height,
                             double threshold,
                             SymMatchList& list) {
    list.count = 0;
    SymCapture templ;
    int32_t rc = SYM_RenderTextToBitmap(text, faceName, height, 0, templ);
    if (rc != kSymOk) {
        return rc;
    }
    SymCapture screen;
    rc = SYM_CapturePrimaryScreen(screen);
    if (rc == kSymOk) {
        rc = SYM_TemplateMatch(screen, templ, threshold, list);
    }
    SYM_FreeCapture(screen);
    SYM_FreeCapture(templ);
    return rc;
}
