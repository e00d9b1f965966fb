// Family registration and dispatch of the data tools.
#include <string>
#include <vector>

#include "data_fixture.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"

namespace {

using datafix::Answer;

// The family's tools in their fixed registration order.
const char* const kFamilyOrder[] = {
    "DataTools::Echo",
    "DataTools::GetInfo",
    "DataTools::GetLines",
    "DataTools::FindText",
    "DataTools::SortList",
    "DataTools::Replace",
    "DataTools::Split",
    "DataTools::Join",
    "DataTools::RegexSearch",
    "DataTools::RegexReplace",
    "DataTools::NormalizeWhitespace",
    "DataTools::NormalizeNewlines",
    "DataTools::Chunk",
    "DataTools::JsonSelect",
    "DataTools::CsvToJson",
    "DataTools::JsonToCsv",
    "DataTools::ParseKeyValue",
    "DataTools::TableToJson",
    "DataTools::EchoTemplatePerfect",
    "DataTools::LoopStart",
    "DataTools::LoopStep",
};

// These tests change the global tool registry, so the fixture clears it after each test to keep
// one test's tools out of the next.
class DataDispatchTest : public datafix::DataTest {
  protected:
    void TearDown() override {
        // The registration state goes first, while the base fixture is still set up.
        INT_FreeToolRegistrationState();
        DataTest::TearDown();
    }
    // The registry counts tools from 1, so tool i ends up at names[i - 1].
    std::vector<std::string> RegisteredNames(int32_t count) {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= count; ++i)
            names.push_back(MCP_ToolNameUtf8(i));
        return names;
    }
};

TEST_F(DataDispatchTest, FamilyRegistersItsToolsInTheFixedOrder) {
    // Registration updates this count through the call; it is then the number of tools to read
    // back.
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    INT_RegisterTools_Data(g_mcp_AllTools, count);
    const std::vector<std::string> names = RegisteredNames(count);
    // A fatal check, because the loop below indexes kFamilyOrder up to names.size() and would run
    // past its end if more tools were registered.
    ASSERT_EQ(std::size(kFamilyOrder), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(kFamilyOrder[i], names[i]) << "position " << i + 1;
    // Every registered tool is enabled.
    for (int32_t i = 1; i <= count; ++i)
        EXPECT_EQ(1, g_mcp_AllTools[i].enabled) << names[i - 1];
}

// No registry is filled in this test, so the calls rely on the name alone. The third field in
// "DataTools::Echo::x" is ignored, and the lower-case family name works as well.
TEST_F(DataDispatchTest, FunctionWordIsCaseFoldedAndTakenFromTheSecondField) {
    for (const char* name : {"DataTools::ECHO", "DataTools::echo", "DataTools::Echo::x",
                             "DataTools::EchoTemplatePerfect", "datatools::ECHOTEMPLATEPERFECT"}) {
        Answer a(Call(name, R"({"text":"ping"})"));
        EXPECT_EQ("COMPLETED", a.status) << name;
        EXPECT_EQ("ping", a.text) << name;
    }
}

// The suggestions come from the registered tools, so the test has to fill the registry itself,
// with placeholder titles and descriptions.
TEST_F(DataDispatchTest, UnknownWordAnswersTheErrorPayloadWithTheNearestNames) {
    int32_t count = 0;
    INT_InitToolRegistrationState(count);
    for (const char* name : kFamilyOrder)
        ASSERT_GT(MCP_Registry_AddTool(g_mcp_AllTools, count, HTP_Utf8ToWide(name), L"t", L"d"), 0);

    struct Case {
        const char* name;
        const char* message;
    };
    // The message shows the function word and the suggestions in lower case, nearest first. It
    // lists three names for "rplace", one for " echo", and drops the whole question when nothing
    // is close enough.
    const Case cases[] = {
        {"DataTools::Rplace",
         "The function 'rplace' is not a valid function in the 'DataTools' category. Did you mean 'replace', "
         "'split' or 'regexreplace'?"},
        // No "::": the empty word, and no name lies within the distance limit of it.
        {"Replace", "The function '' is not a valid function in the 'DataTools' category."},
        // No trimming or removal of separators.
        {"DataTools:: echo",
         "The function ' echo' is not a valid function in the 'DataTools' category. Did you mean "
         "'echo'?"},
    };
    for (const Case& c : cases) {
        Answer a(Call(c.name, "{}"));
        // An unknown function is reported in the response members error_code and error_message, so
        // the test reads Resp here instead of the answer text.
        EXPECT_EQ("UNKNOWN_FUNCTION", a.Resp("error_code")) << c.name;
        EXPECT_EQ(c.message, a.Resp("error_message")) << c.name;
    }
}

// The other tests call the family dispatcher directly; this one sends a complete request through
// the server's entry point.
TEST_F(DataDispatchTest, ServerDispatchRoutesTheFamilyHere) {
    MCP_InitToolRegistry();
    INT_InitRegCategoryTable();
    // Set after the category table is built, since the level belongs to an entry of that table.
    MCP_RegCategory_SetLevel("DataTools", 2, 0);
    const int32_t req = W_JSON_ParseString(
        HTP_Utf8ToWide(R"({"params":{"name":"DataTools::Replace","arguments":{"text":"a-a","find":"a",)"
                       R"("replace_with":"b"}}})"));
    ASSERT_GT(req, 0);
    Answer a(DispatchToolsCall(req));
    // The test owns the parsed request and frees it after the dispatch. The checks below read only
    // the answer, which therefore must not depend on this handle.
    W_JSON_FreeHandle(req);
    EXPECT_EQ("COMPLETED", a.status) << a.text;
    EXPECT_EQ("b-b", a.Get("result_text"));
}

}  // namespace
