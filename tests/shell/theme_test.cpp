/*
 * Checks how the command-line text picks one of two themes, and how the brushes follow a change of
 * theme. The chosen theme and its brushes outlive a single call, so each test sets the theme it
 * starts from. Brush handles are inspected through GDI, which shows both their colour and whether
 * they still exist.
 */
#include "shell/theme.h"

#include <gtest/gtest.h>

namespace {

TEST(Theme, CommandLineWordsChooseLcarsAnywhereInAnyCase) {
    struct Case {
        const wchar_t* commandLine;
        int32_t lcars;
    };
    const Case cases[] = {
        {L"Varnholt.exe --lcars", 1},
        {L"Varnholt.exe /PROMPT:x--Lcars-Themey", 1},  // a plain substring search, also inside a value
        {L"Varnholt.exe --star-trek", 1},
        {L"Varnholt.exe /LCARS", 0},
        {L"Varnholt.exe -lcars", 0},
        {L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.commandLine);
        INT_ApplyThemeFromText(c.commandLine);
        EXPECT_EQ(INT_Theme_IsLcars(), c.lcars);
        // The two flags must be opposites, so 1 - c.lcars gives the expected value for either
        // theme.
        EXPECT_EQ(INT_Theme_IsStandard(), 1 - c.lcars);
        EXPECT_EQ(INT_Theme_WindowBackColor(), c.lcars ? RGB(0, 0, 0) : RGB(236, 241, 247));
        EXPECT_EQ(INT_Theme_BrushColor(ThemeBrush::Accent), c.lcars ? RGB(255, 144, 102) : RGB(100, 140, 190));
    }
}

TEST(Theme, ToggleReplacesTheWholeBrushSet) {
    // Selects the standard theme whatever an earlier test left, so the first toggle below leads to
    // LCARS.
    INT_ApplyThemeFromText(L"");
    INT_Theme_CreateBrushes();
    HBRUSH before = INT_Theme_Brush(ThemeBrush::Band1);
    ASSERT_NE(before, nullptr);
    INT_ToggleTheme(nullptr);
    EXPECT_EQ(INT_Theme_IsLcars(), 1);
    HBRUSH lcars = INT_Theme_Brush(ThemeBrush::Band1);
    ASSERT_NE(lcars, nullptr);
    LOGBRUSH info{};
    ASSERT_NE(GetObjectW(lcars, sizeof(info), &info), 0);
    EXPECT_EQ(info.lbColor, RGB(0, 0, 0));
    EXPECT_EQ(GetObjectW(before, sizeof(info), &info), 0);  // the old brush was deleted
    INT_ToggleTheme(nullptr);
    EXPECT_EQ(INT_Theme_IsStandard(), 1);
    // The brush is fetched again because each toggle replaces the handles.
    ASSERT_NE(GetObjectW(INT_Theme_Brush(ThemeBrush::Band1), sizeof(info), &info), 0);
    EXPECT_EQ(info.lbColor, RGB(60, 80, 110));
    INT_Theme_DeleteBrushes();
    EXPECT_EQ(INT_Theme_Brush(ThemeBrush::Band1), nullptr);
}

}  // namespace
