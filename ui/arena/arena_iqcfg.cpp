// IQCFG option strings of the arena's slots.
//
// No state of its own: a slot's string lives in its hidden store control, and the shared schedule/IQ settings are
// the trade console's (KT_Settings), which are read and written on the window thread only, without a lock. The
// string routines are pure.
#include "ui/arena/arena_iqcfg.h"

#include "ai/iq/iq_exec_guard.h"
#include "core/plain_text.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_iq_options.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_settings.h"
#include "trading/hub/settings/settings_entry.h"
#include "trading/intelligence/tiq_common.h"
#include "ui/arena/arena_controls.h"
#include "ui/arena/arena_rules.h"
#include "ui/arena/arena_slots.h"

namespace {

// Upper case because INT_IsIqcfg compares it with the upper-cased text. The bar is part of the
// test: a bare "IQCFG" is read as a legacy text.
constexpr char kPrefix[] = "IQCFG|";
constexpr size_t kSummaryChars = 40;
constexpr int32_t kSummaryLabels = 2;

using Settings = KT_ConsoleSettings;

// The nineteen keys in the order the builder writes them, with the shared field each carries and its default.
enum class Kind { kWord, kList, kNumber, kSwitch };
// Exactly one of text and number is set in a row, and the code picks its branch by testing text
// for null. A kWord or kList row must also have a normalize function, which IQCFG_BuildFromShared
// calls without a check; the number and switch rows leave it null, which IQCFG_ParseToShared takes
// as the sign to skip them.
struct Key {
    const char* name;
    Kind kind;
    std::string Settings::*text;
    int32_t Settings::*number;
    std::string (*normalize)(const std::string&);
    const char* defaultText;
    int32_t defaultNumber;
};
// A new row needs the same key and default in the literal of IQCFG_Default, which is written out
// by hand and does not read this table. The row order is the order of the pairs in the built
// string; reading looks keys up by name, so there the order is free.
const Key kKeys[] = {
    {"mode", Kind::kWord, &Settings::iq_exec_mode, nullptr, &INT_KT_NormalizeIqExecMode, "auto", 0},
    {"direct", Kind::kSwitch, nullptr, &Settings::use_direct, nullptr, "", 1},
    {"tools", Kind::kSwitch, nullptr, &Settings::use_iqtools, nullptr, "", 0},
    {"chain", Kind::kList, &Settings::iq_chain, nullptr, &INT_KT_NormalizeCsvList, "", 0},
    {"cot", Kind::kNumber, nullptr, &Settings::cot_max_steps, nullptr, "", 8},
    {"self", Kind::kNumber, nullptr, &Settings::self_iterations, nullptr, "", 2},
    {"qual", Kind::kNumber, nullptr, &Settings::self_quality_threshold, nullptr, "", 8},
    {"mv", Kind::kNumber, nullptr, &Settings::mv_vote_count, nullptr, "", 5},
    {"val", Kind::kNumber, nullptr, &Settings::val_max_attempts, nullptr, "", 3},
    {"cross", Kind::kNumber, nullptr, &Settings::cross_max_rounds, nullptr, "", 1},
    {"ens", Kind::kNumber, nullptr, &Settings::ens_aspect_count, nullptr, "", 3},
    {"deb", Kind::kNumber, nullptr, &Settings::deb_rounds, nullptr, "", 3},
    {"guard", Kind::kWord, &Settings::iq_guard_profile, nullptr, &IQGuard_NormalizeProfile, "legacy_inproc", 0},
    {"mvmode", Kind::kWord, &Settings::mv_mode, nullptr, &INT_KT_NormalizeMultivoteMode, "synthesize", 0},
    {"valtype", Kind::kWord, &Settings::val_validation_type, nullptr, &INT_KT_NormalizeValidateType, "all", 0},
    {"merge", Kind::kWord, &Settings::ens_merge_strategy, nullptr, &INT_KT_NormalizeEnsembleMerge, "sequential", 0},
    {"result", Kind::kWord, &Settings::deb_conclusion_type, nullptr, &INT_KT_NormalizeDebateConclusion, "both", 0},
    {"soft", Kind::kNumber, nullptr, &Settings::soft_timeout_seconds, nullptr, "", 240},
    {"delay", Kind::kSwitch, nullptr, &Settings::delay_until_free, nullptr, "", 1},
};

struct ToolLabel {
    const char* id;
    const char* label;
};
constexpr ToolLabel kToolLabels[] = {
    {"chainofthought", "CoT"},        {"cot", "CoT"},
    {"selfcritique", "SelfCrit"},     {"betterprompt", "BetterPrompt"},
    {"multivote", "MultiVote"},       {"tradingmultivote", "TradeMulti"},
    {"crossresolve", "CrossResolve"}, {"decisionmenu", "DecisionMenu"},
    {"scanner", "Scanner"},           {"validate", "Validate"},
    {"ensemble", "Ensemble"},         {"debate", "Debate"},
};

struct IqSlot {
    int32_t button;
    int32_t store;
};
constexpr IqSlot kIqSlots[] = {{2024, 2228}, {2025, 2229}, {2026, 2230}};

bool INT_IsIqcfg(const std::string& options) {
    return plain::StartsWith(plain::Upper(plain::Trim(options)), kPrefix);
}

// A value read as a decimal number (0 when it does not begin with one), rounded half to even.
int32_t INT_WholeNumber(const std::string& value) {
    return INT_KT_RoundToInt(TIQ_LeadingNumber(value));
}

// The IQ flags of a legacy text (a mode word or a comma list of tool ids): "direct" alone answers directly.
void INT_ReadLegacy(const std::string& text, int32_t& direct, int32_t& tools, std::string& chain) {
    const std::string word = DialogForm_NormalizeIqModeText(text);
    const bool isDirect = word == "direct";
    direct = isDirect ? 1 : 0;
    tools = isDirect ? 0 : 1;
    chain = isDirect ? std::string() : INT_KT_NormalizeCsvList(word);
}

// Runs before a slot's string is read, so that a key absent from it gets the table default and not
// what the previously read slot left in the shared fields.
void INT_ResetShared(Settings& s) {
    for (const Key& key : kKeys) {
        if (key.text != nullptr) {
            s.*key.text = key.defaultText;
        } else {
            s.*key.number = key.defaultNumber;
        }
    }
    // These two have no key in the string, so an old value would otherwise carry over into the
    // next slot.
    s.betterprompt_preset_key.clear();
    s.betterprompt_manual_template.clear();
}

// Each field's present value is passed as the default, so an absent or empty key leaves the field
// alone. Numbers take the same path as text: with cot at 8 and no "cot=" in the string, "8" is
// written out and read back as 8. No range is enforced here.
void INT_ReadKeys(Settings& s, const std::string& options) {
    for (const Key& key : kKeys) {
        if (key.text != nullptr) {
            s.*key.text = IQCFG_GetValue(options, key.name, s.*key.text);
        } else {
            s.*key.number = INT_WholeNumber(IQCFG_GetValue(options, key.name, std::to_string(s.*key.number)));
        }
    }
}

}  // namespace

