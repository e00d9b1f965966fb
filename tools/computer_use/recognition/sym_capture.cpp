// Screen recognition: module state, the per-thread error report, and everything that fills a SymCapture from the
// screen, a window or a bitmap string, plus grey conversion and BMP writing.
//
// State: the initialised flag is process-wide and unlocked (the host starts and stops the module around every other
// use, never beside it). The last error is per thread. Captures keep no shared state, so any thread may capture into
// its own record at any time.
#include "tools/computer_use/recognition/sym_capture.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/container_mem.h"
#include "core/thread_slot.h"
#include "tools/computer_use/recognition/sym_internal.h"
#include "tools/computer_use/recognition/sym_symbols.h"

namespace {

struct SymErrorState {
    int32_t code = 0;
    std::string text;
};

ThreadSlot<SymErrorState> g_errors;  // the calling thread's last error
SymErrorState& LastError() {
    return g_errors.Get();
}
bool g_initialized = false;  // set by SYM_Initialize, cleared by SYM_Shutdown; no lock (see above)

HANDLE INT_SYM_CreateThread(LPTHREAD_START_ROUTINE routine, LPVOID param) {
    return CreateThread(nullptr, 0, routine, param, 0, nullptr);
}

// Set by tests before any search runs, never while one does.
std::atomic<SymThreadStarter> g_threadStarter{INT_SYM_CreateThread};

constexpr int64_t kMaxCaptureBytes = std::numeric_limits<int32_t>::max();  // MemAlloc takes a 32-bit size
constexpr int32_t kBmpHeaderBytes = 54;

void INT_SYM_PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

void INT_SYM_PutU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

uint32_t INT_SYM_GetU32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    }
    return v;
}

// Messages of the GDI copy steps differ between screen and window captures.
struct CopyTexts {
    const char* memoryDc;
    const char* bitmap;
};
constexpr CopyTexts kScreenTexts = {"Failed to create memory DC", "Failed to create bitmap"};
constexpr CopyTexts kWindowTexts = {"CreateCompatibleDC failed", "CreateCompatibleBitmap failed"};

