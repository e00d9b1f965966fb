// DADover::PatternSearch: a pattern painted into the test window is found in each source and can be clicked.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/computer_use/cu_tools_fixture.h"

namespace {

using cutest::Call;
using cutest::Failure;
using cutest::Inbox;
using cutest::Num;
using cutest::Result;
using cutest::TestWindow;

// Writes a 24-bit bottom-up BMP whose pixel (x, y) has the colour `color(x, y)`.
void WriteBmp(const std::string& path, int w, int h, const std::function<COLORREF(int, int)>& color) {
    const int stride = (w * 3 + 3) & ~3;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + stride * h;
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    ih.biHeight = h;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = color(x, y);
            unsigned char* p = &pixels[static_cast<size_t>(h - 1 - y) * stride + x * 3];
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
}

std::string TempFile(const std::string& name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "cu_tools_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// The painted pattern: four 8 x 8 quadrants.
COLORREF PatternColor(int x, int y) {
    return cutest::kQuadrants[(y / 8) * 2 + (x / 8)];
}

std::string JsonPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out;
}

class CuPatternTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pattern_ = TempFile("pattern.bmp");
        WriteBmp(pattern_, 16, 16, PatternColor);
    }
    void TearDown() override {
        for (const std::string& f : files_) {
            DeleteFileA(f.c_str());
        }
        DeleteFileA(pattern_.c_str());
    }
    std::string Extra(const std::string& name, int w, int h, const std::function<COLORREF(int, int)>& color) {
        const std::string path = TempFile(name);
        WriteBmp(path, w, h, color);
        files_.push_back(path);
        return path;
    }
    std::string Args(const std::string& more) const {
        return "{\"pattern_file\":\"" + JsonPath(pattern_) + "\"" + (more.empty() ? "" : "," + more) + "}";
    }

    std::string pattern_;
    std::vector<std::string> files_;
};

TEST_F(CuPatternTest, FindsThePatternInTheWindowClientArea) {
    TestWindow& w = cutest::Window();
    const POINT c = w.ClientOrigin();
    Result r(Call("PatternSearch", Args("\"source\":\"window\",\"mode\":\"client\",\"hwnd\":" + Num(w.value()))));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Num("match.raw_x"), cutest::kPatternX);
    EXPECT_EQ(r.Num("match.raw_y"), cutest::kPatternY);
    EXPECT_EQ(r.Num("match.screen_x"), c.x + cutest::kPatternX);
    EXPECT_EQ(r.Num("match.screen_y"), c.y + cutest::kPatternY);
    EXPECT_EQ(r.Num("capture.left"), c.x);
    EXPECT_EQ(r.Num("capture.top"), c.y);
    EXPECT_EQ(r.Num("capture.right"), c.x + cutest::kClientW);
    EXPECT_EQ(r.Num("search_source_width"), cutest::kClientW);
    EXPECT_EQ(r.Get("match.confidence"), "1");
    EXPECT_EQ(r.Num("match.width"), 16);
    EXPECT_EQ(r.Num("pattern_width"), 16);
    EXPECT_EQ(r.Get("source_mode"), "client");
    EXPECT_EQ(r.Num("source_hwnd"), w.value());
    EXPECT_EQ(r.Num("target_x"), r.Num("resolved_x"));
    EXPECT_EQ(r.Num("resolved_x"), r.Num("match.screen_x"));
    EXPECT_EQ(r.Get("perform_click"), "false");
    EXPECT_EQ(r.Get("click_count"), "0");
    EXPECT_EQ(r.Get("min_confidence").rfind("0.8000000119", 0), 0u) << r.Get("min_confidence");
    EXPECT_GE(r.Num("match.rank"), 1);
    EXPECT_LE(r.Num("match.rank"), r.Num("match.count"));
}

