#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "json/json.h"
#include "script/knowledge_base.h"
#include "tests/support/test_env.h"

namespace {

std::wstring& ProgramFolder() {
    static std::wstring folder;
    return folder;
}
std::wstring FakeProgramFolder() {
    return ProgramFolder();
}

std::string Name(int32_t pos) {
    return INT_KbTextUtf8(INT_KbEntryAt(pos)->nameId);
}

// Each test gets an empty scratch folder as the program folder and fresh tables.
class KnowledgeBaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        W_JSON_Init();
        dir_ = testenv::MakeScratchDir(L"kb");
        ProgramFolder() = dir_ + L"\\";
        UTL_SetProgramFolderSource(&FakeProgramFolder);
        INT_KbInitTables();
    }
    void TearDown() override {
        UTL_SetProgramFolderSource(nullptr);
        INT_KbFreeTables();
        testenv::RemoveTree(dir_);
    }
    std::wstring KbFile() const { return dir_ + L"\\ZOL_Knowledgebase.txt"; }
    // Writes `text` (LF written as CR LF unless raw) as the knowledge-base file and loads it.
    bool LoadText(const std::string& text) {
        EXPECT_TRUE(testenv::WriteBytes(KbFile(), text));
        return INT_LoadKnowledgeBase();
    }
    std::wstring dir_;
};

std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

TEST_F(KnowledgeBaseTest, BuiltInTextIsStableAndWellFormed) {
    const std::string a = INT_BuildDefaultKnowledgeBase();
    EXPECT_EQ(a, INT_BuildDefaultKnowledgeBase());
    size_t markers = 0;
    for (size_t p = 0; (p = a.find("\r\n---EOC---\r\n", p)) != std::string::npos; p += 2)
        ++markers;
    EXPECT_EQ(markers, 74u);
    EXPECT_EQ(a.substr(a.size() - 11), "---EOC---\r\n");
    EXPECT_EQ(a.substr(0, 12), "TYPE=TOPIC\r\n");
    // Every line ends in CR LF, and CR and LF appear only there; the rest is printable ASCII.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == '\n' || a[i] == '\r') {
            ASSERT_TRUE(a[i] == '\r' ? i + 1 < a.size() && a[i + 1] == '\n' : i > 0 && a[i - 1] == '\r') << i;
        } else {
            ASSERT_TRUE(a[i] >= 32 && a[i] < 127) << i;
        }
    }
}

TEST_F(KnowledgeBaseTest, MissingFileLoadsTheBuiltInTextWithoutWritingIt) {
    ASSERT_TRUE(INT_LoadKnowledgeBase());
    EXPECT_EQ(GetFileAttributesW(KbFile().c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(INT_KbEntryCount(), 74);
    int32_t topics = 0;
    for (int32_t i = 1; i <= 74; ++i) {
        const std::string type = INT_KbTextUtf8(INT_KbEntryAt(i)->typeId);
        EXPECT_EQ(type, i <= 12 ? "TOPIC" : "COMMAND") << i;
        topics += type == "TOPIC";
        EXPECT_EQ(INT_KbEntryAt(i)->sampleScriptId, 0) << i;
        EXPECT_TRUE(INT_KbEntryAt(i)->returns.empty()) << i;
    }
    EXPECT_EQ(topics, 12);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("VAR."), 13);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("ZOL_GOLDEN_RULES"), 8);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("LMS.HTK"), 74);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("WFV."), 47);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("VAR"), 0);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("var."), 0);  // callers upper-case the name

    std::vector<std::string> categories;
    for (int32_t i = 1; i <= 74; ++i) {
        const std::string c = INT_KbTextUtf8(INT_KbEntryAt(i)->categoryId);
        if (i <= 12)
            EXPECT_EQ(c, "") << i;
        else if (categories.empty() || categories.back() != c)
            categories.push_back(c);
    }
    EXPECT_EQ(categories,
              (std::vector<std::string>{"Variables", "Stack", "Math", "String", "Array", "File System", "GUI",
                                        "Parallel Robot", "Conditional", "Flow Control", "Execution", "LM Studio"}));
}

