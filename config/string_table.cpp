// String tables and path joining.
//
// A module string table belongs to the module that declares it and is appended to by that module's own
// threads under its own lock; this file keeps no state of its own except the handle of the registry's global
// table, which the registry sets once during start-up.
#include "config/string_table.h"

#include <new>

#include "core/plain_text.h"
#include "core/wsarr.h"
#include "core/text_encoding.h"
#include "core/log.h"

int32_t UTL_GlobalStringTable = 0;

// Returns the new entry's 1-based index; 0 (with an error line) when the table is full or memory runs out,
// in which case the table is unchanged.
int32_t UTL_AddStringToGlobalTable(UTL_StringTable& table, const std::string& text) {
    MCP_Log(kLogDebug, "UTL_AddStringToGlobalTable: Attempting to add string: '" + text.substr(0, 80) + "'...");
    const size_t index = table.size() + 1;
    try {
        if (index > kStringTableMaxEntries)
            throw std::bad_alloc();
        table.push_back(text);
    } catch (const std::exception&) {
        MCP_Log(kLogError,
                "UTL_AddStringToGlobalTable: FATAL - Manual REDIM failed. Could not allocate space for index " +
                    std::string(" ") + std::to_string(index) + ".");
        return 0;
    }
    MCP_Log(kLogDebug, "UTL_AddStringToGlobalTable: Success. String added at index  " + std::to_string(index));
    return static_cast<int32_t>(index);
}

std::wstring UTL_GetGlobalTableString(int32_t index) {
    if (UTL_GlobalStringTable == 0 || index <= 0)
        return L"";
    return WsArrGet(UTL_GlobalStringTable, index - 1);
}

std::string UTL_GetGlobalTableStringUtf8(int32_t index) {
    return HTP_WideToUtf8(UTL_GetGlobalTableString(index));
}

// A first part of three characters or fewer keeps its trailing "\" (a drive root), so "C:\" + "f" gives
// "C:\\f", which Windows file functions accept. Only one separator is removed at each side.
std::string UTL_JoinPath(const std::string& first, const std::string& second) {
    std::string a = plain::ReplaceAll(plain::Trim(first), "/", "\\");
    std::string b = plain::ReplaceAll(plain::Trim(second), "/", "\\");
    if (a.size() > 3 && a.back() == '\\')
        a.pop_back();
    if (!b.empty() && b.front() == '\\')
        b.erase(0, 1);
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + "\\" + b;
}
