// OfficeTools dispatcher: method key, application checks and the handler call, all on the Office work thread.
#include "core/plain_text.h"
#include "tools/mail/gmail_tools.h"
#include "tools/office/office_core.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_tool_table.h"
#include "tools/office/office_tools.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_table.h"

namespace {

// "powerpoint" stays beside "ppt": a key only reaches it through the "office_" form, and its unknown tools are
// still PowerPoint's.
const OfficeApp kApps[] = {
    {"outlook", &INT_Office_IsOutlookAvailable, "Outlook is not installed", "Unknown Outlook tool: "},
    {"word", &INT_Office_IsWordAvailable, "Word is not installed", "Unknown Word tool: "},
    {"excel", &INT_Office_IsExcelAvailable, "Excel is not installed", "Unknown Excel tool: "},
    {"ppt", &INT_Office_IsPowerPointAvailable, "PowerPoint is not installed", "Unknown PowerPoint tool: "},
    {"powerpoint", &INT_Office_IsPowerPointAvailable, "PowerPoint is not installed", "Unknown PowerPoint tool: "},
    {"publisher", &INT_Office_IsPublisherAvailable, "Publisher is not installed", "Unknown Publisher tool: "},
};

// The checks come in this order, so a call without any Office answers NOT_CONFIGURED whatever it names.
int32_t Dispatch(int32_t request) {
    const std::string method = INT_Office_NormalizeMethod(INT_GetToolMethodName(request));
    if (INT_Office_AnyAppAvailable() == 0) {
        return MCP_IO_FailedResponse("Office", "NOT_CONFIGURED",
                                     "No Microsoft Office applications detected. Please install Office.");
    }
    const OfficeApp* app = INT_Office_AppOf(method);
    if (app == nullptr) {
        return MCP_IO_FailedResponse("Office", "UNKNOWN_METHOD", "Unknown Office tool: " + method);
    }
    if (app->detected() == 0) {
        return MCP_IO_FailedResponse("Office", "NOT_AVAILABLE", app->notInstalled);
    }
    // Method keys are the rows' function words: the registered names after "Office::", lower-cased.
    const ToolRow* row = MCP_FindToolRow(INT_OfficeToolTable(), method);
    if (row == nullptr) {
        return MCP_IO_FailedResponse("Office", "UNKNOWN_METHOD", app->unknownPrefix + method);
    }
    return row->handler(request);
}

}  // namespace

const OfficeApp* INT_Office_AppOf(const std::string& method) {
    const size_t underscore = method.find('_');
    if (underscore == std::string::npos) {
        return nullptr;
    }
    for (const OfficeApp& app : kApps) {
        if (method.compare(0, underscore, app.word) == 0) {
            return &app;
        }
    }
    return nullptr;
}

std::string INT_Office_NormalizeMethod(const std::string& name) {
    std::string key = plain::Lower(plain::Trim(name));
    key = plain::ReplaceAll(std::move(key), "::", "_");
    key = plain::ReplaceAll(std::move(key), ".", "_");
    key = plain::ReplaceAll(std::move(key), "-", "_");
    if (key.rfind("powerpoint_", 0) == 0) {
        key = "ppt_" + key.substr(11);
    }
    if (key.rfind("office_", 0) == 0) {
        key = key.substr(7);
    }
    return key;
}

int32_t FM_Office_Dispatcher(int32_t request) {
    int32_t result = 0;
    INT_Office_RunOnThread([&] { result = Dispatch(request); });
    return result;
}
