// Image files, memory bitmaps and header sizes, through real files written and read by GDI+.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_file.h"
#include "core/text_encoding.h"
#include "tools/computer_use/recognition/sym_capture.h"
#include "support/test_env.h"
#include "tools/computer_use/cu_image.h"

namespace {

// A bitmap that destroys itself.
class Bitmap {
  public:
    explicit Bitmap(int32_t handle) : handle_(handle) {}
    ~Bitmap() { CU_MemBitmapDestroy(handle_); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    int32_t get() const { return handle_; }

  private:
    int32_t handle_;
};

void Fill(int32_t bitmap, int l, int t, int r, int b, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT rect{l, t, r, b};
    FillRect(CU_MemBitmapDC(bitmap), &rect, brush);
    DeleteObject(brush);
}

// Four flat quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
int32_t MakeQuadrants(int32_t w, int32_t h) {
    const int32_t bitmap = CU_MemBitmapCreate(w, h);
    if (bitmap == 0)
        return 0;
    Fill(bitmap, 0, 0, w / 2, h / 2, RGB(255, 0, 0));
    Fill(bitmap, w / 2, 0, w, h / 2, RGB(0, 255, 0));
    Fill(bitmap, 0, h / 2, w / 2, h, RGB(0, 0, 255));
    Fill(bitmap, w / 2, h / 2, w, h, RGB(255, 255, 255));
    return bitmap;
}

// Blue, green, red of pixel (x, y) of a pixel string.
void PixelAt(const std::string& pixels, int32_t x, int32_t y, int& r, int& g, int& b) {
    uint32_t width = 0;
    std::memcpy(&width, pixels.data(), 4);
    const size_t offset = 8 + (static_cast<size_t>(y) * width + x) * 4;
    b = static_cast<unsigned char>(pixels[offset]);
    g = static_cast<unsigned char>(pixels[offset + 1]);
    r = static_cast<unsigned char>(pixels[offset + 2]);
}

void ExpectColour(const std::string& pixels, int32_t x, int32_t y, int r, int g, int b, int tolerance) {
    int pr = 0, pg = 0, pb = 0;
    PixelAt(pixels, x, y, pr, pg, pb);
    EXPECT_LE(std::abs(pr - r), tolerance) << "red at " << x << "," << y;
    EXPECT_LE(std::abs(pg - g), tolerance) << "green at " << x << "," << y;
    EXPECT_LE(std::abs(pb - b), tolerance) << "blue at " << x << "," << y;
}

std::string U8(const std::wstring& text) {
    return HTP_WideToUtf8(text);
}

class CuImageFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = testenv::MakeScratchDir(L"cuimg");
        Folder() = scratch_ + L"\\";
        UTL_SetProgramFolderSource(&ProgramFolder);
    }
    void TearDown() override {
        UTL_SetProgramFolderSource(nullptr);
        testenv::RemoveTree(scratch_);
    }
    static std::wstring& Folder() {
        static std::wstring folder;
        return folder;
    }
    static std::wstring ProgramFolder() { return Folder(); }

