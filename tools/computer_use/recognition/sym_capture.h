// Screen recognition: capture records, the per-thread error report and screen/window capture.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// One picture: width x height 32-bit pixels (blue, green, red, fourth byte), rows top-down, stride width x 4.
// The holder owns `pixels` (a MemAlloc block) and releases it with SYM_FreeCapture; null means "no picture".
struct SymCapture {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t stride = 0;
    uint8_t* pixels = nullptr;
    int64_t timeStamp = 0;
};

// --- error codes
constexpr int32_t kSymOk = 0;
constexpr int32_t kSymErrNotInitialized = 1;
constexpr int32_t kSymErrInvalid = 2;
constexpr int32_t kSymErrNoMemory = 3;
constexpr int32_t kSymErrSystem = 5;
constexpr int32_t kSymErrNothingFound = 7;

// --- error report (per thread)
int32_t SYM_SetError(const std::string& function, const std::string& message, int32_t code);
void SYM_ClearError();
std::string SYM_GetLastError();
int32_t SYM_GetLastErrorCode();

// --- module state
std::string SYM_GetVersion();
int32_t SYM_Initialize(int32_t numClasses);
void SYM_Shutdown();
int32_t SYM_IsInitialized();
int32_t SYM_GetProcessorCount();

// --- capture
int32_t SYM_CaptureScreen(int32_t x, int32_t y, int32_t width, int32_t height, SymCapture& capture);
int32_t SYM_CaptureScreenInternal(int32_t x, int32_t y, int32_t width, int32_t height, SymCapture& capture);
int32_t SYM_CapturePrimaryScreen(SymCapture& capture);
int32_t SYM_CaptureVirtualScreen(SymCapture& capture);
int32_t SYM_CaptureWindowByHandle(HWND window, SymCapture& capture);
int32_t SYM_CaptureWindowByHandleFromVirtualScreen(HWND window, SymCapture& capture);
int32_t SYM_CaptureWindowByHandleFromScreen(HWND window, SymCapture& capture);
int32_t SYM_CaptureWindow(HWND window, int32_t mode, SymCapture& capture);
int32_t SYM_CaptureChildWindow(HWND window, int32_t clientOnly, SymCapture& capture);

// --- capture records
int32_t SYM_FreeCapture(SymCapture& capture);
int32_t SYM_GrayscaleCapture(SymCapture& capture);
int32_t SYM_SaveToBMP(const SymCapture& capture, const std::string& path);
int32_t SYM_ConvertBitmapStringToCapture(const std::string& bitmap, SymCapture& capture);
