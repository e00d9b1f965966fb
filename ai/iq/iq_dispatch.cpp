// The IQ tool dispatcher. Stateless; runs on the connection thread of a "tools/call" or on a bridge caller's
// thread. Handlers that are not part of the build yet have no function in their row: the call then produces no
// result, which the tool-call layer reports as a failed dispatch.
#include "ai/iq/iq_dispatch.h"

#include <string>

#include "ai/iq/iq_args.h"
#include "ai/iq/iq_debate.h"
#include "ai/iq/iq_ensemble.h"
#include "ai/iq/iq_model_tools.h"
#include "ai/iq/iq_result_tools.h"
#include "ai/iq/iq_set_timer.h"
#include "ai/iq/iq_strategy_better_prompt.h"
#include "ai/iq/iq_strategy_chain_of_thought.h"
#include "ai/iq/iq_strategy_cross_resolve.h"
#include "ai/iq/iq_strategy_expert_panel.h"
#include "ai/iq/iq_strategy_iterate.h"
#include "ai/iq/iq_strategy_meta_reason.h"
#include "ai/iq/iq_strategy_multivote.h"
#include "ai/iq/iq_strategy_red_team.h"
#include "ai/iq/iq_strategy_self_critique.h"
#include "ai/iq/iq_strategy_socratic.h"
#include "ai/iq/iq_strategy_tree_of_thought.h"
#include "ai/iq/iq_strategy_validate.h"
#include "config/plain_text.h"
#include "json/json.h"
#include "server/log.h"
#include "server/tools_call.h"
#include "tools/registry/dispatch.h"
#include "tools/registry/tool_io_args.h"
#include "trading/intelligence/indicator_tools.h"
#include "trading/intelligence/scanner_tool.h"
#include "trading/intelligence/tiq_multivote.h"
#include "trading/intelligence/tiq_tools.h"
#include "trading/intelligence/tradingai_menu.h"
#include "trading/intelligence/tradingkraken_tools.h"

