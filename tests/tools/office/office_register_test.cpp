// Registration of the Office tools by the real registry driver, and the dispatcher's own refusals.
#include "core/lnvec.h"
#include "tools/office/office_fixture.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/registry.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

// Position of the Office family among the registration slots. RegisterOnlyOffice fills this slot
// and empties its neighbours, and TearDown writes the same function back, so both must use the one
// constant.
constexpr int32_t kOfficeSlot = 12;

// Each test that wants tools calls Install first and RegisterOnlyOffice second, because what gets
// registered depends on the applications present when the registry is built.
class OfficeRegisterTest : public OfficeTest {
  protected:
    void TearDown() override {
        MCP_SetToolFamilyRegistration(kOfficeSlot, &INT_RegisterTools_Office);
        OfficeTest::TearDown();
    }

    // Only the assistant and the Office family register; returns the Office tools in registration order.
    static std::vector<std::string> RegisterOnlyOffice() {
        // Starts at 2, so slot 1 keeps the registration it already has. The upper bound is
        // inclusive because slots count from 1. The loop has to finish before
        // MCP_InitToolRegistry, which runs whatever the slots hold at that time.
        for (int32_t order = 2; order <= kToolFamilySlots; ++order) {
            MCP_SetToolFamilyRegistration(order, order == kOfficeSlot ? &INT_RegisterTools_Office : nullptr);
        }
        MCP_InitToolRegistry();
        std::vector<std::string> names;
        // Tool indexes run from 1 to MCP_ToolCount() inclusive; starting at 0 would miss the last
        // tool.
        for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
            const std::string name = MCP_ToolNameUtf8(i);
            // rfind with start position 0 can only match at the front, so this is a prefix test.
            // It drops the assistant's own entry from the result.
            if (name.rfind("Office::", 0) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    // Gives the 1-based registry index of an exact, case-sensitive name. 0 is free to mean
    // "absent" because no tool has that index.
    static int32_t Index(const std::string& name) {
        for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
            if (MCP_ToolNameUtf8(i) == name) {
                return i;
            }
        }
        return 0;
    }
};

// No Install call here, so the same absence is checked on three levels: the registry, the
// dispatcher and a directly called entry point.
TEST_F(OfficeRegisterTest, NothingIsRegisteredWithoutOffice) {
    EXPECT_TRUE(RegisterOnlyOffice().empty());
    const std::string log = officefix::TakeLog();
    EXPECT_NE(log.find("OfficeTools: Not registered (no Office apps detected)."), std::string::npos) << log;
    Result r;
    Call(r, "Office::Word_AddText", R"({"text":"x"})");
    EXPECT_EQ(r.status, "FAILED");
    EXPECT_NE(r.text.find("'Office' (Code: NOT_CONFIGURED): No Microsoft Office applications detected. Please "
                          "install Office."),
              std::string::npos)
        << r.text;
    // The entry points, which no dispatcher guards, answer for themselves.
    std::wstring out;
    // A direct call reports failure three ways: the return value 0, a short JSON error in the out
    // string, and a differently worded last error.
    EXPECT_EQ(Excel_ListSheets(L"", out), 0);
    EXPECT_EQ(out, L"{ \"error\": \"Excel not available\" }");
    EXPECT_EQ(Office_GetLastError(), L"Excel is not installed");
}

// The picked positions pin where the applications begin: Outlook at 0, Word at 17, Excel at 24,
// PowerPoint at 45. That leaves 24 - 17 = 7 Word tools and 45 - 24 = 21 Excel tools, the numbers
// the single-application tests below rely on.
TEST_F(OfficeRegisterTest, AllFiveGiveSixtyToolsInTableOrder) {
    for (const wchar_t* progId : officefix::kAllProgIds) {
        Install(progId);
    }
    const std::vector<std::string> names = RegisterOnlyOffice();
    ASSERT_EQ(names.size(), 60u);
    EXPECT_EQ(names.front(), "Office::Outlook_ListFolders");
    EXPECT_EQ(names[17], "Office::Word_CreateDocument");
    EXPECT_EQ(names[24], "Office::Excel_CreateWorkbook");
    EXPECT_EQ(names[45], "Office::PPT_CreatePresentation");
    EXPECT_EQ(names.back(), "Office::Publisher_ClosePublication");
    int32_t params = 0;
    int32_t required = 0;
    for (const std::string& name : names) {
        // The names came from the registry itself, so Index cannot return 0 here. The table shares
        // the 1-based numbering.
        const ToolFullDef& def = g_mcp_AllTools[Index(name)];
        EXPECT_EQ(def.enabled, 1);
        // The vector also counts from 1 and holds references that INT_ToolParamAt turns into
        // definitions. The ASSERT ends the test before a null one is read.
        for (int32_t k = 1; k <= LnVecCount(def.params); ++k) {
            const McpParamDef* p = INT_ToolParamAt(LnVecGet(def.params, k));
            ASSERT_NE(p, nullptr);
            ++params;
            // The flag is added as a number, so the total of 32 holds only while a required
            // parameter is marked with exactly 1.
            required += p->required;
            const std::wstring type = MCP_ToolText(p->typeId);
            EXPECT_TRUE(type == L"string" || type == L"number") << name;
        }
    }
    // Totals over the 60 tools: a parameter lost, doubled or switched between optional and
    // required in one of them shows up here without listing each schema.
    EXPECT_EQ(params, 165);
    EXPECT_EQ(required, 32);
    // One schema in full, as clients see it.
    const ToolFullDef& setFormat = g_mcp_AllTools[Index("Office::Excel_SetCellFormat")];
    EXPECT_EQ(MCP_ToolText(setFormat.titleId), L"Set Cell Format");
    EXPECT_EQ(MCP_ToolText(setFormat.descriptionId), L"Apply number format, font, colors.");
    // Position 8 is read below as the last parameter, so the count has to be certain first.
    ASSERT_EQ(LnVecCount(setFormat.params), 8);
    const McpParamDef* last = INT_ToolParamAt(LnVecGet(setFormat.params, 8));
    EXPECT_EQ(MCP_ToolText(last->nameId), L"background_color");
    EXPECT_EQ(MCP_ToolText(last->descriptionId), L"Background color (RGB)");
    const std::string log = officefix::TakeLog();
    EXPECT_NE(log.find("OfficeTools: Registered 60 tools."), std::string::npos) << log;
}

// The Word call shows the other refusal: with one application present the code is NOT_AVAILABLE
// and names Word, whereas with none it is NOT_CONFIGURED for Office as a whole.
TEST_F(OfficeRegisterTest, OnlyExcelGivesItsToolsAndRefusesWord) {
    Install(L"Excel.Application");
    const std::vector<std::string> names = RegisterOnlyOffice();
    EXPECT_EQ(names.size(), 21u);
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("Office::Excel_", 0), 0u) << name;
    }
    Result r;
    Call(r, "Office::Word_AddText", R"({"text":"x"})");
    EXPECT_EQ(r.status, "FAILED");
    EXPECT_NE(r.text.find("(Code: NOT_AVAILABLE): Word is not installed"), std::string::npos) << r.text;
}