TEST_F(KnowledgeBaseTest, BuiltInRecordsHaveTheirParametersBodiesAndSamples) {
    ASSERT_TRUE(INT_LoadKnowledgeBase());
    for (const char* name : {"STW.", "SCW.", "PRR.", "PRE.", "DOL.", "BRK.", "CON.", "ENR.", "END."}) {
        const int32_t pos = UTL_FindKnowledgeBaseEntry(name);
        ASSERT_GT(pos, 0) << name;
        EXPECT_TRUE(INT_KbEntryAt(pos)->params.empty()) << name;
        EXPECT_EQ(UTL_FormatParametersHelp(INT_KbEntryAt(pos)->params), "") << name;
    }
    const std::set<std::string> withSample = {"CAL.", "CAX.",    "CAP.",    "STW.",   "SCW.",
                                              "DOL.", "LMS.THK", "LMS.THS", "LMS.HTK"};
    for (int32_t i = 13; i <= 74; ++i) {
        const std::wstring body = INT_KbText(INT_KbEntryAt(i)->bodyId);
        const bool hasSample = body.find(L"[SAMPLE_SCRIPT]") != std::wstring::npos;
        EXPECT_EQ(hasSample, withSample.count(Name(i)) == 1) << Name(i);
    }
    const KbEntry* pre = INT_KbEntryAt(UTL_FindKnowledgeBaseEntry("PRE."));
    EXPECT_EQ(pre->bodyId, 0);

    const KbEntry* var = INT_KbEntryAt(13);
    EXPECT_EQ(var->bodyId, 0);  // its sample stands in the parameter section
    EXPECT_EQ(INT_KbTextUtf8(var->syntaxId), "VAR.P1=P2");
    EXPECT_EQ(UTL_FormatParametersHelp(var->params),
              "\r\nParameters:\r\n  - P1 (Variable, Required): The name of the variable to assign the value to (e.g., "
              "$$TXT).\r\n  - P2 (String, Required): The value to assign. Can be a literal string, a number, or "
              "contain other variables which will be resolved. Example: Hello $$NAM\r\n");
    const KbEntry* wfv = INT_KbEntryAt(47);
    EXPECT_EQ(INT_KbTextUtf8(wfv->bodyId),
              "This command is the primary method for a parallel script to return a single value to its parent.\r\n");
    EXPECT_EQ(INT_KbTextUtf8(INT_KbEntryAt(8)->bodyId),
              "1. VARIABLES: Always '$$' plus exactly 3 characters (e.g., $$VAR, $$A1B). Total length must be 5.\r\n"
              "   - VALID:   $$CNT, $$RES, $$T01\r\n"
              "   - INVALID: $$COUNT (too long), $$C (too short), $VAR (one $ missing)\r\n"
              "\r\n"
              "2. COMMENTS: Always start a line with a single quote ('). Never add comments at the end of a command "
              "line.\r\n"
              "   - VALID:   ' This is a valid comment.\r\n"
              "   - INVALID: VAR.$$ABC=123 ' This comment is an error and part of the value.\r\n");
    const KbEntry* str = INT_KbEntryAt(UTL_FindKnowledgeBaseEntry("STR."));
    ASSERT_EQ(str->params.size(), 2u);
    EXPECT_EQ(g_KbParamPool[str->params[1]].optional, 0);  // OPTIONAL=Varies
    EXPECT_NE(UTL_FormatParametersHelp(str->params).find("(Varies, Required)"), std::string::npos);
}

