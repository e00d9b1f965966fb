// FileTools::ConfigureProtection: the user's list of folders (or files) that FileTools::Delete refuses to touch,
// kept as one "|"-separated text under the permanent memory key "Delete_ProtectedPaths". While the key is absent
// the default list stands in for it; reading never creates the key. Entries are added as canonical full paths,
// the form FileTools::Delete compares, so that a relative or roundabout spelling still protects its place.
#include <vector>

#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "tools/files/file_common.h"
#include "tools/files/file_tools.h"
#include "tools/system/memory_store.h"

using namespace filetools;

namespace {

constexpr const char* kTool = "FileTools::ConfigureProtection";
constexpr const char* kKey = "Delete_ProtectedPaths";
constexpr const char* kActions = "Use: list, add, remove, clear, reset_defaults";
const char* const kDefaults[] = {"C:\\Windows", "C:\\Program Files", "C:\\Program Files (x86)", "C:\\ProgramData"};

std::string INT_Protect_DefaultList() {
    std::string list;
    for (const char* d : kDefaults)
        list += (list.empty() ? "" : "|") + std::string(d);
    return list;
}

bool INT_Protect_LoadList(std::string& list) {
    int32_t found = 0;
    int32_t isTemp = 0;
    std::string type;
    list = MCP_MemoryRecallEx(kKey, found, isTemp, type);
    if (found == 0)
        list.clear();
    return found != 0;
}

bool INT_Protect_SaveList(const std::string& list) {
    return MCP_MemoryStore(kKey, Wide(list), 1, 0, 0) != 0;
}

int32_t CountEntries(const std::string& list) {
    if (list.empty())
        return 0;
    int32_t n = 1;
    for (char c : list)
        n += c == '|' ? 1 : 0;
    return n;
}

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        items.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

int32_t INT_Protect_ListToDocument(const std::string& list) {
    std::string json = "{\"protected_paths\":[";
    bool first = true;
    for (const std::string& item : SplitList(list)) {
        if (item.empty())
            continue;
        json += (first ? "" : ",") + UTL_JsonQuote(item);
        first = false;
    }
    json += "]}";
    return W_JSON_ParseString(Wide(json));
}

// Serialises, frees and wraps a result document; an empty COMPLETED text when none could be made.
int32_t Finish(int32_t result) {
    if (result <= 0)
        return Completed(L"");
    const std::wstring text = W_JSON_ToString(result, 0, 0);
    W_JSON_FreeHandle(result);
    return Completed(text);
}

// The canonical full path of a path argument, resolved as the other file tools resolve paths (relative ones
// against the base folder); empty when it cannot be resolved to a drive or share path.
std::string CanonicalEntry(const std::string& path) {
    std::string abs;
    if (!Resolve(path, abs))
        return std::string();
    std::wstring canonical = UTL_CanonicalPathW(Wide(abs));
    while (canonical.size() > 3 && canonical.back() == L'\\')
        canonical.pop_back();
    return Utf8(canonical);
}

int32_t StoreFailed() {
    return ToolError(kTool, "STORE_FAILED", "The protection list could not be stored.");
}

}  // namespace

int32_t FM_File_ConfigureProtection(int32_t doc) {
    std::string action;
    ReadRequired(doc, "action", action);
    action = Lower(action);
    if (action.empty())
        return ToolError(kTool, "MISSING_ACTION", std::string("Required parameter 'action' missing. ") + kActions);
    std::string list;
    const bool stored = INT_Protect_LoadList(list);
    if (!stored)
        list = INT_Protect_DefaultList();

    if (action == "list") {
        const std::string json = "{\"protected_paths\":" + UTL_JsonQuote(list) + ",\"source\":\"" +
                                 (stored ? "custom" : "defaults") +
                                 "\",\"count\":" + std::to_string(CountEntries(list)) + "}";
        return Completed(Wide(json));
    }
    if (action == "add" || action == "remove") {
        std::string path;
        ReadRequired(doc, "path", path);
        if (path.empty())
            return ToolError(kTool, "MISSING_PATH", "Parameter 'path' required for " + action + " action");
        const std::string canonical = CanonicalEntry(path);
        const std::wstring key = canonical.empty() ? std::wstring() : INT_Delete_ProtectionKey(Wide(canonical));
        // An entry is the given one when it names the same place, or (for an entry stored in another form that
        // names no place) when its text is the same.
        auto sameEntry = [&](const std::string& item) {
            return Lower(item) == Lower(path) || (!key.empty() && INT_Delete_ProtectionKey(Wide(item)) == key);
        };
        std::string newList;
        if (action == "add") {
            if (canonical.empty())
                return ToolError(kTool, "INVALID_PATH",
                                 "Path cannot be resolved to a drive or share path: '" + path + "'");
            for (const std::string& item : SplitList(list)) {
                if (!item.empty() && sameEntry(item))
                    return ToolError(kTool, "ALREADY_PROTECTED", "Path is already in protection list");
            }
            path = canonical;
            newList = list.empty() ? path : list + "|" + path;
        } else {
            bool dropped = false;
            for (const std::string& item : SplitList(list)) {
                if (sameEntry(item)) {
                    dropped = true;
                    continue;
                }
                newList = newList.empty() ? item : newList + "|" + item;
            }
            if (!dropped)
                return ToolError(kTool, "NOT_FOUND", "Path not found in protection list");
        }
        if (!INT_Protect_SaveList(newList))
            return StoreFailed();
        const int32_t result = W_JSON_ParseString(L"{}");
        if (result > 0) {
            SetStr(result, "success", "true");
            SetStr(result, "message",
                   action == "add" ? "Path added to protection list" : "Path removed from protection list");
            SetStr(result, "path", path);
            SetNum(result, "protected_paths_count", CountEntries(newList));
        }
        return Finish(result);
    }
    if (action == "clear") {
        if (!INT_Protect_SaveList(""))
            return StoreFailed();
        const int32_t result = W_JSON_ParseString(L"{}");
        if (result > 0) {
            SetStr(result, "success", "true");
            SetStr(result, "message", "All protection cleared");
            SetStr(result, "warning", "Delete operations now allowed on all paths!");
            SetNum(result, "protected_paths_count", 0);
        }
        return Finish(result);
    }
    if (action == "reset_defaults") {
        const std::string defaults = INT_Protect_DefaultList();
        if (!INT_Protect_SaveList(defaults))
            return StoreFailed();
        const int32_t result = INT_Protect_ListToDocument(defaults);
        if (result > 0) {
            SetStr(result, "success", "true");
            SetStr(result, "message", "Protection list reset to system defaults");
            SetStr(result, "source", "defaults");
            SetNum(result, "protected_paths_count", 4);
        }
        return Finish(result);
    }
    return ToolError(kTool, "INVALID_ACTION", "Unknown action '" + action + "'. " + kActions);
}
