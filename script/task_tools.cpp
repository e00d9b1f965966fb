// TaskTools schemas. The argument names are the ones the execution front end and the server's task handlers read.
#include "script/task_tools.h"

#include <string>

namespace {

struct TaskParam {
    const wchar_t* name;
    const wchar_t* type;
    int32_t required;
    const wchar_t* description;
};

const wchar_t kScriptCodeDescription[] = L"An array of strings, where each string is a single line of the ZOL script.";
const wchar_t kTimeoutDescription[] = L"Optional. Maximum execution time in milliseconds.";
const wchar_t kTaskNameDescription[] = L"The name of the recipe or the full path to the .tvs script file.";

void INT_RegisterTaskTool(ToolFullDefArray& tools,
                          int32_t& count,
                          const wchar_t* name,
                          const wchar_t* title,
                          const wchar_t* description,
                          std::initializer_list<TaskParam> params) {
    const int32_t index = MCP_Registry_AddTool(tools, count, name, title, description);
    if (index == 0) {
        return;  // the table is full; the registry logs it
    }
    for (const TaskParam& p : params) {
        // A parameter the pool cannot hold is left out; the tool stays registered.
        MCP_Registry_AddParam(tools, index, p.name, p.description, p.type, p.required);
    }
}

}  // namespace

void INT_RegisterTool_Task_RunCodeSync(ToolFullDefArray& tools, int32_t& count) {
    INT_RegisterTaskTool(
        tools, count, L"TaskTools::RunCodeSync", L"Execute Code Synchronously",
        L"Executes raw ZOL script code and waits for it to finish, returning the final result directly.",
        {{L"script_code", L"array<string>", 1, kScriptCodeDescription},
         {L"timeout_ms", L"integer", 0, kTimeoutDescription}});
}

void INT_RegisterTool_Task_RunCodeAsync(ToolFullDefArray& tools, int32_t& count) {
    INT_RegisterTaskTool(tools, count, L"TaskTools::RunCodeAsync", L"Execute Code Asynchronously",
                         L"Executes raw ZOL script code and returns a 'job_id' immediately. Use 'task_check_result' "
                         L"to get the final result.",
                         {{L"script_code", L"array<string>", 1, kScriptCodeDescription},
                          {L"timeout_ms", L"integer", 0, kTimeoutDescription}});
}

void INT_RegisterTool_Task_RunScriptSync(ToolFullDefArray& tools, int32_t& count) {
    INT_RegisterTaskTool(
        tools, count, L"TaskTools::RunScriptSync", L"Run Script Synchronously",
        L"Runs a pre-defined script from a recipe or file path and waits for it to finish, returning "
        L"the final result directly.",
        {{L"task_name", L"string", 1, kTaskNameDescription}, {L"timeout_ms", L"integer", 0, kTimeoutDescription}});
}

void INT_RegisterTool_Task_RunScriptAsync(ToolFullDefArray& tools, int32_t& count) {
    INT_RegisterTaskTool(
        tools, count, L"TaskTools::RunScriptAsync", L"Run Script Asynchronously",
        L"Runs a pre-defined script from a recipe or file path and returns a 'job_id' immediately. "
        L"Use 'task_check_result' to get the final result.",
        {{L"task_name", L"string", 1, kTaskNameDescription}, {L"timeout_ms", L"integer", 0, kTimeoutDescription}});
}

void INT_RegisterTool_Task_CheckResult(ToolFullDefArray& tools, int32_t& count) {
    INT_RegisterTaskTool(tools, count, L"TaskTools::CheckResult", L"Check Task Result",
                         L"Checks the status of a script that was started asynchronously via "
                         L"'TaskTools::RunCodeAsync' or 'TaskTools::RunScriptAsync'.",
                         {{L"job_id", L"integer", 1, L"The job_id returned by a previous async call."}});
}