// --- the string

std::string IQCFG_Default() {
    return "IQCFG|mode=auto|direct=1|tools=0|chain=|cot=8|self=2|qual=8|mv=5|val=3|cross=1|ens=3|deb=3|"
           "guard=legacy_inproc|mvmode=synthesize|valtype=all|merge=sequential|result=both|soft=240|delay=1";
}

// The search includes "=", so a key never matches a longer key that begins with it ("mv" and "mvmode=").
std::string IQCFG_GetValue(const std::string& options, const std::string& key, const std::string& defaultValue) {
    std::string text = plain::Trim(options);
    if (text.empty()) {
        return defaultValue;
    }
    // With a closing bar the search for the value's end succeeds for the last pair as well.
    if (text.back() != '|') {
        text += '|';
    }
    const std::string lower = plain::Lower(text);  // ASCII only, so positions match the text
    const std::string name = plain::Lower(plain::Trim(key));
    // The leading bar keeps "mode" from matching inside "mvmode=". In "IQCFG|mode=auto|" the match
    // is at 5, and adding the name's 4 characters plus 2 for "|" and "=" gives 11, where "auto"
    // begins.
    size_t start = lower.find("|" + name + "=");
    if (start != std::string::npos) {
        start += name.size() + 2;
    } else if (plain::StartsWith(lower, name + "=")) {
        start = name.size() + 1;
    } else {
        return defaultValue;
    }
    // Cut from text and not from lower, so the value keeps its case. It ends at the next bar;
    // there is no escape for a bar inside a value.
    const std::string value = text.substr(start, text.find('|', start) - start);
    return value.empty() ? defaultValue : value;
}

