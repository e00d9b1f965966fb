#include "shell/cmdline.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