// Copies width x height pixels at (x, y) of sourceDc into a new 32-bit top-down buffer in capture. The caller
// releases sourceDc; everything created here is released on every path, and a failure leaves no buffer.
int32_t INT_SYM_CopyFromDc(const char* fn,
                           const CopyTexts& texts,
                           HDC sourceDc,
                           int32_t x,
                           int32_t y,
                           int32_t width,
                           int32_t height,
                           SymCapture& capture) {
    HDC memDc = CreateCompatibleDC(sourceDc);
    if (!memDc) {
        return SYM_SetError(fn, texts.memoryDc, kSymErrSystem);
    }
    HBITMAP bitmap = CreateCompatibleBitmap(sourceDc, width, height);
    if (!bitmap) {
        DeleteDC(memDc);
        return SYM_SetError(fn, texts.bitmap, kSymErrSystem);
    }
    HGDIOBJ previous = SelectObject(memDc, bitmap);
    const BOOL copied = BitBlt(memDc, 0, 0, width, height, sourceDc, x, y, SRCCOPY);
    SelectObject(memDc, previous);
    if (!copied) {
        DeleteObject(bitmap);
        DeleteDC(memDc);
        return SYM_SetError(fn, "BitBlt failed", kSymErrSystem);
    }
    uint8_t* pixels = INT_SYM_AllocPixels(width, height);
    if (!pixels) {
        DeleteObject(bitmap);
        DeleteDC(memDc);
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines = GetDIBits(sourceDc, bitmap, 0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memDc);
    if (lines == 0) {
        MemFree(pixels);
        capture.pixels = nullptr;
        return SYM_SetError(fn, "GetDIBits failed", kSymErrSystem);
    }
    capture.pixels = pixels;
    INT_SYM_SetCaptureSize(capture, width, height, INT_SYM_TimeStampNow());
    return kSymOk;
}

int32_t INT_SYM_WindowRect(const char* fn, HWND window, RECT& rect) {
    if (!window) {
        return SYM_SetError(fn, "Invalid window handle", kSymErrInvalid);
    }
    if (!GetWindowRect(window, &rect)) {
        return SYM_SetError(fn, "GetWindowRect failed", kSymErrSystem);
    }
    if (rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0) {
        return SYM_SetError(fn, "Invalid window dimensions", kSymErrSystem);
    }
    return kSymOk;
}

// Fills capture from a string of a 32-bit width, a 32-bit height and exactly width x height 32-bit pixels.
int32_t INT_SYM_FromPixelString(const std::string& s, int32_t width, int32_t height, SymCapture& capture) {
    uint8_t* pixels = INT_SYM_AllocPixels(width, height);
    if (!pixels) {
        return SYM_SetError("SYM_ConvertBitmapStringToCapture", "Out of memory", kSymErrNoMemory);
    }
    std::memcpy(pixels, s.data() + 8, static_cast<size_t>(width) * height * 4);
    capture.pixels = pixels;
    INT_SYM_SetCaptureSize(capture, width, height, static_cast<int64_t>(GetTickCount()));
    return kSymOk;
}

// Fills capture from a string that starts with a bitmap info header (28 or 40 bytes); 24- and 32-bit rows are
// taken as they stand, each pixel widened to 4 bytes.
int32_t INT_SYM_FromHeaderString(const std::string& s, SymCapture& capture) {
    const char* fn = "SYM_ConvertBitmapStringToCapture";
    if (s.size() < 28) {
        return SYM_SetError(fn, "Invalid bitmap string (too short)", kSymErrInvalid);
    }
    const uint32_t headerSize = INT_SYM_GetU32(s, 0);
    if (headerSize != 28 && headerSize != 40) {
        return SYM_SetError(fn, "Unsupported bitmap format", kSymErrInvalid);
    }
    const int32_t width = static_cast<int32_t>(INT_SYM_GetU32(s, 4));
    const int32_t height = static_cast<int32_t>(INT_SYM_GetU32(s, 8));
    const int32_t bpp = static_cast<uint8_t>(s[14]) | (static_cast<uint8_t>(s[15]) << 8);
    if (width <= 0 || height <= 0) {
        return SYM_SetError(fn, "Invalid bitmap dimensions", kSymErrInvalid);
    }
    if (bpp != 24 && bpp != 32) {
        return SYM_SetError(fn, "Unsupported bitmap format", kSymErrInvalid);
    }
    const int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
    if (static_cast<int64_t>(s.size()) - headerSize < stride * height) {
        return SYM_SetError(fn, "Invalid bitmap string (too short)", kSymErrInvalid);
    }
    uint8_t* pixels = INT_SYM_AllocPixels(width, height);
    if (!pixels) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    const int32_t bytesPerPixel = bpp / 8;
    for (int32_t row = 0; row < height; ++row) {
        const auto* src = reinterpret_cast<const uint8_t*>(s.data()) + headerSize + row * stride;
        uint8_t* dst = pixels + static_cast<int64_t>(row) * width * 4;
        for (int32_t col = 0; col < width; ++col) {
            std::memcpy(dst + col * 4, src + col * bytesPerPixel, static_cast<size_t>(bytesPerPixel));
        }
    }
    capture.pixels = pixels;
    INT_SYM_SetCaptureSize(capture, width, height, static_cast<int64_t>(GetTickCount()));
    return kSymOk;
}

}  // namespace

// --- helpers shared inside the module

int64_t INT_SYM_RoundEven(double value) {
    return static_cast<int64_t>(std::nearbyint(value));  // the default rounding mode rounds halves to even
}

int64_t INT_SYM_TimeStampNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const double seconds = now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
    return INT_SYM_RoundEven(seconds);
}

double INT_SYM_ClockMs() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return ((now.wHour * 60.0 + now.wMinute) * 60.0 + now.wSecond) * 1000.0 + now.wMilliseconds;
}

uint8_t* INT_SYM_AllocPixels(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    const int64_t bytes = static_cast<int64_t>(width) * height * 4;
    if (bytes > kMaxCaptureBytes) {
        return nullptr;
    }
    return static_cast<uint8_t*>(MemAlloc(static_cast<int32_t>(bytes)));
}

void INT_SYM_SetCaptureSize(SymCapture& capture, int32_t width, int32_t height, int64_t timeStamp) {
    capture.width = width;
    capture.height = height;
    capture.bitsPerPixel = 32;
    capture.stride = width * 4;
    capture.timeStamp = timeStamp;
}

HANDLE INT_SYM_StartThread(LPTHREAD_START_ROUTINE routine, LPVOID param) {
    return g_threadStarter.load()(routine, param);
}

