// Adaptive and region-first text finding on pictures made with the module's own renderer, text clouds, cropping
// and the thread heuristics.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tools/computer_use/recognition/sym_internal.h"
#include "tools/computer_use/recognition/sym_regions.h"
#include "tools/computer_use/recognition/sym_text.h"
#include "sym_test_util.h"

using symtest::OwnedCapture;

namespace {

// A canvas of one grey with the rendered text pasted at (x, y); inverted (light on dark) when asked.
void TextScene(SymCapture& canvas,
               int32_t w,
               int32_t h,
               const char* text,
               int32_t size,
               int32_t x,
               int32_t y,
               bool invert) {
    OwnedCapture t;
    ASSERT_EQ(SYM_RenderTextTemplate(text, "Tahoma", size, invert ? 1 : 0, t.c), 0) << SYM_GetLastError();
    symtest::MakeGrey(canvas, w, h, invert ? 0 : 255);
    symtest::Paste(t.c, canvas, x, y);
}

using Search =
    int32_t (*)(const SymCapture&, const std::string&, int32_t, int32_t, int32_t, SymTextResult&, SymMatchList&);

int32_t SearchSt(const SymCapture& c,
                 const std::string& text,
                 int32_t height,
                 int32_t scan,
                 int32_t both,
                 SymTextResult& r,
                 SymMatchList& l) {
    return SYM_FindTextAdaptiveInCapture_ST(c, text, "Tahoma", height, 0.9, scan, both, r, l);
}

int32_t SearchMt(const SymCapture& c,
                 const std::string& text,
                 int32_t height,
                 int32_t scan,
                 int32_t both,
                 SymTextResult& r,
                 SymMatchList& l) {
    return SYM_FindTextAdaptiveInCapture_MT(c, text, "Tahoma", height, 0.9, scan, both, 4, r, l);
}

int32_t SearchRegions(const SymCapture& c,
                      const std::string& text,
                      int32_t height,
                      int32_t scan,
                      int32_t both,
                      SymTextResult& r,
                      SymMatchList& l) {
    return SYM_HY_FindTextAdaptiveInCapture_Core(c, text, "Tahoma", height, 0.9, scan, both, 2, 3, 0, r, l);
}

struct Form {
    const char* name;
    Search search;
};
const Form kForms[] = {{"single", SearchSt}, {"threaded", SearchMt}, {"regions", SearchRegions}};

TEST(SymTextFind, FindsRenderedTextWhereItWasPlaced) {
    OwnedCapture scene;
    TextScene(scene.c, 320, 140, "Submit", 14, 83, 41, false);
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        SymTextResult r;
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(f.search(scene.c, "Submit", 14, 0, 0, r, *list), 0) << SYM_GetLastError();
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->matches[0].x, 83);
        EXPECT_EQ(list->matches[0].y, 41);
        EXPECT_EQ(r.fontSize, 14);
        EXPECT_EQ(r.polarity, 0);
        EXPECT_EQ(r.matchCount, 1);
        EXPECT_DOUBLE_EQ(r.bestScore, 1.0);
        EXPECT_GE(r.attempts, 1);
    }
}

TEST(SymTextFind, UnknownSizeIsFoundByScanningSizes) {
    OwnedCapture scene;
    TextScene(scene.c, 320, 140, "Submit", 17, 40, 60, false);
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        SymTextResult r;
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(f.search(scene.c, "Submit", 12, 1, 0, r, *list), 0);
        EXPECT_EQ(r.fontSize, 17);  // 6 bytes at height 12: 12, 14, 15, 16, 17, 18, 20, 21
        ASSERT_GE(list->count, 1);
        EXPECT_EQ(list->matches[0].x, 40);
        EXPECT_EQ(list->matches[0].y, 60);
        EXPECT_EQ(r.sizes, 8);
    }
}

