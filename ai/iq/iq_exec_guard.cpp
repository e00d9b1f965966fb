// Guard profiles and chain lists. Stateless; any thread may call in.
#include "ai/iq/iq_exec_guard.h"

#include <cstdint>
#include <vector>

#include "core/plain_text.h"

using plain::Lower;
using plain::Trim;
using plain::Upper;

namespace {

// Splits and cleans comma lists of tool words, and decides which tools a guard profile lets
// through. IQChain_Items does the splitting for both IQChain_Contains and IQChain_Dedupe, while
// kCanonical maps a single word to its canonical name. IQGuard_CheckTool normalizes the profile
// word itself and compares the whole upper-cased name with an allow-list. A word such as "cot"
// must therefore pass IQGuard_CanonicalToolName first, and the "IQTools::" prefix may be added
// only after the check, or neither list matches.
constexpr int32_t kChainMaxItems = 32;

// One canonical name and the spellings that lead to it. A word stored with "_", "-" or a capital
// could never match, because the key it is compared with has none.
struct CanonicalEntry {
    const char* name;
    std::vector<const char*> words;
};

// Words are compared lower-cased with every "_" and "-" removed.
const CanonicalEntry kCanonical[] = {
    {"TradingIQ::Scanner",
     {"scanner", "tradingscanner", "tradingiqscanner", "tradingiq::scanner", "tradingiq.scanner"}},
    {"TradingIQ::MultiVote", {"tradingmultivote", "tradingiqmultivote", "tradingiq::multivote", "tradingiq.multivote"}},
    {"TradingAI::DecisionMenu",
     {"decisionmenu", "tradingaidecisionmenu", "tradingai::decisionmenu", "tradingai.decisionmenu"}},
    {"ChainOfThought", {"chainofthought", "cot"}},
    {"SelfCritique", {"selfcritique"}},
    {"MultiVote", {"multivote"}},
    {"Validate", {"validate"}},
    {"CrossResolve", {"crossresolve"}},
    {"Ensemble", {"ensemble"}},
    {"Debate", {"debate"}},
    {"BetterPrompt", {"betterprompt", "better"}},
};

// CrossResolve, Debate and the trading tools are absent, so phase2_canary refuses them.
const char* const kCanaryTools[] = {"BETTERPROMPT", "CHAINOFTHOUGHT", "SELFCRITIQUE",
                                    "MULTIVOTE",    "ENSEMBLE",       "VALIDATE"};

// Holds the upper-cased form of each name in kCanonical, so phase1_stability refuses only names
// outside that table. A tool added there needs an entry here too.
const char* const kStabilityTools[] = {"CHAINOFTHOUGHT",
                                       "SELFCRITIQUE",
                                       "MULTIVOTE",
                                       "VALIDATE",
                                       "CROSSRESOLVE",
                                       "ENSEMBLE",
                                       "DEBATE",
                                       "BETTERPROMPT",
                                       "TRADINGIQ::SCANNER",
                                       "TRADINGIQ::MULTIVOTE",
                                       "TRADINGAI::DECISIONMENU"};

// The comparison is exact, so callers upper-case the name first; N is deduced from the array,
// which keeps the length in step with the list.
template <size_t N>
bool INT_OnList(const std::string& upperName, const char* const (&list)[N]) {
    for (const char* entry : list) {
        if (upperName == entry) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The first 32 items of a comma list, trimmed, up to (not including) the first empty one.
std::vector<std::string> IQChain_Items(const std::string& chain) {
    std::vector<std::string> items;
    size_t start = 0;
    while (static_cast<int32_t>(items.size()) < kChainMaxItems) {
        const size_t comma = chain.find(',', start);
        const std::string item =
            Trim(chain.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // Covers a blank chain, a doubled comma and a trailing one: "a,b,,c" gives a and b, and c
        // is dropped.
        if (item.empty()) {
            break;
        }
        items.push_back(item);
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

std::string IQGuard_NormalizeProfile(const std::string& word) {
    const std::string w = Lower(Trim(word));
    if (w == "phase1" || w == "phase1_stability" || w == "stability" || w == "safe") {
        return "phase1_stability";
    }
    if (w == "phase2" || w == "phase2_canary" || w == "canary") {
        return "phase2_canary";
    }
    // Any other word, blank included, ends up here, and IQGuard_CheckTool refuses nothing under
    // this profile.
    return "legacy_inproc";
}

// Labels are output only: "phase1_stability_guard" is not a profile word, and normalizing it again
// would give "legacy_inproc".
std::string IQGuard_TransportLabel(const std::string& word) {
    const std::string profile = IQGuard_NormalizeProfile(word);
    if (profile == "phase1_stability") {
        return "phase1_stability_guard";
    }
    if (profile == "phase2_canary") {
        return "phase2_canary_worker";
    }
    return "legacy_inproc";
}

// Family-qualified IQ names ("IQTools::ChainOfThought") have no canonical name on purpose: only the bare words and
// the trading tools' qualified forms are chain items.
std::string IQGuard_CanonicalToolName(const std::string& word) {
    std::string key;
    for (char c : Lower(Trim(word))) {
        // "Chain-Of_Thought" becomes "chainofthought"; colons, dots and inner blanks stay and must
        // match the table.
        if (c != '_' && c != '-') {
            key += c;
        }
    }
    for (const CanonicalEntry& entry : kCanonical) {
        for (const char* accepted : entry.words) {
            if (key == accepted) {
                return entry.name;
            }
        }
    }
    return std::string();
}

std::string IQGuard_QualifyToolName(const std::string& name) {
    const std::string t = Trim(name);
    // A name that already has a family keeps it, so qualifying twice changes nothing.
    if (t.empty() || t.find("::") != std::string::npos) {
        return t;
    }
    return "IQTools::" + t;
}

// All six items are on the canary list, so once made canonical they pass under each profile.
std::string IQGuard_DefaultChain() {
    return "betterprompt,chainofthought,selfcritique,multivote,ensemble,validate";
}

bool IQGuard_IsCanaryTool(const std::string& name) {
    return INT_OnList(Upper(Trim(name)), kCanaryTools);
}

std::string IQGuard_CheckTool(const std::string& name, const std::string& profile) {
    const std::string p = IQGuard_NormalizeProfile(profile);
    const std::string upper = Upper(Trim(name));
    if (p == "phase2_canary") {
        return IQGuard_IsCanaryTool(upper) ? std::string()
                                           : "Tool not enabled in canary profile (phase2_canary allow-list).";
    }
    if (p == "phase1_stability") {
        return INT_OnList(upper, kStabilityTools)
                   ? std::string()
                   : "Tool temporarily blocked by scheduler safety guard (Phase 1 stability mode).";
    }
    return std::string();
}

bool IQChain_ListHas(const std::string& list, const std::string& item) {
    // The added commas make only whole items match: "multivote" is not found in
    // "tradingmultivote". Blanks next to inner commas are not removed, so the list must be written
    // without them, as IQChain_Dedupe builds it.
    const std::string haystack = "," + Lower(Trim(list)) + ",";
    return haystack.find("," + Lower(Trim(item)) + ",") != std::string::npos;
}

bool IQChain_Contains(const std::string& chain, const std::string& canonicalName) {
    const std::string wanted = Upper(Trim(canonicalName));
    // Unknown items have the canonical name "", so an empty wanted name would otherwise match
    // them.
    if (wanted.empty()) {
        return false;
    }
    for (const std::string& item : IQChain_Items(chain)) {
        if (Upper(Trim(IQGuard_CanonicalToolName(item))) == wanted) {
            return true;
        }
    }
    return false;
}

// Items are compared as written (lower-cased), not by canonical name: "cot" and "chainofthought" both stay.
std::string IQChain_Dedupe(const std::string& chain) {
    std::string result;
    for (const std::string& item : IQChain_Items(chain)) {
        const std::string lower = Lower(item);
        // The result built so far serves as the record of items seen, which keeps the first
        // occurrence and its place: "CoT, debate,cot" gives "cot,debate".
        if (!IQChain_ListHas(result, lower)) {
            result += (result.empty() ? "" : ",") + lower;
        }
    }
    return result;
}
