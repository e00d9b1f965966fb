// TimerTools dispatcher and the in-process bridges used by the program's windows, console modes and self-tests.
// Bridges hold no state and take no lock; they run on their caller's thread without the server's request lock.
#include "timers/timer_tools.h"

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "core/text_encoding.h"
#include "timers/timer_internal.h"
#include "timers/timer_tools_internal.h"
#include "tools/registry/tool_table.h"
#include "tools/registry/tools_list.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// A request document {"params":{"name":..., "arguments":...}}; arguments that are not JSON become {}.
int32_t BuildRequest(const std::string& name, const std::string& argumentsJson) {
    const int32_t doc = W_JSON_ParseString(L"{}");
    if (doc <= 0)
        return 0;
    W_JSON_SetStringByPath(doc, L"params.name", HTP_Utf8ToWide(name));
    if (W_JSON_SetRawJsonByPath(doc, L"params.arguments", HTP_Utf8ToWide(argumentsJson)) != 0)
        W_JSON_SetRawJsonByPath(doc, L"params.arguments", L"{}");
    return doc;
}

// The handler's answer as text; the answer is freed.
std::string ResultText(int32_t result, const char* emptyText) {
    const JsonDoc answer(result);
    return answer ? INT_Timer_DocText(answer.get()) : emptyText;
}

std::string ArgumentsOrEmptyObject(const std::string& argumentsJson) {
    const std::string args = Trim(argumentsJson);
    return args.empty() ? "{}" : args;
}

}  // namespace

int32_t FM_Timer_Dispatcher(int32_t doc) {
    return MCP_DispatchToolRow(INT_TimerToolTable(), doc);
}

std::string MCP_Timer_InvokeToolJson(const std::string& method, const std::string& argumentsJson) {
    const std::string word = Upper(Trim(method));
    if (word.empty())
        return "{\"status\":\"FAILED\",\"error\":\"Missing tool name\"}";
    const JsonDoc request(BuildRequest("TimerTools::" + word, ArgumentsOrEmptyObject(argumentsJson)));
    if (!request)
        return "{\"status\":\"FAILED\",\"error\":\"Failed to create request document\"}";
    // A known word runs its handler directly; any other word, "TESTPROMPT" included, goes through the dispatcher.
    const ToolRow* row = MCP_FindToolRow(INT_TimerToolTable(), Lower(word));
    const ToolHandlerFn handler = row != nullptr && word != "TESTPROMPT" ? row->handler : &FM_Timer_Dispatcher;
    return ResultText(handler(request.get()),
                      "{\"status\":\"FAILED\",\"error\":\"Timer handler returned empty payload\"}");
}

std::string MCP_Timer_SetTimer(const std::string& argumentsJson) {
    return MCP_Timer_InvokeToolJson("SetTimer", argumentsJson);
}
std::string MCP_Timer_GetTimer(const std::string& argumentsJson) {
    return MCP_Timer_InvokeToolJson("GetTimer", argumentsJson);
}
std::string MCP_Timer_ClearTimer(const std::string& argumentsJson) {
    return MCP_Timer_InvokeToolJson("ClearTimer", argumentsJson);
}
std::string MCP_Timer_UpdateTimer(const std::string& argumentsJson) {
    return MCP_Timer_InvokeToolJson("UpdateTimer", argumentsJson);
}
std::string MCP_Timer_ListTimers(const std::string& argumentsJson) {
    return MCP_Timer_InvokeToolJson("ListTimers", argumentsJson);
}
std::string MCP_Timer_FindTimer(const std::string& argumentsJson) {
    return MCP_Timer_InvokeToolJson("FindTimer", argumentsJson);
}

// Windows wait for asynchronous IQ results by default: wait_sync 1 and a 90-second limit (or the caller's positive
// soft timeout), unless the arguments name those members themselves.
std::string MCP_Timer_TestPrompt(const std::string& argumentsJson) {
    std::string args = ArgumentsOrEmptyObject(argumentsJson);
    const JsonDoc parsed(W_JSON_ParseString(HTP_Utf8ToWide(args)));
    if (parsed) {
        int32_t waitLimit = 90;
        const std::string soft = INT_Timer_TextAt(parsed.get(), "soft_timeout_seconds");
        if (INT_Timer_LeadingNumber(soft) > 0)
            waitLimit = INT_Timer_LeadingInt(soft);
        if (!INT_JsonPathExists(parsed.get(), "wait_sync"))
            INT_Timer_SetNumber(parsed.get(), "wait_sync", 1);
        if (!INT_JsonPathExists(parsed.get(), "wait_timeout_seconds"))
            INT_Timer_SetNumber(parsed.get(), "wait_timeout_seconds", waitLimit);
        args = INT_Timer_DocText(parsed.get());
    }
    const JsonDoc request(BuildRequest("TimerTools::TestPrompt", args));
    if (!request)
        return "{\"status\":\"FAILED\",\"error\":\"Failed to create testprompt request document\"}";
    return ResultText(FM_Timer_TestPrompt(request.get()),
                      "{\"status\":\"FAILED\",\"error\":\"Timer testprompt returned empty payload\"}");
}