TEST_F(KnowledgeBaseTest, WrittenDefaultFileReadsBackIntoTheSameEntries) {
    ASSERT_EQ(ZOL_WriteDefaultKnowledgeBase(), 0);
    EXPECT_EQ(testenv::ReadBytes(KbFile()), INT_BuildDefaultKnowledgeBase());
    ASSERT_TRUE(INT_LoadKnowledgeBase());  // now from the file
    const std::vector<KbEntry> fromFile(g_KbEntries);
    const std::vector<std::wstring> fileStrings(g_KbStrings);
    INT_KbInitTables();
    DeleteFileW(KbFile().c_str());
    ASSERT_TRUE(INT_LoadKnowledgeBase());
    ASSERT_EQ(fromFile.size(), g_KbEntries.size());
    ASSERT_EQ(fileStrings, g_KbStrings);
    for (size_t i = 1; i < fromFile.size(); ++i) {
        EXPECT_EQ(fromFile[i].nameId, g_KbEntries[i].nameId);
        EXPECT_EQ(fromFile[i].bodyId, g_KbEntries[i].bodyId);
        EXPECT_EQ(fromFile[i].params, g_KbEntries[i].params);
    }

    ASSERT_TRUE(testenv::WriteBytes(KbFile(), "kept"));
    EXPECT_EQ(ZOL_WriteDefaultKnowledgeBase(L"  "), 1);
    EXPECT_EQ(testenv::ReadBytes(KbFile()), "kept");
    EXPECT_EQ(ZOL_WriteDefaultKnowledgeBase(dir_ + L"\\no\\such\\folder\\kb.txt"), -1);
}

TEST_F(KnowledgeBaseTest, FileRecordsFollowTheMarkerAndSectionRules) {
    const std::string text = Crlf(
        "NAME=FIRST\n"  // lines before the first marker form the first record
        "SYNTAX=VAR.P1=P2\n"
        "  ---EOC---  \n"
        "TYPE=COMMAND\n"
        "NAME=VAR.\n"
        "---eoc---\n"  // not a marker: an ordinary (ignored) header line
        "name = var.\n"
        "' NAME=COMMENTED\n"
        "[parameters]\n"
        "TYPE=Orphan\n"  // before any parameter header: ignored
        "[Param:Alpha]\n"
        "TYPE=\tString\n"
        "OPTIONAL=yes\n"
        "[PARAM:Beta]\n"
        "OPTIONAL=Y\n"
        "[SAMPLE_SCRIPT]\n"
        "DESCRIPTION=from sample\n"
        "[PARAM:Gamma]\n"
        "OPTIONAL=true\n"
        "[PARAM:Delta]\n"
        "OPTIONAL=\n"
        "[RETURNS]\n"
        "[RETURN:result]\n"
        "DESTINATION=Stack\n"
        "TYPE=Number\n"
        "DESCRIPTION=The count.\n"
        "[RETURN:Out]\n"
        "DESTINATION=P2\n"
        "[BODY]\n"
        "\n"
        "\n"
        "   \n"
        "\t' kept\n"
        "---eoc---\n"
        "---EOC---\n"
        "DESCRIPTION=no name\n"
        "---EOC---\n"
        "\n"
        "  \n");
    ASSERT_TRUE(LoadText(text));
    ASSERT_EQ(INT_KbEntryCount(), 3);
    EXPECT_EQ(Name(1), "FIRST");
    EXPECT_EQ(INT_KbTextUtf8(INT_KbEntryAt(1)->syntaxId), "VAR.P1=P2");
    const KbEntry* e = INT_KbEntryAt(2);
    EXPECT_EQ(Name(2), "var.");
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("VAR."), 2);
    ASSERT_EQ(e->params.size(), 4u);
    const ZolParamInfo& alpha = g_KbParamPool[e->params[0]];
    EXPECT_EQ(INT_KbText(alpha.nameId), L"Alpha");
    EXPECT_EQ(INT_KbText(alpha.typeId), L"\tString");
    EXPECT_EQ(alpha.optional, 1);
    EXPECT_EQ(INT_KbText(g_KbParamPool[e->params[1]].descriptionId), L"from sample");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(g_KbParamPool[e->params[i]].optional, 0) << i;
    EXPECT_EQ(UTL_FormatReturnsHelp(e->returns),
              "\r\nReturns:\r\n  - (Stack, Number): The count.\r\n  - Out (P2, ): \r\n");
    EXPECT_EQ(INT_KbTextUtf8(e->bodyId), "   \r\n\t' kept\r\n---eoc---\r\n");
    EXPECT_EQ(INT_KbEntryAt(3)->nameId, 0);
    EXPECT_EQ(UTL_FindKnowledgeBaseEntry("NO NAME"), 0);
    EXPECT_EQ(UTL_FormatReturnsHelp({}), "");
}

