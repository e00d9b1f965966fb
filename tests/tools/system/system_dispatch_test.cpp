// SystemTools registration, dispatcher and the shared result builders.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "core/lnvec.h"
#include "tests/tools/system/system_fixture.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/system/system_dispatch.h"

using sysfix::Contains;
using sysfix::Doc;

namespace {

// The real registry, every family of the build in its slot.
void BuildRegistry() {
    sysfix::InitJson();
    INT_InitRegCategoryTable();
    MCP_GetDefaultToolPatternList();
    INT_SetShortRegistrationFlag(0);
    MCP_InitToolRegistry();
}

std::vector<std::string> SystemToolNames() {
    std::vector<std::string> names;
    for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
        const std::string name = MCP_ToolNameUtf8(i);
        if (name.rfind("SystemTools::", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

TEST(SystemRegistration, RegistersTheFamilyInOrder) {
    BuildRegistry();
    const std::vector<std::string> names = SystemToolNames();
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "SystemTools::GetBaseDir");
    EXPECT_EQ(names[3], "SystemTools::RunPowerShell");
    EXPECT_EQ(names[15], "SystemTools::ListRegistrySubKeys");
    EXPECT_EQ(names[21], "SystemTools::ConfirmOperation");
    EXPECT_EQ(names.back(), "SystemTools::GetInstallPath");

    // The whole block is contiguous: a family registers its tools one after another.
    int32_t first = 0;
    for (int32_t i = 1; i <= MCP_ToolCount() && first == 0; ++i) {
        first = MCP_ToolNameUtf8(i) == names.front() ? i : 0;
    }
    ASSERT_GT(first, 0);
    for (size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(MCP_ToolNameUtf8(first + static_cast<int32_t>(k)), names[k]);
    }
}

TEST(SystemRegistration, SchemasCarryTheirParameters) {
    BuildRegistry();
    struct Case {
        const char* tool;
        std::vector<std::pair<std::wstring, int32_t>> params;  // name, required
    };
    const Case cases[] = {
        {"SystemTools::GetBaseDir", {}},
        {"SystemTools::ExecuteCommand",
         {{L"command", 1}, {L"timeout_ms", 0}, {L"hide_window", 0}, {L"use_shell", 0}, {L"initial_input", 0}}},
        {"SystemTools::RunBatchFile", {{L"batch_path", 1}, {L"arguments", 0}, {L"timeout_ms", 0}}},
        {"SystemTools::WriteRegistryValue",
         {{L"root_key", 1}, {L"subkey_path", 1}, {L"value_name", 1}, {L"data", 1}, {L"data_type", 0}, {L"view", 0}}},
        {"SystemTools::ConfirmOperation", {{L"message", 1}, {L"confirmation_token", 1}, {L"allow_always", 0}}},
        {"SystemTools::UninstallService", {{L"service_name", 1}, {L"stop_first", 0}, {L"timeout_ms", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        int32_t index = 0;
        for (int32_t i = 1; i <= MCP_ToolCount(); ++i) {
            index = MCP_ToolNameUtf8(i) == c.tool ? i : index;
        }
        ASSERT_GT(index, 0);
        const int32_t vec = g_mcp_AllTools[index].params;
        ASSERT_EQ(LnVecCount(vec), static_cast<int32_t>(c.params.size()));
        for (size_t k = 0; k < c.params.size(); ++k) {
            const McpParamDef* p = INT_ToolParamAt(LnVecGet(vec, static_cast<int32_t>(k + 1)));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(MCP_ToolText(p->nameId), c.params[k].first);
            EXPECT_EQ(p->required, c.params[k].second);
        }
    }
}

TEST(SystemDispatcher, RoutesByTheSecondNameField) {
    BuildRegistry();
    struct Case {
        const char* name;
        const char* expectCode;    // error_code of the payload, "" when a handler answered
        const char* expectStatus;  // status of a ClientResponse, "" when none
        const char* inMessage;
    };
    const Case cases[] = {
        // Case of the tool word does not matter; only the second "::" field counts.
        {"SystemTools::LISTPROCESSES", "", "COMPLETED", ""},
        {"systemtools::ListProcesses", "", "COMPLETED", ""},
        {"SystemTools::ListProcesses::extra", "", "COMPLETED", ""},
        {"SystemTools::ConfirmOperation", "TEMP_DISABLED", "",
         "SystemTools::ConfirmOperation temporarily disabled by stability guard."},
        {"SystemTools::ListProcess", "UNKNOWN_FUNCTION", "",
         "The function 'listprocess' is not a valid function in the 'SystemTools' category. Did you mean "
         "'listprocesses'"},
        {"SystemTools", "UNKNOWN_FUNCTION", "",
         "The function '' is not a valid function in the 'SystemTools' category."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc request(W_JSON_ParseString(systext::Wide(std::string("{\"params\":{\"name\":\"") + c.name +
                                                     "\",\"arguments\":{\"message\":\"x\",\"filter_pattern\":"
                                                     "\"*\"}}}")));
        Doc result(FM_System_Dispatcher(request.get()));
        ASSERT_GT(result.get(), 0);
        EXPECT_EQ(result.Code(), c.expectCode);
        EXPECT_EQ(result.Status(), c.expectStatus);
        EXPECT_TRUE(Contains(result.Message(), c.inMessage)) << result.Message();
    }
}

// Failures once reached MCP clients as an empty "content" array: the message sat only in the payload's members.
TEST(SystemDispatcher, EveryFailureCarriesItsMessageAsTextAndIsError) {
    BuildRegistry();
    struct Case {
        const char* tool;
        const char* args;
        const char* code;  // error_code kept beside the text, "" for a ClientResponse
        const char* text;  // expected content text
    };
    const Case cases[] = {
        {"ConfirmOperation", "{}", "TEMP_DISABLED",
         "TEMP_DISABLED: SystemTools::ConfirmOperation temporarily disabled by stability guard."},
        {"ExecuteCommand", "{}", "MISSING_PARAMETER", "MISSING_PARAMETER: Required 'command' missing."},
        {"CreateRegistryKey", "{\"root_key\":\"HKCU\"}", "MISSING_PARAMETER",
         "MISSING_PARAMETER: The 'subkey_path' parameter is required."},
        {"WriteRegistryValue", "{}", "", "Error: Required 'root_key' parameter is missing or invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Doc result(sysfix::Call(c.tool, c.args));
        ASSERT_GT(result.get(), 0);
        EXPECT_TRUE(result.IsError()) << result.Json();
        EXPECT_EQ(result.Str(L"content[0].type"), "text") << result.Json();
        EXPECT_EQ(result.Text(), c.text) << result.Json();
        EXPECT_EQ(result.Code(), c.code);
        if (c.code[0] != '\0') {
            EXPECT_TRUE(Contains(c.text, result.Message())) << result.Json();  // the payload's members stay
        }
    }
    Doc fine(sysfix::Call("ListProcesses", "{\"filter_pattern\":\"*\"}"));
    EXPECT_EQ(fine.Status(), "COMPLETED");
    EXPECT_FALSE(fine.IsError()) << fine.Json().substr(0, 200);
}

TEST(SystemResultBuilders, FormatItemList) {
    const SysItemList items = {"", "first", "", "third"};
    EXPECT_EQ(MCP_FormatItemList(items, L"Header:"), L"Header:\r\nfirst\r\nthird\r\n");
    EXPECT_EQ(MCP_FormatItemList(SysItemList{""}, L"Header:"), L"Header:\r\nNo items found.\r\n");
    EXPECT_EQ(MCP_FormatItemList(SysItemList{}, L""), L"No items found.\r\n");
}

TEST(SystemResultBuilders, WrapToolResultAsContentText) {
    sysfix::InitJson();
    Doc withText(W_JSON_ParseString(L"{\"text\":\"x\"}"));
    Doc wrapped(MCP_WrapToolResultAsContentText(withText.get()));
    ASSERT_GT(wrapped.get(), 0);
    EXPECT_EQ(wrapped.Json(), "{\"content\":[{\"text\":\"x\",\"type\":\"text\"}]}");
    EXPECT_EQ(withText.Json(), "{\"text\":\"x\"}");  // the input stays as it was

    Doc without(W_JSON_ParseString(L"{\"other\":1}"));
    Doc empty(MCP_WrapToolResultAsContentText(without.get()));
    EXPECT_EQ(empty.Json(), "{\"content\":[{\"text\":\"\",\"type\":\"text\"}]}");

    EXPECT_EQ(MCP_WrapToolResultAsContentText(0), 0);
}

TEST(SystemDispatcher, ReachedThroughTheRegistryRouter) {
    BuildRegistry();
    SetEnvironmentVariableW(L"VARNHOLT_ROUTE_TEST", L"routed");
    Doc request(W_JSON_ParseString(
        L"{\"params\":{\"name\":\"SystemTools::GetEnvironmentVariable\",\"arguments\":{\"variable_name\":"
        L"\"VARNHOLT_ROUTE_TEST\"}}}"));
    Doc result(INT_DispatchCategorizedTool("SystemTools::GetEnvironmentVariable", request.get()));
    EXPECT_EQ(result.Status(), "COMPLETED");
    EXPECT_EQ(result.Text(), "routed");
}