// Word has 7 tools. The 0 removes one, while 2, 1 and no entry at all keep theirs, so 7 - 1 = 6
// remain.
TEST_F(OfficeRegisterTest, FeatureStateZeroSkipsAToolAndTwoKeepsIt) {
    Install(L"Word.Application");
    // Must be in place before RegisterOnlyOffice, since the flags are applied while the tools
    // register.
    MCP_ConfigDoc = W_JSON_ParseStringUtf8(
        R"({"featureFlags":{"Office::Word_AddText":0,"Office::Word_SaveDocument":2,"Office::Word_ExportPDF":1}})");
    const std::vector<std::string> names = RegisterOnlyOffice();
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(Index("Office::Word_AddText"), 0);
    EXPECT_GT(Index("Office::Word_SaveDocument"), 0);
    const std::string log = officefix::TakeLog();
    EXPECT_NE(log.find("OfficeTools: Registered 6 tools."), std::string::npos) << log;
}

TEST_F(OfficeRegisterTest, DispatcherRefusesUnknownMethods) {
    Install(L"Word.Application");
    struct Case {
        const char* tool;
        const char* inText;
    };
    // The messages show the name without its "Office::" prefix and in lower case. Word is
    // installed, so a wrong Word method gets as far as UNKNOWN_METHOD. PowerPoint is recognised
    // under both spellings but stops at NOT_AVAILABLE.
    const Case cases[] = {
        {"Office::Word_Frobnicate", "(Code: UNKNOWN_METHOD): Unknown Word tool: word_frobnicate"},
        {"Office::Visio_Draw", "(Code: UNKNOWN_METHOD): Unknown Office tool: visio_draw"},
        {"Office::Nothing", "(Code: UNKNOWN_METHOD): Unknown Office tool: nothing"},
        {"Office::PPT_AddSlide", "(Code: NOT_AVAILABLE): PowerPoint is not installed"},
        {"Office::PowerPoint_AddSlide", "(Code: NOT_AVAILABLE): PowerPoint is not installed"},
        // "office_powerpoint_addslide" keeps its "powerpoint" word: still PowerPoint's, not an unknown application
        {"Office::Office::PowerPoint_AddSlide", "(Code: NOT_AVAILABLE): PowerPoint is not installed"},
    };
    for (const Case& c : cases) {
        Result r;
        Call(r, c.tool);
        EXPECT_EQ(r.status, "FAILED") << c.tool;
        EXPECT_NE(r.text.find("Error executing tool 'Office'"), std::string::npos) << r.text;
        EXPECT_NE(r.text.find(c.inText), std::string::npos) << r.text;
    }
}

TEST_F(OfficeRegisterTest, TheCategoryRouterReachesTheOfficeFamily) {
    Install(L"Word.Application");
    const int32_t req = officefix::Request("Office::Word_CreateDocument", "{}");
    Result r;
    // Enters through the router and not through Call, to show that the "Office" category leads to
    // this family.
    r.handle = INT_DispatchCategorizedTool("Office::Word_CreateDocument", req);
    // Fill reads the response after the request is gone, so the response must not depend on the
    // request document.
    W_JSON_FreeHandle(req);
    officefix::Fill(r);
    EXPECT_EQ(r.status, "COMPLETED");
    EXPECT_EQ(r.Get("data.status"), "created") << r.text;
}

}  // namespace
