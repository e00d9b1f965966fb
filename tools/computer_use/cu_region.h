// Screen capture for the computer-use tools: capture spec texts, the rectangle parsers (lenient and strict), the
// window capture by screen copy or PrintWindow, scaling, and grid cells inside the last capture.
//
// The capture state (last capture rectangle, scale factors, region-text mode, default window-capture method) is one
// process-wide record without a lock: the server runs one tool call at a time, so a capture and the reading of its
// rectangle by the same call are never interleaved with another capture. Memory bitmaps are those of cu_image.h;
// every one returned belongs to the caller. No operation writes a log line.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

void CU_SetLenientRegionParse(int32_t mode);            // 1 lenient, 0 strict; other values ignored
void CU_SetDefaultWindowCaptureMethod(int32_t method);  // 1 PrintWindow, 0 screen copy; other values ignored
void CU_ResetCaptureState();                            // rectangle 0,0,0,0; both scale factors 1
void CU_GetLastCaptureRect(RECT& rect);
void CU_SetCaptureScale(double scaleX, double scaleY);
void CU_GetCaptureScale(double& scaleX, double& scaleY);
void CU_CaptureToScreenPoint(int32_t& x, int32_t& y);  // picture point -> screen point of the last capture

// Spec texts are key=value pairs separated by ";", keys found without regard to letter case.
std::string CU_GetSpecValue(const std::string& spec, const std::string& key, const std::string& defaultValue);
void CU_ReplaceAllInPlace(std::string& text, const std::string& find, const std::string& replacement);

int32_t CU_ParseRegion(const std::string& text, RECT& rect);  // lenient mode: always 1
// fallback 0: the virtual screen; 1: the foreground window's rectangle.
void CU_ParseRegionLenient(const std::string& text, RECT& rect, int32_t fallback);
int32_t CU_ParseRegionStrict(const std::string& text, RECT& rect);
// Tool arguments, read whatever the lenient mode says. A rectangle "l,t,r,b" (braces or brackets and blanks
// allowed, numbers optionally named l/left, t/top, r/right, b/bottom): 1 with it, 0 when the text is not that.
int32_t CU_ParseRectArg(const std::string& text, RECT& rect);
// A size "width,height" (names w/width, h/height allowed) or "l,t,r,b" whose right and bottom are the size: 1 with
// both above 0, else 0.
int32_t CU_ParseSizeArg(const std::string& text, int32_t& width, int32_t& height);
void CU_NormalizeRect(RECT& rect);

HBITMAP CU_CaptureScreenRect(RECT& rect);  // a GDI bitmap the caller deletes; 0 on failure
int32_t CU_CaptureRect(const RECT& rect, HWND hwnd);
int32_t CU_CaptureVirtualScreen();
int32_t CU_CaptureWindowScreenCopy(HWND hwnd, int32_t whole);
int32_t CU_CaptureWindowPrint(HWND hwnd, int32_t whole);
int32_t CU_CaptureWindowDefault(HWND hwnd, int32_t whole);
int32_t CU_ScaleBitmap(int32_t bitmap, int32_t width, int32_t height, int32_t perAxis);  // source consumed
int32_t CU_WriteCaptureFile(int32_t bitmap, const std::string& path);
int32_t CU_CaptureBySpec(const std::string& spec, HWND hwnd);

void CU_RefineGridCell(const RECT& rect, const std::string& cell, int32_t columns, int32_t rows, RECT& out);
void CU_ResolveGridPath(const std::string& path, int32_t columns, int32_t rows, RECT& out);
void CU_GridCellRect(const std::string& path, int32_t columns, int32_t rows, RECT& out);
void CU_GridCellCenter(const std::string& path, int32_t columns, int32_t rows, POINT& center);
