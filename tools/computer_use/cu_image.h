// The picture layer of the computer-use and picture tools: MIME types and extensions, loading, scaling, cropping,
// converting and encoding image files through GDI+, image files and the clipboard, header sizes, and the
// preparation of a picture for upload to an image service.
//
// Paths are UTF-8 byte texts. Results "1/0" are integers (1 success). No operation writes a log line: failure is
// reported by the result alone and the calling tool forms the message. GDI+ is started and shut down inside every
// operation that needs it; nothing stays started between calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct SymCapture;

// --- memory bitmaps
// An in-memory picture: a screen-compatible GDI bitmap selected into its own memory device context, named by a
// 32-bit handle (never 0). The creator destroys it; an operation that returns one hands that duty to its caller.
constexpr int32_t kMaxBitmapSide = 32767;       // pixels on either side
constexpr int64_t kMaxBitmapPixels = 67108864;  // width x height: at most 256 MiB of pixels
constexpr int32_t kMaxMemBitmaps = 4096;        // live memory bitmaps at one time

int32_t CU_MemBitmapCreate(int32_t width, int32_t height);                     // 0 on failure or outside the caps above
HDC CU_MemBitmapDC(int32_t bitmap);                                            // nullptr for a stale or 0 handle
int32_t CU_MemBitmapGetSize(int32_t bitmap, int32_t& width, int32_t& height);  // 1/0 (outputs 0 on failure)
// 32-bit width, 32-bit height (little-endian), then width x height pixels (blue, green, red, fourth byte), rows
// top-down; "" for a stale handle or when the pixels cannot be read.
std::string CU_MemBitmapPixelString(int32_t bitmap);
void CU_MemBitmapDestroy(int32_t bitmap);  // releases the bitmap and its device context; 0 or stale is ignored

// --- names and formats
std::string CU_MimeTypeFromPath(const std::string& path);
std::string CU_ExtensionForFormat(const std::string& format);
std::string CU_ReplaceExtensionForFormat(const std::string& path, const std::string& format);
int32_t CU_GetEncoderClsid(const std::string& mime, CLSID& clsid);

// --- files
int32_t CU_ConvertImageFile(const std::string& source, const std::string& target, const std::string& mime);
// The caller deletes the PNG file when it is done with it.
int32_t CU_ConvertImageToTempPng(const std::string& source, std::string& pngPath);
// Memory bitmap of the picture, fitted (exact 0) or stretched (exact 1) to the bounds; 0 on failure. Pass 32767
// for both bounds with exact 0 to keep the picture's own size.
int32_t CU_LoadImageFile(const std::string& path, int32_t boundW, int32_t boundH, int32_t exact);
int32_t CU_SaveBitmapToFile(int32_t bitmap, const std::string& target);  // format from the target's extension
int32_t CU_ResizeImageFile(const std::string& source,
                           const std::string& target,
                           int32_t width,
                           int32_t height,
                           int32_t exact);
int32_t CU_CropImageFile(const std::string& source,
                         const std::string& target,
                         int32_t x,
                         int32_t y,
                         int32_t width,
                         int32_t height);
int32_t CU_GetImageDimensions(const std::string& path, int32_t& width, int32_t& height);
int64_t CU_GetFileByteSize(const std::string& path);
// The caller frees the capture with SYM_FreeCapture.
int32_t CU_LoadImageFileToSymCapture(const std::string& path, SymCapture& capture);

// --- GDI bitmaps and the clipboard
int32_t CU_BitmapFromHBitmap(HBITMAP hbitmap);  // the GDI bitmap is deleted in every case
int32_t CU_DrawHBitmap(HDC hdc, int32_t x, int32_t y, HBITMAP hbitmap);
int32_t CU_BitmapToClipboard(int32_t bitmap);  // the caller keeps its bitmap
int32_t CU_ImageFileToClipboard(const std::string& path);
int32_t CU_ClipboardImageToFile(const std::string& target);

// --- rectangles and ratios
int32_t CU_ParseRectLTRB(const std::string& text, RECT& rect);
int32_t CU_ClampCropRect(int32_t imageW,
                         int32_t imageH,
                         int32_t x,
                         int32_t y,
                         int32_t w,
                         int32_t h,
                         int32_t& outX,
                         int32_t& outY,
                         int32_t& outW,
                         int32_t& outH);
float CU_ParseAspectRatio(const std::string& text);  // 0 when unusable

// --- upload preparation
constexpr int64_t kUploadMaxBytes = 3891200;
// 1 with uploadPath set (the source itself or a prepared file in the capture folder that the caller deletes);
// 0 with a note that explains the failure. The source file is never deleted.
int32_t CU_PrepareImageUpload(const std::string& source, std::string& uploadPath, int32_t& changed, std::string& note);
