// TaskTools schemas. The argument names are the ones the execution front end and the server's task handlers read.
#include "script/task_tools.h"

#include <string>

#include "core/plain_text.h"
#include "config/text_utils.h"
#include "tools/registry/outcome.h"

namespace {

const wchar_t kScriptCodeDescription[] = L"An array of strings, where each string is a single line of the ZOL script.";
const wchar_t kTimeoutDescription[] = L"Optional. Maximum execution time in milliseconds.";
const wchar_t kTaskNameDescription[] = L"The name of the recipe or the full path to the .tvs script file.";

// The family is never callable (no route reaches it); should a call arrive all the same, it is refused by name.
int32_t NotAvailable(int32_t doc) {
    return MCP_IO_FailedResponse(plain::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.name", L"TaskTools")),
                                 "NOT_AVAILABLE", "TaskTools is not available in this build.");
}

const ToolRow kRows[] = {
    {L"TaskTools::RunCodeSync",
     L"Execute Code Synchronously",
     L"Executes raw ZOL script code and waits for it to finish, returning the final result directly.",
     &NotAvailable,
     {{L"script_code", L"array<string>", 1, kScriptCodeDescription},
      {L"timeout_ms", L"integer", 0, kTimeoutDescription}}},
    {L"TaskTools::RunCodeAsync",
     L"Execute Code Asynchronously",
     L"Executes raw ZOL script code and returns a 'job_id' immediately. Use 'task_check_result' to get the final "
     L"result.",
     &NotAvailable,
     {{L"script_code", L"array<string>", 1, kScriptCodeDescription},
      {L"timeout_ms", L"integer", 0, kTimeoutDescription}}},
    {L"TaskTools::RunScriptSync",
     L"Run Script Synchronously",
     L"Runs a pre-defined script from a recipe or file path and waits for it to finish, returning the final result "
     L"directly.",
     &NotAvailable,
     {{L"task_name", L"string", 1, kTaskNameDescription}, {L"timeout_ms", L"integer", 0, kTimeoutDescription}}},
    {L"TaskTools::RunScriptAsync",
     L"Run Script Asynchronously",
     L"Runs a pre-defined script from a recipe or file path and returns a 'job_id' immediately. Use "
     L"'task_check_result' to get the final result.",
     &NotAvailable,
     {{L"task_name", L"string", 1, kTaskNameDescription}, {L"timeout_ms", L"integer", 0, kTimeoutDescription}}},
    {L"TaskTools::CheckResult",
     L"Check Task Result",
     L"Checks the status of a script that was started asynchronously via 'TaskTools::RunCodeAsync' or "
     L"'TaskTools::RunScriptAsync'.",
     &NotAvailable,
     {{L"job_id", L"integer", 1, L"The job_id returned by a previous async call."}}},
};
const ToolTable kTable = {"TaskTools", kRows, sizeof(kRows) / sizeof(kRows[0])};

}  // namespace

const ToolTable& INT_TaskToolTable() {
    return kTable;
}

void INT_RegisterTools_Task(ToolFullDefArray& tools, int32_t& count) {
    MCP_RegisterToolRows(tools, count, kTable);
}