void INT_SYM_SetThreadStarter(SymThreadStarter starter) {
    g_threadStarter.store(starter ? starter : INT_SYM_CreateThread);
}

// --- error report

// Stores "[fn] Error (code): message" as the calling thread's last error and returns code.
int32_t SYM_SetError(const std::string& function, const std::string& message, int32_t code) {
    LastError().code = code;
    LastError().text = "[" + function + "] Error (" + std::to_string(code) + "): " + message;
    return code;
}

void SYM_ClearError() {
    LastError().code = 0;
    LastError().text.clear();
}

std::string SYM_GetLastError() {
    return LastError().text;
}

int32_t SYM_GetLastErrorCode() {
    return LastError().code;
}

// --- module state

std::string SYM_GetVersion() {
    return "1.0.0";
}

// Prepares the classifier for numClasses (1..256). On failure the storage of the steps that succeeded is freed
// again, so a failed start leaves nothing behind.
int32_t SYM_Initialize(int32_t numClasses) {
    if (numClasses < 1 || numClasses > 256) {
        return SYM_SetError("SYM_Initialize", "Invalid num_classes (1-256)", kSymErrInvalid);
    }
    int32_t rc = SYM_InitPreprocess();
    if (rc != kSymOk) {
        return rc;
    }
    rc = SYM_InitNetwork(numClasses);
    if (rc != kSymOk) {
        SYM_FreePreprocess();
        return rc;
    }
    rc = SYM_InitMatch();
    if (rc != kSymOk) {
        SYM_FreeNetwork();
        SYM_FreePreprocess();
        return rc;
    }
    g_initialized = true;
    SYM_ClearError();
    return kSymOk;
}

void SYM_Shutdown() {
    SYM_FreeNetwork();
    SYM_FreePreprocess();
    SYM_FreeMatch();
    g_initialized = false;
    SYM_ClearError();
}

int32_t SYM_IsInitialized() {
    return g_initialized ? 1 : 0;
}

int32_t SYM_GetProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int32_t>(info.dwNumberOfProcessors) : 1;
}

// --- capture

int32_t SYM_CaptureScreen(int32_t x, int32_t y, int32_t width, int32_t height, SymCapture& capture) {
    if (!g_initialized) {
        return SYM_SetError("SYM_CaptureScreen", "Not initialized", kSymErrNotInitialized);
    }
    if (width < 8 || height < 8) {
        return SYM_SetError("SYM_CaptureScreen", "Invalid dimensions", kSymErrInvalid);
    }
    return SYM_CaptureScreenInternal(x, y, width, height, capture);
}

int32_t SYM_CaptureScreenInternal(int32_t x, int32_t y, int32_t width, int32_t height, SymCapture& capture) {
    const char* fn = "SYM_CaptureScreenInternal";
    if (width <= 0 || height <= 0) {
        return SYM_SetError(fn, "Invalid dimensions", kSymErrInvalid);
    }
    if (static_cast<int64_t>(width) * height * 4 > kMaxCaptureBytes) {
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    HWND desktop = GetDesktopWindow();
    if (!desktop) {
        return SYM_SetError(fn, "Failed to get desktop window", kSymErrSystem);
    }
    HDC screenDc = GetDC(desktop);
    if (!screenDc) {
        return SYM_SetError(fn, "Failed to get screen DC", kSymErrSystem);
    }
    const int32_t rc = INT_SYM_CopyFromDc(fn, kScreenTexts, screenDc, x, y, width, height, capture);
    ReleaseDC(desktop, screenDc);
    return rc;
}

int32_t SYM_CapturePrimaryScreen(SymCapture& capture) {
    return SYM_CaptureScreenInternal(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), capture);
}

int32_t SYM_CaptureVirtualScreen(SymCapture& capture) {
    return SYM_CaptureScreenInternal(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                                     GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                                     capture);
}

// The whole window (frame included) as its window DC draws it.
int32_t SYM_CaptureWindowByHandle(HWND window, SymCapture& capture) {
    const char* fn = "SYM_CaptureWindowByHandle";
    RECT rect;
    const int32_t rc = INT_SYM_WindowRect(fn, window, rect);
    if (rc != kSymOk) {
        return rc;
    }
    HDC dc = GetWindowDC(window);
    if (!dc) {
        return SYM_SetError(fn, "GetWindowDC failed", kSymErrSystem);
    }
    const int32_t copied =
        INT_SYM_CopyFromDc(fn, kWindowTexts, dc, 0, 0, rect.right - rect.left, rect.bottom - rect.top, capture);
    ReleaseDC(window, dc);
    return copied;
}

