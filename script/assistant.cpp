#include "script/assistant.h"

#include "json/json.h"
#include "server/log.h"
#include "tools/registry/outcome.h"

namespace {

const wchar_t* const kAssistantSchemas[] = {L"inputSchema", L"parameters"};

}  // namespace

int32_t INT_BuildAssistantToolSchema() {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0) {
        return 0;
    }
    W_JSON_SetStringByPath(doc, L"name", L"zol_server_assistant");
    W_JSON_SetStringByPath(doc, L"title", L"Help and Information Assistant");
    W_JSON_SetStringByPath(doc, L"description", L"Provides HELP and INFORMATION about other tools.");
    for (const wchar_t* schema : kAssistantSchemas) {
        const std::wstring s = schema;
        W_JSON_SetStringByPath(doc, s + L".type", L"object");
        W_JSON_SetStringByPath(doc, s + L".properties.help_topic.type", L"string");
        W_JSON_SetStringByPath(doc, s + L".properties.help_topic.description",
                               L"The help topic to inquire about. Examples: \"list_user_defined_tool_scripts\", "
                               L"\"get_command_info\".");
        W_JSON_SetStringByPath(doc, s + L".properties.tool_name.type", L"string");
        W_JSON_SetStringByPath(doc, s + L".properties.tool_name.description",
                               L"The name of a specific tool to get detailed help for. Used only when the "
                               L"'help_topic' is \"get_tool_info\".");
        W_JSON_EnsureArrayByPath(doc, s + L".required");
    }
    return doc;
}

int32_t INT_HandleAssistantCall(int32_t /*doc*/, const std::string& toolName) {
    // The assistant answers from the ZOL knowledge base, which is not part of this build yet. Every call is
    // refused plainly rather than answered with made-up help.
    MCP_Log(kLogWarn, "INT_HandleAssistantCall: Knowledge base not available; call of '" + toolName + "' refused.");
    return MCP_IO_FailedResponse(toolName, "KNOWLEDGE_BASE_UNAVAILABLE",
                                 "The ZOL knowledge base is not available in this build, so the assistant cannot "
                                 "answer yet.");
}
