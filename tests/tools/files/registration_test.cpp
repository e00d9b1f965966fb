/*
 * Checks what the FileTools family puts into the tool registry, and how its dispatcher answers a
 * misspelled name. The fixture clears the other family slots and rebuilds the registry before each
 * test, so tool counts and indexes depend on this family and the assistant alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lnvec.h"
#include "json/json.h"
#include "tools/files/file_tools.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"

namespace {

// Builds a registry that holds the assistant and the FileTools family only; restores the family slots after.
class FileRegistry : public ::testing::Test {
  protected:
    // The slots must be set before MCP_InitToolRegistry, which fills the registry from them. Slot
    // 1 is left alone. The setter returns the previous function, which is saved so that slot 2
    // lands in saved_[0].
    void SetUp() override {
        W_JSON_Init();
        for (int32_t order = 2; order <= kToolFamilySlots; ++order)
            saved_.push_back(MCP_SetToolFamilyRegistration(order, nullptr));
        MCP_SetToolFamilyRegistration(6, &INT_RegisterTools_File);
        INT_InitRegCategoryTable();
        MCP_GetDefaultToolPatternList();
        INT_SetShortRegistrationFlag(0);
        MCP_InitToolRegistry();
        MCP_ToolsListCache_MarkDirty();
    }
    // Puts back the slots only; the registry built by SetUp is not rebuilt here.
    void TearDown() override {
        for (int32_t order = 2; order <= kToolFamilySlots; ++order)
            MCP_SetToolFamilyRegistration(order, saved_[order - 2]);
    }
    std::vector<ToolFamilyRegisterFn> saved_;
};

TEST_F(FileRegistry, RegistersTheFamilyInItsFixedOrder) {
    struct Expected {
        const char* name;
        int32_t params;
    };
    const Expected expected[] = {
        {"FileTools::GetInfo", 6},
        {"FileTools::GetLines", 7},
        {"FileTools::FindText", 11},
        {"FileTools::GetDirectoryListing", 11},
        {"FileTools::List", 13},
        {"FileTools::ReadFile", 8},
        {"FileTools::WriteFile", 15},
        {"FileTools::AppendToFile", 14},
        {"FileTools::Delete", 7},
        {"FileTools::Move", 8},
        {"FileTools::Copy", 8},
        {"FileTools::CreateDirectory", 7},
        {"FileTools::Compare", 2},
        {"FileTools::SearchInFiles", 15},
        {"FileTools::Zip", 13},
        {"FileTools::Unzip", 11},
        {"FileTools::FileExists", 1},
        {"FileTools::ListZipContents", 11},
        {"FileTools::ConfigureProtection", 2},
    };
    // Fatal on purpose, because the loop indexes the registry by position and a short one must not
    // be read past its end. The 19 tools plus the assistant give 20.
    ASSERT_EQ(MCP_ToolCount(), 1 + static_cast<int32_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const int32_t index = static_cast<int32_t>(i) + 2;  // index 1 is the assistant
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(MCP_ToolNameUtf8(index), expected[i].name);
        EXPECT_EQ(LnVecCount(g_mcp_AllTools[index].params), expected[i].params);
        EXPECT_EQ(g_mcp_AllTools[index].enabled, 1);
    }
}

// The whole message is compared, so the order of the suggestions counts too: readfile, one letter
// away from readfil, comes first.
TEST_F(FileRegistry, UnknownFunctionNamesTheClosestTools) {
    const int32_t req = W_JSON_ParseString(L"{\"params\":{\"name\":\"FileTools::ReadFil\",\"arguments\":{}}}");
    const int32_t resp = FM_File_Dispatcher(req);
    EXPECT_EQ(W_JSON_GetStringByPath(resp, L"content[0].text"),
              L"Error executing tool 'FileTools::(dispatcher)' (Code: UNKNOWN_FUNCTION): FileTools function not "
              L"found: readfil Did you mean 'readfile', 'writefile' or 'appendtofile'?");
    W_JSON_FreeHandle(resp);
    W_JSON_FreeHandle(req);
}

}  // namespace
