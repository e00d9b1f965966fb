#include "tools/registry/tool_table.h"

#include <cwchar>

#include "core/plain_text.h"
#include "config/text_utils.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"

namespace {

int32_t RegisterRow(ToolFullDefArray& tools, int32_t& count, const ToolRow& row) {
    const int32_t index = MCP_Registry_AddTool(tools, count, row.name, row.title, row.description);
    if (index == 0) {
        return 0;
    }
    for (const ToolParamSpec& p : row.params) {
        MCP_Registry_AddParam(tools, index, p.name, p.description, p.type, p.required);
    }
    return index;
}

// True when the function word of a row's name equals `word` (lower-case). Row names are ASCII, so the word is
// compared unit by unit, case-folded as MCP_ToolFunctionWord folds it, without building a string per row: every
// tool call looks its row up here.
bool RowWordIs(const wchar_t* name, const std::string& word) {
    const wchar_t* p = std::wcsstr(name, L"::");
    if (p == nullptr) {
        return false;
    }
    size_t i = 0;
    for (p += 2; *p != 0 && !(p[0] == L':' && p[1] == L':'); ++p, ++i) {
        const wchar_t c = (*p >= L'A' && *p <= L'Z') ? static_cast<wchar_t>(*p + 32) : *p;
        if (i >= word.size() || c != static_cast<unsigned char>(word[i])) {
            return false;
        }
    }
    return i == word.size();
}

}  // namespace

void MCP_RegisterToolRows(ToolFullDefArray& tools, int32_t& count, const ToolTable& table) {
    for (size_t i = 0; i < table.count; ++i) {
        RegisterRow(tools, count, table.rows[i]);
    }
}

int32_t MCP_RegisterToolRow(ToolFullDefArray& tools, int32_t& count, const ToolTable& table, const wchar_t* name) {
    for (size_t i = 0; i < table.count; ++i) {
        if (std::wcscmp(table.rows[i].name, name) == 0) {
            return RegisterRow(tools, count, table.rows[i]);
        }
    }
    return 0;
}

std::string MCP_ToolFunctionWord(const std::string& name) {
    const size_t sep = name.find("::");
    if (sep == std::string::npos) {
        return std::string();
    }
    const size_t start = sep + 2;
    const size_t end = name.find("::", start);
    return plain::Lower(name.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

const ToolRow* MCP_FindToolRow(const ToolTable& table, const std::string& word) {
    for (size_t i = 0; i < table.count; ++i) {
        if (RowWordIs(table.rows[i].name, word)) {
            return &table.rows[i];
        }
    }
    return nullptr;
}

int32_t MCP_DispatchToolRow(const ToolTable& table, int32_t doc) {
    const std::string word = MCP_ToolFunctionWord(plain::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.name", L"")));
    const ToolRow* row = MCP_FindToolRow(table, word);
    if (row != nullptr) {
        return row->handler(doc);
    }
    const std::string family = table.family;
    return MCP_BuildErrorPayload("UNKNOWN_FUNCTION", "The function '" + word + "' is not a valid function in the '" +
                                                         family + "' category." +
                                                         INT_FindClosestToolInCategory(family, word));
}