TEST_F(CuPatternTest, ClicksTheMatchPlusOffsetFromTheDesktopAndFindsItInARect) {
    TestWindow& w = cutest::Window();
    const POINT c = w.ClientOrigin();
    Result r(Call(
        "PatternSearch",
        Args("\"min_confidence\":85,\"offset_x\":4,\"offset_y\":3,\"perform_click\":true,\"hwnd\":" + Num(w.value()))));
    ASSERT_TRUE(r.ok()) << r.text;
    EXPECT_EQ(r.Get("min_confidence"), "0.85");
    EXPECT_EQ(r.Num("match.screen_x"), c.x + cutest::kPatternX);
    EXPECT_EQ(r.Num("resolved_y"), c.y + cutest::kPatternY + 3);
    EXPECT_EQ(r.Get("perform_click"), "true");
    EXPECT_EQ(r.Get("click_count"), "1");
    cutest::PumpUntil(2000, [] { return !Inbox().leftDowns.empty(); });
    ASSERT_EQ(Inbox().leftDowns.size(), 1u);
    EXPECT_EQ(Inbox().leftDowns[0].x, cutest::kPatternX + 4);
    EXPECT_EQ(Inbox().leftDowns[0].y, cutest::kPatternY + 3);

    const int left = c.x + cutest::kPatternX - 10;
    const int top = c.y + cutest::kPatternY - 5;
    const std::string coords = Num(left) + "," + Num(top) + "," + Num(left + 60) + "," + Num(top + 40);
    Result rect(Call("PatternSearch", Args("\"source\":\"RECT\",\"coords\":\"" + coords + "\"")));
    ASSERT_TRUE(rect.ok()) << rect.text;
    EXPECT_EQ(rect.Num("match.raw_x"), 10);
    EXPECT_EQ(rect.Num("match.raw_y"), 5);
    EXPECT_EQ(rect.Num("match.screen_x"), c.x + cutest::kPatternX);
    EXPECT_EQ(rect.Get("coords"), coords);
    EXPECT_EQ(rect.Num("capture.left"), left);
    EXPECT_EQ(rect.Num("capture.bottom"), top + 40);
}

TEST_F(CuPatternTest, RefusesBadPatternsSourcesAndMisses) {
    const std::string wide = Extra("wide.png.bmp", 65, 20, PatternColor);
    const std::string tiny = Extra("tiny.bmp", 7, 7, PatternColor);
    const std::string checker = Extra(
        "checker.bmp", 16, 16, [](int x, int y) { return ((x + y) % 2) != 0 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
    const std::string size = "Pattern size must be 8x8 to 64x64 pixels.";
    struct Case {
        std::string args;
        std::string code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"{}", "MISSING_PARAM", "Required parameter 'pattern_file' is missing."},
        {"{\"pattern\":\"C:\\\\nowhere\\\\x.jpg\"}", "INVALID_FORMAT",
         "pattern_file must be a lossless BMP or PNG image."},
        {"{\"pattern_file\":\"C:\\\\nowhere\\\\x.png\"}", "INVALID_PATTERN", "Could not read pattern_file dimensions."},
        {"{\"pattern_file\":\"" + JsonPath(wide) + "\"}", "INVALID_SIZE", size},
        {"{\"pattern_file\":\"" + JsonPath(tiny) + "\"}", "INVALID_SIZE", size},
        {Args("\"source\":\"screen\""), "INVALID_PARAM", "source must be one of desktop, window, rect."},
        {Args("\"source\":\"rect\""), "MISSING_PARAM", "source=rect requires coords in l,t,r,b format."},
        {Args("\"source\":\"rect\",\"coords\":\"10,10,5,40\""), "INVALID_PARAM",
         "coords must be in l,t,r,b format with positive width/height."},
        {"{\"pattern_file\":\"" + JsonPath(checker) + "\",\"min_confidence\":150}", "PATTERN_NOT_FOUND",
         "No match found with current confidence threshold."},
    };
    for (const Case& c : cases) {
        Result r(Call("PatternSearch", c.args));
        EXPECT_EQ(r.text, Failure("PatternSearch", c.code, c.message)) << c.args;
    }
}

}  // namespace
