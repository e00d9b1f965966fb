#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/base_msg.h"
#include "support/test_env.h"

namespace {

// Scans `tail` from the defaults and returns the record.
const CmdLineOptions& Scan(const std::wstring& tail) {
    INT_CmdLine_SetDefaults();
    INT_CmdLine_ParseTail(tail);
    return INT_CmdLine_Record();
}

TEST(CmdLineDefaults, RecordStartsAtItsDefaults) {
    INT_CmdLine_Record().Rounds = 7;
    INT_CmdLine_Record().ConfigFile = "x";
    INT_CmdLine_SetDefaults();
    const CmdLineOptions& o = INT_CmdLine_Record();
    EXPECT_EQ(o.Rounds, 2000);
    EXPECT_EQ(o.ConfigFile, "");
    EXPECT_EQ(o.RegistrationModeOverride, -1);
    EXPECT_EQ(o.ApiProviderOverride, -1);
    EXPECT_EQ(o.ClockModeOverride, -1);
    EXPECT_EQ(o.DialogTab, -1);
    EXPECT_EQ(o.WaitMaxSeconds, 180);
    EXPECT_EQ(o.ResearchTime, "300s");
    EXPECT_EQ(o.ResearchProvider, "ddg");
    EXPECT_EQ(o.ResearchIncludeSources, 1);
    EXPECT_EQ(o.TimerCount, 1);
    EXPECT_EQ(o.TimerHourStart, -1);
    EXPECT_EQ(o.KtLiveUnlock, "prompt");
    EXPECT_EQ(o.KtManualFormOpened, 0);
}

TEST(CmdLineScan, ConfigOptionForms) {
    struct Case {
        const wchar_t* tail;
        const char* configFile;
        int32_t openEditor;
    };
    const Case cases[] = {
        {L"/CONFIG:C:\\cfg\\mcp.json", "C:\\cfg\\mcp.json", 0},
        {L"-config=C:\\cfg\\mcp.json", "C:\\cfg\\mcp.json", 0},
        {L"Config:Mixed\\Case.JSON", "Mixed\\Case.JSON", 0},  // the name ignores case, the value keeps it
        {L"/CONFIG:\"C:\\My Folder\\a.json\"", "C:\\My Folder\\a.json", 0},  // quotes protect the blank
        {L"/CONFIG:D:\\a=b:c.json", "D:\\a=b:c.json", 0},  // only the first separator divides name and value
        {L"/CONFIG", "", 1},                               // the switch only asks for the editor
        {L"-c", "", 1},
        {L"/CONFIG:first.json /CONFIG:", "", 0},  // an empty value clears an earlier one
        {L"--CONFIG", "", 0},                     // one dash is removed, "-CONFIG" is no name
        {L"/CONFIGX:a.json", "", 0},
        {L"/CONFIG:a.json /CONFIG", "a.json", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        const CmdLineOptions& o = Scan(c.tail);
        EXPECT_EQ(o.ConfigFile, c.configFile);
        EXPECT_EQ(o.OpenConfigEditor, c.openEditor);
    }
}

// Values in any script are kept as UTF-8; the lower-casing conversions fold letters beyond ASCII too.
TEST(CmdLineScan, TextsAreKeptInUtf8) {
    struct Case {
        const wchar_t* tail;
        std::string CmdLineOptions::*field;
        const char* stored;
    };
    const Case cases[] = {
        {L"/PROMPT:\u041f\u0440\u0438\u0432\u0435\u0442,\u4e16\u754c", &CmdLineOptions::Prompt,
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82,\xE4\xB8\x96\xE7\x95\x8C"},
        {L"/CONFIG:C:\\Gr\u00fc\u00dfe\\mcp.json", &CmdLineOptions::ConfigFile,
         "C:\\Gr\xC3\xBC\xC3\x9F"
         "e\\mcp.json"},
        {L"/IQTOOLS:\"Validate , \u00c4\u0416\"", &CmdLineOptions::TimerIQTools, "validate,\xC3\xA4\xD0\xB6"},
        {L"/MVMODE:\u00c9LITE", &CmdLineOptions::MvMode, "\xC3\xA9lite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        EXPECT_EQ(Scan(c.tail).*c.field, c.stored);
    }
    INT_CmdLine_SetDefaults();
}

TEST(CmdLineScan, RegistrationModeForms) {
    struct Case {
        const wchar_t* tail;
        int32_t mode;
    };
    const Case cases[] = {
        {L"/REGCATS", 1},
        {L"-regcategories", 1},
        {L"REGISTERONLYCATEGORIES", 1},
        {L"/REGMODE:full", 0},
        {L"/REGMODE=short", 1},
        {L"-regmode:ALL", 0},
        {L"/REGCATS:false", 0},  // a boolean word reads as full (false) or short (true)
        {L"/REGCATEGORIES=yes", 1},
        {L"/REGISTERONLYCATEGORIES:tools", 0},
        {L"/REGCATS /REGMODE:auto", -1},
        {L"/REGMODE:full /REGMODE:maybe", 0},  // an unknown word keeps the earlier value
        {L"/REGMODE: categories ", -1},        // the blank ends the token: the value is empty
        {L"/REGMODE:\" categories \"", 1},
        {L"/REGMODE", -1},  // REGMODE has no switch form
        {L"/REGCATS:", -1},
        {L"/REGMODE:full /REGCATS", 1},  // the later token wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        EXPECT_EQ(Scan(c.tail).RegistrationModeOverride, c.mode);
    }
}

TEST(CmdLineScan, TokenSplitting) {
    // An unknown token is dropped and the next one still counts.
    EXPECT_EQ(Scan(L"  /UNKNOWN:1 garbage /REGCATS  ").RegistrationModeOverride, 1);
    // A tab does not separate tokens: "REGCATS\t/CONFIG:a" is one unknown token.
    const CmdLineOptions& tabbed = Scan(L"/REGCATS\t/CONFIG:a");
    EXPECT_EQ(tabbed.RegistrationModeOverride, -1);
    EXPECT_EQ(tabbed.ConfigFile, "");
    // A token that starts with a double quote matches nothing.
    EXPECT_EQ(Scan(L"\"/CONFIG:a b\"").ConfigFile, "");
    // Empty and all-blank command lines leave the defaults.
    EXPECT_EQ(Scan(L"").RegistrationModeOverride, -1);
    EXPECT_EQ(Scan(L"    ").ConfigFile, "");
}

TEST(CmdLineScan, OnlyTheFirst80TokensCount) {
    std::wstring tail;
    for (int i = 0; i < 79; ++i) {
        tail += L"x ";
    }
    EXPECT_EQ(Scan(tail + L"/REGCATS").RegistrationModeOverride, 1);     // token 80
    EXPECT_EQ(Scan(tail + L"y /REGCATS").RegistrationModeOverride, -1);  // token 81
}

TEST(CmdLineHelpers, OptionValue) {
    EXPECT_EQ(INT_CmdLine_OptionValue("prompt:Hi", "PROMPT:"), "Hi");
    EXPECT_EQ(INT_CmdLine_OptionValue("/prompt:Hi", "PROMPT:"), "");  // the token must begin with the form
    EXPECT_EQ(INT_CmdLine_OptionValue("PROMPT:\"  x  \"", "PROMPT:"), "  x  ");
    EXPECT_EQ(INT_CmdLine_OptionValue("PROM", "PROMPT:"), "");
}

TEST(CmdLineHelpers, Unquote) {
    EXPECT_EQ(INT_CmdLine_Unquote("  \"a b\"  "), "a b");
    EXPECT_EQ(INT_CmdLine_Unquote("say \"hi\""), "say \"hi");  // the trailing quote goes on its own
    EXPECT_EQ(INT_CmdLine_Unquote("\""), "");
    EXPECT_EQ(INT_CmdLine_Unquote(""), "");
}

TEST(CmdLineHelpers, WordParsers) {
    struct Case {
        const char* text;
        int32_t defaultValue;
        int32_t boolResult;
        int32_t regResult;
    };
    const Case cases[] = {
        {" YES ", -1, 1, 1}, {"Enabled", 0, 1, 1},  {"off", 1, 0, 0},   {"DISABLE", 1, 0, 0}, {"maybe", -1, -1, -1},
        {"maybe", 0, 0, 0},  {"DEFAULT", 0, 0, -1}, {"auto", 1, 1, -1}, {"cats", 0, 0, 1},    {"Category", 0, 0, 1},
        {" full ", 1, 1, 0}, {"tools", 1, 1, 0},    {"true", 0, 1, 1},  {"false", 1, 0, 0},   {"", 5, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' default " << c.defaultValue);
        EXPECT_EQ(INT_CmdLine_ParseBoolWord(c.text, c.defaultValue), c.boolResult);
        EXPECT_EQ(INT_CmdLine_ParseRegModeWord(c.text, c.defaultValue), c.regResult);
    }
}

TEST(CmdLineHelpers, DialogTabWords) {
    struct Case {
        const char* text;
        int32_t defaultValue;
        int32_t result;
    };
    const Case cases[] = {
        {"Output", -1, 2}, {" setup ", -1, 0}, {"MODEL", 3, 0},       {"1", -1, 1},  {"discussion", -1, 1},
        {"LOG", -1, 2},    {"debug", 0, 3},    {"diagnostics", 0, 3}, {"4", -1, -1}, {"tab", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(INT_CmdLine_ParseDialogTabWord(c.text, c.defaultValue), c.result);
    }
}

TEST(CmdLineResearch, RequestTextAndToolCall) {
    const CmdLineOptions& plain = Scan(L"/RESEARCH:abc");
    EXPECT_EQ(plain.ToolCallMode, 1);
    EXPECT_EQ(plain.ToolName, "WebTools::Research");
    EXPECT_EQ(plain.ToolArgsJson, R"({"query":"abc","time_budget":"300s","include_sources":true,"provider":"ddg"})");

    const CmdLineOptions& full =
        Scan(L"/RESEARCH:\"a b\" /RTIME:90s /RDEPTH:3 /RESEARCHSOURCES:false /RPROVIDER:Brave");
    EXPECT_EQ(full.ToolArgsJson,
              R"({"query":"a b","time_budget":"90s","max_depth":3,"include_sources":false,"provider":"brave"})");

    // Quotes and backslashes are escaped, the solidus is not.
    INT_CmdLine_SetDefaults();
    INT_CmdLine_Record().ResearchQuery = "say \"hi\" a/b\\c";
    EXPECT_EQ(INT_CmdLine_BuildResearchArgs(),
              R"({"query":"say \"hi\" a/b\\c","time_budget":"300s","include_sources":true,"provider":"ddg"})");

    // A blank time budget and an empty provider are left out; the sources member is always there.
    INT_CmdLine_SetDefaults();
    INT_CmdLine_Record().ResearchQuery = "q";
    INT_CmdLine_Record().ResearchTime = "   ";
    INT_CmdLine_Record().ResearchProvider = "";
    EXPECT_EQ(INT_CmdLine_BuildResearchArgs(), R"({"query":"q","include_sources":true})");

    // A query beyond ASCII arrives in the request as the same character.
    INT_CmdLine_Record().ResearchQuery = "caf\xC3\xA9";
    EXPECT_EQ(INT_CmdLine_BuildResearchArgs(), R"({"query":"caf\u00E9","include_sources":true})");

    const CmdLineOptions& withFile = Scan(L"/RESEARCH:\"q\" /TOOLARGSFILE:args.json");
    EXPECT_EQ(withFile.ToolArgsJson, "");
    EXPECT_EQ(withFile.ToolName, "WebTools::Research");
    EXPECT_EQ(Scan(L"/RESEARCH:q /TOOL:X").ToolName, "X");
    EXPECT_EQ(Scan(L"/RESEARCH:\"  \"").ToolCallMode, 0);
    const CmdLineOptions& cliOnly = Scan(L"/RESEARCHCLI");
    EXPECT_EQ(cliOnly.ToolCallMode, 1);
    EXPECT_EQ(cliOnly.ToolName, "");
}

TEST(CmdLinePredicates, GroupsCountOnlyGivenFields) {
    struct Case {
        const wchar_t* tail;
        int32_t dialog;
        int32_t setTimer;
        int32_t schedule;
        int32_t kraken;
    };
    const Case cases[] = {
        {L"", 0, 0, 0, 0},
        {L"/TESTNOW", 0, 1, 0, 0},
        {L"/ROUNDS:2000", 0, 0, 0, 0},
        {L"/ROUNDS:5", 1, 0, 0, 0},
        {L"/T", 1, 0, 0, 0},
        {L"/DTAB:0", 1, 0, 0, 0},
        {L"/COUNT:1", 0, 0, 0, 0},
        {L"/COUNT:2", 0, 1, 0, 0},
        {L"/HOURSTART:0", 0, 1, 1, 0},
        {L"/INTERVAL:30", 0, 1, 1, 0},
        {L"/STTMODEL:whisper", 0, 1, 0, 0},
        {L"/SCHEDULE:daily", 0, 1, 1, 0},
        {L"/KRAKEN", 0, 0, 0, 0},  // the console itself is no trade argument
        {L"/KTLIVEUNLOCK:Prompt", 0, 0, 0, 0},
        {L"/KTLIVEUNLOCK:yes", 0, 0, 0, 1},
        {L"/KTB", 0, 0, 0, 1},
        {L"/KTUSETOOLS:0", 0, 0, 0, 1},
        {L"/KTCERTFAILFAST:true", 0, 0, 0, 1},
        {L"/KTINTERVAL:abc", 0, 0, 0, 1},  // reads as 0, raised to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tail);
        Scan(c.tail);
        EXPECT_EQ(INT_CmdLine_HasDialogArgs(), c.dialog);
        EXPECT_EQ(INT_CmdLine_HasSetTimerArgs(), c.setTimer);
        EXPECT_EQ(INT_CmdLine_HasTimerScheduleArgs(), c.schedule);
        EXPECT_EQ(INT_CmdLine_HasKrakenTradeArgs(), c.kraken);
    }
}

// --- usage text

std::vector<std::string> g_consoleActions;

void RecordConsole(BasConsoleAction action, const std::string& bytes) {
    const char* kind = action == BasConsoleAction::kOpen ? "open:" : action == BasConsoleAction::kWrite ? "" : "close";
    g_consoleActions.push_back(kind + bytes);
}

// The expected text, one line per element, as the option reference gives it.
std::vector<std::string> ReferenceUsageLines() {
    const char* source = std::getenv("VARNHOLT_SOURCE");
    std::wstring root = source != nullptr ? std::wstring(source, source + std::char_traits<char>::length(source))
                                          : testenv::TestBinDir() + L"\\..\\..";
    std::istringstream in(testenv::ReadBytes(root + L"\\tests\\shell\\data\\usage_text.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(CmdLineUsage, WritesTheReferenceTextToTheSystemMessagesConsole) {
    const std::vector<std::string> reference = ReferenceUsageLines();
    ASSERT_EQ(reference.size(), 152u);
    g_consoleActions.clear();
    BAS_SetConsoleSink(&RecordConsole);
    INT_CmdLine_ShowUsage();
    BAS_SetConsoleSink(nullptr);
    ASSERT_EQ(g_consoleActions.size(), 153u);
    EXPECT_EQ(g_consoleActions[0], "open:System Messages");
    for (size_t i = 0; i < reference.size(); ++i) {
        EXPECT_EQ(g_consoleActions[i + 1], reference[i] + "\r\n") << "line " << i + 1;
        EXPECT_EQ(std::string(INT_CmdLine_UsageLineAt(static_cast<int32_t>(i + 1))), reference[i]);
    }
    EXPECT_EQ(INT_CmdLine_UsageLineAt(0), nullptr);
    EXPECT_EQ(INT_CmdLine_UsageLineAt(153), nullptr);
    // The about line keeps the description column of its neighbours (character 24).
    for (int32_t line : {5, 11, 16, 17}) {
        SCOPED_TRACE(line);
        const std::string text = INT_CmdLine_UsageLineAt(line);
        ASSERT_GT(text.size(), 24u);
        EXPECT_EQ(text[22], ' ');
        EXPECT_NE(text[23], ' ');
    }
}

}  // namespace
