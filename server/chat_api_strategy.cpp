// Strategy mapping of the built-in chat API: a fixed table of option keys read from the selector's options document
// into the chat API's IQ execution request (run by chat_api_upstream.cpp). No state; any connection thread may call
// in.
#include "server/chat_api_strategy.h"

#include <cmath>
#include <cstdlib>

#include "core/plain_text.h"
#include "json/json.h"
#include "json/json_doc.h"
#include "json/load.h"

namespace {

struct SwitchKey {
    const char* key;
    int32_t BuiltInApiIQRequest::*field;
};

const SwitchKey kSwitches[] = {
    {"chain_of_thought", &BuiltInApiIQRequest::chainOfThought},
    {"multi_vote", &BuiltInApiIQRequest::multiVote},
    {"consensus", &BuiltInApiIQRequest::consensus},
    {"web_research", &BuiltInApiIQRequest::webResearch},
    {"scanner", &BuiltInApiIQRequest::scanner},
    {"trading_advisor", &BuiltInApiIQRequest::tradingAdvisor},
    {"market_data", &BuiltInApiIQRequest::marketData},
    {"technical_analysis", &BuiltInApiIQRequest::technicalAnalysis},
    {"risk_manager", &BuiltInApiIQRequest::riskManager},
    {"paper_trading", &BuiltInApiIQRequest::paperTrading},
    {"learning", &BuiltInApiIQRequest::learning},
    {"memory", &BuiltInApiIQRequest::memory},
    {"file_tools", &BuiltInApiIQRequest::fileTools},
    {"decision_menu", &BuiltInApiIQRequest::decisionMenu},
    {"auto_expert", &BuiltInApiIQRequest::promptImprovement},
};

struct CountKey {
    const char* key;
    int32_t BuiltInApiIQRequest::*field;
    int32_t defaultValue;
};

const CountKey kCounts[] = {
    {"cot_steps", &BuiltInApiIQRequest::cotSteps, 3},
    {"multi_vote_votes", &BuiltInApiIQRequest::votes, 3},
    {"multi_vote_temp", &BuiltInApiIQRequest::multiVoteTemperature, 1},
    {"consensus_threshold", &BuiltInApiIQRequest::consensusThreshold, 75},
    {"web_results", &BuiltInApiIQRequest::webResults, 3},
    {"scanner_topn", &BuiltInApiIQRequest::scannerTopN, 10},
    {"trading_risk_level", &BuiltInApiIQRequest::tradingRiskLevel, 2},
    {"ta_indicators", &BuiltInApiIQRequest::technicalIndicators, 10},
    {"memory_slots", &BuiltInApiIQRequest::memorySlots, 64},
    {"dm_options", &BuiltInApiIQRequest::decisionMenuOptions, 8},
};

// The chain words in their fixed order, each with the switch that adds it.
const SwitchKey kChainWords[] = {
    {"scanner", &BuiltInApiIQRequest::scanner},
    {"betterprompt", &BuiltInApiIQRequest::promptImprovement},
    {"chainofthought", &BuiltInApiIQRequest::chainOfThought},
    {"multivote", &BuiltInApiIQRequest::multiVote},
    {"tradingmultivote", &BuiltInApiIQRequest::tradingAdvisor},
    {"validate", &BuiltInApiIQRequest::consensus},
    {"decisionmenu", &BuiltInApiIQRequest::decisionMenu},
};

constexpr const char* kDefaultTimeframe = "M15";

// The member read as a number and rounded half away from zero; 0 when missing or not a number.
int32_t INT_ReadRounded(int32_t doc, const std::string& key) {
    const std::string text = W_JSON_GetNumberByPathUtf8(doc, key);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded > 2147483647.0)
        return 2147483647;
    if (rounded < -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int32_t>(rounded);
}

std::string INT_ReadTimeframe(int32_t doc) {
    std::string text = plain::Upper(plain::TrimWhite(W_JSON_GetStringByPathUtf8(doc, "scanner_timeframe")));
    if (text.size() > static_cast<size_t>(kApiIqTimeframeChars))
        text.resize(kApiIqTimeframeChars);
    return text.empty() ? std::string(kDefaultTimeframe) : text;
}

std::string INT_BuildChain(const BuiltInApiIQRequest& request) {
    std::string chain;
    for (const SwitchKey& word : kChainWords) {
        if (request.*word.field != 0)
            chain += std::string(word.key) + ",";
    }
    if (!chain.empty())
        chain.pop_back();
    if (chain.size() > static_cast<size_t>(kApiIqChainChars))
        chain.resize(kApiIqChainChars);
    return chain;
}

}  // namespace

int32_t BuiltInApi_MapIQOptions(const std::string& profile,
                                const std::string& optionsJson,
                                BuiltInApiIQRequest& request) {
    (void)profile;  // everything comes from the options document
    request = BuiltInApiIQRequest{};
    request.direct = 1;
    request.softTimeoutSec = kApiIqDefaultSoftTimeoutSec;
    const JsonDoc doc(W_JSON_ParseStringUtf8(optionsJson));
    if (!doc)
        return 0;
    const int32_t softTimeout = INT_ReadRounded(doc.get(), "soft_timeout_seconds");
    if (softTimeout > 0)
        request.softTimeoutSec = softTimeout;
    for (const SwitchKey& s : kSwitches)
        request.*s.field = INT_ReadRounded(doc.get(), s.key) != 0 ? 1 : 0;
    for (const CountKey& c : kCounts) {
        const int32_t value = INT_ReadRounded(doc.get(), c.key);
        request.*c.field = value > 0 ? value : c.defaultValue;
    }
    request.scannerTimeframe = INT_ReadTimeframe(doc.get());
    request.chain = INT_BuildChain(request);
    return 1;
}