TEST(SymTextFind, LightTextOnADarkScreenTriesOnlyTheInvertedTemplate) {
    OwnedCapture scene;
    TextScene(scene.c, 320, 140, "Cancel", 14, 120, 30, true);
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        SymTextResult r;
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(f.search(scene.c, "Cancel", 14, 0, 1, r, *list), 0);
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(r.polarity, 1);
        EXPECT_EQ(list->matches[0].x, 120);
        EXPECT_EQ(list->matches[0].y, 30);
    }
    SymTextResult r;
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SearchMt(scene.c, "Cancel", 14, 0, 1, r, *list), 0);
    EXPECT_EQ(r.attempts, 1);  // the dark theme is clear: the dark-on-light attempt is skipped
}

TEST(SymTextFind, MixedScreenTriesBothPolaritiesAndKeepsTheOneThatMatches) {
    // Left half white, right half black with light text: the theme is unclear, so both attempts run side by side.
    OwnedCapture scene;
    TextScene(scene.c, 320, 120, "Accept", 14, 200, 50, true);
    for (int32_t y = 0; y < 120; ++y) {
        for (int32_t x = 0; x < 160; ++x) {
            symtest::SetPixel(scene.c, x, y, 255);
        }
    }
    const SymThreadStarter starters[] = {nullptr, [](LPTHREAD_START_ROUTINE, LPVOID) -> HANDLE { return nullptr; }};
    for (SymThreadStarter starter : starters) {
        SCOPED_TRACE(starter ? "threads refused" : "threads");
        INT_SYM_SetThreadStarter(starter);
        SymTextResult r;
        auto list = std::make_unique<SymMatchList>();
        const int32_t rc = SYM_FindTextAdaptiveInCapture_MT(scene.c, "Accept", "Tahoma", 14, 0.9, 0, 1, 4, r, *list);
        INT_SYM_SetThreadStarter(nullptr);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(r.attempts, 2);
        EXPECT_EQ(r.polarity, 1);
        ASSERT_EQ(list->count, 1);
        EXPECT_EQ(list->matches[0].x, 200);
        EXPECT_EQ(list->matches[0].y, 50);
    }
}

TEST(SymTextFind, RegionMatchesCarryFullCaptureCoordinatesAndFontSize) {
    OwnedCapture scene;
    TextScene(scene.c, 500, 300, "Region", 16, 310, 220, false);
    SymTextResult r;
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_HY_FindTextAdaptiveInCapture_Core(scene.c, "Region", "Tahoma", 16, 0.9, 0, 0, 1, 2, 0, r, *list), 0);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->matches[0].x, 310);
    EXPECT_EQ(list->matches[0].y, 220);
    EXPECT_EQ(list->matches[0].scale, 16.0);
}

TEST(SymTextFind, NothingFoundAndRefusals) {
    OwnedCapture noise;
    symtest::MakeNoise(noise.c, 200, 80, 5);
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        SymTextResult r;
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(f.search(noise.c, "Missing", 14, 0, 0, r, *list), 0);
        EXPECT_EQ(list->count, 0);
        EXPECT_EQ(r.matchCount, 0);
        EXPECT_EQ(r.bestScore, 0.0);
    }
    SymCapture none;
    SymTextResult r;
    auto list = std::make_unique<SymMatchList>();
    EXPECT_EQ(SYM_FindTextAdaptiveInCapture_ST(noise.c, "   ", "", 14, 0.9, 0, 0, r, *list), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_FindTextAdaptiveInCapture_ST] Error (2): Empty text");
    EXPECT_EQ(SYM_FindTextAdaptiveInCapture_MT(none, "x", "", 14, 0.9, 0, 0, 2, r, *list), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_FindTextAdaptiveInCapture_MT] Error (2): Invalid capture");
    EXPECT_EQ(SYM_HY_FindTextAdaptiveInCapture_Core(noise.c, "", "", 14, 0.9, 0, 0, 1, 2, 0, r, *list), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_HY_FindTextAdaptiveInCapture_Core] Error (2): Empty text");
}