    std::string Path(const std::string& name) const { return U8(scratch_) + "\\" + name; }
    bool Exists(const std::string& path) const {
        return GetFileAttributesW(HTP_Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Writes a quadrant picture of w x h to the file (format from its extension).
    void WritePicture(const std::string& path, int32_t w, int32_t h) {
        Bitmap bitmap(MakeQuadrants(w, h));
        ASSERT_NE(bitmap.get(), 0);
        ASSERT_EQ(CU_SaveBitmapToFile(bitmap.get(), path), 1) << path;
    }
    // The picture of the file at its own size as a pixel string ("" when it does not load).
    std::string Load(const std::string& path) {
        Bitmap bitmap(CU_LoadImageFile(path, 32767, 32767, 0));
        return CU_MemBitmapPixelString(bitmap.get());
    }
    int CountFiles(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        int count = 0;
        if (find == INVALID_HANDLE_VALUE)
            return 0;
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                ++count;
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return count;
    }

    std::wstring scratch_;
};

}  // namespace

TEST(CuImageNames, MimeTypesAndExtensions) {
    struct Mime {
        const char* path;
        const char* mime;
    };
    const Mime mimes[] = {
        {"photo.JPEG", "image/jpeg"}, {"a.webp", ""},         {"C:\\x\\shot.png", "image/png"}, {"a.jpe", "image/jpeg"},
        {"b.TIFF", "image/tiff"},     {"c.dib", "image/bmp"}, {"d.gif", "image/gif"},           {"noext", ""},
        {"C:\\my.dir\\noext", ""},
    };
    for (const Mime& m : mimes) {
        SCOPED_TRACE(m.path);
        EXPECT_EQ(CU_MimeTypeFromPath(m.path), m.mime);
    }

    struct Ext {
        const char* format;
        const char* ext;
    };
    const Ext exts[] = {
        {".TIFF", ".tif"}, {"webp", ""},    {" jpeg ", ".jpg"}, {"JPE", ".jpg"},
        {"dib", ".bmp"},   {"png", ".png"}, {"", ""},           {"..png", ""},
    };
    for (const Ext& e : exts) {
        SCOPED_TRACE(e.format);
        EXPECT_EQ(CU_ExtensionForFormat(e.format), e.ext);
    }

    struct Replace {
        const char* path;
        const char* format;
        const char* result;
    };
    const Replace replaces[] = {
        {"C:\\a\\b.bmp", "jpeg", "C:\\a\\b.jpg"},
        {"C:\\my.dir\\file", "png", "C:\\my.dir\\file.png"},  // the dot of the folder name stays
        {" C:\\a\\b.bmp ", "webp", "C:\\a\\b.bmp"},           // unknown format: the trimmed path unchanged
        {"   ", "png", ""},
        {"shot", ".TIF", "shot.tif"},
    };
    for (const Replace& r : replaces) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(CU_ReplaceExtensionForFormat(r.path, r.format), r.result);
    }
}

TEST(CuImageNames, EncoderClsidForKnownAndUnknownTypes) {
    CLSID clsid;
    EXPECT_EQ(CU_GetEncoderClsid("image/png", clsid), 1);
    const CLSID zero{};
    EXPECT_NE(std::memcmp(&clsid, &zero, sizeof(clsid)), 0);
    CLSID jpeg;
    EXPECT_EQ(CU_GetEncoderClsid("IMAGE/JPEG", jpeg), 1);
    EXPECT_NE(std::memcmp(&clsid, &jpeg, sizeof(clsid)), 0);
    EXPECT_EQ(CU_GetEncoderClsid("image/webp", clsid), 0);
    EXPECT_EQ(std::memcmp(&clsid, &zero, sizeof(clsid)), 0);
    EXPECT_EQ(CU_GetEncoderClsid("  ", clsid), 0);
}

