// FileTools::ConfigureProtection: the user's list of folders (or files) that FileTools::Delete refuses to touch,
// kept as one "|"-separated text under the permanent memory key "Delete_ProtectedPaths". While the key is absent
// the default list stands in for it; reading never creates the key. Entries are added as canonical full paths,
// the form FileTools::Delete compares, so that a relative or roundabout spelling still protects its place.
#include <functional>
#include <vector>

#include "config/path_resolve.h"
#include "config/text_utils.h"
#include "config/tool_result.h"
#include "json/json.h"
#include "json/json_doc.h"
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

JsonDoc INT_Protect_ListToDocument(const std::string& list) {
    std::string json = "{\"protected_paths\":[";
    bool first = true;
    for (const std::string& item : SplitList(list)) {
        if (item.empty())
            continue;
        json += (first ? "" : ",") + UTL_JsonQuote(item);
        first = false;
    }
    json += "]}";
    return JsonDoc(W_JSON_ParseString(Wide(json)));
}

// A result document as the COMPLETED text; an empty text when none could be made.
int32_t Answer(const JsonDoc& result) {
    return Completed(result ? W_JSON_ToString(result.get(), 0, 0) : std::wstring());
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

// The "list" answer: the list as one text, where it comes from and how many entries it has.
int32_t ListEntries(const std::string& list, bool stored) {
    const std::string json = "{\"protected_paths\":" + UTL_JsonQuote(list) + ",\"source\":\"" +
                             (stored ? "custom" : "defaults") + "\",\"count\":" + std::to_string(CountEntries(list)) +
                             "}";
    return Completed(Wide(json));
}

// The list after adding `path` (stored as `canonical`); the error response, or 0 with `newList` and `path` set.
int32_t AddEntry(const std::string& list,
                 const std::string& canonical,
                 const std::function<bool(const std::string&)>& sameEntry,
                 std::string& path,
                 std::string& newList) {
    if (canonical.empty())
        return ToolError(kTool, "INVALID_PATH", "Path cannot be resolved to a drive or share path: '" + path + "'");
    for (const std::string& item : SplitList(list)) {
        if (!item.empty() && sameEntry(item))
            return ToolError(kTool, "ALREADY_PROTECTED", "Path is already in protection list");
    }
    path = canonical;
    newList = list.empty() ? path : list + "|" + path;
    return 0;
}

// The list without every entry that names `path`; the error response when none does, else 0 with `newList` set.
int32_t RemoveEntry(const std::string& list,
                    const std::function<bool(const std::string&)>& sameEntry,
                    std::string& newList) {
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
    return 0;
}

// The "add" and "remove" actions: the changed list is stored, then reported.
int32_t ChangeEntries(const ToolArgs& args, const std::string& action, const std::string& list) {
    std::string path;
    ReadRequired(args, "path", path);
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
    const int32_t failed =
        action == "add" ? AddEntry(list, canonical, sameEntry, path, newList) : RemoveEntry(list, sameEntry, newList);
    if (failed != 0)
        return failed;
    if (!INT_Protect_SaveList(newList))
        return StoreFailed();
    const JsonDoc result(W_JSON_ParseString(L"{}"));
    if (result) {
        SetStr(result.get(), "success", "true");
        SetStr(result.get(), "message",
               action == "add" ? "Path added to protection list" : "Path removed from protection list");
        SetStr(result.get(), "path", path);
        SetNum(result.get(), "protected_paths_count", CountEntries(newList));
    }
    return Answer(result);
}

int32_t ClearEntries() {
    if (!INT_Protect_SaveList(""))
        return StoreFailed();
    const JsonDoc result(W_JSON_ParseString(L"{}"));
    if (result) {
        SetStr(result.get(), "success", "true");
        SetStr(result.get(), "message", "All protection cleared");
        SetStr(result.get(), "warning", "Delete operations now allowed on all paths!");
        SetNum(result.get(), "protected_paths_count", 0);
    }
    return Answer(result);
}

int32_t ResetEntries() {
    const std::string defaults = INT_Protect_DefaultList();
    if (!INT_Protect_SaveList(defaults))
        return StoreFailed();
    const JsonDoc result = INT_Protect_ListToDocument(defaults);
    if (result) {
        SetStr(result.get(), "success", "true");
        SetStr(result.get(), "message", "Protection list reset to system defaults");
        SetStr(result.get(), "source", "defaults");
        SetNum(result.get(), "protected_paths_count", 4);
    }
    return Answer(result);
}

}  // namespace

int32_t FM_File_ConfigureProtection(int32_t doc) {
    const ToolArgs args(doc);
    std::string action;
    ReadRequired(args, "action", action);
    action = Lower(action);
    if (action.empty())
        return ToolError(kTool, "MISSING_ACTION", std::string("Required parameter 'action' missing. ") + kActions);
    std::string list;
    const bool stored = INT_Protect_LoadList(list);
    if (!stored)
        list = INT_Protect_DefaultList();

    if (action == "list")
        return ListEntries(list, stored);
    if (action == "add" || action == "remove")
        return ChangeEntries(args, action, list);
    if (action == "clear")
        return ClearEntries();
    if (action == "reset_defaults")
        return ResetEntries();
    return ToolError(kTool, "INVALID_ACTION", "Unknown action '" + action + "'. " + kActions);
}
