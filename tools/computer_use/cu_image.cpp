// Memory bitmaps, format names, GDI bitmaps and the clipboard for the computer-use and picture tools.
#include "tools/computer_use/cu_image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "tools/computer_use/cu_image_internal.h"

namespace {

// --- memory bitmap table
// A handle is (generation << kSlotBits) | (slot + 1): a freed slot is reused under a new generation, so an old
// handle never names the new bitmap. g_bitmapLock guards g_bitmaps; the HDC handed out is used outside the lock by
// the one caller that owns the bitmap.
constexpr int32_t kSlotBits = 13;  // holds slot numbers 1 ... kMaxMemBitmaps
constexpr int32_t kGenerationMask = (1 << (31 - kSlotBits)) - 1;
static_assert(kMaxMemBitmaps < (1 << kSlotBits), "slot numbers must fit their bits");

std::mutex g_bitmapLock;
std::vector<CuMemBitmap> g_bitmaps;

CuMemBitmap* INT_FindBitmapLocked(int32_t handle) {
    if (handle <= 0)
        return nullptr;
    const int32_t slot = (handle & ((1 << kSlotBits) - 1)) - 1;
    const int32_t generation = handle >> kSlotBits;
    if (slot < 0 || slot >= static_cast<int32_t>(g_bitmaps.size()))
        return nullptr;
    CuMemBitmap& entry = g_bitmaps[slot];
    if (!entry.used || entry.generation != generation)
        return nullptr;
    return &entry;
}

std::string INT_PixelsOf(HBITMAP bitmap, int32_t width, int32_t height) {
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    std::string out;
    out.resize(8 + pixelBytes);
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    std::memcpy(&out[0], &w, 4);
    std::memcpy(&out[4], &h, 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), &out[8], &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height)
        return std::string();
    return out;
}

}  // namespace

// A copy of the entry under the lock; .used false for a bad handle.
CuMemBitmap INT_CU_GetMemBitmap(int32_t handle) {
    std::lock_guard<std::mutex> lock(g_bitmapLock);
    const CuMemBitmap* entry = INT_FindBitmapLocked(handle);
    return entry != nullptr ? *entry : CuMemBitmap{};
}

