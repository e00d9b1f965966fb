#include "tools/data/data_tools.h"

#include <string>

#include "json/json.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"

namespace {

struct Builder {
    const wchar_t* tool;  // the canonical name the builder registers (for reading the table)
    void (*build)(ToolFullDefArray& tools, int32_t& count);
};

// Registration order = registry numbers and tools/list order. A nullptr row registers nothing.
const Builder kBuilders[] = {
    {L"DataTools::Echo", &INT_RegisterTool_Data_Echo},
    {L"DataTools::GetInfo", &INT_RegisterTool_Data_GetInfo},
    {L"DataTools::GetLines", &INT_RegisterTool_Data_GetLines},
    {L"DataTools::FindText", &INT_RegisterTool_Data_FindText},
    {L"DataTools::SortList", &INT_RegisterTool_Data_SortList},
    {L"DataTools::Replace", &INT_RegisterTool_Data_Replace},
    {L"DataTools::Split", &INT_RegisterTool_Data_Split},
    {L"DataTools::Join", &INT_RegisterTool_Data_Join},
    {L"DataTools::RegexSearch", &INT_RegisterTool_Data_RegexSearch},
    {L"DataTools::RegexReplace", &INT_RegisterTool_Data_RegexReplace},
    {L"DataTools::NormalizeWhitespace", &INT_RegisterTool_Data_NormalizeWhitespace},
    {L"DataTools::NormalizeNewlines", &INT_RegisterTool_Data_NormalizeNewlines},
    {L"DataTools::Chunk", &INT_RegisterTool_Data_Chunk},
    {L"DataTools::JsonSelect", &INT_RegisterTool_Data_JsonSelect},
    {L"DataTools::CsvToJson", &INT_RegisterTool_Data_CsvToJson},
    {L"DataTools::JsonToCsv", &INT_RegisterTool_Data_JsonToCsv},
    {L"DataTools::ParseKeyValue", &INT_RegisterTool_Data_ParseKeyValue},
    {L"DataTools::TableToJson", &INT_RegisterTool_Data_TableToJson},
    {L"DataTools::EchoTemplatePerfect", &INT_RegisterTool_Data_EchoTemplatePerfect},
    {L"DataTools::LoopStart", &INT_RegisterTool_Data_LoopStart},
    {L"DataTools::LoopStep", &INT_RegisterTool_Data_LoopStep},
};

struct Route {
    const char* word;  // lower-cased function word, compared exactly
    int32_t (*handler)(int32_t doc);
};

// A nullptr handler answers like an unknown word.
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

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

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
    for (const Builder& b : kBuilders) {
        if (b.build != nullptr)
            b.build(tools, count);
    }
}

int32_t FM_Data_Dispatcher(int32_t doc) {
    // A missing or non-string name reads as empty and so answers UNKNOWN_FUNCTION with the empty word.
    const std::string name = AsciiLower(W_JSON_WStringToUtf8(W_JSON_GetStringByPath(doc, L"params.name")));
    const std::string word = FunctionWord(name);
    for (const Route& r : kRoutes) {
        if (r.handler != nullptr && word == r.word)
            return r.handler(doc);
    }
    const std::string hint = INT_FindClosestToolInCategory("DataTools", word);
    return MCP_BuildErrorPayload(
        "UNKNOWN_FUNCTION", "The function '" + word + "' is not a valid function in the 'DataTools' category." + hint);
}