std::string IQCFG_ToolLabel(const std::string& toolId) {
    const std::string id = plain::Lower(plain::Trim(toolId));
    for (const ToolLabel& entry : kToolLabels) {
        if (id == entry.id) {
            return entry.label;
        }
    }
    return id;
}

// The labels of the first `shown` tools joined by ", ", then " +K" for the K tools not shown.
std::string IQCFG_ChainLabels(const std::string& chain, int32_t shown) {
    const std::string list = INT_KT_NormalizeCsvList(chain);
    std::string labels;
    int32_t listed = 0;
    int32_t hidden = 0;
    size_t from = 0;
    while (from <= list.size() && !list.empty()) {
        const size_t comma = list.find(',', from);
        const std::string item = plain::Trim(list.substr(from, comma == std::string::npos ? comma : comma - from));
        if (!item.empty()) {
            // "cot,debate,scanner,validate" with shown = 2 gives "CoT, Debate +2", and with shown
            // = 0 just "+4".
            if (listed < shown) {
                labels += (listed > 0 ? ", " : "") + IQCFG_ToolLabel(item);
                ++listed;
            } else {
                ++hidden;
            }
        }
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    if (hidden > 0) {
        labels += (labels.empty() ? "+" : " +") + std::to_string(hidden);
    }
    return labels;
}

std::string IQCFG_Summary(const std::string& options) {
    const std::string text = plain::Trim(options);
    if (text.empty()) {
        return "direct";
    }
    std::string mode = "auto";
    std::string chain;
    int32_t direct = 1;
    int32_t tools = 0;
    if (INT_IsIqcfg(text)) {
        mode = INT_KT_NormalizeIqExecMode(IQCFG_GetValue(text, "mode", "auto"));
        chain = INT_KT_NormalizeCsvList(IQCFG_GetValue(text, "chain", ""));
        direct = INT_WholeNumber(IQCFG_GetValue(text, "direct", "1"));
        tools = INT_WholeNumber(IQCFG_GetValue(text, "tools", "0"));
    } else {
        INT_ReadLegacy(text, direct, tools, chain);
    }
    // Direct without tools ends here, so a chain still stored in the string does not show on the
    // button.
    if (direct != 0 && tools == 0) {
        return "direct";
    }
    // With direct=1, tools=1 and chain=cot,debate,scanner the labels are "CoT, Debate +1" and the
    // finished text is "direct + CoT, Debate +1"; a mode other than auto goes in front of that
    // with a colon.
    std::string summary = IQCFG_ChainLabels(chain, kSummaryLabels);
    if (summary.empty()) {
        summary = tools != 0 ? "tools" : "direct";
    }
    if (direct != 0 && tools != 0) {
        summary = "direct + " + summary;
    }
    if (tools != 0 && !mode.empty() && mode != "auto") {
        summary = mode + ": " + summary;
    }
    // The head differs from the text just when something was cut off. 37 characters and three dots
    // then make 40.
    if (TIQ_Head(summary, kSummaryChars) != summary) {
        summary = TIQ_Head(summary, kSummaryChars - 3) + "...";
    }
    return summary;
}

std::string DialogForm_NormalizeIqModeText(const std::string& text) {
    std::string word;
    for (const char c : plain::Lower(plain::Trim(text))) {
        if (c != ' ' && c != '_' && c != '-') {
            word += c;
        }
    }
    return word.empty() ? "direct" : word;
}

// --- the shared schedule/IQ settings

// Every key in table order; the words and the chain normalised, the numbers as they are.
std::string IQCFG_BuildFromShared() {
    const Settings& s = KT_Settings();
    std::string options = "IQCFG";
    for (const Key& key : kKeys) {
        std::string value;
        switch (key.kind) {
            case Kind::kWord:
            case Kind::kList:
                value = key.normalize(s.*key.text);
                break;
            case Kind::kNumber:
                value = std::to_string(s.*key.number);
                break;
            case Kind::kSwitch:
                value = s.*key.number != 0 ? "1" : "0";
                break;
        }
        options += std::string("|") + key.name + "=" + value;
    }
    return options;
}

// Overwrites every shared IQ field, the BetterPrompt pair included, from the slot's string.
void IQCFG_ParseToShared(HWND window, int32_t iqButtonId) {
    const std::string options = DialogForm_GetSlotIQConfig(window, iqButtonId);
    Settings& s = KT_Settings();
    // The reset comes first because neither reader is sure to fill everything: a legacy text sets
    // direct, tools and chain and leaves the other sixteen keys at their defaults.
    INT_ResetShared(s);
    if (INT_IsIqcfg(options)) {
        INT_ReadKeys(s, options);
    } else {
        INT_ReadLegacy(options, s.use_direct, s.use_iqtools, s.iq_chain);
    }
    for (const Key& key : kKeys) {
        if (key.normalize != nullptr) {
            s.*key.text = key.normalize(s.*key.text);
        }
    }
    // Both switches off would select no way to answer, so "direct=0|tools=0" ends up as direct =
    // 1.
    if (s.use_direct == 0 && s.use_iqtools == 0) {
        s.use_direct = 1;
    }
    if (s.use_iqtools != 0 && plain::Trim(s.iq_chain).empty()) {
        s.iq_chain = "betterprompt";
    }
}

// --- a slot's string

int32_t DialogForm_IqStoreId(int32_t iqButtonId) {
    for (const IqSlot& slot : kIqSlots) {
        if (slot.button == iqButtonId) {
            return slot.store;
        }
    }
    return 0;
}

// The store, else the button's caption (read as a legacy text), else the default string.
std::string DialogForm_GetSlotIQConfig(HWND window, int32_t iqButtonId) {
    const int32_t store = DialogForm_IqStoreId(iqButtonId);
    // An id outside the table has no store, so just its caption is consulted. A caption is a
    // shortened summary without the numeric settings, so it can replace the store only roughly.
    std::string options = store != 0 ? plain::Trim(DialogForm_GetCtlText(window, store)) : std::string();
    if (options.empty()) {
        options = plain::Trim(DialogForm_GetCtlText(window, iqButtonId));
    }
    return options.empty() ? IQCFG_Default() : options;
}

void DialogForm_SetSlotIQConfig(HWND window, int32_t iqButtonId, const std::string& options) {
    // Blank options put the default string into the store; left blank, the store would make
    // DialogForm_GetSlotIQConfig fall back to reading the caption.
    const std::string text = plain::Trim(options).empty() ? IQCFG_Default() : options;
    const int32_t store = DialogForm_IqStoreId(iqButtonId);
    if (store != 0) {
        DialogForm_SetCtlText(window, store, text);
    }
    const std::string summary = IQCFG_Summary(text);
    DialogForm_SetCtlText(window, iqButtonId, summary.empty() ? "direct" : summary);
}

// The way back from the shared settings, paired with IQCFG_ParseToShared:
// DialogForm_InstallSettingsHooks hands both to the trade console. The shared fields must hold
// this slot's values when it is called, since the whole string is built anew from them.
void DialogForm_ApplySharedIQConfig(HWND window, int32_t iqButtonId) {
    if (window == nullptr) {
        return;
    }
    DialogForm_SetSlotIQConfig(window, iqButtonId, IQCFG_BuildFromShared());
    DialogForm_UpdateSummary(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// The settings hub replaced the stand-alone Schedule + IQ window, so there is no older window to close first.
void DialogForm_OpenSlotIQDialog(HWND window, int32_t iqButtonId) {
    if (window == nullptr) {
        return;
    }
    // Has to precede the call below, which gets the window but not the button.
    INT_KT_SetDialogSlotOptionCtlId(iqButtonId);
    INT_KT_ShowSchedIQDialogEx(window, false);
}

void DialogForm_InstallSettingsHooks() {
    // Read, changed and set back, so the entries of the record other than these two survive.
    KT_SharedIqHooks shared = INT_KT_GetSharedIqHooks();
    shared.parseToShared = &IQCFG_ParseToShared;
    shared.applySharedIqConfig = &DialogForm_ApplySharedIQConfig;
    INT_KT_SetSharedIqHooks(shared);

    SettingsHub_ArenaHooks arena;
    arena.providerSettingsSlot = &DialogForm_ProviderSettingsSlot;
    arena.setSlotProviderModel = &DialogForm_SetSlotProviderModel;
    arena.refreshSlotCaptions = &DialogForm_RefreshSlotCaptions;
    arena.updateSummary = &DialogForm_UpdateSummary;
    SettingsHub_SetArenaHooks(arena);
}