TEST(SymTextSizes, SizeLists) {
    struct Case {
        int32_t height, first, last, step;
        std::vector<int32_t> sizes;
    };
    const Case cases[] = {
        {12, 80, 150, 10, {10, 11, 12, 14, 15, 16, 17, 18}},
        {12, 100, 170, 10, {12, 14, 15, 16, 17, 18, 20, 21}},
        {5, 100, 100, 10, {12}},         // height outside 6..200 is 12
        {12, 40, 100, 0, {10, 11, 12}},  // first below 50 is 80, step 0 is 10
        {200, 100, 150, 10, {200}},      // sizes are capped at 200 and not repeated
        {6, 50, 60, 10, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.first << ".." << c.last);
        SymSizeList list;
        EXPECT_EQ(SYM_BuildTextSizes(c.height, c.first, c.last, c.step, list), 0);
        EXPECT_EQ(std::vector<int32_t>(list.sizes, list.sizes + list.count), c.sizes);
    }
}

TEST(SymTextScore, ContrastScoreInsideAndAtTheEdge) {
    OwnedCapture scene, t;
    TextScene(scene.c, 120, 40, "Ab", 14, 10, 5, false);
    ASSERT_EQ(SYM_RenderTextTemplate("Ab", "Tahoma", 14, 0, t.c), 0);
    EXPECT_DOUBLE_EQ(SYM_TextContrastScore(scene.c, t.c, 10, 5), 1.0);
    EXPECT_LT(SYM_TextContrastScore(scene.c, t.c, 40, 5), 0.9);  // blank background: the ink weighs against it
    EXPECT_EQ(SYM_TextContrastScore(scene.c, t.c, 120 - t.c.width + 1, 5), 0.0);
    EXPECT_EQ(SYM_TextContrastScore(scene.c, t.c, -1, 5), 0.0);
}

TEST(SymTextThreads, Heuristics) {
    const int32_t cpus = std::min(SYM_GetProcessorCount(), 32);
    SymCapture fullHd;  // only the size matters
    fullHd.width = 1920;
    fullHd.height = 1080;
    EXPECT_EQ(SYM_SuggestTextThreads(fullHd, 12, 0, 0, 1), std::min(4, cpus));
    SymCapture small;
    small.width = 500;
    small.height = 500;
    EXPECT_EQ(SYM_SuggestTextThreads(small, 12, 1, 1, 1), std::min(2, cpus));  // below 600000 pixels: at most 2
    SymCapture empty;
    EXPECT_EQ(SYM_SuggestTextThreads(empty, 12, 0, 0, 1), cpus > 1 ? cpus / 2 : 1);

    SymCapture tiny;
    tiny.width = 100;
    tiny.height = 100;
    int32_t threads = 0;
    EXPECT_FALSE(SYM_ShouldUseTextThreads(tiny, 12, 1, 1, 1, threads));  // 160000 units of work
    EXPECT_EQ(threads, 1);
    EXPECT_EQ(SYM_ShouldUseTextThreads(fullHd, 12, 1, 1, 1, threads), cpus > 1);
}

TEST(SymClouds, EnginesFindTheTextLineAndNothingOnAFlatPicture) {
    OwnedCapture scene, flat;
    TextScene(scene.c, 400, 200, "Settings and tools", 16, 60, 120, false);
    symtest::MakeGrey(flat.c, 200, 100, 77);
    for (int32_t engine : {2, 3, 4}) {
        SCOPED_TRACE(engine);
        auto clouds = std::make_unique<SymCloudList>();
        SymCloudSummary summary;
        ASSERT_EQ(SYM_TextCloudDetect(scene.c, engine, 16, *clouds, summary), 0);
        ASSERT_GE(clouds->count, 1);
        EXPECT_EQ(summary.engine, engine);
        EXPECT_EQ(summary.cloudCount, clouds->count);
        bool covers = false;
        for (int32_t i = 0; i < clouds->count; ++i) {
            const SymTextCloud& c = clouds->clouds[i];
            covers = covers || (c.x <= 80 && c.x + c.width >= 100 && c.y <= 130 && c.y + c.height >= 132);
        }
        EXPECT_TRUE(covers);

        EXPECT_EQ(SYM_TextCloudDetect(flat.c, engine, 16, *clouds, summary), 7);
        EXPECT_EQ(clouds->count, 0);
    }
    auto clouds = std::make_unique<SymCloudList>();
    clouds->count = 3;
    SymCloudSummary summary;
    EXPECT_EQ(SYM_TextCloudDetect(scene.c, 5, 16, *clouds, summary), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_TextCloudDetect] Error (2): Unknown engine");
    EXPECT_EQ(clouds->count, 0);
}