// The window's rectangle as the screen shows it (windows above it included), cut from a virtual-screen capture.
int32_t SYM_CaptureWindowByHandleFromVirtualScreen(HWND window, SymCapture& capture) {
    const char* fn = "SYM_CaptureWindowByHandleFromVirtualScreen";
    RECT rect;
    int32_t rc = INT_SYM_WindowRect(fn, window, rect);
    if (rc != kSymOk) {
        return rc;
    }
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    SymCapture whole;
    rc = SYM_CaptureVirtualScreen(whole);
    if (rc != kSymOk) {
        return rc;
    }
    const int32_t ox = rect.left - GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int32_t oy = rect.top - GetSystemMetrics(SM_YVIRTUALSCREEN);
    if (ox < 0 || oy < 0 || ox + width > whole.width || oy + height > whole.height) {
        SYM_FreeCapture(whole);
        return SYM_SetError(fn, "Window outside virtual-screen bounds", kSymErrSystem);
    }
    uint8_t* pixels = INT_SYM_AllocPixels(width, height);
    if (!pixels) {
        SYM_FreeCapture(whole);
        return SYM_SetError(fn, "Out of memory", kSymErrNoMemory);
    }
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* src = whole.pixels + (static_cast<int64_t>(oy + r) * whole.width + ox) * 4;
        std::memcpy(pixels + static_cast<int64_t>(r) * width * 4, src, static_cast<size_t>(width) * 4);
    }
    capture.pixels = pixels;
    INT_SYM_SetCaptureSize(capture, width, height, INT_SYM_TimeStampNow());
    SYM_FreeCapture(whole);
    return kSymOk;
}

// The window's rectangle straight from the screen; when that fails, cut from the virtual screen. After a
// successful fallback the first attempt's error text stays as the thread's last error.
int32_t SYM_CaptureWindowByHandleFromScreen(HWND window, SymCapture& capture) {
    RECT rect;
    const int32_t rc = INT_SYM_WindowRect("SYM_CaptureWindowByHandleFromScreen", window, rect);
    if (rc != kSymOk) {
        return rc;
    }
    if (SYM_CaptureScreenInternal(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, capture) ==
        kSymOk) {
        return kSymOk;
    }
    return SYM_CaptureWindowByHandleFromVirtualScreen(window, capture);
}

int32_t SYM_CaptureWindow(HWND window, int32_t mode, SymCapture& capture) {
    return mode == 1 ? SYM_CaptureWindowByHandleFromScreen(window, capture)
                     : SYM_CaptureWindowByHandle(window, capture);
}

// clientOnly non-zero: the client area through GetDC; zero: the whole window through GetWindowDC.
int32_t SYM_CaptureChildWindow(HWND window, int32_t clientOnly, SymCapture& capture) {
    const char* fn = "SYM_CaptureChildWindow";
    if (!window) {
        return SYM_SetError(fn, "Invalid window handle", kSymErrInvalid);
    }
    RECT rect;
    HDC dc = nullptr;
    if (clientOnly) {
        if (!GetClientRect(window, &rect)) {
            return SYM_SetError(fn, "GetClientRect failed", kSymErrSystem);
        }
        dc = GetDC(window);
    } else {
        if (!GetWindowRect(window, &rect)) {
            return SYM_SetError(fn, "GetWindowRect failed", kSymErrSystem);
        }
        dc = GetWindowDC(window);
    }
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        if (dc) {
            ReleaseDC(window, dc);
        }
        return SYM_SetError(fn, "Invalid window dimensions", kSymErrSystem);
    }
    if (!dc) {
        return SYM_SetError(fn, "GetDC failed", kSymErrSystem);
    }
    const int32_t rc = INT_SYM_CopyFromDc(fn, kWindowTexts, dc, 0, 0, width, height, capture);
    ReleaseDC(window, dc);
    return rc;
}

// --- capture records

