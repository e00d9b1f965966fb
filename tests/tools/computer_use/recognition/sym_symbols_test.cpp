// Patch extraction, the patch scorer, near-symbol suppression and symbol search on pictures built in the test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tools/computer_use/recognition/sym_symbols.h"
#include "sym_test_util.h"

using symtest::OwnedCapture;

namespace {

class SymSymbols : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(SYM_Initialize(4), 0); }
    void TearDown() override { SYM_Shutdown(); }
};

// A white patch with the listed cells dark.
std::vector<uint8_t> PatchWith(int32_t x0, int32_t y0, int32_t w, int32_t h, int32_t extraDark = 0) {
    std::vector<uint8_t> p(kSymPatchBytes, 255);
    for (int32_t y = y0; y < y0 + h; ++y) {
        for (int32_t x = x0; x < x0 + w; ++x) {
            p[y * 32 + x] = 0;
        }
    }
    for (int32_t i = 0; i < extraDark; ++i) {
        p[31 * 32 + i * 2] = 0;
    }
    return p;
}

TEST(SymSymbolsIdle, ClassifierAnswersNoSymbolBeforeStart) {
    SymMatch m;
    const std::vector<uint8_t> p = PatchWith(4, 4, 8, 8);
    SYM_ClassifyPatch(p.data(), 1.0, m);
    EXPECT_EQ(m.classId, -1);
    EXPECT_EQ(m.score, 0.0);

    OwnedCapture cap;
    symtest::MakeGrey(cap.c, 40, 40, 255);
    auto list = std::make_unique<SymMatchList>();
    EXPECT_EQ(SYM_FindSymbols(cap.c, SymFindParams{}, *list), 1);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_FindSymbols] Error (1): Not initialized");
}

TEST_F(SymSymbols, ScorerClassesByInkShapeAndRejectsFlatOrSparsePatches) {
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        int32_t classId;
    };
    const Case cases[] = {
        {"uniform", std::vector<uint8_t>(kSymPatchBytes, 128), -1},
        {"10 dark of 1024", PatchWith(0, 0, 0, 0, 10), -1},
        {"11 dark in a row: wide ink", PatchWith(5, 10, 11, 1), 3},
        {"11 dark in a column: tall ink", PatchWith(10, 5, 1, 11), 2},
        {"square block", PatchWith(8, 8, 6, 6), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymMatch m;
        SYM_ClassifyPatch(c.patch.data(), 0.75, m);
        EXPECT_EQ(m.classId, c.classId);
        EXPECT_EQ(m.scale, 0.75);
        if (c.classId < 0) {
            EXPECT_EQ(m.score, 0.0);
        } else {
            EXPECT_GE(m.score, 0.05);
            EXPECT_LE(m.score, 0.98);
        }
    }
    // 11 dark cells in a row: deviation 26.29, 24 edges of 1984.
    SymMatch m;
    const std::vector<uint8_t> row = PatchWith(5, 10, 11, 1);
    SYM_ClassifyPatch(row.data(), 1.0, m);
    EXPECT_NEAR(m.score, 26.2915 / 90 + 0.25 + 0.7 * 24 / 1984.0, 1e-3);
}

TEST_F(SymSymbols, PatchIsStretchedAndResizedFromTheWindow) {
    OwnedCapture cap;
    symtest::MakeGrey(cap.c, 80, 80, 150);
    for (int32_t y = 20; y < 36; ++y) {
        for (int32_t x = 20; x < 36; ++x) {
            symtest::SetPixel(cap.c, x, y, 100);
        }
    }
    uint8_t patch[kSymPatchBytes];
    SYM_ExtractPatch(cap.c.pixels, 80, 80, 12, 12, 32, 32, patch, 0);
    EXPECT_EQ(patch[0], 255);           // 150 is the maximum
    EXPECT_EQ(patch[10 * 32 + 10], 0);  // capture (22, 22) holds the minimum 100
    EXPECT_EQ(patch[8 * 32 + 7], 255);  // capture (19, 20): just left of the square

    // A 64 x 64 window halves the picture: the square covers patch cells 4..11.
    SYM_ExtractPatch(cap.c.pixels, 80, 80, 12, 12, 64, 64, patch, 0);
    EXPECT_EQ(patch[8 * 32 + 8], 0);
    EXPECT_EQ(patch[20 * 32 + 20], 255);

    // Outside the capture the window reads 0 (black).
    SYM_ExtractPatch(cap.c.pixels, 80, 80, 70, 70, 32, 32, patch, 0);
    EXPECT_EQ(patch[0], 255);
    EXPECT_EQ(patch[31 * 32 + 31], 0);

    for (const auto& size : {std::pair{0, 32}, std::pair{257, 32}, std::pair{32, 300}}) {
        std::fill(patch, patch + kSymPatchBytes, 9);
        SYM_ExtractPatch(cap.c.pixels, 80, 80, 0, 0, size.first, size.second, patch, 1);
        EXPECT_EQ(std::count(patch, patch + kSymPatchBytes, 0), kSymPatchBytes) << size.first << "x" << size.second;
    }
}

