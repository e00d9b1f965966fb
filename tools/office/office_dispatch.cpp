// OfficeTools dispatcher: method key, application checks and the handler call, all on the Office work thread.
#include "config/plain_text.h"
#include "server/log.h"
#include "tools/mail/gmail_tools.h"
#include "tools/office/office_core.h"
#include "tools/office/office_detect.h"
#include "tools/office/office_tool_table.h"
#include "tools/office/office_tools.h"
#include "tools/registry/outcome.h"

namespace {

struct AppRoute {
    const char* word;  // the application word of the method key
    OfficeApp app;
    int32_t (*detected)();
    const char* notInstalled;
    const char* unknownPrefix;
};

const AppRoute kRoutes[] = {
    {"outlook", OfficeApp::kOutlook, &INT_Office_IsOutlookAvailable, "Outlook is not installed",
     "Unknown Outlook tool: "},
    {"word", OfficeApp::kWord, &INT_Office_IsWordAvailable, "Word is not installed", "Unknown Word tool: "},
    {"excel", OfficeApp::kExcel, &INT_Office_IsExcelAvailable, "Excel is not installed", "Unknown Excel tool: "},
    {"ppt", OfficeApp::kPowerPoint, &INT_Office_IsPowerPointAvailable, "PowerPoint is not installed",
     "Unknown PowerPoint tool: "},
    {"powerpoint", OfficeApp::kPowerPoint, &INT_Office_IsPowerPointAvailable, "PowerPoint is not installed",
     "Unknown PowerPoint tool: "},
    {"publisher", OfficeApp::kPublisher, &INT_Office_IsPublisherAvailable, "Publisher is not installed",
     "Unknown Publisher tool: "},
};

int32_t Dispatch(int32_t request) {
    const std::string method = INT_Office_NormalizeMethod(INT_GetToolMethodName(request));
    const size_t underscore = method.find('_');
    const std::string app = underscore == std::string::npos ? std::string() : method.substr(0, underscore);
    if (INT_Office_AnyAppAvailable() == 0) {
        return MCP_IO_FailedResponse("Office", "NOT_CONFIGURED",
                                     "No Microsoft Office applications detected. Please install Office.");
    }
    const AppRoute* route = nullptr;
    for (const AppRoute& r : kRoutes) {
        if (app == r.word) {
            route = &r;
            break;
        }
    }
    if (route == nullptr) {
        return MCP_IO_FailedResponse("Office", "UNKNOWN_METHOD", "Unknown Office tool: " + method);
    }
    if (route->detected() == 0) {
        return MCP_IO_FailedResponse("Office", "NOT_AVAILABLE", route->notInstalled);
    }
    size_t count = 0;
    const OfficeToolRow* rows = INT_Office_ToolRows(count);
    for (size_t i = 0; i < count; ++i) {
        // Method keys are the registered names after "Office::", lower-cased.
        if (plain::Lower(plain::Utf8(rows[i].name + 8)) != method) {
            continue;
        }
        if (rows[i].handler == nullptr) {
            plain::Log(kLogDebug, "FM_Office_Dispatcher: the handler of " + method + " is not part of this build");
            return 0;
        }
        return rows[i].handler(request);
    }
    return MCP_IO_FailedResponse("Office", "UNKNOWN_METHOD", route->unknownPrefix + method);
}

}  // namespace

std::string INT_Office_ReplaceAll(const std::string& text, const std::string& search, const std::string& replacement) {
    if (search.empty()) {
        return text;
    }
    std::string out = text;
    for (size_t at = out.find(search); at != std::string::npos; at = out.find(search, at + replacement.size())) {
        out.replace(at, search.size(), replacement);
    }
    return out;
}

std::string INT_Office_NormalizeMethod(const std::string& name) {
    std::string key = plain::Lower(plain::Trim(name));
    key = INT_Office_ReplaceAll(key, "::", "_");
    key = INT_Office_ReplaceAll(key, ".", "_");
    key = INT_Office_ReplaceAll(key, "-", "_");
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