TEST(CuImageBitmaps, PixelStringIsTopDownBgrWithSizeHeader) {
    Bitmap bitmap(CU_MemBitmapCreate(3, 2));
    ASSERT_NE(bitmap.get(), 0);
    SetPixel(CU_MemBitmapDC(bitmap.get()), 0, 0, RGB(10, 20, 30));
    SetPixel(CU_MemBitmapDC(bitmap.get()), 2, 1, RGB(200, 100, 50));
    const std::string pixels = CU_MemBitmapPixelString(bitmap.get());
    ASSERT_EQ(pixels.size(), 8u + 3 * 2 * 4);
    EXPECT_EQ(pixels.substr(0, 8), std::string("\x03\0\0\0\x02\0\0\0", 8));
    EXPECT_EQ(static_cast<unsigned char>(pixels[8]), 30);  // blue first
    EXPECT_EQ(static_cast<unsigned char>(pixels[9]), 20);
    EXPECT_EQ(static_cast<unsigned char>(pixels[10]), 10);
    const size_t last = 8 + (1 * 3 + 2) * 4;  // row 1 comes second: rows run top-down
    EXPECT_EQ(static_cast<unsigned char>(pixels[last]), 50);
    EXPECT_EQ(static_cast<unsigned char>(pixels[last + 2]), 200);
    ExpectColour(pixels, 1, 0, 0, 0, 0, 0);  // a new bitmap is black

    int32_t w = 0, h = 0;
    EXPECT_EQ(CU_MemBitmapGetSize(bitmap.get(), w, h), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
}

TEST(CuImageBitmaps, RefusesOversizedAndStaleBitmaps) {
    // 40000 x 40000 x 4 bytes would overflow a 32-bit size; such bitmaps are refused before any allocation.
    EXPECT_EQ(CU_MemBitmapCreate(40000, 40000), 0);
    EXPECT_EQ(CU_MemBitmapCreate(32767, 32767), 0);
    EXPECT_EQ(CU_MemBitmapCreate(0, 5), 0);
    EXPECT_EQ(CU_MemBitmapCreate(5, -1), 0);

    const int32_t first = CU_MemBitmapCreate(2, 2);
    ASSERT_NE(first, 0);
    CU_MemBitmapDestroy(first);
    const int32_t second = CU_MemBitmapCreate(4, 4);  // may reuse the slot
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    int32_t w = 9, h = 9;
    EXPECT_EQ(CU_MemBitmapGetSize(first, w, h), 0);  // the old handle names nothing, not the new bitmap
    EXPECT_EQ(w, 0);
    EXPECT_EQ(CU_MemBitmapDC(first), nullptr);
    EXPECT_EQ(CU_MemBitmapPixelString(first), "");
    CU_MemBitmapDestroy(first);  // ignored: the new bitmap stays
    EXPECT_EQ(CU_MemBitmapGetSize(second, w, h), 1);
    CU_MemBitmapDestroy(second);
}

TEST_F(CuImageFiles, RoundTripsEveryFormatThroughFiles) {
    struct Case {
        const char* name;
        int tolerance;  // lossy JPEG is compared inside the flat quadrants only
    };
    const Case cases[] = {{"q.png", 0}, {"q.bmp", 0}, {"q.tif", 0}, {"q.jpg", 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        WritePicture(path, 64, 48);
        const std::string pixels = Load(path);
        ASSERT_EQ(pixels.size(), 8u + 64 * 48 * 4);
        ExpectColour(pixels, 8, 8, 255, 0, 0, c.tolerance);
        ExpectColour(pixels, 56, 8, 0, 255, 0, c.tolerance);
        ExpectColour(pixels, 8, 40, 0, 0, 255, c.tolerance);
        ExpectColour(pixels, 56, 40, 255, 255, 255, c.tolerance);
        if (c.tolerance == 0) {  // lossless: the edges between the quadrants are exact as well
            ExpectColour(pixels, 31, 23, 255, 0, 0, 0);
            ExpectColour(pixels, 32, 23, 0, 255, 0, 0);
            ExpectColour(pixels, 31, 24, 0, 0, 255, 0);
        }
        int32_t w = 0, h = 0;
        EXPECT_EQ(CU_GetImageDimensions(path, w, h), 1);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
    }
    // The written files are what their extensions say.
    EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(Path("q.png"))).substr(1, 3), "PNG");
    EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(Path("q.bmp"))).substr(0, 2), "BM");
    EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(Path("q.jpg"))).substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(Path("q.tif"))).substr(0, 2), "II");
}

TEST_F(CuImageFiles, SaveAndConvertRefuseWhatTheyCannotDo) {
    Bitmap bitmap(MakeQuadrants(8, 8));
    EXPECT_EQ(CU_SaveBitmapToFile(bitmap.get(), Path("x.webp")), 0);  // no MIME type for the extension
    EXPECT_EQ(CU_SaveBitmapToFile(0, Path("x.png")), 0);
    EXPECT_EQ(CU_SaveBitmapToFile(bitmap.get(), "  "), 0);
    EXPECT_EQ(CU_SaveBitmapToFile(bitmap.get(), Path("no_such_folder\\x.png")), 0);

    WritePicture(Path("src.bmp"), 16, 16);
    EXPECT_EQ(CU_ConvertImageFile(Path("missing.bmp"), Path("out.png"), ""), 0);
    EXPECT_EQ(CU_ConvertImageFile(Path("src.bmp"), Path("out.webp"), ""), 0);  // no MIME type from the target
    EXPECT_EQ(CU_ConvertImageFile(Path("src.bmp"), Path("out.dat"), " IMAGE/PNG "), 1);
    EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(Path("out.dat"))).substr(1, 3), "PNG");
    testenv::WriteBytes(HTP_Utf8ToWide(Path("junk.png")), "not a picture at all");
    EXPECT_EQ(CU_ConvertImageFile(Path("junk.png"), Path("out2.png"), ""), 0);
    EXPECT_EQ(CU_LoadImageFile(Path("junk.png"), 100, 100, 0), 0);
}

