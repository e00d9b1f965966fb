// The in-process entry point into the timer tools (see timer_bridge.h). No state.
#include "tools/registry/timer_bridge.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "timers/timer_tools.h"

using plain::Trim;

std::string MCP_Timer_DispatchToolJson(const std::string& toolName, const std::string& argumentsJson) {
    const std::string name = Trim(toolName);
    if (name.empty()) {
        return "{\"status\":\"FAILED\",\"error\":\"Missing tool name\"}";
    }
    std::string arguments = Trim(argumentsJson);
    if (arguments.empty()) {
        arguments = "{}";
    }
    const JsonDoc request(W_JSON_ParseString(L"{}"));
    if (!request) {
        return "{\"status\":\"FAILED\",\"error\":\"Failed to create request document\"}";
    }
    W_JSON_SetStringByPath(request.get(), L"params.name", plain::Wide("TimerTools::" + name));
    if (W_JSON_SetRawJsonByPath(request.get(), L"params.arguments", plain::Wide(arguments)) != 0) {
        W_JSON_SetRawJsonByPath(request.get(), L"params.arguments", L"{}");  // arguments that are not JSON
    }
    const JsonDoc result(FM_Timer_Dispatcher(request.get()));
    if (!result) {
        return "{\"status\":\"FAILED\",\"error\":\"Timer dispatcher returned empty payload\"}";
    }
    return plain::Utf8(W_JSON_ToString(result.get(), 0, 0));
}
