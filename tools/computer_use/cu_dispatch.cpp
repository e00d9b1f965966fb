// DADover's dispatcher: the function word of the called name, looked up in the family's tool table. Two older words
// stay callable; an unknown word is refused with the family's own failure response, which names the word as the
// tool. Keeps no state; runs on the connection thread of the request.
#include <string>

#include "core/plain_text.h"
#include "config/text_utils.h"
#include "tools/computer_use/cu_register.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/outcome.h"
#include "tools/registry/tool_table.h"

namespace {

// Older function words clients still send, each with the word of the tool that answers it.
struct WordAlias {
    const char* word;
    const char* toolWord;
};

const WordAlias kAliases[] = {
    {"mousesim", "mouseclick"},
    {"keysim", "simkeypress"},
};

std::string ResolveAlias(const std::string& word) {
    for (const WordAlias& alias : kAliases) {
        if (word == alias.word) {
            return alias.toolWord;
        }
    }
    return word;
}

}  // namespace

int32_t FM_CU_Dispatcher(int32_t doc) {
    const std::string word =
        ResolveAlias(MCP_ToolFunctionWord(plain::Utf8(UTL_JsonGetStringOrDefault(doc, L"params.name", L""))));
    const ToolRow* row = MCP_FindToolRow(INT_CUToolTable(), word);
    if (row != nullptr) {
        return row->handler(doc);
    }
    return MCP_IO_FailedResponse("DADover::" + word, "UNKNOWN_FUNCTION",
                                 "The function '" + word + "' is not a valid function in the 'DADover' category." +
                                     INT_FindClosestToolInCategory("DADover", word));
}