namespace {

using Handler = int32_t (*)(int32_t doc);

// Phase 1: the whole name, upper-cased.
struct FullRow {
    const char* forms[6];
    Handler handler;
};

const FullRow kFullRows[] = {
    {{"TRADINGIQ::MULTIVOTE", "TRADINGIQ_MULTIVOTE", "TRADINGIQ.MULTIVOTE"}, &FM_TradingIQ_MultiVote},
    {{"TRADINGIQ::CONSENSUS", "TRADINGIQ_CONSENSUS", "TRADINGIQ.CONSENSUS"}, &FM_TradingIQ_Consensus},
    {{"TRADINGIQ::LEARNING", "TRADINGIQ_LEARNING", "TRADINGIQ.LEARNING"}, &FM_TradingIQ_Learning},
    {{"TRADINGIQ::SCANNER", "TRADINGIQ_SCANNER", "TRADINGIQ.SCANNER"}, &FM_TradingIQ_Scanner},
    {{"TRADINGAI::DECISIONMENU", "TRADINGAI_DECISIONMENU", "TRADINGAI.DECISIONMENU"}, &FM_TradingAI_Menu},
    {{"TRADINGAI::CALCULATEINDICATOR", "TRADINGAI_CALCULATEINDICATOR", "TRADINGAI.CALCULATEINDICATOR",
      "TRADINGAI::CALCULATEINDICATOR_LIVE", "TRADINGAI_CALCULATEINDICATOR_LIVE", "TRADINGAI.CALCULATEINDICATOR_LIVE"},
     &FM_TradingAI_CalculateIndicator_Live},
};

// Phase 2: the tool word after the first "::". `target` names the handler in the routing log line; rows without
// a log line have logged false. A `qualified` row's forms are whole tool names of one family, compared with the
// whole name: the TradingKraken handlers place and cancel orders, so a bare word or another family's name (an
// "IQTools::" name the bridge made of a bare word) never reaches them.
struct MethodRow {
    const char* forms[8];
    const char* target;
    bool logged;
    Handler handler;
    bool qualified = false;
};

#define IQ_FAMILY_FORMS(family, word) family "_" word, family "::" word, family "." word
#define IQ_KRAKEN_ROW(word, fn, logged) \
    { {IQ_FAMILY_FORMS("TRADINGKRAKEN", word)}, #fn, logged, &fn, true }

const MethodRow kMethodRows[] = {
    {{"CHAINOFTHOUGHT"}, "FM_IQ_ChainOfThought", true, &FM_IQ_ChainOfThought},
    {{"SELFCRITIQUE"}, "FM_IQ_SelfCritique", true, &FM_IQ_SelfCritique},
    {{"MULTIVOTE"}, "FM_IQ_MultiVote", true, &FM_IQ_MultiVote},
    {{"VALIDATE"}, "FM_IQ_Validate", true, &FM_IQ_Validate},
    {{"CROSSRESOLVE"}, "FM_IQ_CrossResolve", true, &FM_IQ_CrossResolve},
    {{"GETRESULT"}, "FM_IQ_GetResult", true, &FM_IQ_GetResult},
    {{"CANCELTASK"}, "FM_IQ_CancelTask", true, &FM_IQ_CancelTask},
    {{"GETMODEL"}, "FM_IQ_GetModel", true, &FM_IQ_GetModel},
    {{"SELECTMODEL"}, "FM_IQ_SelectModel", true, &FM_IQ_SelectModel},
    {{"BETTERPROMPT"}, "FM_IQ_BetterPrompt", true, &FM_IQ_BetterPrompt},
    {{"RESEARCH"}, "FM_IQ_Research", true, nullptr},
    {{"ENSEMBLE"}, "FM_IQ_Ensemble", true, &FM_IQ_Ensemble},
    {{"DEBATE"}, "FM_IQ_Debate", true, &FM_IQ_Debate},
    {{"ITERATE"}, "FM_IQ_Iterate", true, &FM_IQ_Iterate},
    {{"TREEOFTHOUGHT"}, "FM_IQ_TreeOfThought", true, &FM_IQ_TreeOfThought},
    {{"EXPERTPANEL"}, "FM_IQ_ExpertPanel", true, &FM_IQ_ExpertPanel},
    {{"REDTEAM"}, "FM_IQ_RedTeam", true, &FM_IQ_RedTeam},
    {{"METAREASON"}, "FM_IQ_MetaReason", true, &FM_IQ_MetaReason},
    {{"SOCRATIC"}, "FM_IQ_Socratic", true, &FM_IQ_Socratic},
    {{"HYBRID"}, "FM_IQ_Hybrid", true, nullptr},
    {{"SETTIMER", IQ_FAMILY_FORMS("IQTOOLS", "SETTIMER")}, "FM_IQ_SetTimer", true, &FM_IQ_SetTimer},
    {{IQ_FAMILY_FORMS("TRADINGIQ", "MULTIVOTE")}, "FM_TradingIQ_MultiVote", true, &FM_TradingIQ_MultiVote},
    {{IQ_FAMILY_FORMS("TRADINGIQ", "CONSENSUS")}, "FM_TradingIQ_Consensus", true, &FM_TradingIQ_Consensus},
    {{IQ_FAMILY_FORMS("TRADINGIQ", "LEARNING")}, "FM_TradingIQ_Learning", true, &FM_TradingIQ_Learning},
    {{"SCANNER", IQ_FAMILY_FORMS("TRADINGIQ", "SCANNER")}, "FM_TradingIQ_Scanner", true, &FM_TradingIQ_Scanner},
    {{"DECISIONMENU", IQ_FAMILY_FORMS("TRADINGAI", "DECISIONMENU")}, "FM_TradingAI_Menu", true, &FM_TradingAI_Menu},
    {{"CALCULATEINDICATOR", "CALCULATEINDICATOR_LIVE", IQ_FAMILY_FORMS("TRADINGAI", "CALCULATEINDICATOR"),
      IQ_FAMILY_FORMS("TRADINGAI", "CALCULATEINDICATOR_LIVE")},
     "FM_TradingAI_CalculateIndicator_Live",
     true,
     &FM_TradingAI_CalculateIndicator_Live},
    IQ_KRAKEN_ROW("GETCAPABILITIES", FM_TradingKraken_GetCapabilities, false),
    IQ_KRAKEN_ROW("GETOHLC", FM_TradingKraken_GetOHLC, false),
    IQ_KRAKEN_ROW("PAPERPLACEORDER", FM_TradingKraken_PaperPlaceOrder, false),
    IQ_KRAKEN_ROW("GETPAPERSTATE", FM_TradingKraken_GetPaperState, false),
    IQ_KRAKEN_ROW("PAPERCLOSEPOSITION", FM_TradingKraken_PaperClosePosition, false),
    IQ_KRAKEN_ROW("GETACCOUNTSTATE", FM_TradingKraken_GetAccountState, true),
    IQ_KRAKEN_ROW("GETORDERS", FM_TradingKraken_GetOrders, true),
    IQ_KRAKEN_ROW("PLACEORDER", FM_TradingKraken_PlaceOrder, true),
    IQ_KRAKEN_ROW("CANCELORDER", FM_TradingKraken_CancelOrder, true),
    IQ_KRAKEN_ROW("GETTICKER", FM_TradingKraken_GetTicker, true),
    IQ_KRAKEN_ROW("GETORDERBOOK", FM_TradingKraken_GetOrderBook, true),
    IQ_KRAKEN_ROW("GETASSETPAIRS", FM_TradingKraken_GetAssetPairs, true),
    {{"SETTINGS", IQ_FAMILY_FORMS("TRADINGIQ", "SETTINGS")},
     "INT_Tool_TradingIQ_Settings",
     true,
     &INT_Tool_TradingIQ_Settings},
};

#undef IQ_KRAKEN_ROW
#undef IQ_FAMILY_FORMS

template <size_t N>
bool Matches(const char* const (&forms)[N], const std::string& key) {
    for (const char* form : forms) {
        if (form != nullptr && key == form) {
            return true;
        }
    }
    return false;
}

// A handler that is not part of this build answers nothing.
int32_t Run(Handler handler, const char* target, int32_t doc) {
    if (handler == nullptr) {
        MCP_Log(kLogDebug, std::string("FM_IQ_Dispatcher: ") + target + " is not part of this build.");
        return 0;
    }
    return handler(doc);
}

}  // namespace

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
    const std::string full = plain::Upper(plain::Trim(name));
    const size_t sep = name.find("::");
    const std::string method = plain::Upper(plain::Trim(sep == std::string::npos ? name : name.substr(sep + 2)));
    plain::Log(kLogInfo, "FM_IQ_Dispatcher: Dispatching IQ tool: '" + method + "'");
    for (const FullRow& row : kFullRows) {
        if (Matches(row.forms, full)) {
            return Run(row.handler, "a trading handler", doc);
        }
    }
    for (const MethodRow& row : kMethodRows) {
        if (!Matches(row.forms, row.qualified ? full : method)) {
            continue;
        }
        if (row.logged) {
            MCP_Log(kLogDebug, std::string("FM_IQ_Dispatcher: Routing to ") + row.target);
        }
        return Run(row.handler, row.target, doc);
    }
    return MCP_BuildErrorPayload("UNKNOWN_FUNCTION", "The function '" + method +
                                                         "' is not a valid function in the 'IQTools' category." +
                                                         INT_FindClosestToolInCategory("IQTools", method));
}