TEST(SymSuppressNear, DistanceIsStrictAndScoresDecide) {
    struct Case {
        int32_t dx, dy;
        double second;
        int32_t survivors;
    };
    const Case cases[] = {
        {7, 7, 0.7, 1},                  // within 8 in both directions and weaker: suppressed
        {8, 0, 0.7, 2},                  // 8 apart in x: not within
        {0, 8, 0.7, 2}, {7, 7, 0.8, 1},  // equal scores: the later one goes
        {7, 7, 0.9, 2},                  // a stronger later entry stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " score " << c.second);
        SymMatch list[2] = {{1, 0.8, 100, 100, 32, 32, 1.0}, {1, c.second, 100 + c.dx, 100 + c.dy, 32, 32, 1.0}};
        EXPECT_EQ(SYM_SuppressNearSymbols(list, 2, 8, 3), c.survivors);
        EXPECT_EQ(list[0].x, 100);
    }
    SymMatch list[2] = {{1, 0.8, 0, 0, 32, 32, 1.0}, {1, 0.7, 5, 5, 32, 32, 1.0}};
    EXPECT_EQ(SYM_SuppressNearSymbols(list, 2, 0, 4), 2);  // distance 0 takes the fallback 4
}

TEST_F(SymSymbols, SearchFindsASymbolAndHonoursTheThreshold) {
    struct Case {
        int32_t side;  // dark square in a 32 x 32 white capture; scores about 0.607 (4) and 0.947 (8)
        double threshold;
        int32_t count;
    };
    const Case cases[] = {
        {4, 60.0, 1}, {4, 0.0, 1}, {4, 0.9, 0}, {8, 0.9, 1}, {0, 0.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " threshold " << c.threshold);
        OwnedCapture cap;
        symtest::MakeGrey(cap.c, 32, 32, 255);
        for (int32_t y = 10; y < 10 + c.side; ++y) {
            for (int32_t x = 10; x < 10 + c.side; ++x) {
                symtest::SetPixel(cap.c, x, y, 0);
            }
        }
        SymFindParams params;
        params.threshold = c.threshold;
        params.scaleCount = 1;
        params.scales[0] = 1.0;
        params.binarize = 0;
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(SYM_FindSymbols(cap.c, params, *list), 0);
        ASSERT_EQ(list->count, c.count);
        if (c.count == 1) {
            EXPECT_EQ(list->matches[0].x, 0);
            EXPECT_EQ(list->matches[0].width, 32);
            EXPECT_EQ(list->matches[0].classId, 1);
        }
    }
    SymCapture none;
    auto list = std::make_unique<SymMatchList>();
    EXPECT_EQ(SYM_FindSymbols(none, SymFindParams{}, *list), 5);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_FindSymbols] Error (5): No capture data");
}

TEST_F(SymSymbols, DefaultSearchOverScalesReportsBoxesInsideTheCapture) {
    OwnedCapture cap;
    symtest::MakeGrey(cap.c, 96, 64, 255);
    for (int32_t y = 20; y < 34; ++y) {
        for (int32_t x = 40; x < 46; ++x) {
            symtest::SetPixel(cap.c, x, y, 0);
        }
    }
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_FindSymbols(cap.c, SymFindParams{}, *list), 0);
    ASSERT_GT(list->count, 0);
    for (int32_t i = 0; i < list->count; ++i) {
        const SymMatch& m = list->matches[i];
        SCOPED_TRACE(i);
        EXPECT_GE(m.score, 0.6);
        EXPECT_GT(m.width, 0);
        EXPECT_LT(m.x, 96);
        EXPECT_LT(m.y, 64);
        // The box holds (part of) the dark bar.
        EXPECT_TRUE(m.x < 46 && m.x + m.width > 40 && m.y < 34 && m.y + m.height > 20);
    }
}

TEST(SymFilters, EqualizeSpreadsLevelsAndBilateralKeepsEdges) {
    uint8_t g[4] = {10, 10, 20, 30};
    SYM_EqualizeHistogram(g, 2, 2);
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[2], 127);  // (3 - 2) * 255 / 2
    EXPECT_EQ(g[3], 255);

    std::vector<uint8_t> src(10 * 10), dst(10 * 10);
    for (int32_t i = 0; i < 100; ++i) {
        src[i] = (i % 10) < 5 ? 0 : 200;
    }
    SYM_BilateralFilter(src.data(), dst.data(), 10, 10, 0);
    EXPECT_EQ(dst[4], 0);  // the grey weight keeps the step sharp
    EXPECT_EQ(dst[5], 200);
}

}  // namespace
