#include "tools/data/data_tools.h"

#include <string>

#include "config/plain_text.h"
#include "json/json.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"

namespace {

using Builder = void (*)(ToolFullDefArray& tools, int32_t& count);

// Registration order = registry numbers and tools/list order; each builder registers the tool it is named for.
const Builder kBuilders[] = {
    &INT_RegisterTool_Data_Echo,
    &INT_RegisterTool_Data_GetInfo,
    &INT_RegisterTool_Data_GetLines,
    &INT_RegisterTool_Data_FindText,
    &INT_RegisterTool_Data_SortList,
    &INT_RegisterTool_Data_Replace,
    &INT_RegisterTool_Data_Split,
    &INT_RegisterTool_Data_Join,
    &INT_RegisterTool_Data_RegexSearch,
    &INT_RegisterTool_Data_RegexReplace,
    &INT_RegisterTool_Data_NormalizeWhitespace,
    &INT_RegisterTool_Data_NormalizeNewlines,
    &INT_RegisterTool_Data_Chunk,
    &INT_RegisterTool_Data_JsonSelect,
    &INT_RegisterTool_Data_CsvToJson,
    &INT_RegisterTool_Data_JsonToCsv,
    &INT_RegisterTool_Data_ParseKeyValue,
    &INT_RegisterTool_Data_TableToJson,
    &INT_RegisterTool_Data_EchoTemplatePerfect,
    &INT_RegisterTool_Data_LoopStart,
    &INT_RegisterTool_Data_LoopStep,
};

struct Route {
    const char* word;  // lower-cased function word, compared exactly
    int32_t (*handler)(int32_t doc);
};

const Route kRoutes[] = {
    {"echo", &INT_Data_EchoTemplatePerfectWrap},
    {"getinfo", &FM_Data_GetInfo},
    {"getlines", &FM_Data_GetLines},
    {"findtext", &FM_Data_FindText},
    {"sortlist", &FM_Data_SortList},
    {"replace", &FM_Data_Replace},
    {"split", &FM_Data_Split},
    {"join", &FM_Data_Join},
    {"loopstart", &FM_Data_LoopStart},
    {"loopstep", &FM_Data_LoopStep},
    {"regexsearch", &FM_Data_RegexSearch},
    {"regexreplace", &FM_Data_RegexReplace},
    {"csvtojson", &FM_Data_CsvToJson},
    {"jsontocsv", &FM_Data_JsonToCsv},
    {"tabletojson", &FM_Data_TableToJson},
    {"jsonselect", &FM_Data_JsonSelect},
    {"parsekeyvalue", &FM_Data_ParseKeyValue},
    {"chunk", &FM_Data_Chunk},
    {"normalizewhitespace", &FM_Data_NormalizeWhitespace},
    {"normalizenewlines", &FM_Data_NormalizeNewlines},
    {"echotemplateperfect", &FM_Data_EchoTemplatePerfect},
};

// The second "::" field: the text after the first "::" up to the next one; empty without "::".
std::string FunctionWord(const std::string& lowerName) {
    const size_t sep = lowerName.find("::");
    if (sep == std::string::npos)
        return std::string();
    const size_t start = sep + 2;
    const size_t next = lowerName.find("::", start);
    return lowerName.substr(start, next == std::string::npos ? std::string::npos : next - start);
}

}  // namespace

void INT_RegisterTools_Data(ToolFullDefArray& tools, int32_t& count) {
    for (const Builder build : kBuilders)
        build(tools, count);
}

int32_t FM_Data_Dispatcher(int32_t doc) {
    // A missing or non-string name reads as empty and so answers UNKNOWN_FUNCTION with the empty word.
    const std::string name = plain::Lower(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"params.name")));
    const std::string word = FunctionWord(name);
    for (const Route& r : kRoutes) {
        if (word == r.word)
            return r.handler(doc);
    }
    const std::string hint = INT_FindClosestToolInCategory("DataTools", word);
    return MCP_BuildErrorPayload(
        "UNKNOWN_FUNCTION", "The function '" + word + "' is not a valid function in the 'DataTools' category." + hint);
}
