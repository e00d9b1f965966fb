// The argument check of tools/call against every tool the real families register: the call built from a tool's
// listed schema (its required arguments, each with a value of its type) passes, and leaving any one required
// argument out is refused naming it. The schema and the check come from the same registration rows, so a row whose
// listed form and checked form ever part shows up here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "server_test_util.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/reg_mode.h"
#include "tools/registry/registry.h"
#include "tools/registry/tool_states.h"
#include "tools/registry/tools_list.h"

namespace {

// A JSON value of the listed property's (first) type.
std::wstring SampleFor(int32_t entry, const std::wstring& property) {
    const std::wstring at = L"inputSchema.properties." + property + L".type";
    std::wstring type;
    if (W_JSON_GetTypeByPath(entry, at) == kJsonTypeString) {
        type = W_JSON_GetStringByPath(entry, at);
    } else if (W_JSON_GetTypeByPath(entry, at) == kJsonTypeArray) {
        type = W_JSON_GetStringByPath(entry, at + L"[0]");
    }
    if (type == L"integer" || type == L"number")
        return L"1";
    if (type == L"boolean")
        return L"true";
    if (type == L"array")
        return L"[]";
    if (type == L"object")
        return L"{}";
    return L"\"x\"";
}

std::vector<std::wstring> RequiredOf(int32_t entry) {
    std::vector<std::wstring> names;
    const int32_t n = W_JSON_GetTypeByPath(entry, L"inputSchema.required") == kJsonTypeArray
                          ? W_JSON_ArrayGetLength(entry, L"inputSchema.required")
                          : 0;
    for (int32_t i = 0; i < n; ++i)
        names.push_back(W_JSON_GetStringByPath(entry, L"inputSchema.required[" + std::to_wstring(i) + L"]"));
    return names;
}

// A tools/call request for `name` whose arguments are the required ones, except `left` (empty: none left out).
int32_t CallWithout(int32_t entry, const std::wstring& name, const std::wstring& left) {
    std::wstring args;
    for (const std::wstring& required : RequiredOf(entry)) {
        if (required == left)
            continue;
        args += (args.empty() ? L"" : L",") + std::wstring(L"\"") + required + L"\":" + SampleFor(entry, required);
    }
    return W_JSON_ParseString(L"{\"params\":{\"name\":\"" + name + L"\",\"arguments\":{" + args + L"}}}");
}

TEST(ToolArguments, EveryRegisteredSchemaAgreesWithTheCheck) {
    servertest::EnsureJson();
    INT_InitRegCategoryTable();
    MCP_GetDefaultToolPatternList();
    INT_SetShortRegistrationFlag(0);
    MCP_InitToolRegistry();
    ASSERT_GT(MCP_ToolCount(), 100);
    int32_t requiredSeen = 0;
    for (int32_t index = 1; index <= MCP_ToolCount(); ++index) {
        const std::wstring name = MCP_ToolText(g_mcp_AllTools[index].nameId);
        SCOPED_TRACE(W_JSON_WStringToUtf8(name));
        const int32_t entry = INT_NormalizeToolSchemaForList(g_mcp_AllTools[index]);
        ASSERT_GT(entry, 0);
        std::string code;
        std::string message;
        const int32_t minimal = CallWithout(entry, name, L"");
        ASSERT_GT(minimal, 0);
        EXPECT_EQ(INT_CheckToolArguments(index, minimal, code, message), 1) << message;
        W_JSON_FreeHandle(minimal);
        for (const std::wstring& required : RequiredOf(entry)) {
            ++requiredSeen;
            const int32_t without = CallWithout(entry, name, required);
            EXPECT_EQ(INT_CheckToolArguments(index, without, code, message), 0);
            EXPECT_EQ(code, "MISSING_PARAMETER");
            EXPECT_NE(message.find("'" + W_JSON_WStringToUtf8(required) + "'"), std::string::npos) << message;
            W_JSON_FreeHandle(without);
        }
        W_JSON_FreeHandle(entry);
    }
    EXPECT_GT(requiredSeen, 50);
    INT_FreeToolRegistrationState();
}

}  // namespace
