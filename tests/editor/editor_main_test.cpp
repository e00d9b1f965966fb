// The editor's command line: which argument texts select the diagnostics report.
#include "editor/editor_main.h"

#include <gtest/gtest.h>

TEST(EditorCommandLine, ReportModeOnlyForTheWholeSwitchWord) {
    struct Case {
        const wchar_t* arguments;
        bool report;
    };
    const Case cases[] = {
        {L"/DIAGCFG", true},
        {L"/diagcfg", true},
        {L"-DiagCfg", true},
        {L"  /DIAGCFG  ", true},
        {L"other /DIAGCFG \"C:\\x y\"", true},  // the other arguments have no effect
        {L"/DIAGCFGX", false},                  // a suffix
        {L"/DIAGCFG:1", false},                 // a value after a colon
        {L"x/DIAGCFG", false},                  // a character in front of the slash
        {L"DIAGCFG", false},
        {L"", false},
        {L"--lcars", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "arguments: [" << c.arguments << "]");
        EXPECT_EQ(Editor_IsReportMode(c.arguments), c.report);
    }
}

TEST(EditorCommandLine, SwitchTooShortNeverMatches) {
    EXPECT_FALSE(CmdLine_HasSwitch(L"a  b", L""));
    EXPECT_FALSE(CmdLine_HasSwitch(L"a  b", L"   "));
    EXPECT_TRUE(CmdLine_HasSwitch(L"a x b", L" x "));
}

namespace {
int g_reports = 0;
int32_t CountingReport() {
    ++g_reports;
    return -1;  // a failed report still ends the program with 0
}
}  // namespace

TEST(EditorCommandLine, ReportModeRunsTheReportWithoutAWindowAndEndsWithZero) {
    const EditorReportFn previous = Editor_SetReportRunner(&CountingReport);
    g_reports = 0;
    EXPECT_EQ(Editor_Main(GetModuleHandleW(nullptr), L"-diagcfg"), 0);
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(FindWindowW(L"CindrelMainDialog", nullptr), nullptr);
    Editor_SetReportRunner(previous);
}
