// Template matching (single- and multi-threaded), tiles, match-list operations, text rendering and theme analysis.
// The pictures are built in the test; rendered text is found again, never compared with stored pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "tools/computer_use/recognition/sym_internal.h"
#include "tools/computer_use/recognition/sym_match.h"
#include "sym_test_util.h"

using symtest::OwnedCapture;

namespace {

using Spot = std::tuple<int32_t, int32_t, int32_t>;  // x, y, score in thousandths

// Makes two results comparable without regard to order, since searches split over threads need not
// list their matches in the order of a single pass.
std::set<Spot> Spots(const SymMatchList& list) {
    std::set<Spot> out;
    for (int32_t i = 0; i < list.count; ++i) {
        // Rounding to thousandths hides tiny differences between floating-point scores: 0.8118
        // becomes 811.8 + 0.5, cut to 812.
        out.emplace(list.matches[i].x, list.matches[i].y, static_cast<int32_t>(list.matches[i].score * 1000 + 0.5));
    }
    return out;
}

TEST(SymTemplateMatch, CutTemplateIsFoundExactlyWhereItWasCut) {
    OwnedCapture screen, templ;
    // Noise differs from pixel to pixel, so a cut-out piece matches closely at its own place and
    // nowhere else.
    symtest::MakeNoise(screen.c, 120, 80, 7);
    symtest::Cut(screen.c, 37, 21, 16, 12, templ.c);
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_TemplateMatch(screen.c, templ.c, 0.95, *list), 0);
    ASSERT_EQ(list->count, 1);
    const SymMatch& m = list->matches[0];
    EXPECT_EQ(m.x, 37);
    EXPECT_EQ(m.y, 21);
    EXPECT_EQ(m.width, 16);
    EXPECT_EQ(m.height, 12);
    // An exact comparison works here because a copy has no pixel differences at all.
    EXPECT_EQ(m.score, 1.0);
    EXPECT_EQ(m.classId, 0);
    EXPECT_EQ(m.scale, 1.0);

    OwnedCapture absent;  // noise of another sequence appears nowhere
    symtest::MakeNoise(absent.c, 16, 12, 99);
    ASSERT_EQ(SYM_TemplateMatch(screen.c, absent.c, 0.95, *list), 0);
    EXPECT_EQ(list->count, 0);
    // The same list is used again, so each search has to replace what the previous one left.
    ASSERT_EQ(SYM_TemplateMatch_MT(screen.c, absent.c, 0.95, 4, *list), 0);
    EXPECT_EQ(list->count, 0);
}

TEST(SymTemplateMatch, MultiThreadedFindsWhatSingleThreadedFinds) {
    // Copies at three places, one straddling the middle where tile borders fall for every grid.
    OwnedCapture screen, templ;
    symtest::MakeNoise(screen.c, 160, 100, 3);
    symtest::Cut(screen.c, 0, 0, 14, 10, templ.c);
    // The first copy overlaps the place the template was cut from and overwrites 9 x 3 of its 140
    // pixels, which is why three matches are expected and not four. The last copy ends exactly at
    // the corner, 146 + 14 = 160 and 90 + 10 = 100.
    const int32_t places[][2] = {{5, 7}, {73, 45}, {146, 90}};
    for (const auto& p : places) {
        symtest::Paste(templ.c, screen.c, p[0], p[1]);
    }
    auto single = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_TemplateMatch(screen.c, templ.c, 0.97, *single), 0);
    ASSERT_EQ(single->count, 3);
    // Includes a single thread, a count that is no power of two and a very large one. The result
    // must not depend on any of them.
    for (int32_t threads : {1, 2, 3, 8, 16, 32, 99}) {
        SCOPED_TRACE(threads);
        auto multi = std::make_unique<SymMatchList>();
        ASSERT_EQ(SYM_TemplateMatch_MT(screen.c, templ.c, 0.97, threads, *multi), 0);
        EXPECT_EQ(Spots(*multi), Spots(*single));
        for (int32_t i = 0; i < multi->count; ++i) {
            EXPECT_EQ(multi->matches[i].classId, 0);
        }
    }
    // Tiles whose thread cannot be started are searched on the calling thread: nothing is lost.
    static int calls = 0;
    // The first starter never yields a thread. The second fails on the first, third and every
    // other odd call, so started and refused tiles mix in one search. The counter is static
    // because a lambda used as a function pointer cannot capture.
    const SymThreadStarter starters[] = {
        [](LPTHREAD_START_ROUTINE, LPVOID) -> HANDLE { return nullptr; },
        [](LPTHREAD_START_ROUTINE r, LPVOID p) -> HANDLE {
            return ++calls % 2 ? nullptr : CreateThread(nullptr, 0, r, p, 0, nullptr);
        },
    };
    for (SymThreadStarter starter : starters) {
        INT_SYM_SetThreadStarter(starter);
        auto multi = std::make_unique<SymMatchList>();
        const int32_t rc = SYM_TemplateMatch_MT(screen.c, templ.c, 0.97, 8, *multi);
        // The starter stays set until it is replaced, so it is put back before the assertion,
        // which could leave the test early.
        INT_SYM_SetThreadStarter(nullptr);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(Spots(*multi), Spots(*single));
    }
}