TEST_F(KnowledgeBaseTest, LfOnlyFileIsOneRecordAndAByteOrderMarkHidesTheFirstKey) {
    ASSERT_TRUE(LoadText("TYPE=TOPIC\nNAME=ONE\n---EOC---\nNAME=TWO\n"));
    ASSERT_EQ(INT_KbEntryCount(), 1);
    EXPECT_EQ(Name(1), "TWO");

    INT_KbInitTables();
    ASSERT_TRUE(LoadText("\xEF\xBB\xBFNAME=BOM\r\nTYPE=TOPIC\r\n"));
    ASSERT_EQ(INT_KbEntryCount(), 1);
    EXPECT_EQ(INT_KbEntryAt(1)->nameId, 0);
    EXPECT_EQ(INT_KbTextUtf8(INT_KbEntryAt(1)->typeId), "TOPIC");

    INT_KbInitTables();
    ASSERT_TRUE(LoadText("NAME=Gr\xC3\xBC\xC3\x9F\r\n"));  // values are UTF-8
    EXPECT_EQ(INT_KbText(INT_KbEntryAt(1)->nameId), L"Gr\u00FC\u00DF");
}

TEST_F(KnowledgeBaseTest, LockedFileLogsAnErrorAndLoadsNothing) {
    ASSERT_TRUE(testenv::WriteBytes(KbFile(), "NAME=X\r\n"));
    const HANDLE lock = CreateFileW(KbFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(INT_LoadKnowledgeBase());
    CloseHandle(lock);
    EXPECT_EQ(INT_KbEntryCount(), 0);  // the built-in text is not used instead
}

TEST_F(KnowledgeBaseTest, ParameterPoolGrowsAndKeepsEarlierLists) {
    std::string text =
        "NAME=FIRST\r\n[PARAMETERS]\r\n[PARAM:keep]\r\nTYPE=String\r\n---EOC---\r\nNAME=MANY\r\n"
        "[PARAMETERS]\r\n";
    for (int i = 0; i < 5100; ++i)
        text += "[PARAM:p" + std::to_string(i) + "]\r\n";
    text += "---EOC---\r\nNAME=LAST\r\n[PARAMETERS]\r\n[PARAM:z]\r\n";
    ASSERT_TRUE(LoadText(text));
    ASSERT_EQ(INT_KbEntryCount(), 3);
    EXPECT_EQ(g_KbParamCount, 5102);
    EXPECT_GE(g_KbParamPool.size(), 5103u);
    EXPECT_EQ(INT_KbText(g_KbParamPool[INT_KbEntryAt(1)->params[0]].typeId), L"String");
    EXPECT_EQ(INT_KbEntryAt(2)->params.size(), 5100u);
    EXPECT_EQ(INT_KbText(g_KbParamPool[INT_KbEntryAt(2)->params[5099]].nameId), L"p5099");
    EXPECT_EQ(INT_KbText(g_KbParamPool[INT_KbEntryAt(3)->params[0]].nameId), L"z");
}

TEST(KnowledgeBaseSplit, SplitTextKeepsEmptyChunks) {
    EXPECT_TRUE(INT_SplitText("", "x").empty());
    EXPECT_EQ(INT_SplitText("abc", ""), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(INT_SplitText("a--b--", "--"), (std::vector<std::string>{"a", "b", ""}));
}

}  // namespace
