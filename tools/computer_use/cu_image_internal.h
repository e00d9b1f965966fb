// Internals shared by the files of the image layer (cu_image.cpp, cu_image_files.cpp); not for other folders.
#pragma once

#include <windows.h>

#include <objidl.h>
// objidl.h must come first: the GDI+ headers use IStream.
#include <gdiplus.h>

#include <cstdint>
#include <string>

namespace gp = Gdiplus::DllExports;

// One memory bitmap of the table in cu_image.cpp.
struct CuMemBitmap {
    bool used = false;
    int32_t generation = 0;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;  // the bitmap the memory DC came with, selected back before the DC is deleted
    int32_t width = 0;
    int32_t height = 0;
};
// A copy of the table entry; .used false for a 0, stale or foreign handle.
CuMemBitmap INT_CU_GetMemBitmap(int32_t handle);

bool INT_CU_IsBlank(char c);
bool INT_CU_EqualNoCase(const std::string& a, const std::string& b);
// The value of the text's leading decimal number (optional sign, digits, optional fraction); 0 without one.
double INT_CU_LeadingNumber(const std::string& text);
// Nearest integer, halves to the even neighbour, held inside the 32-bit range.
int32_t INT_CU_RoundToInt(double value);
std::wstring INT_CU_Wide(const std::string& path);  // UTF-8 to UTF-16
bool INT_CU_FileExists(const std::string& path);    // an existing file, not a folder
void INT_CU_DeleteIfExists(const std::string& path);

// Starts GDI+ for the lifetime of the object; nested sessions are counted by GDI+ itself.
class CuGdiplusSession {
  public:
    CuGdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
    }
    ~CuGdiplusSession() {
        if (ok_)
            Gdiplus::GdiplusShutdown(token_);
    }
    CuGdiplusSession(const CuGdiplusSession&) = delete;
    CuGdiplusSession& operator=(const CuGdiplusSession&) = delete;
    bool ok() const { return ok_; }

  private:
    ULONG_PTR token_ = 0;
    bool ok_ = false;
};

struct CuImageGuard {
    Gdiplus::GpImage* image = nullptr;
    ~CuImageGuard() {
        if (image != nullptr)
            gp::GdipDisposeImage(image);
    }
};

struct CuGraphicsGuard {
    Gdiplus::GpGraphics* graphics = nullptr;
    ~CuGraphicsGuard() {
        if (graphics != nullptr)
            gp::GdipDeleteGraphics(graphics);
    }
};
