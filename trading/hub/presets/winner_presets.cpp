// Winner profiles over the trade console's shared IQ settings. The table and the once-per-run defaults flag belong
// to the window thread, which owns KT_Settings; nothing here is locked.
#include "trading/hub/presets/winner_presets.h"

#include <cstdint>

#include "core/plain_text.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_settings.h"

namespace {

// Presets are recognised by comparing this whole text with a normalised chain, so a changed step
// or step order here changes which settings read back as a preset.
constexpr const char* kNineStepChain =
    "scanner,betterprompt,chainofthought,selfcritique,tradingmultivote,crossresolve,ensemble,debate,validate";

// Step values that a preset sets over the base values; 0 or null keeps the base value.
struct Preset {
    // Kept in lower case, because callers lower-case the wanted key and Find compares exactly.
    const char* key;
    const char* title;
    const char* chain;
    int32_t cot, quality, votes, cross;
    const char* conclusion;
};

const Preset kPresets[] = {
    {"winner_beginner", "Beginner Winner", "scanner,betterprompt,multivote,validate", 0, 0, 0, 0, nullptr},
    {"safe_core", "Safe Core", "scanner,betterprompt,validate", 0, 0, 0, 0, nullptr},
    {"reflective", "Reflective", "scanner,betterprompt,selfcritique,tradingmultivote,validate", 0, 78, 0, 0, nullptr},
    {"reasoned", "Reasoned", "scanner,betterprompt,chainofthought,tradingmultivote,crossresolve,validate", 8, 78, 0, 2,
     nullptr},
    {"winner_expert", "Expert Winner", kNineStepChain, 8, 78, 5, 2, "winner"},
    // Same chain and values as the expert preset, but the conclusion stays "both": the conclusion is all that tells
    // the two apart, so a debate_winner that also concluded "winner" would be read back as winner_expert.
    {"debate_winner", "Debate Winner", kNineStepChain, 8, 78, 5, 2, nullptr},
};

bool g_winnerDefaultsDone = false;  // window thread

// Exact match on a key the caller has already trimmed and lower-cased. The result points into the
// constant table; null means no such preset.
const Preset* Find(const std::string& key) {
    for (const Preset& p : kPresets) {
        if (key == p.key) {
            return &p;
        }
    }
    return nullptr;
}

// Resets every field a preset row can override except the chain, so nothing lingers from the
// preset applied before: going from winner_expert to safe_core brings the votes from 5 back to 3
// and the steps from 8 to 6.
void SetBaseValues(KT_ConsoleSettings& s) {
    s.use_direct = 1;
    s.use_iqtools = 1;
    s.iq_exec_mode = "auto";
    s.iq_guard_profile = "legacy_inproc";
    s.mv_mode = "synthesize";
    s.val_validation_type = "all";
    s.ens_merge_strategy = "sequential";
    s.cot_max_steps = 6;
    s.self_iterations = 2;
    s.self_quality_threshold = 75;
    s.mv_vote_count = 3;
    s.val_max_attempts = 2;
    s.cross_max_rounds = 1;
    s.ens_aspect_count = 3;
    s.deb_rounds = 2;
    s.deb_conclusion_type = "both";
}

}  // namespace

// Names the expert profile only when the stored key is blank, and leaves the chain and step values
// alone. The flag is set on the first call whatever the outcome, so a key blanked later in the run
// stays blank here.
void KT_EnsureWinnerDefaults() {
    if (g_winnerDefaultsDone) {
        return;
    }
    g_winnerDefaultsDone = true;
    KT_ConsoleSettings& s = KT_Settings();
    if (plain::Trim(s.winner_profile_key).empty()) {
        s.winner_profile_key = "winner_expert";
        s.winner_profile_name = "Expert Winner";
    }
}

// Any level other than "beginner", the empty one included, gets the expert key.
std::string KT_WinnerKeyForLevel(const std::string& level) {
    return plain::Lower(plain::Trim(level)) == "beginner" ? "winner_beginner" : "winner_expert";
}

std::string KT_DecisionPresetTitle(const std::string& key) {
    const std::string k = plain::Lower(plain::Trim(key));
    if (k.empty() || k == "custom") {
        return "Custom";
    }
    const Preset* p = Find(k);
    // An unknown key serves as its own title, in its trimmed, lower-case form.
    return p != nullptr ? p->title : k;
}

// Reads a preset back from the chain and, for the nine-step chain, the conclusion. Step counts are
// not compared, so safe_core with 5 votes is still safe_core.
std::string KT_DecisionPresetChain(const std::string& chain, const std::string& conclusion) {
    const std::string c = INT_KT_NormalizeCsvList(chain);
    for (const Preset& p : kPresets) {
        // Two rows share the nine-step chain, so it is passed over here; otherwise the first of
        // them would win whatever the conclusion.
        if (c == p.chain && c != kNineStepChain) {
            return p.key;
        }
    }
    if (c == kNineStepChain) {
        return INT_KT_NormalizeDebateConclusion(conclusion) == "winner" ? "winner_expert" : "debate_winner";
    }
    return "custom";
}

// Stores its answer in the settings instead of returning it: the key and name are derived again
// from the current chain, replacing whatever was stored.
void KT_CurrentDecisionPresetKey() {
    KT_EnsureWinnerDefaults();
    KT_ConsoleSettings& s = KT_Settings();
    std::string key = KT_DecisionPresetChain(s.iq_chain, s.deb_conclusion_type);
    if (key.empty()) {
        key = "custom";
    }
    s.winner_profile_key = key;
    s.winner_profile_name = KT_DecisionPresetTitle(key);
}

void KT_ApplyDecisionPreset(const std::string& key) {
    KT_EnsureWinnerDefaults();
    KT_ConsoleSettings& s = KT_Settings();
    const std::string k = plain::Lower(plain::Trim(key));
    // Must come before the overrides below. For "reasoned" the result is 8 steps, quality 78, 2
    // cross rounds, and the base 3 votes and "both".
    SetBaseValues(s);
    const Preset* p = Find(k);
    // An unknown key, "custom" included, still gets the base values but keeps the current chain.
    if (p == nullptr) {
        s.winner_profile_key = "custom";
        s.winner_profile_name = "Custom";
        return;
    }
    s.winner_profile_key = p->key;
    s.winner_profile_name = p->title;
    s.iq_chain = p->chain;
    if (p->cot > 0) {
        s.cot_max_steps = p->cot;
    }
    if (p->quality > 0) {
        s.self_quality_threshold = p->quality;
    }
    if (p->votes > 0) {
        s.mv_vote_count = p->votes;
    }
    if (p->cross > 0) {
        s.cross_max_rounds = p->cross;
    }
    if (p->conclusion != nullptr) {
        s.deb_conclusion_type = p->conclusion;
    }
}
