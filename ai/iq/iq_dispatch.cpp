// The IQ tool dispatcher. Stateless; runs on the connection thread of a "tools/call" or on a bridge caller's
// thread. A name finds its row in the table of the family its prefix names, or by its bare tool word in any of the
// four tables; which spellings reach a row, and whether the routing line is written, is fixed per row in kRoutes.
#include "ai/iq/iq_dispatch.h"

#include <cstring>
#include <cwchar>

#include "ai/iq/iq_register.h"
#include "core/plain_text.h"
#include "json/json.h"
#include "core/log.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/tool_io_args.h"
#include "trading/intelligence/trading_tool_tables.h"

namespace {

// The spellings of a tool name that reach a row. FAMILY is the row's family, WORD its tool word and SEP one of
// "::", "_" or "."; all compared upper-cased, after trimming.
enum RouteForm : unsigned {
    kWholeName = 1,   // the whole name is FAMILY SEP WORD: tried before every other form, without a routing line
    kWord = 2,        // the part after the first "::" (the whole name when it has none) is WORD
    kFamilyWord = 4,  // that part is FAMILY SEP WORD, as in a bridge's "IQTools::TradingIQ::Scanner"
    kOwnName = 8,     // the whole name is FAMILY SEP WORD, tried after the other forms
};

struct Route {
    const wchar_t* tool;  // a row of the four family tables
    unsigned forms;       // RouteForm bits
    const char* target;   // the handler the routing line names; nullptr: the row is reached without one
};

// The TradingKraken handlers place and cancel orders: only their own family's names reach them, never a bare word
// or another family's name (an "IQTools::" name the bridge made of a bare word). The tool word of the other
// families reaches its row under any family.
const Route kRoutes[] = {
    {L"IQTools::ChainOfThought", kWord, "FM_IQ_ChainOfThought"},
    {L"IQTools::SelfCritique", kWord, "FM_IQ_SelfCritique"},
    {L"IQTools::MultiVote", kWord, "FM_IQ_MultiVote"},
    {L"IQTools::Validate", kWord, "FM_IQ_Validate"},
    {L"IQTools::CrossResolve", kWord, "FM_IQ_CrossResolve"},
    {L"IQTools::BetterPrompt", kWord, "FM_IQ_BetterPrompt"},
    {L"IQTools::GetResult", kWord, "FM_IQ_GetResult"},
    {L"IQTools::CancelTask", kWord, "FM_IQ_CancelTask"},
    {L"IQTools::GetModel", kWord, "FM_IQ_GetModel"},
    {L"IQTools::SelectModel", kWord, "FM_IQ_SelectModel"},
    {L"IQTools::SetTimer", kWord | kFamilyWord, "FM_IQ_SetTimer"},
    {L"IQTools::Research", kWord, "FM_IQ_Research"},
    {L"IQTools::Ensemble", kWord, "FM_IQ_Ensemble"},
    {L"IQTools::Debate", kWord, "FM_IQ_Debate"},
    {L"IQTools::Iterate", kWord, "FM_IQ_Iterate"},
    {L"IQTools::TreeOfThought", kWord, "FM_IQ_TreeOfThought"},
    {L"IQTools::ExpertPanel", kWord, "FM_IQ_ExpertPanel"},
    {L"IQTools::RedTeam", kWord, "FM_IQ_RedTeam"},
    {L"IQTools::MetaReason", kWord, "FM_IQ_MetaReason"},
    {L"IQTools::Socratic", kWord, "FM_IQ_Socratic"},
    {L"IQTools::Hybrid", kWord, "FM_IQ_Hybrid"},
    {L"TradingIQ::MultiVote", kWholeName | kFamilyWord, "FM_TradingIQ_MultiVote"},
    {L"TradingIQ::Consensus", kWholeName | kFamilyWord, "FM_TradingIQ_Consensus"},
    {L"TradingIQ::Learning", kWholeName | kFamilyWord, "FM_TradingIQ_Learning"},
    {L"TradingIQ::Scanner", kWholeName | kWord | kFamilyWord, "FM_TradingIQ_Scanner"},
    {L"TradingIQ::Settings", kWord | kFamilyWord, "INT_Tool_TradingIQ_Settings"},
    {L"TradingAI::DecisionMenu", kWholeName | kWord | kFamilyWord, "FM_TradingAI_Menu"},
    {L"TradingAI::CalculateIndicator", kWholeName | kWord | kFamilyWord, "FM_TradingAI_CalculateIndicator_Live"},
    {L"TradingAI::CalculateIndicator_Live", kWholeName | kWord | kFamilyWord, "FM_TradingAI_CalculateIndicator_Live"},
    {L"TradingKraken::GetCapabilities", kOwnName, nullptr},
    {L"TradingKraken::GetOHLC", kOwnName, nullptr},
    {L"TradingKraken::PaperPlaceOrder", kOwnName, nullptr},
    {L"TradingKraken::GetPaperState", kOwnName, nullptr},
    {L"TradingKraken::PaperClosePosition", kOwnName, nullptr},
    {L"TradingKraken::GetAccountState", kOwnName, "FM_TradingKraken_GetAccountState"},
    {L"TradingKraken::GetOrders", kOwnName, "FM_TradingKraken_GetOrders"},
    {L"TradingKraken::PlaceOrder", kOwnName, "FM_TradingKraken_PlaceOrder"},
    {L"TradingKraken::CancelOrder", kOwnName, "FM_TradingKraken_CancelOrder"},
    {L"TradingKraken::GetTicker", kOwnName, "FM_TradingKraken_GetTicker"},
    {L"TradingKraken::GetOrderBook", kOwnName, "FM_TradingKraken_GetOrderBook"},
    {L"TradingKraken::GetAssetPairs", kOwnName, "FM_TradingKraken_GetAssetPairs"},
};

using TableFn = const ToolTable& (*)();
const TableFn kFamilies[] = {&INT_IQToolTable, &INT_TradingIQToolTable, &INT_TradingAIToolTable,
                             &INT_TradingKrakenToolTable};

// The text after the first "::" (the whole name without one), trimmed and upper-cased.
std::string MethodKey(const std::string& name) {
    const size_t sep = name.find("::");
    return plain::Upper(plain::Trim(sep == std::string::npos ? name : name.substr(sep + 2)));
}

// The table of the family that the upper-cased `key` begins with, followed by "::", "_" or "."; `word` gets the
// rest of the key. nullptr when the key begins with no IQ family.
const ToolTable* FamilyOf(const std::string& key, std::string& word) {
    for (TableFn fn : kFamilies) {
        const ToolTable& table = fn();
        const std::string family = plain::Upper(table.family);
        if (!plain::StartsWith(key, family)) {
            continue;
        }
        for (const char* sep : {"::", "_", "."}) {
            if (key.compare(family.size(), std::strlen(sep), sep) == 0) {
                word = key.substr(family.size() + std::strlen(sep));
                return &table;
            }
        }
    }
    return nullptr;
}

const Route* RouteOf(const ToolRow& row) {
    for (const Route& route : kRoutes) {
        if (std::wcscmp(route.tool, row.name) == 0) {
            return &route;
        }
    }
    return nullptr;
}

// The row of `table` whose tool word is the upper-cased `word`, when `form` is one of the spellings that reach it;
// the routing line's target unless `silent`.
IqToolRoute Reach(const ToolTable& table, const std::string& word, unsigned form, bool silent = false) {
    const ToolRow* row = MCP_FindToolRow(table, plain::Lower(word));
    const Route* route = row != nullptr ? RouteOf(*row) : nullptr;
    if (route == nullptr || (route->forms & form) == 0) {
        return IqToolRoute{};
    }
    return IqToolRoute{row, silent ? nullptr : route->target};
}

// The row that the part after the first "::" names, as a bare word of any family or after a family prefix.
IqToolRoute ReachByMethod(const std::string& method) {
    std::string word;
    if (const ToolTable* family = FamilyOf(method, word)) {
        return Reach(*family, word, kFamilyWord);
    }
    for (TableFn fn : kFamilies) {
        const IqToolRoute route = Reach(fn(), method, kWord);
        if (route.row != nullptr) {
            return route;
        }
    }
    return IqToolRoute{};
}

}  // namespace