TEST(SymTemplateMatch, NeighbouringPositionsOnceMultiThreadedEveryOneSingleThreaded) {
    // A flat template on a flat screen: every position is a perfect match.
    OwnedCapture screen, templ;
    symtest::MakeGrey(screen.c, 11, 10, 50);
    symtest::MakeGrey(templ.c, 8, 8, 50);
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_TemplateMatch(screen.c, templ.c, 0.9, *list), 0);
    // The template fits at 11 - 8 + 1 = 4 columns and 10 - 8 + 1 = 3 rows, and the single-threaded
    // search lists every position that passes.
    EXPECT_EQ(list->count, 4 * 3);
    ASSERT_EQ(SYM_TemplateMatch_MT(screen.c, templ.c, 0.9, 2, *list), 0);
    // The positions lie at most 3 columns and 2 rows apart, less than half of 8, so the threaded
    // search keeps one for all of them.
    EXPECT_EQ(list->count, 1);  // all within half a template of the first
}

TEST(SymTemplateMatch, ThresholdsWorkAsDefaultsAndBudget) {
    // Screen grey 100, template grey 148: the one position scores 1 - 48/255 = 0.8118.
    OwnedCapture screen, offGrey, sameGrey;
    symtest::MakeGrey(screen.c, 6, 6, 100);
    symtest::MakeGrey(offGrey.c, 6, 6, 148);
    symtest::MakeGrey(sameGrey.c, 6, 6, 100);
    // The count is what both searches must give. With one possible position, the merging of
    // neighbours in the threaded form makes no difference.
    struct Case {
        double threshold;
        const SymCapture* templ;
        int32_t count;
    };
    // The score of 0.8118 passes 0.8 and 0.81 but not 0.82. Thresholds outside the usable range
    // give a match here because they are replaced by 0.8. At 1.0 an identical template still
    // passes, as it needs no budget.
    const Case cases[] = {
        {0.0, &offGrey.c, 1},                                                // works as 0.8
        {-1.0, &offGrey.c, 1},                                               // works as 0.8
        {1.5, &offGrey.c, 1},                                                // works as 0.8
        {0.81, &offGrey.c, 1}, {0.82, &offGrey.c, 0}, {1.0, &offGrey.c, 0},  // 1.0 leaves no budget
        {1.0, &sameGrey.c, 1},  // a template the size of the screen: only (0, 0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold);
        auto list = std::make_unique<SymMatchList>();
        ASSERT_EQ(SYM_TemplateMatch(screen.c, *c.templ, c.threshold, *list), 0);
        EXPECT_EQ(list->count, c.count);
        ASSERT_EQ(SYM_TemplateMatch_MT(screen.c, *c.templ, c.threshold, 4, *list), 0);
        EXPECT_EQ(list->count, c.count);
        // An empty list has no entry to look at, so the place is checked only where a match is
        // expected.
        if (list->count == 1) {
            EXPECT_EQ(list->matches[0].x, 0);
            EXPECT_EQ(list->matches[0].y, 0);
        }
    }
}

