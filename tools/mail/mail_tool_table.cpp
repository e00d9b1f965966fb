// Registration and method lookup shared by the mail families' tool tables. Stateless: the tables are constant and
// every call reads the feature states it is given.
#include "tools/mail/mail_tool_table.h"

#include <cwchar>

#include "core/plain_text.h"
#include "tools/registry/outcome.h"

namespace {

bool IsConfirmed(const ToolRow& row, std::initializer_list<const wchar_t*> confirmed) {
    for (const wchar_t* name : confirmed) {
        if (std::wcscmp(row.name, name) == 0) {
            return true;
        }
    }
    return false;
}

// The row whose whole name after the first "::" equals `method` in any letter case, nullptr when none.
const ToolRow* FindWholeMethodRow(const ToolTable& table, const std::string& method) {
    const std::string wanted = plain::Lower(method);
    for (size_t i = 0; i < table.count; ++i) {
        const std::string name = plain::Lower(plain::Utf8(table.rows[i].name));
        const size_t sep = name.find("::");
        if (sep != std::string::npos && name.compare(sep + 2, std::string::npos, wanted) == 0) {
            return &table.rows[i];
        }
    }
    return nullptr;
}

}  // namespace

// Tools that send, change or delete are named in `confirmed`: the default state 1 leaves them out, so they appear
// only where the configuration asks for confirmation. A row the full tool table refused is not counted.
int32_t INT_MailTools_RegisterRows(ToolFullDefArray& tools,
                                   int32_t& count,
                                   const ToolTable& table,
                                   MailFeatureStateFn state,
                                   std::initializer_list<const wchar_t*> confirmed) {
    int32_t added = 0;
    for (size_t i = 0; i < table.count; ++i) {
        const ToolRow& row = table.rows[i];
        const int32_t gate = IsConfirmed(row, confirmed) ? 2 : 1;
        if (state(plain::Utf8(row.name)) >= gate && MCP_RegisterToolRow(tools, count, table, row.name) > 0) {
            ++added;
        }
    }
    return added;
}

// kFunctionWord finds the row by its function word; kWholeMethod needs the whole text after "::", so
// "ListMessages::x" is unknown. Letter case never matters: the router hands every family the lower-cased name.
// The answer names the method as given.
int32_t INT_MailTools_DispatchMethod(const ToolTable& table,
                                     int32_t doc,
                                     const std::string& method,
                                     MailMethodMatch match) {
    const ToolRow* row = match == MailMethodMatch::kWholeMethod ? FindWholeMethodRow(table, method)
                                                                : MCP_FindToolRow(table, plain::Lower(method));
    if (row != nullptr) {
        return row->handler(doc);
    }
    const std::string family = table.family;
    return MCP_IO_FailedResponse(family, "UNKNOWN_METHOD", "Unknown " + family + " tool: " + method);
}