// Frees the pixels (if any) and sets the pointer to null; the other fields keep their values. Always 0.
int32_t SYM_FreeCapture(SymCapture& capture) {
    if (capture.pixels) {
        MemFree(capture.pixels);
        capture.pixels = nullptr;
    }
    return kSymOk;
}

// Turns every pixel grey in place (299/587/114 weights); the fourth byte is kept.
int32_t SYM_GrayscaleCapture(SymCapture& capture) {
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return SYM_SetError("SYM_GrayscaleCapture", "No image data", kSymErrInvalid);
    }
    const int64_t n = static_cast<int64_t>(capture.width) * capture.height;
    for (int64_t i = 0; i < n; ++i) {
        uint8_t* p = capture.pixels + i * 4;
        const auto v = static_cast<uint8_t>((299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000);
        p[0] = p[1] = p[2] = v;
    }
    return kSymOk;
}

// Writes a 24-bit bottom-up BMP file. A file that cannot be created or fully written is reported (code 5) rather
// than passed off as saved.
int32_t SYM_SaveToBMP(const SymCapture& capture, const std::string& path) {
    const char* fn = "SYM_SaveToBMP";
    if (!capture.pixels || capture.width <= 0 || capture.height <= 0) {
        return SYM_SetError(fn, "No image data", kSymErrInvalid);
    }
    const int64_t pad = (4 - (3 * static_cast<int64_t>(capture.width)) % 4) % 4;
    const int64_t rowSize = 3 * static_cast<int64_t>(capture.width) + pad;
    const int64_t imageSize = rowSize * capture.height;
    if (imageSize + kBmpHeaderBytes > kMaxCaptureBytes) {
        return SYM_SetError(fn, "Image too large", kSymErrInvalid);
    }
    std::string file;
    file.reserve(static_cast<size_t>(imageSize + kBmpHeaderBytes));
    file += "BM";
    INT_SYM_PutU32(file, static_cast<uint32_t>(imageSize + kBmpHeaderBytes));
    INT_SYM_PutU32(file, 0);
    INT_SYM_PutU32(file, kBmpHeaderBytes);
    INT_SYM_PutU32(file, 40);
    INT_SYM_PutU32(file, static_cast<uint32_t>(capture.width));
    INT_SYM_PutU32(file, static_cast<uint32_t>(capture.height));
    INT_SYM_PutU16(file, 1);
    INT_SYM_PutU16(file, 24);
    INT_SYM_PutU32(file, 0);
    INT_SYM_PutU32(file, static_cast<uint32_t>(imageSize));
    for (int i = 0; i < 4; ++i) {
        INT_SYM_PutU32(file, 0);
    }
    for (int32_t row = capture.height - 1; row >= 0; --row) {
        const uint8_t* p = capture.pixels + static_cast<int64_t>(row) * capture.width * 4;
        for (int32_t col = 0; col < capture.width; ++col, p += 4) {
            file.push_back(static_cast<char>(p[0]));
            file.push_back(static_cast<char>(p[1]));
            file.push_back(static_cast<char>(p[2]));
        }
        file.append(static_cast<size_t>(pad), '\0');
    }
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        return SYM_SetError(fn, "Failed to create file, code " + std::to_string(err), kSymErrSystem);
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(handle, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
    const DWORD err = GetLastError();
    CloseHandle(handle);
    if (!ok || written != file.size()) {
        return SYM_SetError(fn, "Failed to write file, code " + std::to_string(err), kSymErrSystem);
    }
    return kSymOk;
}

// Accepts two layouts. The pixel string of a loaded picture (a 32-bit width, a 32-bit height, then exactly
// width x height 32-bit pixels, rows top-down) is recognised by its exact length; anything else is read as a
// bitmap info header of 28 or 40 bytes followed by its pixel rows. Nothing is read past the end of the string.
int32_t SYM_ConvertBitmapStringToCapture(const std::string& bitmap, SymCapture& capture) {
    if (bitmap.size() >= 8) {
        const auto width = static_cast<int32_t>(INT_SYM_GetU32(bitmap, 0));
        const auto height = static_cast<int32_t>(INT_SYM_GetU32(bitmap, 4));
        if (width > 0 && height > 0 &&
            static_cast<int64_t>(bitmap.size()) == 8 + static_cast<int64_t>(width) * height * 4) {
            return INT_SYM_FromPixelString(bitmap, width, height, capture);
        }
    }
    return INT_SYM_FromHeaderString(bitmap, capture);
}