TEST(SymTemplateMatch, FullListKeepsFirstAndSwapsLowestOnlyForStrictlyBetter) {
    // One row: 256 positions scoring 1 - 10/255, then 4 perfect ones, then 2 more of the weaker kind.
    OwnedCapture screen, templ;
    // A template of one pixel makes every column a position. Grey 190 against 200 scores about
    // 0.961, above the threshold of 0.9, so the weak positions are listed too.
    symtest::MakeGrey(screen.c, 262, 1, 190);
    for (int32_t x = 256; x < 260; ++x) {
        symtest::SetPixel(screen.c, x, 0, 200);
    }
    symtest::MakeGrey(templ.c, 1, 1, 200);
    auto list = std::make_unique<SymMatchList>();
    // The single-threaded form is needed here, since the threaded one merges neighbouring
    // positions and would not fill the list.
    ASSERT_EQ(SYM_TemplateMatch(screen.c, templ.c, 0.9, *list), 0);
    ASSERT_EQ(list->count, 256);
    // Columns 0 to 255 fill the list. Column 256 then replaces entry 0, the first of the equal
    // lowest. That entry now scores 1.0, so column 257 replaces entry 1, and so on up to entry 3.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list->matches[i].x, 256 + i);  // the lowest (first of equal) swapped, in turn
        EXPECT_EQ(list->matches[i].score, 1.0);
    }
    for (int32_t i = 4; i < 256; ++i) {
        ASSERT_EQ(list->matches[i].x, i);  // positions 260 and 261 are not better: dropped
    }
}