IqToolRoute INT_IQ_RouteTool(const std::string& name) {
    std::string word;
    const ToolTable* family = FamilyOf(plain::Upper(plain::Trim(name)), word);
    if (family != nullptr) {
        const IqToolRoute whole = Reach(*family, word, kWholeName, true);
        if (whole.row != nullptr) {
            return whole;
        }
    }
    const IqToolRoute byMethod = ReachByMethod(MethodKey(name));
    if (byMethod.row == nullptr && family != nullptr) {
        return Reach(*family, word, kOwnName);
    }
    return byMethod;
}

int32_t FM_IQ_Dispatcher(int32_t doc) {
    INT_IO_FillQueryAlias(doc);
    // A request without "params" or without a name reads an empty name; a name or "params" of another type is a
    // parse error.
    const int32_t nameType = W_JSON_GetTypeByPathUtf8(doc, "params.name");
    const int32_t paramsType = W_JSON_GetTypeByPathUtf8(doc, "params");
    const std::string name = nameType == 3 ? W_JSON_GetStringByPathUtf8(doc, "params.name") : std::string();
    if (nameType != 3 && (nameType != 0 || (paramsType != 0 && paramsType != 1))) {
        MCP_Log(kLogError, "FM_IQ_Dispatcher: Failed to extract tool name from request");
        return MCP_BuildErrorPayload("PARSE_ERROR", "Could not extract tool name from request.");
    }
    const std::string method = MethodKey(name);
    plain::Log(kLogInfo, "FM_IQ_Dispatcher: Dispatching IQ tool: '" + method + "'");
    const IqToolRoute route = INT_IQ_RouteTool(name);
    if (route.target != nullptr) {
        MCP_Log(kLogDebug, std::string("FM_IQ_Dispatcher: Routing to ") + route.target);
    }
    if (route.row != nullptr) {
        return route.row->handler(doc);
    }
    return MCP_BuildErrorPayload("UNKNOWN_FUNCTION", "The function '" + method +
                                                         "' is not a valid function in the 'IQTools' category." +
                                                         INT_FindClosestToolInCategory("IQTools", method));
}
