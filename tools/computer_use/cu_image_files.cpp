// Image files for the computer-use and picture tools: loading, scaling, saving, converting, cropping, header sizes,
// rectangle texts and the preparation of a picture for upload.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/config_file.h"
#include "config/text_files.h"
#include "core/plain_text.h"
#include "core/text_encoding.h"
#include "tools/computer_use/recognition/sym_capture.h"
#include "tools/computer_use/cu_capture_files.h"
#include "tools/computer_use/cu_image.h"
#include "tools/computer_use/cu_image_internal.h"

using Gdiplus::GpBitmap;
using Gdiplus::GpImage;

namespace {

// Reads exactly `count` bytes from the start of the file when it holds at least `minimum` bytes.
bool INT_ReadFileHead(const std::string& path, size_t minimum, size_t count, unsigned char* out) {
    HANDLE file = CreateFileW(INT_CU_Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= static_cast<LONGLONG>(minimum);
    if (ok) {
        DWORD got = 0;
        // A file that shrinks between the size check and the read must not leave stale bytes to be parsed.
        ok = ReadFile(file, out, static_cast<DWORD>(count), &got, nullptr) && got == count;
    }
    CloseHandle(file);
    return ok;
}

// The output size of a picture of imageW x imageH drawn into the bounds (0 takes the picture's own size on that
// side): stretched with exact, else fitted keeping proportions and never enlarged. Single precision, as drawn.
void INT_FitSize(float imageW, float imageH, int32_t boundW, int32_t boundH, int32_t exact, float& outW, float& outH) {
    const float bw = boundW == 0 ? static_cast<float>(INT_CU_RoundToInt(imageW)) : static_cast<float>(boundW);
    const float bh = boundH == 0 ? static_cast<float>(INT_CU_RoundToInt(imageH)) : static_cast<float>(boundH);
    if (exact != 0) {
        outW = bw;
        outH = bh;
    } else {
        const float rx = imageW / bw;
        const float ry = imageH / bh;
        if (rx > ry) {
            outW = bw >= imageW ? imageW : bw;
            outH = bw >= imageW ? imageH : imageH / rx;
        } else {
            outW = bh >= imageH ? imageW : imageW / ry;
            outH = bh >= imageH ? imageH : bh;
        }
    }
    if (outW < 1.0f)
        outW = 1.0f;
    if (outH < 1.0f)
        outH = 1.0f;
}

// The loaded picture's size in pixels; false when GDI+ cannot read it or a side is not above 0.
bool INT_ImageSize(GpImage* image, float& width, float& height) {
    width = 0;
    height = 0;
    return gp::GdipGetImageDimension(image, &width, &height) == Gdiplus::Ok && width > 0 && height > 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Files

int32_t CU_ConvertImageFile(const std::string& source, const std::string& target, const std::string& mime) {
    const std::string src = plain::TrimWhite(source);
    const std::string dst = plain::TrimWhite(target);
    if (src.empty() || dst.empty() || !INT_CU_FileExists(src))
        return 0;
    std::string type = plain::Lower(plain::TrimWhite(mime));
    if (type.empty())
        type = CU_MimeTypeFromPath(dst);
    if (type.empty())
        return 0;
    CuGdiplusSession session;
    if (!session.ok())
        return 0;
    CuImageGuard image;
    if (gp::GdipLoadImageFromFile(INT_CU_Wide(src).c_str(), &image.image) != Gdiplus::Ok)
        return 0;
    CLSID encoder;
    if (!CU_GetEncoderClsid(type, encoder))
        return 0;
    return gp::GdipSaveImageToFile(image.image, INT_CU_Wide(dst).c_str(), &encoder, nullptr) == Gdiplus::Ok ? 1 : 0;
}

int32_t CU_ConvertImageToTempPng(const std::string& source, std::string& pngPath) {
    pngPath.clear();
    const std::string src = plain::TrimWhite(source);
    if (src.empty() || !INT_CU_FileExists(src))
        return 0;
    std::string name = UTL_MakeUniqueTempName(src);
    if (name.empty())
        name = HTP_WideToUtf8(UTL_GetProgramFolder()) + "~vision_convert.tmp";
    if (name.size() >= 4 && plain::Lower(name.substr(name.size() - 4)) == ".tmp")
        name.replace(name.size() - 4, 4, ".png");
    else
        name += ".png";
    if (CU_ConvertImageFile(src, name, "image/png")) {
        pngPath = name;
        return 1;
    }
    INT_CU_DeleteIfExists(name);
    return 0;
}

int32_t CU_LoadImageFile(const std::string& path, int32_t boundW, int32_t boundH, int32_t exact) {
    const std::string p = plain::TrimWhite(path);
    if (p.empty() || !INT_CU_FileExists(p) || boundW < 0 || boundH < 0)
        return 0;
    if (exact != 0 && (boundW == 0 || boundH == 0))
        return 0;
    CuGdiplusSession session;
    if (!session.ok())
        return 0;
    CuImageGuard image;
    if (gp::GdipLoadImageFromFile(INT_CU_Wide(p).c_str(), &image.image) != Gdiplus::Ok)
        return 0;
    float imageW = 0;
    float imageH = 0;
    if (!INT_ImageSize(image.image, imageW, imageH))
        return 0;
    float outW = 0;
    float outH = 0;
    INT_FitSize(imageW, imageH, boundW, boundH, exact, outW, outH);
    const int32_t bitmap = CU_MemBitmapCreate(INT_CU_RoundToInt(outW), INT_CU_RoundToInt(outH));
    if (bitmap == 0)
        return 0;
    int32_t width = 0;
    int32_t height = 0;
    CU_MemBitmapGetSize(bitmap, width, height);
    bool drawn = false;
    {
        CuGraphicsGuard graphics;
        if (gp::GdipCreateFromHDC(CU_MemBitmapDC(bitmap), &graphics.graphics) == Gdiplus::Ok) {
            drawn = gp::GdipDrawImageRectRect(graphics.graphics, image.image, 0.0f, 0.0f, static_cast<float>(width),
                                              static_cast<float>(height), 0.0f, 0.0f, imageW, imageH,
                                              Gdiplus::UnitPixel, nullptr, nullptr, nullptr) == Gdiplus::Ok;
        }
    }
    if (!drawn) {
        CU_MemBitmapDestroy(bitmap);
        return 0;
    }
    return bitmap;
}

int32_t CU_SaveBitmapToFile(int32_t bitmap, const std::string& target) {
    const std::string dst = plain::TrimWhite(target);
    if (bitmap == 0 || dst.empty())
        return 0;
    const std::string mime = CU_MimeTypeFromPath(dst);
    if (mime.empty())
        return 0;
    const CuMemBitmap entry = INT_CU_GetMemBitmap(bitmap);
    if (!entry.used)
        return 0;
    const std::string pixels = CU_MemBitmapPixelString(bitmap);
    if (pixels.size() < 8)
        return 0;
    int32_t width = 0;
    int32_t height = 0;
    std::memcpy(&width, pixels.data(), 4);
    std::memcpy(&height, pixels.data() + 4, 4);
    if (width <= 0 || height <= 0 || pixels.size() != 8 + static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    CuGdiplusSession session;
    if (!session.ok())
        return 0;
    GpBitmap* argb = nullptr;
    {
        // First way: the GDI bitmap drawn onto a cleared 32-bit ARGB bitmap. The GDI bitmap leaves its memory DC
        // meanwhile, as GDI+ must not wrap a bitmap that is selected into a device context.
        GpBitmap* fromGdi = nullptr;
        SelectObject(entry.dc, entry.previous);
        bool ok = gp::GdipCreateBitmapFromHBITMAP(entry.bitmap, nullptr, &fromGdi) == Gdiplus::Ok;
        ok = ok && gp::GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppARGB, nullptr, &argb) == Gdiplus::Ok;
        if (ok) {
            CuGraphicsGuard graphics;
            ok = gp::GdipGetImageGraphicsContext(argb, &graphics.graphics) == Gdiplus::Ok &&
                 gp::GdipGraphicsClear(graphics.graphics, 0) == Gdiplus::Ok &&
                 gp::GdipDrawImageRectRect(graphics.graphics, fromGdi, 0.0f, 0.0f, static_cast<float>(width),
                                           static_cast<float>(height), 0.0f, 0.0f, static_cast<float>(width),
                                           static_cast<float>(height), Gdiplus::UnitPixel, nullptr, nullptr,
                                           nullptr) == Gdiplus::Ok;
        }
        if (fromGdi != nullptr)
            gp::GdipDisposeImage(fromGdi);
        SelectObject(entry.dc, entry.bitmap);
        if (!ok && argb != nullptr) {
            gp::GdipDisposeImage(argb);
            argb = nullptr;
        }
    }
    // The second way needs pixel memory that outlives the GDI+ bitmap: the pixel string does.
    if (argb == nullptr &&
        gp::GdipCreateBitmapFromGdiDib(&info, const_cast<char*>(pixels.data()) + 8, &argb) != Gdiplus::Ok)
        return 0;
    CLSID encoder;
    int32_t result = 0;
    if (CU_GetEncoderClsid(mime, encoder))
        result = gp::GdipSaveImageToFile(argb, INT_CU_Wide(dst).c_str(), &encoder, nullptr) == Gdiplus::Ok ? 1 : 0;
    gp::GdipDisposeImage(argb);
    return result;
}

int32_t CU_ResizeImageFile(const std::string& source,
                           const std::string& target,
                           int32_t width,
                           int32_t height,
                           int32_t exact) {
    if (plain::TrimWhite(source).empty() || plain::TrimWhite(target).empty() || width <= 0 || height <= 0)
        return 0;
    const int32_t bitmap = CU_LoadImageFile(source, width, height, exact);
    if (bitmap == 0)
        return 0;
    const int32_t result = CU_SaveBitmapToFile(bitmap, target);
    CU_MemBitmapDestroy(bitmap);
    return result;
}

int32_t CU_GetImageDimensions(const std::string& path, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
    if (plain::TrimWhite(path).empty() || !INT_CU_FileExists(path))
        return 0;
    const std::string ext = plain::LowerExtension(path);
    unsigned char head[26] = {};
    int64_t w = 0;
    int64_t h = 0;
    if (ext == ".bmp") {
        if (INT_ReadFileHead(path, 26, 26, head) && head[0] == 'B' && head[1] == 'M') {
            int32_t sw = 0;
            int32_t sh = 0;
            std::memcpy(&sw, head + 18, 4);
            std::memcpy(&sh, head + 22, 4);
            w = std::llabs(static_cast<int64_t>(sw));  // 64-bit, so the most negative value has a magnitude too
            h = std::llabs(static_cast<int64_t>(sh));
        }
    } else if (ext == ".png") {
        if (INT_ReadFileHead(path, 24, 24, head) && head[0] == 137 && std::memcmp(head + 1, "PNG", 3) == 0 &&
            std::memcmp(head + 12, "IHDR", 4) == 0) {
            w = (static_cast<int64_t>(head[16]) << 24) | (head[17] << 16) | (head[18] << 8) | head[19];
            h = (static_cast<int64_t>(head[20]) << 24) | (head[21] << 16) | (head[22] << 8) | head[23];
        }
    } else if (ext == ".gif") {
        if (INT_ReadFileHead(path, 10, 10, head) &&
            (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
            w = head[6] | (head[7] << 8);
            h = head[8] | (head[9] << 8);
        }
    }
    // A header value beyond the 32-bit range is no usable size; the decoder decides then.
    if (w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX) {
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        return 1;
    }
    // The size that CU_LoadImageFile (path, 32767, 32767, 0) would give, read without drawing the picture.
    CuGdiplusSession session;
    if (!session.ok())
        return 0;
    CuImageGuard image;
    if (gp::GdipLoadImageFromFile(INT_CU_Wide(path).c_str(), &image.image) != Gdiplus::Ok)
        return 0;
    float imageW = 0;
    float imageH = 0;
    if (!INT_ImageSize(image.image, imageW, imageH))
        return 0;
    float outW = 0;
    float outH = 0;
    INT_FitSize(imageW, imageH, kMaxBitmapSide, kMaxBitmapSide, 0, outW, outH);
    const int32_t fw = INT_CU_RoundToInt(outW);
    const int32_t fh = INT_CU_RoundToInt(outH);
    if (fw < 1 || fh < 1)
        return 0;
    width = fw;
    height = fh;
    return 1;
}

int64_t CU_GetFileByteSize(const std::string& path) {
    if (plain::TrimWhite(path).empty() || !INT_CU_FileExists(path))
        return 0;
    HANDLE file = CreateFileW(INT_CU_Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(file, &size) != 0;
    CloseHandle(file);
    return ok && size.QuadPart > 0 ? size.QuadPart : 0;
}

int32_t CU_LoadImageFileToSymCapture(const std::string& path, SymCapture& capture) {
    capture.width = 0;
    capture.height = 0;
    capture.bitsPerPixel = 0;
    capture.stride = 0;
    capture.pixels = nullptr;
    capture.timeStamp = 0;
    if (plain::TrimWhite(path).empty() || !INT_CU_FileExists(path))
        return 0;
    const int32_t bitmap = CU_LoadImageFile(path, kMaxBitmapSide, kMaxBitmapSide, 0);
    if (bitmap == 0)
        return 0;
    const std::string pixels = CU_MemBitmapPixelString(bitmap);
    CU_MemBitmapDestroy(bitmap);
    if (pixels.empty())
        return 0;
    return SYM_ConvertBitmapStringToCapture(pixels, capture) == kSymOk && capture.pixels != nullptr ? 1 : 0;
}

int32_t CU_CropImageFile(const std::string& source,
                         const std::string& target,
                         int32_t x,
                         int32_t y,
                         int32_t width,
                         int32_t height) {
    if (plain::TrimWhite(source).empty() || plain::TrimWhite(target).empty() || !INT_CU_FileExists(source))
        return 0;
    const int32_t sourceBitmap = CU_LoadImageFile(source, kMaxBitmapSide, kMaxBitmapSide, 0);
    if (sourceBitmap == 0)
        return 0;
    int32_t imageW = 0;
    int32_t imageH = 0;
    if (!CU_GetImageDimensions(source, imageW, imageH))
        CU_MemBitmapGetSize(sourceBitmap, imageW, imageH);
    int32_t cx = 0, cy = 0, cw = 0, ch = 0;
    if (imageW <= 0 || imageH <= 0 || !CU_ClampCropRect(imageW, imageH, x, y, width, height, cx, cy, cw, ch)) {
        CU_MemBitmapDestroy(sourceBitmap);
        return 0;
    }
    const int32_t cropped = CU_MemBitmapCreate(cw, ch);
    if (cropped == 0) {
        CU_MemBitmapDestroy(sourceBitmap);
        return 0;
    }
    int32_t result = 0;
    if (BitBlt(CU_MemBitmapDC(cropped), 0, 0, cw, ch, CU_MemBitmapDC(sourceBitmap), cx, cy, SRCCOPY))
        result = CU_SaveBitmapToFile(cropped, target);
    CU_MemBitmapDestroy(cropped);
    CU_MemBitmapDestroy(sourceBitmap);
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Rectangles and ratios

int32_t CU_ParseRectLTRB(const std::string& text, RECT& rect) {
    rect = RECT{0, 0, 0, 0};
    const std::string t = plain::TrimWhite(text);
    if (t.empty())
        return 0;
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = t.find(',', start);
        fields.push_back(
            plain::TrimWhite(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (fields.size() != 4)
        return 0;
    for (const std::string& field : fields) {
        if (field.empty())
            return 0;
    }
    rect.left = INT_CU_RoundToInt(INT_CU_LeadingNumber(fields[0]));
    rect.top = INT_CU_RoundToInt(INT_CU_LeadingNumber(fields[1]));
    rect.right = INT_CU_RoundToInt(INT_CU_LeadingNumber(fields[2]));
    rect.bottom = INT_CU_RoundToInt(INT_CU_LeadingNumber(fields[3]));
    return rect.left < rect.right && rect.top < rect.bottom ? 1 : 0;
}

int32_t CU_ClampCropRect(int32_t imageW,
                         int32_t imageH,
                         int32_t x,
                         int32_t y,
                         int32_t w,
                         int32_t h,
                         int32_t& outX,
                         int32_t& outY,
                         int32_t& outW,
                         int32_t& outH) {
    outX = x;
    outY = y;
    outW = w;
    outH = h;
    if (imageW <= 0 || imageH <= 0)
        return 0;
    if (outX < 0)
        outX = 0;
    if (outY < 0)
        outY = 0;
    if (outX >= imageW)
        outX = imageW - 1;
    if (outY >= imageH)
        outY = imageH - 1;
    if (outW <= 0)
        outW = 1;
    if (outH <= 0)
        outH = 1;
    // 64-bit sums: a huge width must be cut to the image, not wrap to a negative right edge.
    if (static_cast<int64_t>(outX) + outW > imageW)
        outW = imageW - outX;
    if (static_cast<int64_t>(outY) + outH > imageH)
        outH = imageH - outY;
    if (outW <= 0)
        outW = 1;
    if (outH <= 0)
        outH = 1;
    return 1;
}

float CU_ParseAspectRatio(const std::string& text) {
    std::string t;
    for (char c : plain::Lower(plain::TrimWhite(text))) {
        if (!INT_CU_IsBlank(c))
            t += c;
    }
    if (t.empty())
        return 0.0f;
    size_t separator = t.find(':');
    if (separator == std::string::npos)
        separator = t.find('/');
    if (separator == std::string::npos)
        separator = t.find('x');
    if (separator != std::string::npos && separator != 0 && separator != t.size() - 1) {
        const float a = static_cast<float>(INT_CU_LeadingNumber(t.substr(0, separator)));
        const float b = static_cast<float>(INT_CU_LeadingNumber(t.substr(separator + 1)));
        if (a > 0.0f && b > 0.0f)
            return a / b;
    }
    const float whole = static_cast<float>(INT_CU_LeadingNumber(t));
    return whole > 0.0f ? whole : 0.0f;
}

// ---------------------------------------------------------------------------------------------------------------
// Upload preparation

namespace {

bool INT_IsSquareUploadSize(int32_t w, int32_t h) {
    return w == h && (w == 1024 || w == 512 || w == 256);
}

bool INT_WithinUploadLimit(int64_t size) {
    return size > 0 && size <= kUploadMaxBytes;
}

// Replaces current with next, deleting the previous current file unless it is the source.
void INT_Advance(const std::string& source, std::string& current, const std::string& next) {
    if (!INT_CU_EqualNoCase(current, source))
        INT_CU_DeleteIfExists(current);
    current = next;
}

}  // namespace

int32_t CU_PrepareImageUpload(const std::string& source, std::string& uploadPath, int32_t& changed, std::string& note) {
    uploadPath.clear();
    note.clear();
    changed = 0;
    const std::string src = plain::TrimWhite(source);
    if (src.empty() || !INT_CU_FileExists(src))
        return 0;
    std::string current = src;
    const std::string ext = plain::LowerExtension(src);
    if (ext == ".bmp" || ext == ".dib") {
        const std::string temp = CU_NewCaptureTempPath(".png");
        if (CU_ConvertImageFile(current, temp, "")) {
            current = temp;
            changed = 1;
            note = "upload_prepared:bmp_to_png";
        } else {
            INT_CU_DeleteIfExists(temp);
        }
    }
    int64_t size = CU_GetFileByteSize(current);
    int32_t w = 0;
    int32_t h = 0;
    if (CU_GetImageDimensions(current, w, h)) {
        if (INT_IsSquareUploadSize(w, h)) {
            const std::string temp = CU_NewCaptureTempPath(".png");
            if (CU_ResizeImageFile(current, temp, w, h, 1)) {
                INT_Advance(src, current, temp);
                changed = 1;
                size = CU_GetFileByteSize(current);
                note += (note.empty() ? "" : "|") + std::string("upload_prepared:rgba_png");
            } else {
                INT_CU_DeleteIfExists(temp);
            }
        }
        if (size <= kUploadMaxBytes && INT_IsSquareUploadSize(w, h)) {
            uploadPath = current;
            return 1;
        }
        int32_t bound = 1024;
        while (true) {
            int32_t cw = 0;
            int32_t ch = 0;
            if (!CU_GetImageDimensions(current, cw, ch) || cw <= 0 || ch <= 0)
                break;
            const std::string temp = CU_NewCaptureTempPath(".png");
            if (!CU_ResizeImageFile(current, temp, bound, bound, 0)) {
                INT_CU_DeleteIfExists(temp);
                break;
            }
            INT_Advance(src, current, temp);
            changed = 1;
            if (INT_WithinUploadLimit(CU_GetFileByteSize(current)))
                break;
            if (bound == 256)
                break;
            bound /= 2;
        }
        size = CU_GetFileByteSize(current);
        if (INT_WithinUploadLimit(size)) {
            uploadPath = current;
            if (note.empty())
                note = "upload_prepared:optimized";
            return 1;
        }
        note += "|upload_prepare_failed:size= " + std::to_string(size) + ",limit= " + std::to_string(kUploadMaxBytes);
    } else {
        if (INT_WithinUploadLimit(size)) {
            uploadPath = current;
            return 1;
        }
        const std::string temp = CU_NewCaptureTempPath(".png");
        if (CU_ResizeImageFile(current, temp, 1024, 1024, 0)) {
            INT_Advance(src, current, temp);
            changed = 1;
            size = CU_GetFileByteSize(current);
            if (INT_WithinUploadLimit(size)) {
                uploadPath = current;
                return 1;
            }
        } else {
            INT_CU_DeleteIfExists(temp);
        }
        note += "|upload_prepare_failed:unknown_dimensions,size= " + std::to_string(size);
    }
    if (!INT_CU_EqualNoCase(current, src))
        INT_CU_DeleteIfExists(current);
    uploadPath.clear();
    return 0;
}