bool INT_CU_IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool INT_CU_EqualNoCase(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

// The value of the text's leading decimal number (optional sign, digits, optional fraction); 0 without one.
double INT_CU_LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && INT_CU_IsBlank(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

// Nearest integer, halves to the even neighbour, held inside the 32-bit range.
int32_t INT_CU_RoundToInt(double value) {
    const double r = std::nearbyint(value);
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

std::wstring INT_CU_Wide(const std::string& path) {
    return HTP_Utf8ToWide(path);
}

bool INT_CU_FileExists(const std::string& path) {
    if (path.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(INT_CU_Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void INT_CU_DeleteIfExists(const std::string& path) {
    if (!path.empty())
        DeleteFileW(INT_CU_Wide(path).c_str());
}

// ---------------------------------------------------------------------------------------------------------------
// Memory bitmaps

int32_t CU_MemBitmapCreate(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        static_cast<int64_t>(width) * height > kMaxBitmapPixels)
        return 0;
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 0;
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = dc != nullptr ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    ReleaseDC(nullptr, screen);
    if (bitmap == nullptr) {
        if (dc != nullptr)
            DeleteDC(dc);
        return 0;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // A new picture is black, so the transparent parts of a loaded picture come out black.
    PatBlt(dc, 0, 0, width, height, BLACKNESS);

    std::lock_guard<std::mutex> lock(g_bitmapLock);
    size_t slot = 0;
    while (slot < g_bitmaps.size() && g_bitmaps[slot].used)
        ++slot;
    if (slot == g_bitmaps.size()) {
        if (slot >= static_cast<size_t>(kMaxMemBitmaps)) {
            SelectObject(dc, previous);
            DeleteObject(bitmap);
            DeleteDC(dc);
            return 0;
        }
        g_bitmaps.emplace_back();
    }
    CuMemBitmap& entry = g_bitmaps[slot];
    entry.generation = (entry.generation + 1) & kGenerationMask;
    if (entry.generation == 0)
        entry.generation = 1;
    entry.used = true;
    entry.bitmap = bitmap;
    entry.dc = dc;
    entry.previous = previous;
    entry.width = width;
    entry.height = height;
    return (entry.generation << kSlotBits) | static_cast<int32_t>(slot + 1);
}

HDC CU_MemBitmapDC(int32_t bitmap) {
    return INT_CU_GetMemBitmap(bitmap).dc;
}

int32_t CU_MemBitmapGetSize(int32_t bitmap, int32_t& width, int32_t& height) {
    const CuMemBitmap entry = INT_CU_GetMemBitmap(bitmap);
    width = entry.used ? entry.width : 0;
    height = entry.used ? entry.height : 0;
    return entry.used ? 1 : 0;
}

std::string CU_MemBitmapPixelString(int32_t bitmap) {
    const CuMemBitmap entry = INT_CU_GetMemBitmap(bitmap);
    if (!entry.used)
        return std::string();
    // GetDIBits wants the bitmap out of any device context while it reads.
    SelectObject(entry.dc, entry.previous);
    std::string pixels;
    try {
        pixels = INT_PixelsOf(entry.bitmap, entry.width, entry.height);
    } catch (const std::bad_alloc&) {
        pixels.clear();
    }
    SelectObject(entry.dc, entry.bitmap);
    return pixels;
}

void CU_MemBitmapDestroy(int32_t bitmap) {
    CuMemBitmap entry;
    {
        std::lock_guard<std::mutex> lock(g_bitmapLock);
        CuMemBitmap* found = INT_FindBitmapLocked(bitmap);
        if (found == nullptr)
            return;
        entry = *found;
        found->used = false;
        found->bitmap = nullptr;
        found->dc = nullptr;
        found->previous = nullptr;
    }
    SelectObject(entry.dc, entry.previous);
    DeleteObject(entry.bitmap);
    DeleteDC(entry.dc);
}

// ---------------------------------------------------------------------------------------------------------------
// Names and formats

std::string CU_MimeTypeFromPath(const std::string& path) {
    const std::string ext = plain::LowerExtension(path);
    if (ext == ".png")
        return "image/png";
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe")
        return "image/jpeg";
    if (ext == ".gif")
        return "image/gif";
    if (ext == ".tif" || ext == ".tiff")
        return "image/tiff";
    if (ext == ".bmp" || ext == ".dib")
        return "image/bmp";
    return std::string();
}

std::string CU_ExtensionForFormat(const std::string& format) {
    std::string word = plain::Lower(plain::TrimWhite(format));
    if (!word.empty() && word[0] == '.')
        word.erase(0, 1);
    if (word == "jpg" || word == "jpeg" || word == "jpe")
        return ".jpg";
    if (word == "png")
        return ".png";
    if (word == "gif")
        return ".gif";
    if (word == "tif" || word == "tiff")
        return ".tif";
    if (word == "bmp" || word == "dib")
        return ".bmp";
    return std::string();
}

std::string CU_ReplaceExtensionForFormat(const std::string& path, const std::string& format) {
    std::string p = plain::TrimWhite(path);
    if (p.empty())
        return std::string();
    const std::string ext = CU_ExtensionForFormat(format);
    if (ext.empty())
        return p;
    const size_t dot = p.find_last_of('.');
    const size_t slash = p.find_last_of('\\');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        p.erase(dot);
    return p + ext;
}

int32_t CU_GetEncoderClsid(const std::string& mime, CLSID& clsid) {
    std::memset(&clsid, 0, sizeof(clsid));
    const std::string wanted = plain::TrimWhite(mime);
    if (wanted.empty())
        return 0;
    CuGdiplusSession session;
    if (!session.ok())
        return 0;
    UINT count = 0;
    UINT bytes = 0;
    if (gp::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0)
        return 0;
    std::vector<unsigned char> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (gp::GdipGetImageEncoders(count, bytes, encoders) != Gdiplus::Ok)
        return 0;
    const std::wstring upperWanted = plain::UpperUnicode(INT_CU_Wide(wanted));
    for (UINT i = 0; i < count; ++i) {
        if (encoders[i].MimeType == nullptr)
            continue;
        const std::wstring type = plain::UpperUnicode(encoders[i].MimeType);
        if (type.find(upperWanted) != std::wstring::npos) {
            clsid = encoders[i].Clsid;
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// GDI bitmaps and the clipboard

int32_t CU_DrawHBitmap(HDC hdc, int32_t x, int32_t y, HBITMAP hbitmap) {
    if (hdc == nullptr || hbitmap == nullptr)
        return 0;
    HDC memory = CreateCompatibleDC(hdc);
    if (memory == nullptr)
        return 0;
    HGDIOBJ previous = SelectObject(memory, hbitmap);
    int32_t result = 0;
    BITMAP info{};
    if (previous != nullptr && GetObject(hbitmap, sizeof(info), &info) != 0) {
        result = BitBlt(hdc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY) ? 1 : 0;
    }
    if (previous != nullptr)
        SelectObject(memory, previous);
    DeleteDC(memory);
    return result;
}

int32_t CU_BitmapFromHBitmap(HBITMAP hbitmap) {
    if (hbitmap == nullptr)
        return 0;
    BITMAP info{};
    int32_t bitmap = 0;
    if (GetObject(hbitmap, sizeof(info), &info) != 0 && info.bmWidth > 0 && info.bmHeight > 0)
        bitmap = CU_MemBitmapCreate(info.bmWidth, info.bmHeight);
    // A copy that failed would hand back a black picture as if it were the capture.
    if (bitmap != 0 && !CU_DrawHBitmap(CU_MemBitmapDC(bitmap), 0, 0, hbitmap)) {
        CU_MemBitmapDestroy(bitmap);
        bitmap = 0;
    }
    DeleteObject(hbitmap);
    return bitmap;
}

int32_t CU_BitmapToClipboard(int32_t bitmap) {
    const CuMemBitmap entry = INT_CU_GetMemBitmap(bitmap);
    if (!entry.used)
        return 0;
    const size_t pixelBytes = static_cast<size_t>(entry.width) * static_cast<size_t>(entry.height) * 4;
    if (!OpenClipboard(nullptr))
        return 0;
    EmptyClipboard();
    CloseClipboard();
    if (!OpenClipboard(nullptr))
        return 0;
    int32_t result = 0;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + pixelBytes);
    void* block = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (block != nullptr) {
        auto* header = static_cast<BITMAPINFOHEADER*>(block);
        std::memset(header, 0, sizeof(*header));
        header->biSize = sizeof(BITMAPINFOHEADER);
        header->biWidth = entry.width;
        header->biHeight = entry.height;  // positive: rows bottom-up, as clipboard readers expect
        header->biPlanes = 1;
        header->biBitCount = 32;
        header->biCompression = BI_RGB;
        SelectObject(entry.dc, entry.previous);
        HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, entry.bitmap, 0, static_cast<UINT>(entry.height), header + 1,
                                   reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        SelectObject(entry.dc, entry.bitmap);
        // GetDIBits may fill in the size field; the clipboard copy keeps the header as described above.
        header->biSizeImage = 0;
        GlobalUnlock(memory);
        if (rows == entry.height && SetClipboardData(CF_DIB, memory) != nullptr) {
            memory = nullptr;  // the clipboard owns it now
            result = 1;
        }
    }
    if (memory != nullptr)
        GlobalFree(memory);
    CloseClipboard();
    return result;
}

int32_t CU_ImageFileToClipboard(const std::string& path) {
    const std::string p = plain::TrimWhite(path);
    if (p.empty() || !INT_CU_FileExists(p))
        return 0;
    const int32_t bitmap = CU_LoadImageFile(p, kMaxBitmapSide, kMaxBitmapSide, 0);
    if (bitmap == 0)
        return 0;
    const int32_t result = CU_BitmapToClipboard(bitmap);
    CU_MemBitmapDestroy(bitmap);
    return result;
}

int32_t CU_ClipboardImageToFile(const std::string& target) {
    if (plain::TrimWhite(target).empty())
        return 0;
    if (!OpenClipboard(nullptr))
        return 0;
    HBITMAP copy = nullptr;
    HANDLE shared = GetClipboardData(CF_BITMAP);
    if (shared != nullptr)
        copy = static_cast<HBITMAP>(CopyImage(shared, IMAGE_BITMAP, 0, 0, 0));
    CloseClipboard();
    if (copy == nullptr)
        return 0;
    const int32_t bitmap = CU_BitmapFromHBitmap(copy);
    if (bitmap == 0)
        return 0;
    const int32_t result = CU_SaveBitmapToFile(bitmap, target);
    CU_MemBitmapDestroy(bitmap);
    return result;
}