TEST_F(CuImageFiles, ScalesToExactSizesWithHalvesToEven) {
    struct Case {
        int32_t w, h, boundW, boundH, exact;
        int32_t outW, outH;
    };
    const Case cases[] = {
        {4000, 1000, 1024, 1024, 0, 1024, 256},
        {4000, 1000, 1024, 1024, 1, 1024, 1024},
        {300, 200, 1024, 1024, 0, 300, 200},  // never enlarged
        {1000, 5, 500, 500, 0, 500, 2},       // 2.5 rounds to the even 2
        {1000, 7, 500, 500, 0, 500, 4},       // 3.5 rounds to 4
        {200, 1000, 0, 500, 0, 100, 500},     // bound 0: the picture's own width
        {1000, 1, 10, 10, 0, 10, 1},          // a side below 1 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.boundW << "x" << c.boundH << " exact "
                                        << c.exact);
        const std::string path = Path("scale.png");
        WritePicture(path, c.w, c.h);
        Bitmap bitmap(CU_LoadImageFile(path, c.boundW, c.boundH, c.exact));
        ASSERT_NE(bitmap.get(), 0);
        int32_t w = 0, h = 0;
        CU_MemBitmapGetSize(bitmap.get(), w, h);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
    }
    WritePicture(Path("s.png"), 10, 10);
    EXPECT_EQ(CU_LoadImageFile(Path("s.png"), 0, 10, 1), 0);  // exact needs both bounds
    EXPECT_EQ(CU_LoadImageFile(Path("missing.png"), 10, 10, 0), 0);

    EXPECT_EQ(CU_ResizeImageFile(Path("s.png"), Path("r.jpg"), 40, 20, 1), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(CU_GetImageDimensions(Path("r.jpg"), w, h), 1);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(CU_ResizeImageFile(Path("s.png"), Path("r2.png"), 0, 20, 0), 0);
}