TEST(SymClouds, ComponentSizeAndFillLimits) {
    struct Case {
        const char* name;
        std::vector<const char*> rows;
        int32_t kept;
    };
    const Case cases[] = {
        {"ring of 8", {"###", "#.#", "###"}, 1},
        {"ring of 7", {"###", "#.#", "##."}, 0},
        {"solid block", {"####", "####", "####", "####"}, 0},
        {"one-pixel line", {"##########"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t w = 12;
        const int32_t h = 8;
        std::vector<uint8_t> mask(w * h, 0);
        for (size_t r = 0; r < c.rows.size(); ++r) {
            for (size_t x = 0; c.rows[r][x]; ++x) {
                mask[(r + 1) * w + x + 1] = c.rows[r][x] == '#' ? 1 : 0;
            }
        }
        std::vector<SymComponent> found(kSymMaxComponents);
        int32_t count = -1;
        int32_t rejected = 0;
        ASSERT_EQ(SYM_FindComponents(mask.data(), w, h, 6, 0, found.data(), count, rejected), 0);
        EXPECT_EQ(count, c.kept);
        if (c.kept == 1) {
            EXPECT_EQ(found[0].pixels, 8);
            EXPECT_EQ(found[0].width, 3);
            EXPECT_EQ(found[0].stroke, 2);  // round(0.5 + 16 / 13)
        }
    }
}

TEST(SymCrop, ClampsToTheCapture) {
    OwnedCapture cap;
    symtest::MakeNoise(cap.c, 100, 100, 11);
    OwnedCapture out;
    int32_t left = -1, top = -1;
    ASSERT_EQ(SYM_HY_CropCaptureRect(cap.c, -10, -10, 20, 20, out.c, left, top), 0);
    EXPECT_EQ(out.c.width, 10);
    EXPECT_EQ(out.c.height, 10);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(symtest::PixelRgb(out.c, 9, 9), symtest::PixelRgb(cap.c, 9, 9));
    SYM_FreeCapture(out.c);

    ASSERT_EQ(SYM_HY_CropCaptureRect(cap.c, 95, 40, 20, 3, out.c, left, top), 0);
    EXPECT_EQ(out.c.width, 5);
    EXPECT_EQ(symtest::PixelRgb(out.c, 4, 2), symtest::PixelRgb(cap.c, 99, 42));
    SYM_FreeCapture(out.c);

    struct Case {
        int32_t x, y, w, h;
        const char* text;
    };
    const Case cases[] = {
        {100, 0, 5, 5, "Clamped rect empty"},
        {-30, 0, 20, 5, "Clamped rect empty"},
        {0, 0, 0, 5, "Invalid rect size"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SYM_HY_CropCaptureRect(cap.c, c.x, c.y, c.w, c.h, out.c, left, top), 2);
        EXPECT_EQ(SYM_GetLastError(), std::string("[SYM_HY_CropCaptureRect] Error (2): ") + c.text);
        EXPECT_EQ(out.c.pixels, nullptr);
    }
    SymCapture none;
    EXPECT_EQ(SYM_HY_CropCaptureRect(none, 0, 0, 5, 5, out.c, left, top), 2);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_HY_CropCaptureRect] Error (2): Invalid capture");
}

}  // namespace