TEST(SymTemplateMatch, BadInputIsRefusedWithItsText) {
    OwnedCapture screen, wide, tall;
    symtest::MakeGrey(screen.c, 10, 10, 0);
    // Each of the two templates is too large by one pixel in one direction only, so both size
    // checks are needed to refuse them.
    symtest::MakeGrey(wide.c, 11, 10, 0);
    symtest::MakeGrey(tall.c, 10, 11, 0);
    SymCapture none;
    auto list = std::make_unique<SymMatchList>();
    struct Case {
        const SymCapture* screen;
        const SymCapture* templ;
        const char* single;
        const char* multi;
    };
    // The first case shows that the missing buffer is reported before any sizes are compared.
    const Case cases[] = {
        {&none, &wide.c, "[SYM_TemplateMatch] Error (2): Null buffer", "[SYM_TemplateMatch_MT] Error (2): Null buffer"},
        {&screen.c, &none, "[SYM_TemplateMatch] Error (2): Null buffer",
         "[SYM_TemplateMatch_MT] Error (2): Null buffer"},
        {&screen.c, &wide.c, "[SYM_TemplateMatch] Error (2): Template larger than screen",
         "[SYM_TemplateMatch_MT] Error (2): Template too large"},
        {&screen.c, &tall.c, "[SYM_TemplateMatch] Error (2): Template larger than screen",
         "[SYM_TemplateMatch_MT] Error (2): Template too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single);
        // A marker count, to tell a list left alone from one that was emptied.
        list->count = 5;
        EXPECT_EQ(SYM_TemplateMatch(*c.screen, *c.templ, 0.9, *list), 2);
        EXPECT_EQ(SYM_GetLastError(), c.single);
        EXPECT_EQ(list->count, 5);  // a failed check leaves the list alone
        EXPECT_EQ(SYM_TemplateMatch_MT(*c.screen, *c.templ, 0.9, 4, *list), 2);
        EXPECT_EQ(SYM_GetLastError(), c.multi);
        EXPECT_EQ(list->count, 0);  // the threaded form empties it first
    }
    // A made-up address that is never read. It shows that a refused call sets the pointer to null
    // and does not leave the caller's old value in it.
    uint8_t* gray = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(SYM_BuildGrayBuffer(none, gray), 2);
    EXPECT_EQ(gray, nullptr);
    EXPECT_EQ(SYM_GetLastError(), "[SYM_BuildGrayBuffer] Error (2): Invalid capture");
}

TEST(SymTiles, GridChoice) {
    struct Case {
        int32_t w, h, n, columns, rows;
    };
    // In each case columns times rows equals n. Long shapes are cut along the long side: 100 x
    // 1000 in four gives tiles of 100 x 250, where two by two would give 50 x 500.
    const Case cases[] = {
        {1920, 1080, 16, 4, 4}, {1920, 1080, 4, 2, 2}, {1920, 1080, 64, 8, 8},
        {100, 1000, 4, 1, 4},   {1000, 100, 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " n=" << c.n);
        int32_t columns = 0, rows = 0;
        SYM_ChooseTileGrid(c.w, c.h, c.n, columns, rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
    }
}

// Tiles are searched separately, so a template lying across a border would be missed unless
// neighbouring tiles overlap far enough for one of them to hold it whole. This tries every
// position by brute force.
TEST(SymTiles, EveryTemplatePositionLiesWholeInOneTile) {
    struct Case {
        int32_t w, h, tw, th, n;
    };
    // The last case has a template as large as the picture, so (0, 0) is the only position, even
    // though eight tiles are asked for.
    const Case cases[] = {{97, 61, 7, 5, 4}, {200, 150, 20, 10, 16}, {65, 64, 1, 1, 64}, {50, 40, 50, 40, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " tmpl " << c.tw << "x" << c.th << " n=" << c.n);
        int32_t columns = 0, rows = 0;
        SYM_ChooseTileGrid(c.w, c.h, c.n, columns, rows);
        // Room for the largest number of tiles that the cases ask for.
        SymTile tiles[64];
        const int32_t count = SYM_BuildTiles(c.w, c.h, c.tw, c.th, columns, rows, tiles);
        // Checked before the loops, which rely on this many entries having been filled in.
        ASSERT_EQ(count, columns * rows);
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(tiles[i].index, i);
            EXPECT_LE(tiles[i].x + tiles[i].width, c.w);
            EXPECT_LE(tiles[i].y + tiles[i].height, c.h);
        }
        for (int32_t y = 0; y + c.th <= c.h; ++y) {
            for (int32_t x = 0; x + c.tw <= c.w; ++x) {
                // One tile that holds the whole template is enough; where tiles overlap, several
                // may hold it.
                const bool inside = std::any_of(tiles, tiles + count, [&](const SymTile& t) {
                    return x >= t.x && y >= t.y && x + c.tw <= t.x + t.width && y + c.th <= t.y + t.height;
                });
                ASSERT_TRUE(inside) << "position " << x << "," << y;
            }
        }
    }
}

// Builds a list from the given entries. It is one static object, so the pointer stays valid, but
// the next call overwrites the list that an earlier pointer refers to.
SymMatchList* ListOf(std::initializer_list<SymMatch> entries) {
    static SymMatchList list;
    // Clears entries from the call before, so what lies behind the new count is not left over from
    // another test.
    list = SymMatchList{};
    for (const SymMatch& m : entries) {
        list.matches[list.count++] = m;
    }
    return &list;
}

TEST(SymMatchLists, BestEntry) {
    SymMatch best;
    EXPECT_EQ(SYM_BestMatch(*ListOf({}), best), 0);
    // Without a match the entry is set to a defined empty state: class -1 and scale 1.0.
    EXPECT_EQ(best.classId, -1);
    EXPECT_EQ(best.scale, 1.0);
    EXPECT_EQ(SYM_BestMatch(*ListOf({{0, 0.0, 4, 4, 2, 2, 1.0}}), best), 0);  // scores of 0 are no match
    // The place of the zero-score entry, 4, must not show up in the result.
    EXPECT_EQ(best.x, 0);

    SymMatchList* l = ListOf({{0, 0.5, 1, 0, 2, 2, 1}, {0, 0.9, 2, 0, 2, 2, 1}, {0, 0.9, 3, 0, 2, 2, 1}});
    EXPECT_EQ(SYM_BestMatch(*l, best), 1);
    EXPECT_EQ(best.x, 2);  // the first of equal highest
    int32_t index = 7;
    // This form returns the score itself and gives the index separately. With an empty list both
    // are -1, so the earlier index does not survive.
    EXPECT_EQ(SYM_BestMatchIndex(*l, index), 0.9);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(SYM_BestMatchIndex(*ListOf({}), index), -1.0);
    EXPECT_EQ(index, -1);
}

TEST(SymMatchLists, SortAndOverlap) {
    SymMatchList* l = ListOf({{0, 0.2, 1, 0, 1, 1, 1}, {0, 0.9, 2, 0, 1, 1, 1}, {0, 0.5, 3, 0, 1, 1, 1}});
    SYM_SortMatchesByScore(*l);
    // Highest score first: 0.9, 0.5 and 0.2 belong to x 2, 3 and 1.
    EXPECT_EQ(l->matches[0].x, 2);
    EXPECT_EQ(l->matches[1].x, 3);
    EXPECT_EQ(l->matches[2].x, 1);

    struct Case {
        int32_t r[8];
        double iou;
    };
    // Each case is two rectangles as x, y, width and height, and the result is the shared area
    // divided by the joined area. In the second case 5 * 10 = 50 are shared and 100 + 100 - 50 =
    // 150 joined. A rectangle without area gives 0.
    const Case cases[] = {
        {{0, 0, 10, 10, 0, 0, 10, 10}, 1.0},  {{0, 0, 10, 10, 5, 0, 10, 10}, 50.0 / 150.0},
        {{0, 0, 10, 10, 10, 0, 10, 10}, 0.0},  // touching edges do not overlap
        {{0, 0, 0, 10, 0, 0, 10, 10}, 0.0},   {{0, 0, 4, 4, 1, 1, 2, 2}, 4.0 / 16.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SYM_RectOverlap(c.r[0], c.r[1], c.r[2], c.r[3], c.r[4], c.r[5], c.r[6], c.r[7]), c.iou);
    }
}

TEST(SymMatchLists, SuppressOverlapsKeepsBestSeparateEntries) {
    SymMatchList* l = ListOf({
        {0, 0.80, 0, 0, 10, 10, 1},
        {0, 0.95, 2, 0, 10, 10, 1},   // overlaps the first by 0.67
        {0, 0.93, 50, 0, 10, 10, 1},  // separate
        {0, 0.85, 80, 0, 10, 10, 1},  // separate but below 0.95 - 0.06
    });
    // The arguments are score margin, greatest number of entries and overlap limit. The first two
    // entries share 8 * 10 = 80 of a joined 120, about 0.67 and over 0.45, so the weaker goes. The
    // score floor is 0.95 - 0.06 = 0.89, which 0.93 passes and 0.85 does not.
    SYM_SuppressOverlaps(*l, 0.06, 24, 0.45);
    ASSERT_EQ(l->count, 2);
    EXPECT_EQ(l->matches[0].x, 2);
    EXPECT_EQ(l->matches[1].x, 50);
    EXPECT_EQ(l->matches[2].score, 0.0);  // behind the kept entries all is zero

    l = ListOf({{0, 0.9, 0, 0, 5, 5, 1}, {0, 0.9, 20, 0, 5, 5, 1}, {0, 0.9, 40, 0, 5, 5, 1}});
    // Equal scores survive a margin of 0 and the rectangles lie apart, so only the limit of two
    // entries removes the third.
    SYM_SuppressOverlaps(*l, -1.0, 2, 7.0);  // margin counts as 0, limit as 0.45; at most 2
    EXPECT_EQ(l->count, 2);
}

TEST(SymRender, TextTemplateIsFoundWhereItWasPlaced) {
    OwnedCapture text;
    // Rendering the text during the test keeps it independent of how this machine draws the font.
    ASSERT_EQ(SYM_RenderTextToBitmap("Hello", "Tahoma", 16, 0, text.c), 0) << SYM_GetLastError();
    EXPECT_EQ(text.c.bitsPerPixel, 32);
    EXPECT_EQ(text.c.stride, text.c.width * 4);
    OwnedCapture screen;
    // White continues the margin of the template. The paste at (61, 33) is then the place where
    // every pixel agrees.
    symtest::MakeGrey(screen.c, 200, 90, 255);
    symtest::Paste(text.c, screen.c, 61, 33);
    auto list = std::make_unique<SymMatchList>();
    ASSERT_EQ(SYM_TemplateMatch(screen.c, text.c, 0.99, *list), 0);
    SymMatch best;
    // The single-threaded search lists each position that passes, so the best one is taken and no
    // count is assumed.
    ASSERT_EQ(SYM_BestMatch(*list, best), 1);
    EXPECT_EQ(best.x, 61);
    EXPECT_EQ(best.y, 33);
    EXPECT_EQ(best.score, 1.0);
}

TEST(SymRender, GlyphStartsInsideATwoPixelWhiteMargin) {
    OwnedCapture a;
    ASSERT_EQ(SYM_RenderTextToBitmap("A", "Tahoma", 12, 0, a.c), 0);
    // Measures the letter directly with GDI, using the same font, to have a size that does not
    // come from the tested function.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent;
    GetTextExtentPoint32A(dc, "A", 1, &extent);
    // The font has to be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // Two white pixels on each side add 4 to the measured width and height.
    EXPECT_EQ(a.c.width, extent.cx + 4);
    EXPECT_EQ(a.c.height, extent.cy + 4);
    int32_t dark = 0;
    for (int32_t y = 0; y < a.c.height; ++y) {
        for (int32_t x = 0; x < a.c.width; ++x) {
            const uint32_t rgb = symtest::PixelRgb(a.c, x, y);
            // The left and top margins are checked pixel by pixel; the right and bottom ones only
            // through the size above.
            if (x < 2 || y < 2) {
                ASSERT_EQ(rgb, 0xFFFFFFu) << x << "," << y;
            }
            // Counts fully black pixels, so a picture that stayed white does not pass.
            dark += rgb == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);

    OwnedCapture inverted;
    ASSERT_EQ(SYM_RenderTextTemplate("A", "Tahoma", 12, 1, inverted.c), 0);
    EXPECT_EQ(symtest::PixelRgb(inverted.c, 0, 0), 0u);  // white became black

    SymCapture none;
    // Each case spoils exactly one argument: the text, the font name or the height.
    for (const auto& [t, f, h] :
         {std::tuple{"", "Tahoma", 12}, std::tuple{"A", "", 12}, std::tuple{"A", "Tahoma", 0}}) {
        EXPECT_EQ(SYM_RenderTextToBitmap(t, f, h, 0, none), 2);
        EXPECT_EQ(SYM_GetLastError(), "[SYM_RenderTextToBitmap] Error (2): Invalid parameters");
        EXPECT_EQ(none.pixels, nullptr);
    }
}

TEST(SymTheme, DarkLightAndConfidence) {
    struct Case {
        uint8_t grey;
        int32_t dark;
        double confidence;
    };
    // The confidence is the distance from 128 divided by 128: grey 64 gives 64 / 128 = 0.5. The
    // middle itself counts as light with confidence 0, and white reaches only 127 / 128.
    const Case cases[] = {{128, 0, 0.0}, {0, 1, 1.0}, {255, 0, 127.0 / 128.0}, {64, 1, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.grey));
        OwnedCapture cap;
        symtest::MakeGrey(cap.c, 300, 300, c.grey);  // 90000 pixels: sampled every pixel
        // Starting values that no valid answer has, so a result that was not written is noticed.
        int32_t dark = -1;
        double confidence = -1;
        ASSERT_EQ(SYM_AnalyzeCaptureTheme(cap.c, dark, confidence), 0);
        EXPECT_EQ(dark, c.dark);
        EXPECT_DOUBLE_EQ(confidence, c.confidence);
    }
    SymCapture none;
    // Values that must be gone afterwards: a refused capture still sets both results to 0.
    int32_t dark = 5;
    double confidence = 5;
    EXPECT_EQ(SYM_AnalyzeCaptureTheme(none, dark, confidence), 2);
    EXPECT_EQ(dark, 0);
    EXPECT_EQ(confidence, 0.0);
}

}  // namespace