TEST_F(CuImageFiles, CropsInsideTheClampedRectangle) {
    WritePicture(Path("c.png"), 40, 20);
    ASSERT_EQ(CU_CropImageFile(Path("c.png"), Path("crop.png"), 15, 5, 10, 10), 1);
    std::string pixels = Load(Path("crop.png"));
    ASSERT_EQ(pixels.size(), 8u + 10 * 10 * 4);
    ExpectColour(pixels, 0, 0, 255, 0, 0, 0);  // (15, 5): red
    ExpectColour(pixels, 5, 0, 0, 255, 0, 0);  // (20, 5): green
    ExpectColour(pixels, 4, 5, 0, 0, 255, 0);  // (19, 10): blue
    ExpectColour(pixels, 9, 9, 255, 255, 255, 0);

    // Far outside: clamped to the last column and the rest of the picture.
    ASSERT_EQ(CU_CropImageFile(Path("c.png"), Path("edge.bmp"), 500, -3, 2000000000, 0), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(CU_GetImageDimensions(Path("edge.bmp"), w, h), 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(CU_CropImageFile(Path("missing.png"), Path("x.png"), 0, 0, 5, 5), 0);
}

TEST(CuImageRects, ClampCropRect) {
    struct Case {
        int32_t iw, ih, x, y, w, h;
        int32_t result, ox, oy, ow, oh;
    };
    const Case cases[] = {
        {100, 50, -5, 10, 500, 0, 1, 0, 10, 100, 1},
        {100, 50, 10, 10, 20, 20, 1, 10, 10, 20, 20},
        {100, 50, 150, 60, 10, 10, 1, 99, 49, 1, 1},
        {100, 50, 90, 45, 2147483647, 2147483647, 1, 90, 45, 10, 5},  // no wrap of x + w
        {0, 50, 1, 2, 3, 4, 0, 1, 2, 3, 4},
        {100, -1, 1, 2, 3, 4, 0, 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.iw << "x" << c.ih << " " << c.x << "," << c.y << "," << c.w << "," << c.h);
        int32_t ox = 0, oy = 0, ow = 0, oh = 0;
        EXPECT_EQ(CU_ClampCropRect(c.iw, c.ih, c.x, c.y, c.w, c.h, ox, oy, ow, oh), c.result);
        EXPECT_EQ(ox, c.ox);
        EXPECT_EQ(oy, c.oy);
        EXPECT_EQ(ow, c.ow);
        EXPECT_EQ(oh, c.oh);
    }
}

TEST(CuImageRects, ParseRectLTRB) {
    struct Case {
        const char* text;
        int32_t result;
        RECT rect;
    };
    const Case cases[] = {
        {"10, 20, 110, 220", 1, {10, 20, 110, 220}},
        {"10,20,5,220", 0, {10, 20, 5, 220}},  // filled even when refused
        {"10,20,30", 0, {0, 0, 0, 0}},
        {"1,2,3,4,5", 0, {0, 0, 0, 0}},
        {"1,,3,4", 0, {0, 0, 0, 0}},
        {"  ", 0, {0, 0, 0, 0}},
        {"0.5,1.5,2.5px,x", 0, {0, 2, 2, 0}},  // leading numbers rounded halves to even; none gives 0
        {"-10,-20,0.5,4", 1, {-10, -20, 0, 4}},
        {"1,2,3e9,4", 1, {1, 2, 3, 4}},
        {"1,2,99999999999,4", 1, {1, 2, 2147483647, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RECT rect{9, 9, 9, 9};
        EXPECT_EQ(CU_ParseRectLTRB(c.text, rect), c.result);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
    }
}

TEST(CuImageRects, ParseAspectRatio) {
    struct Case {
        const char* text;
        float ratio;
    };
    const Case cases[] = {
        {"16:9", 16.0f / 9.0f}, {"4 / 3", 4.0f / 3.0f}, {"3x2", 1.5f}, {"1.5", 1.5f},
        {"2:0", 2.0f},          {"x2", 0.0f},           {"", 0.0f},    {"abc", 0.0f},
        {"-4:3", 0.0f},         {"3X4", 0.75f},         {":5", 0.0f},  {"5:", 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(CU_ParseAspectRatio(c.text), c.ratio);
    }
}

TEST_F(CuImageFiles, HeaderSizesAndTheDecodingFallback) {
    // A top-down BMP (negative height in the header) reports the positive height.
    std::string bmp(54 + 3 * 2 * 4, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    const int32_t fileSize = static_cast<int32_t>(bmp.size()), offset = 54, infoSize = 40, width = 3, height = -2;
    const int16_t planes = 1, bits = 32;
    std::memcpy(&bmp[2], &fileSize, 4);
    std::memcpy(&bmp[10], &offset, 4);
    std::memcpy(&bmp[14], &infoSize, 4);
    std::memcpy(&bmp[18], &width, 4);
    std::memcpy(&bmp[22], &height, 4);
    std::memcpy(&bmp[26], &planes, 2);
    std::memcpy(&bmp[28], &bits, 2);
    testenv::WriteBytes(HTP_Utf8ToWide(Path("topdown.bmp")), bmp);

    WritePicture(Path("real.jpg"), 30, 20);
    CopyFileW(HTP_Utf8ToWide(Path("real.jpg")).c_str(), HTP_Utf8ToWide(Path("jpeg_inside.png")).c_str(), FALSE);
    WritePicture(Path("real.png"), 30, 20);
    const std::string png = testenv::ReadBytes(HTP_Utf8ToWide(Path("real.png")));
    std::string hugePng = png.substr(0, 24);
    hugePng[16] = static_cast<char>(0x80);  // width 0x8000001E: beyond 32 bits signed
    std::string badBmp = bmp;
    const int32_t lowest = INT32_MIN;
    std::memcpy(&badBmp[22], &lowest, 4);

    struct Case {
        const char* name;
        std::string bytes;  // empty: the file is already there
        int32_t result, w, h;
    };
    const Case cases[] = {
        {"topdown.bmp", "", 1, 3, 2},
        {"jpeg_inside.png", "", 1, 30, 20},  // the header does not match: decoded
        {"gif.gif", std::string("GIF89a\x0A\x01\x05\x00", 10), 1, 266, 5},
        {"short.png", png.substr(0, 23), 0, 0, 0},  // truncated header and nothing to decode
        {"short.bmp", bmp.substr(0, 25), 0, 0, 0},
        {"short.gif", std::string("GIF89a\x0A\x01\x05", 9), 0, 0, 0},
        {"sig.bmp", std::string("BX") + bmp.substr(2), 0, 0, 0},
        {"zero.gif", std::string("GIF87a\0\0\x05\0", 10), 0, 0, 0},
        {"huge.png", hugePng, 0, 0, 0},
        {"lowest.bmp", badBmp.substr(0, 26), 0, 0, 0},
        {"empty.png", std::string(), 0, 0, 0},
        {"noise.dat", std::string(300, '\x5A'), 0, 0, 0},
    };
    testenv::WriteBytes(HTP_Utf8ToWide(Path("empty.png")), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty())
            testenv::WriteBytes(HTP_Utf8ToWide(Path(c.name)), c.bytes);
        int32_t w = 7, h = 7;
        EXPECT_EQ(CU_GetImageDimensions(Path(c.name), w, h), c.result);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    int32_t w = 7, h = 7;
    EXPECT_EQ(CU_GetImageDimensions(Path("missing.png"), w, h), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(CU_GetImageDimensions(U8(scratch_), w, h), 0);  // a folder is no file

    EXPECT_EQ(CU_GetFileByteSize(Path("topdown.bmp")), static_cast<int64_t>(bmp.size()));
    EXPECT_EQ(CU_GetFileByteSize(Path("missing.png")), 0);
    EXPECT_EQ(CU_GetFileByteSize("  "), 0);
}

TEST_F(CuImageFiles, LoadsAPictureIntoARecognitionCapture) {
    WritePicture(Path("t.png"), 20, 10);
    SymCapture capture;
    capture.timeStamp = 5;
    ASSERT_EQ(CU_LoadImageFileToSymCapture(Path("t.png"), capture), 1);
    EXPECT_EQ(capture.width, 20);
    EXPECT_EQ(capture.height, 10);
    EXPECT_EQ(capture.stride, 80);
    ASSERT_NE(capture.pixels, nullptr);
    const uint8_t* p = capture.pixels + (7 * 20 + 15) * 4;  // bottom-right quadrant: white
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 255);
    p = capture.pixels + (1 * 20 + 1) * 4;  // top-left: red
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[2], 255);
    SYM_FreeCapture(capture);

    SymCapture none;
    none.width = 3;
    EXPECT_EQ(CU_LoadImageFileToSymCapture(Path("missing.png"), none), 0);
    EXPECT_EQ(none.width, 0);  // cleared first
    EXPECT_EQ(none.pixels, nullptr);
}

TEST_F(CuImageFiles, ConvertsToATemporaryPngBesideTheSource) {
    WritePicture(Path("shot.bmp"), 12, 12);
    std::string png;
    ASSERT_EQ(CU_ConvertImageToTempPng(Path("shot.bmp"), png), 1);
    EXPECT_EQ(png.rfind(Path("~"), 0), 0u) << png;
    EXPECT_EQ(png.substr(png.size() - 4), ".png");
    EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(png)).substr(1, 3), "PNG");
    DeleteFileW(HTP_Utf8ToWide(png).c_str());

    png = "stale";
    EXPECT_EQ(CU_ConvertImageToTempPng(Path("missing.bmp"), png), 0);
    EXPECT_EQ(png, "");
    testenv::WriteBytes(HTP_Utf8ToWide(Path("junk.bmp")), "BM but nothing else");
    EXPECT_EQ(CU_ConvertImageToTempPng(Path("junk.bmp"), png), 0);
    EXPECT_EQ(png, "");
    EXPECT_EQ(CountFiles(scratch_), 2);  // shot.bmp and junk.bmp: no half-written PNG left behind
}

TEST_F(CuImageFiles, PreparesUploads) {
    const std::wstring captures = scratch_ + L"\\Captures";
    struct Case {
        const char* name;
        int32_t w, h;
        int32_t result, changed;
        const char* note;
        int32_t outW, outH;
    };
    const Case cases[] = {
        {"small.png", 300, 200, 1, 1, "upload_prepared:optimized", 300, 200},  // re-encoded once, not enlarged
        {"square.png", 512, 512, 1, 1, "upload_prepared:rgba_png", 512, 512},
        {"big.bmp", 2000, 1500, 1, 1, "upload_prepared:bmp_to_png", 1024, 768},  // 12 MB of BMP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Path(c.name);
        WritePicture(source, c.w, c.h);
        std::string upload;
        std::string note;
        int32_t changed = 9;
        EXPECT_EQ(CU_PrepareImageUpload(source, upload, changed, note), c.result);
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(note, c.note);
        EXPECT_EQ(upload.rfind(U8(captures) + "\\~", 0), 0u) << upload;
        int32_t w = 0, h = 0;
        EXPECT_EQ(CU_GetImageDimensions(upload, w, h), 1);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
        EXPECT_EQ(testenv::ReadBytes(HTP_Utf8ToWide(upload)).substr(1, 3), "PNG");
        EXPECT_TRUE(Exists(source));
        EXPECT_EQ(CountFiles(captures), 1);  // intermediate files are gone
        DeleteFileW(HTP_Utf8ToWide(upload).c_str());
    }

    // Undecodable: small enough goes as it is; too large fails with the size in the note.
    testenv::WriteBytes(HTP_Utf8ToWide(Path("small.dat")), "0123456789");
    std::string upload;
    std::string note;
    int32_t changed = 9;
    EXPECT_EQ(CU_PrepareImageUpload(" " + Path("small.dat") + " ", upload, changed, note), 1);
    EXPECT_EQ(upload, Path("small.dat"));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(note, "");

    testenv::WriteBytes(HTP_Utf8ToWide(Path("big.dat")), std::string(6000000, 'z'));
    EXPECT_EQ(CU_PrepareImageUpload(Path("big.dat"), upload, changed, note), 0);
    EXPECT_EQ(upload, "");
    EXPECT_EQ(note, "|upload_prepare_failed:unknown_dimensions,size= 6000000");
    EXPECT_TRUE(Exists(Path("big.dat")));
    EXPECT_EQ(CountFiles(captures), 0);

    EXPECT_EQ(CU_PrepareImageUpload(Path("missing.png"), upload, changed, note), 0);
    EXPECT_EQ(note, "");
}

// Needs the clipboard.
TEST_F(CuImageFiles, ClipboardRoundTrip) {
    WritePicture(Path("clip.png"), 24, 16);
    ASSERT_EQ(CU_ImageFileToClipboard(Path("clip.png")), 1);
    ASSERT_EQ(CU_ClipboardImageToFile(Path("back.bmp")), 1);
    const std::string pixels = Load(Path("back.bmp"));
    ASSERT_EQ(pixels.size(), 8u + 24 * 16 * 4);
    ExpectColour(pixels, 2, 2, 255, 0, 0, 0);
    ExpectColour(pixels, 20, 2, 0, 255, 0, 0);  // rows not flipped
    ExpectColour(pixels, 2, 14, 0, 0, 255, 0);
    EXPECT_EQ(CU_ImageFileToClipboard(Path("missing.png")), 0);
    EXPECT_EQ(CU_ClipboardImageToFile("  "), 0);
}
