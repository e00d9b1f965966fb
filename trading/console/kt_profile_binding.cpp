// Profiles bound to the trade console. A save writes every key the console manages from its controls and
// settings, keeps the keys of the file it replaces that the console does not manage, and swaps the file in
// atomically; it never replaces a file that exists but cannot be read. A load refuses unreadable files with a
// line that says why, migrates older files and shows the normalised profile. State: the hooks below, set once at
// start-up; everything else is the console's settings, owned by the window thread.
#include "trading/console/kt_profile_binding.h"

#include <string>
#include <vector>

#include "ai/iq/iq_exec_guard.h"
#include "config/atomic_file.h"
#include "core/log.h"
#include "core/plain_text.h"
#include "json/duplicate.h"
#include "json/getters.h"
#include "json/node.h"
#include "json/obj_tree.h"
#include "json/store.h"
#include "trading/console/kt_authority.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_guard.h"
#include "trading/console/kt_lists.h"
#include "trading/console/kt_paper_view.h"
#include "trading/console/kt_profile.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_result_console.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/controls/live_gate.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/learning/learning_files.h"
#include "trading/hub/presets/winner_presets.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Moves a trading profile between its JSON document and the console. Tables pair settings fields
// with their keys, and the Put functions and the Take functions walk the same tables in opposite
// directions, so a row added to one is both saved and loaded. A save builds a fresh document,
// merges in the earlier file, normalises and writes it. A load reads, migrates and normalises,
// fills controls and settings, and then the form state. Both directions share the one settings
// object behind KT_Settings(), so later steps of a load rely on fields that earlier ones have set.
enum ConsoleControl : int32_t {
    kTimerName = 5201,
    kProvider = 5202,
    kModelA = 5203,
    kModelB = 5204,
    kPair = kKtPairBoxId,
    kTimeframe = 5206,
    kInterval = 5207,
    kStrategyPreset = 5208,
    kMoneyPreset = 5209,
    kRisk = 5210,
    kDrawdown = 5211,
    kLeverage = 5212,
    kCustomRules = 5213,
    kUseTools = 5214,
    kBetterPrompt = 5215,
    kMultiVote = 5216,
    kLive = 5217,
    kAskAiWake = 5247,
    kAiPair = 5248,
    kPairOverride = 5249,
    kPairWhitelist = 5250,
};

using S = KT_ConsoleSettings;
using G = KT_GuardState;

KT_ProfileBindingHooks g_hooks;  // set at start-up, read on the window thread

// --- settings bound to profile keys (paths under "profile.")

struct TextKey {
    // A pointer to a member, so one loop can serve many fields. In s.*k.field the dot binds first:
    // k.field picks the pointer, and s.* then applies it to the settings.
    std::string S::*field;
    const char* path;
};
const TextKey kScheduleTexts[] = {
    {&S::run_at, "schedule.run_at"},         {&S::daily_time, "schedule.daily_time"},
    {&S::weekdays, "schedule.weekdays_csv"}, {&S::hour_start, "schedule.hour_start"},
    {&S::hour_end, "schedule.hour_end"},
};

struct WordKey {
    std::string S::*field;
    const char* path;
    // Applied on load only. A save writes the field as it stands, so a hand-edited word is cleaned
    // when it enters the settings.
    std::string (*normalise)(const std::string&);
};
const WordKey kIqWords[] = {
    {&S::iq_exec_mode, "execution.iq.exec_mode", &INT_KT_NormalizeIqExecMode},
    {&S::iq_chain, "execution.iq.chain_csv", &INT_KT_NormalizeCsvList},
    {&S::iq_guard_profile, "execution.iq.guard_profile", &IQGuard_NormalizeProfile},
    {&S::mv_mode, "execution.iq.params.multivote_mode", &INT_KT_NormalizeMultivoteMode},
    {&S::val_validation_type, "execution.iq.params.validate_type", &INT_KT_NormalizeValidateType},
    {&S::ens_merge_strategy, "execution.iq.params.ensemble_merge", &INT_KT_NormalizeEnsembleMerge},
    {&S::deb_conclusion_type, "execution.iq.params.debate_conclusion", &INT_KT_NormalizeDebateConclusion},
};

struct CountKey {
    int32_t S::*field;
    const char* path;
    bool flag;  // written "1" or "0", read as "not 0"
};
// The last column decides how a stored "7" is read: use_tools becomes 1, while cot_steps becomes
// 7. A count marked as a flag by mistake would lose its value on the next save.
const CountKey kIqCounts[] = {
    {&S::use_direct, "execution.iq.use_direct_lm", true},
    {&S::use_iqtools, "execution.iq.use_tools", true},
    {&S::soft_timeout_seconds, "execution.iq.soft_timeout_seconds", false},
    {&S::delay_until_free, "execution.iq.delay_until_free", true},
    {&S::cot_max_steps, "execution.iq.params.cot_steps", false},
    {&S::self_iterations, "execution.iq.params.self_iters", false},
    {&S::self_quality_threshold, "execution.iq.params.self_quality", false},
    {&S::mv_vote_count, "execution.iq.params.multivote_count", false},
    {&S::val_max_attempts, "execution.iq.params.validate_attempts", false},
    {&S::cross_max_rounds, "execution.iq.params.cross_rounds", false},
    {&S::ens_aspect_count, "execution.iq.params.ensemble_aspects", false},
    {&S::deb_rounds, "execution.iq.params.debate_rounds", false},
};

struct AmountKey {
    double S::*field;
    const char* path;
};
// Saved with a fixed precision of 2 and read back as plain numbers, so finer fractions do not
// survive a save and a load.
const AmountKey kPaperAmounts[] = {
    {&S::paper_start_balance, "portfolio_mm.paper.start_balance"},
    {&S::paper_fee_bps, "portfolio_mm.paper.fee_bps"},
    {&S::paper_slippage_bps, "portfolio_mm.paper.slippage_bps"},
    {&S::paper_min_notional, "portfolio_mm.paper.min_notional"},
};

// Separate from AmountKey because a member pointer is tied to its class: these fields live in the
// guard state, not in the console settings.
struct GuardAmountKey {
    double G::*field;
    const char* path;
};
const GuardAmountKey kGuardAmounts[] = {
    {&G::max_daily_loss_pct, "portfolio_mm.guardrails.max_daily_loss_pct"},
    {&G::max_daily_loss_amount, "portfolio_mm.guardrails.max_daily_loss_usd"},
};
struct GuardCountKey {
    int32_t G::*field;
    const char* path;
    bool flag;
};
const GuardCountKey kGuardCounts[] = {
    {&G::max_consecutive_losses, "portfolio_mm.guardrails.max_consecutive_losses", false},
    {&G::max_trades_per_day, "portfolio_mm.guardrails.max_trades_per_day", false},
    {&G::cooldown_minutes_after_loss, "portfolio_mm.guardrails.cooldown_minutes_after_loss", false},
    {&G::hard_stop, "portfolio_mm.guardrails.hard_stop_after_limit", true},
};

// Ends with a dot, so the key name is appended directly.
const char kContractPrefix[] = "strategy_risk.micro_contract.";

// --- reading and writing profile values (every value is a string)

std::string Raw(int32_t doc, const std::string& path) {
    // Untrimmed, for text whose outer spaces and line breaks belong to the user, such as the
    // custom rules. Everything else goes through Value.
    return TIQ_Str(doc, "profile." + path);
}
std::string Value(int32_t doc, const std::string& path) {
    return plain::Trim(Raw(doc, path));
}
// The v2 value, else the root compatibility key.
std::string ValueOrRoot(int32_t doc, const std::string& path, const std::string& rootKey) {
    // The root key counts only when the nested value is blank. If the two disagree, the nested
    // value wins.
    const std::string v2 = Value(doc, path);
    return v2.empty() ? plain::Trim(TIQ_Str(doc, rootKey)) : v2;
}
// Adds the "profile." prefix. Keys that belong at the root are written with TIQ_SetStr instead.
void Put(int32_t doc, const std::string& path, const std::string& value) {
    TIQ_SetStr(doc, "profile." + path, value);
}

double Number(const std::string& text) {
    return TIQ_LeadingNumber(text);
}
int32_t Count(const std::string& text) {
    return INT_KT_RoundToInt(TIQ_LeadingNumber(text));
}
int32_t Flag(const std::string& text) {
    // Any number other than zero is on, so "2" reads as 1 and the next save writes it back as "1".
    return TIQ_LeadingNumber(text) != 0 ? 1 : 0;
}
std::string FlagText(int32_t flag) {
    return flag != 0 ? "1" : "0";
}
std::string Lower(const std::string& text) {
    return plain::Lower(plain::Trim(text));
}
// A minute count below 5 is taken as 10, the console's shortest useful interval.
std::string IntervalText(const std::string& text) {
    // "3" becomes "10", while "5" and "15" stay as typed. A blank would become "10" too, so
    // callers test for blank first when they want to keep the present value.
    return Number(text) < 5 ? "10" : text;
}
std::string PairMode(const std::string& word) {
    // Anything but "ai" means manual, blank and unknown words included, so a damaged value cannot
    // hand the choice of pair to the model.
    return Lower(word) == "ai" ? "ai" : "manual";
}

// --- hooks

void SkippedHook(const char* step) {
    // A missing hook is logged at debug level and the load carries on, because these steps refresh
    // the display and the settings are already in place.
    MCP_Log(kLogDebug, std::string("INT_KT_LoadProfileToForm: ") + step + " skipped (not installed)");
}
void UpdateReadiness(HWND window) {
    // Tested at each call and not at start-up, so the binding can be used before the hooks are
    // installed.
    if (g_hooks.updateReadiness != nullptr) {
        g_hooks.updateReadiness(window);
    } else {
        SkippedHook("readiness line");
    }
}
void ShowIqOptions(HWND window) {
    if (g_hooks.showIqOptions != nullptr) {
        g_hooks.showIqOptions(window);
    } else {
        SkippedHook("IQ options display");
    }
}
void StartModelsRefresh(HWND window) {
    if (g_hooks.startModelsRefresh != nullptr) {
        // Passes control ids rather than texts, so the three combos must already show the
        // profile's choice when this runs.
        g_hooks.startModelsRefresh(window, kProvider, kModelA, kModelB, false, 1);
    } else {
        SkippedHook("model-list refresh");
    }
}

// --- the profile name box

HWND ProfileCombo(HWND window) {
    // Null without a window or without the control. Callers that send messages to the combo have
    // to check for that.
    return window != nullptr ? GetDlgItem(window, kKtProfileComboId) : nullptr;
}

std::string ProfileNameOf(HWND window) {
    // The sanitised name is used for the path and for the messages, so the user sees the name the
    // file goes by and not the raw text typed.
    return INT_KT_SanitizeProfileName(KT_GetCtlText(window, kKtProfileComboId));
}

// File names "<name>.json" of the folder, in the order the file system lists them, without the extension.
std::vector<std::wstring> ListProfileNames(const std::string& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW(plain::Wide(folder + "*.json").c_str(), &found);
    // An empty folder ends here as well, since the search fails when nothing matches. No handle
    // was opened, so there is nothing to close.
    if (find == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        std::wstring name = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // In a do-while loop, continue jumps to the condition, so FindNextFileW still runs and
            // the loop moves on to the next entry.
            continue;
        }
        // Compared in lower case, so "Alpha.JSON" is listed as "Alpha". The length test keeps a
        // bare ".json" from turning into an empty name.
        if (name.size() > 5 && plain::Lower(name.substr(name.size() - 5)) == L".json") {
            name.resize(name.size() - 5);
        }
        name = plain::Trim(name);
        if (!name.empty()) {
            names.push_back(name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// --- saving

void PutMeta(HWND window, int32_t doc, const std::string& name) {
    // One time for both stamps. When the save replaces a version 2 file, KeepEarlierFile puts the
    // earlier creation time back over this one.
    const std::string now = INT_KT_ProfileTimeStamp();
    Put(doc, "meta.schema_version", "2");
    Put(doc, "meta.platform", INT_KT_CurrentVenue());
    Put(doc, "meta.name", name);
    Put(doc, "meta.timer_name", KT_GetCtlText(window, kTimerName));
    Put(doc, "meta.created_at", now);
    Put(doc, "meta.updated_at", now);
}

void PutControls(HWND window, int32_t doc) {
    // Control texts are stored exactly as shown. Trimming happens on load, where Value treats a
    // text of spaces as unset.
    Put(doc, "models.provider", KT_GetCtlText(window, kProvider));
    Put(doc, "models.primary", KT_GetCtlText(window, kModelA));
    Put(doc, "models.secondary", KT_GetCtlText(window, kModelB));
    Put(doc, "market_universe.primary_pair", KT_GetCtlText(window, kPair));
    Put(doc, "market_universe.primary_timeframe", KT_GetCtlText(window, kTimeframe));
}

void PutSchedule(HWND window, int32_t doc) {
    const S& s = KT_Settings();
    Put(doc, "schedule.mode", s.schedule_mode);
    // The two minute keys have different sources: this one is the console's own interval box, the
    // next is the interval text held in the settings. The load keeps them apart in the same way.
    Put(doc, "schedule.interval_minutes", KT_GetCtlText(window, kInterval));
    Put(doc, "schedule.every_minutes", s.interval_text);
    for (const TextKey& k : kScheduleTexts) {
        Put(doc, k.path, s.*k.field);
    }
    Put(doc, "schedule.run_now_after_save", FlagText(s.run_now_after_save));
    // Taken from the check box and not from the settings field, so the file matches what the user
    // sees at the moment of saving.
    const std::string reschedule = FlagText(KT_GetCheck(window, kAskAiWake) ? 1 : 0);
    Put(doc, "schedule.allow_model_reschedule", reschedule);
    // Repeated at the root, where ValueOrRoot looks when the nested value is blank. Both copies
    // come from one variable, so they cannot differ within a save.
    TIQ_SetStr(doc, "allow_model_reschedule", reschedule);
}

void PutStrategy(HWND window, int32_t doc) {
    const std::string preset = KT_GetCtlText(window, kStrategyPreset);
    Put(doc, "strategy_risk.strategy_preset", preset);
    // Derived from the preset text being saved, so the key and the preset in the file agree even
    // if the settings still hold an earlier key.
    Put(doc, "strategy_risk.strategy_key", KT_MicroNormalizeStrategyKey(preset));
    Put(doc, "strategy_risk.mm_preset", KT_GetCtlText(window, kMoneyPreset));
    Put(doc, "strategy_risk.risk_pct", KT_GetCtlText(window, kRisk));
    Put(doc, "strategy_risk.max_dd_pct", KT_GetCtlText(window, kDrawdown));
    Put(doc, "strategy_risk.leverage_cap", KT_GetCtlText(window, kLeverage));
    Put(doc, "strategy_risk.custom_rules", KT_GetCtlText(window, kCustomRules));
}

void PutExecution(HWND window, int32_t doc) {
    const S& s = KT_Settings();
    // Records the box as a preference. A load reads it for its message and leaves the box
    // unchecked.
    Put(doc, "execution.mode", KT_GetCheck(window, kLive) ? "live" : "paper");
    // May still be "live_enabled" at this point. The save runs INT_KT_ProfileEnsureDefaults
    // afterwards, which lowers it; another caller that writes this document has to do the same.
    Put(doc, "execution.promotion.state", KT_MicroNormalizePromotionState(s.promotion_state));
    KT_FormState form;
    // Comes from the form state, as there is no console control for it in this binding. Without a
    // form state it is saved as blank.
    const std::string readiness =
        INT_KT_ReadFormState(window, form) ? plain::Trim(form.promotion_readiness) : std::string();
    Put(doc, "execution.promotion.readiness", readiness);
    Put(doc, "execution.flags.use_tools_quick", FlagText(KT_GetCheck(window, kUseTools) ? 1 : 0));
    Put(doc, "execution.flags.use_betterprompt_quick", FlagText(KT_GetCheck(window, kBetterPrompt) ? 1 : 0));
    Put(doc, "execution.flags.use_multivote_quick", FlagText(KT_GetCheck(window, kMultiVote) ? 1 : 0));
    // Pair selection, also at the root keys that older readers take
    const std::string mode = KT_GetCheck(window, kAiPair) ? "ai" : "manual";
    // The word override is special only in certain places of a declaration, so it is a legal name
    // for a local variable.
    const std::string override = INT_KT_NormalizePairText(KT_GetCtlText(window, kPairOverride));
    const std::string whitelist = INT_KT_NormalizeCsvList(KT_GetCtlText(window, kPairWhitelist));
    Put(doc, "execution.pair_selection.mode", mode);
    Put(doc, "execution.pair_selection.override_pair", override);
    Put(doc, "execution.pair_selection.whitelist_csv", whitelist);
    TIQ_SetStr(doc, "pair_select_mode", mode);
    TIQ_SetStr(doc, "pair_override", override);
    TIQ_SetStr(doc, "pair_whitelist", whitelist);
    TIQ_SetStr(doc, "promotion_readiness", readiness);
}

void PutIqAndWinner(HWND window, int32_t doc) {
    const S& s = KT_Settings();
    // Written without normalising, since loaded words were normalised on the way in.
    for (const WordKey& k : kIqWords) {
        Put(doc, k.path, s.*k.field);
    }
    for (const CountKey& k : kIqCounts) {
        // Flags go through FlagText, so a field holding 5 is saved as "1"; plain counts are
        // written in full.
        Put(doc, k.path, k.flag ? FlagText(s.*k.field) : std::to_string(s.*k.field));
    }
    Put(doc, "execution.winner.profile_key", s.winner_profile_key);
    Put(doc, "execution.winner.profile_name", s.winner_profile_name);
    Put(doc, "execution.winner.scorecard_json", s.winner_scorecard);
    // JSON text stored as one string value, which keeps the rule that every value in the file is a
    // string.
    Put(doc, "operator.stage_state_json", KT_ReadinessJson(window));
}

void PutPaperAndGuard(int32_t doc) {
    const S& s = KT_Settings();
    for (const AmountKey& k : kPaperAmounts) {
        Put(doc, k.path, TIQ_Fixed(s.*k.field, 2));
    }
    const std::string funding = Lower(s.paper_funding_source);
    // Blank is saved as "manual", the same word the load falls back to, so a missing source means
    // the same in both directions.
    Put(doc, "execution.paper.funding_source", funding.empty() ? "manual" : funding);
    Put(doc, "execution.paper.funding_snapshot", plain::Trim(s.paper_funding_snapshot));
    // Can hold "acknowledged" here; the normaliser clears that before the save reaches the disk.
    Put(doc, "execution.live_warning_state", plain::Trim(s.live_warning_state));
    Put(doc, "strategy_risk.auto_state", KT_TouchedFlagsJson());
    // The guard state is a separate object from the settings, so it has its own tables and loops.
    const G& g = KT_Guard();
    for (const GuardAmountKey& k : kGuardAmounts) {
        Put(doc, k.path, TIQ_Fixed(g.*k.field, 2));
    }
    for (const GuardCountKey& k : kGuardCounts) {
        Put(doc, k.path, k.flag ? FlagText(g.*k.field) : std::to_string(g.*k.field));
    }
}

void PutContractAndLearning(int32_t doc) {
    const KT_MicroContractValues c = KT_MicroGetContractSettings();
    const std::string prefix = kContractPrefix;
    // Three of the four contract values are held as fractions but stored as whole numbers. A load
    // takes a hand-written fraction as it is, and the next save rounds it.
    Put(doc, prefix + "micro_edge_buffer_bps", std::to_string(INT_KT_RoundToInt(c.edgeBufferBps)));
    Put(doc, prefix + "min_expected_hold_hours", std::to_string(INT_KT_RoundToInt(c.minExpectedHoldHours)));
    Put(doc, prefix + "pair_cooldown_hours", std::to_string(c.pairCooldownHours));
    Put(doc, prefix + "candidate_score_min", std::to_string(INT_KT_RoundToInt(c.candidateScoreMin)));
    const KT_LearningSettings l = KT_Learning_GetSettings();
    Put(doc, "learning.enabled", FlagText(l.enabled));
    // Lowered and trimmed on save as well as on load, so the stored word has one spelling.
    Put(doc, "learning.strategy", Lower(l.strategy));
    Put(doc, "learning.lookback_trades", std::to_string(l.lookback_trades));
    Put(doc, "learning.rounds", std::to_string(l.rounds));
    Put(doc, "learning.use_iq", FlagText(l.use_iq));
    Put(doc, "learning.iq_chain_csv", INT_KT_NormalizeCsvList(l.iq_chain));
    Put(doc, "learning.apply_to_prompt", FlagText(l.apply_to_prompt));
    Put(doc, "learning.auto_after_manual_paper_run", FlagText(l.auto_after_run_once));
}

// Adds to the fresh object every member of the kept one that it lacks, and descends into the objects both hold:
// what the console wrote wins, what only the earlier file held stays.
void KeepMembersNotWritten(int32_t freshObject, int32_t keptObject) {
    std::vector<std::wstring> keys;
    std::vector<int32_t> members;
    int32_t count = 0;
    JSON_ObjTree_GetAllKeysValues(JSON_ObjTree_GetHandle(keptObject), keys, members, count);
    for (int32_t i = 0; i < count; ++i) {
        // A result of 0 means the fresh document lacks the key. With {"a":"1"} fresh and
        // {"a":"2","b":"3"} kept, "a" stays "1" and "b" is added.
        const int32_t written = W_JSON_Node_FindChildByName(freshObject, keys[i]);
        if (written == 0) {
            // Duplicated and not moved, because the earlier document still owns its nodes and is
            // freed separately when the save ends.
            const int32_t copy = W_JSON_Node_DuplicateSubtree(members[i], freshObject);
            if (copy != 0) {
                W_JSON_Node_AddChild(freshObject, copy, keys[i]);
            }
        } else if (W_JSON_Node_GetType(written) == kJsonTypeObject &&
                   W_JSON_Node_GetType(members[i]) == kJsonTypeObject) {
            // Reached when both sides are objects. Any other pair, such as a string against an
            // object, leaves the fresh value in place.
            KeepMembersNotWritten(written, members[i]);
        }
    }
}

// Keys of a schema-v2 file that the console does not manage (hand-added keys, other venues' switches) survive a save
// over it, and so does its creation time. The flat keys of an older file are all mapped to keys this save writes, so
// such a file is replaced whole.
void KeepEarlierFile(int32_t doc, int32_t earlier) {
    // Also covers a file that was missing or blank, for which the handle is 0.
    if (earlier <= 0 || INT_KT_ProfileSchemaVersion(earlier) < 2) {
        return;
    }
    // Read before the merge and put back after it. The merge alone would not keep it, because
    // PutMeta has already written a creation time and written values win.
    const std::string created = Value(earlier, "meta.created_at");
    KeepMembersNotWritten(W_JSON_Node_GetRootNode(doc), W_JSON_Node_GetRootNode(earlier));
    if (!created.empty()) {
        Put(doc, "meta.created_at", created);
    }
}

enum class Unreadable { kCannotRead, kBlank, kNotAProfile };

// Why a file that exists could not be loaded.
Unreadable WhyUnreadable(const std::string& path) {
    std::string bytes;
    // Reads the file again, since INT_KT_ProfileReadFile reports one state for several causes.
    // Another program may have changed or released the file in between, so the answer describes
    // the file as it is now.
    if (UTL_ReadFileBytesW(plain::Wide(path), bytes) == 0) {
        return Unreadable::kCannotRead;
    }
    // White space alone counts as blank. The save relies on this difference: it may replace a
    // blank file, which holds nothing to lose, but not one with other content.
    return plain::TrimWhite(bytes).empty() ? Unreadable::kBlank : Unreadable::kNotAProfile;
}

// --- loading

// The live claims of a file before the normaliser drops them: a file may prefer live as its mode, but a load
// applies none of them.
std::string LiveClaims(int32_t doc) {
    std::string claims;
    if (Lower(Value(doc, "execution.mode")) == "live") {
        INT_KT_AppendReason(claims, "execution mode live");
    }
    // Uses the same normaliser and the same word as the step that later refuses the stage, so the
    // message names what is really dropped.
    if (KT_MicroNormalizePromotionState(Value(doc, "execution.promotion.state")) == "live_enabled") {
        INT_KT_AppendReason(claims, "promotion stage live_enabled");
    }
    if (Lower(Value(doc, "execution.live_warning_state")) == "acknowledged") {
        INT_KT_AppendReason(claims, "live warning acknowledged");
    }
    return claims;
}

// Goes first in a load and also sets the profile version, which TakeMicroIdentity reads at the
// end.
void ShowModelsAndMarket(HWND window, int32_t doc) {
    S& s = KT_Settings();
    const std::string timer = Value(doc, "meta.timer_name");
    if (!timer.empty()) {
        KT_SetCtlText(window, kTimerName, timer);
    }
    const std::string version = Value(doc, "meta.profile_version");
    if (!version.empty()) {
        s.profile_version = KT_MicroNormalizeProfileVersion(version);
    }
    // The provider comes before the two models so that it is already chosen when the model combos
    // are set.
    const std::pair<int32_t, const char*> combos[] = {
        {kProvider, "models.provider"}, {kModelA, "models.primary"}, {kModelB, "models.secondary"}};
    for (const auto& [id, path] : combos) {
        const std::string v = Value(doc, path);
        if (!v.empty()) {
            KT_SelectComboText(window, id, v);
        }
    }
    // Follows the loop above because the hook gets ids and not texts; called earlier, it would
    // work from the previous profile's provider.
    StartModelsRefresh(window);
    const std::string pair = Value(doc, "market_universe.primary_pair");
    if (!pair.empty()) {
        KT_SetCtlText(window, kPair, pair);
    }
    const std::string timeframe = Value(doc, "market_universe.primary_timeframe");
    if (!timeframe.empty()) {
        KT_SelectComboText(window, kTimeframe, timeframe);
    }
    // The console's box prefers interval_minutes and falls back to every_minutes. With "3" in the
    // first, the box shows "10"; with both blank it keeps its text.
    std::string interval = Value(doc, "schedule.interval_minutes");
    if (interval.empty()) {
        interval = Value(doc, "schedule.every_minutes");
    }
    if (!interval.empty()) {
        KT_SetCtlText(window, kInterval, IntervalText(interval));
    }
}

void ShowStrategyAndFlags(HWND window, int32_t doc) {
    S& s = KT_Settings();
    const std::pair<int32_t, const char*> presets[] = {{kStrategyPreset, "strategy_risk.strategy_preset"},
                                                       {kMoneyPreset, "strategy_risk.mm_preset"}};
    for (const auto& [id, path] : presets) {
        const std::string v = Value(doc, path);
        if (!v.empty()) {
            KT_SelectComboText(window, id, v);
        }
    }
    const std::string key = Value(doc, "strategy_risk.strategy_key");
    if (!key.empty()) {
        // Stored in the settings for TakeMicroIdentity, which makes it the current strategy once
        // all parts of the profile are in.
        s.strategy_key = KT_MicroNormalizeStrategyKey(key);
    }
    const std::pair<int32_t, const char*> amounts[] = {{kRisk, "strategy_risk.risk_pct"},
                                                       {kDrawdown, "strategy_risk.max_dd_pct"},
                                                       {kLeverage, "strategy_risk.leverage_cap"}};
    for (const auto& [id, path] : amounts) {
        const std::string v = Value(doc, path);
        if (!v.empty()) {
            KT_SetCtlText(window, id, v);
        }
    }
    // Set even when blank, so the rules of the profile shown before do not carry over into this
    // one. Raw keeps their layout.
    KT_SetCtlText(window, kCustomRules, Raw(doc, "strategy_risk.custom_rules"));
    // Only the user's own arming check switches live on; a profile's "live" is reported, never applied.
    KT_SetCheck(window, kLive, 0);
    // The three boxes are always set: a missing flag clears its box, unlike the texts above, which
    // stay when the profile has none.
    KT_SetCheck(window, kUseTools, Flag(Value(doc, "execution.flags.use_tools_quick")));
    KT_SetCheck(window, kBetterPrompt, Flag(Value(doc, "execution.flags.use_betterprompt_quick")));
    KT_SetCheck(window, kMultiVote, Flag(Value(doc, "execution.flags.use_multivote_quick")));
}

void ShowPairSelection(HWND window, int32_t doc) {
    S& s = KT_Settings();
    // The settings field and the check box are set from one value. Changing just one of them would
    // let the screen and the next run disagree.
    s.pair_mode = PairMode(ValueOrRoot(doc, "execution.pair_selection.mode", "pair_select_mode"));
    KT_SetCheck(window, kAiPair, s.pair_mode == "ai" ? 1 : 0);
    s.pair_override =
        INT_KT_NormalizePairText(ValueOrRoot(doc, "execution.pair_selection.override_pair", "pair_override"));
    s.pair_whitelist =
        INT_KT_NormalizeCsvList(ValueOrRoot(doc, "execution.pair_selection.whitelist_csv", "pair_whitelist"));
    // The normalised text is shown, so the user sees the form that will be used and not the raw
    // text from the file.
    KT_SetCtlText(window, kPairOverride, s.pair_override);
    KT_SetCtlText(window, kPairWhitelist, s.pair_whitelist);
    const std::string reschedule = ValueOrRoot(doc, "schedule.allow_model_reschedule", "allow_model_reschedule");
    if (!reschedule.empty()) {
        s.allow_model_reschedule = Flag(reschedule);
    }
    // Outside the condition on purpose: when the profile holds no value, the box is still brought
    // in line with the setting that stays in force.
    KT_SetCheck(window, kAskAiWake, s.allow_model_reschedule);
}

void TakeSchedule(int32_t doc) {
    S& s = KT_Settings();
    const std::string mode = Value(doc, "schedule.mode");
    // Schedule fields go into the settings alone. A blank value leaves the present setting, as it
    // does for the other fields read here.
    if (!mode.empty()) {
        s.schedule_mode = plain::Lower(mode);
    }
    const std::string every = Value(doc, "schedule.every_minutes");
    if (!every.empty()) {
        // The same lower limit as for the console's box: a stored "2" becomes "10", "30" stays
        // "30".
        s.interval_text = IntervalText(every);
    }
    for (const TextKey& k : kScheduleTexts) {
        const std::string v = Value(doc, k.path);
        if (!v.empty()) {
            s.*k.field = v;
        }
    }
    const std::string runNow = Value(doc, "schedule.run_now_after_save");
    if (!runNow.empty()) {
        s.run_now_after_save = Flag(runNow);
    }
}

void TakeIqAndWinner(int32_t doc) {
    S& s = KT_Settings();
    for (const WordKey& k : kIqWords) {
        const std::string v = Value(doc, k.path);
        if (!v.empty()) {
            // Each word passes through its own normaliser, so the settings do not receive an
            // unchecked word from a hand-edited file.
            s.*k.field = k.normalise(v);
        }
    }
    for (const CountKey& k : kIqCounts) {
        const std::string v = Value(doc, k.path);
        if (!v.empty()) {
            s.*k.field = k.flag ? Flag(v) : Count(v);
        }
    }
    const std::string stage = Value(doc, "execution.promotion.state");
    if (!stage.empty()) {
        // The live stage has been lowered by this point, provided INT_KT_ProfileEnsureDefaults ran
        // first, as it does in a load.
        s.promotion_state = KT_MicroNormalizePromotionState(stage);
    }
    const std::string winner = Lower(Value(doc, "execution.winner.profile_key"));
    if (winner.empty()) {
        KT_CurrentDecisionPresetKey();
    } else {
        s.winner_profile_key = winner;
        // Derived again from the key; the name stored in the file is not used, so a stale or
        // hand-edited title cannot stand beside a different key.
        s.winner_profile_name = KT_DecisionPresetTitle(winner);
    }
    // Replaced even when blank, because an earlier profile's scorecard would describe a different
    // winner.
    s.winner_scorecard = Value(doc, "execution.winner.scorecard_json");
}

void TakePaperAndGuard(int32_t doc) {
    S& s = KT_Settings();
    for (const AmountKey& k : kPaperAmounts) {
        const std::string v = Value(doc, k.path);
        if (!v.empty()) {
            s.*k.field = Number(v);
        }
    }
    const std::string funding = Lower(Value(doc, "execution.paper.funding_source"));
    // Funding source, snapshot and warning state always follow the profile. Keeping the old values
    // would attach one profile's funding to another.
    s.paper_funding_source = funding.empty() ? "manual" : funding;
    s.paper_funding_snapshot = Value(doc, "execution.paper.funding_snapshot");
    s.live_warning_state = Value(doc, "execution.live_warning_state");
    // Reads back the text that KT_TouchedFlagsJson writes. The six fields are passed in the same
    // order as there; swapping two would go unnoticed by the compiler, since all have the same
    // type.
    INT_KT_ParseTouchedFlags(Value(doc, "strategy_risk.auto_state"), s.strategy_preset_touched, s.mm_preset_touched,
                             s.risk_touched, s.max_drawdown_touched, s.leverage_touched, s.custom_prompt_touched);
    G& g = KT_Guard();
    for (const GuardAmountKey& k : kGuardAmounts) {
        const std::string v = Value(doc, k.path);
        if (!v.empty()) {
            g.*k.field = Number(v);
        }
    }
    for (const GuardCountKey& k : kGuardCounts) {
        const std::string v = Value(doc, k.path);
        if (!v.empty()) {
            g.*k.field = k.flag ? Flag(v) : Count(v);
        }
    }
}

void TakeContract(int32_t doc) {
    // Starts from the values in force, so a key missing from the profile keeps its present value,
    // and the four are then handed over together.
    KT_MicroContractValues c = KT_MicroGetContractSettings();
    const std::string prefix = kContractPrefix;
    const std::string edge = Value(doc, prefix + "micro_edge_buffer_bps");
    const std::string hold = Value(doc, prefix + "min_expected_hold_hours");
    const std::string cooldown = Value(doc, prefix + "pair_cooldown_hours");
    const std::string score = Value(doc, prefix + "candidate_score_min");
    c.edgeBufferBps = edge.empty() ? c.edgeBufferBps : Number(edge);
    c.minExpectedHoldHours = hold.empty() ? c.minExpectedHoldHours : Number(hold);
    c.pairCooldownHours = cooldown.empty() ? c.pairCooldownHours : Count(cooldown);
    c.candidateScoreMin = score.empty() ? c.candidateScoreMin : Number(score);
    KT_MicroSetContractSettings(c);
}

void TakeLearning(int32_t doc) {
    KT_LearningSettings l = KT_Learning_GetSettings();
    // Captures the document by value, which is just its handle, and writes the field through a
    // reference. A blank value leaves the copy as it was.
    const auto flag = [doc](const char* path, int32_t& field) {
        const std::string v = Value(doc, path);
        if (!v.empty()) {
            field = Flag(v);
        }
    };
    const auto count = [doc](const char* path, int32_t& field) {
        const std::string v = Value(doc, path);
        if (!v.empty()) {
            field = Count(v);
        }
    };
    flag("learning.enabled", l.enabled);
    flag("learning.use_iq", l.use_iq);
    flag("learning.apply_to_prompt", l.apply_to_prompt);
    flag("learning.auto_after_manual_paper_run", l.auto_after_run_once);
    count("learning.lookback_trades", l.lookback_trades);
    count("learning.rounds", l.rounds);
    const std::string strategy = Lower(Value(doc, "learning.strategy"));
    l.strategy = strategy.empty() ? l.strategy : strategy;
    const std::string chain = Value(doc, "learning.iq_chain_csv");
    l.iq_chain = chain.empty() ? l.iq_chain : INT_KT_NormalizeCsvList(chain);
    KT_Learning_SetSettings(l);
    // Runs after the settings are stored because it takes no argument and works on the stored
    // ones. Counts from the file are therefore passed on unchecked above.
    KT_Learning_NormalizeSettings();
}

// The strategy's identity for the rest of the run follows the loaded profile; a profile can lower the promotion
// stage this way, never raise it to live (the normaliser has refused that already).
void TakeMicroIdentity() {
    const S& s = KT_Settings();
    // These setters read what earlier steps put into the settings: the version from
    // ShowModelsAndMarket, the strategy key from ShowStrategyAndFlags and the stage from
    // TakeIqAndWinner. Run before them, this would apply the previous profile's identity.
    KT_MicroSetCurrentProfileVersion(KT_MicroNormalizeProfileVersion(s.profile_version));
    // A blank key leaves the current strategy in place instead of setting an empty one.
    if (!plain::Trim(s.strategy_key).empty()) {
        KT_MicroSetCurrentStrategyKey(s.strategy_key);
    }
    KT_MicroSetCurrentPromotionState(KT_MicroNormalizePromotionState(s.promotion_state));
}

template <size_t N>
void CopyWhenSet(KT_Text<N>& field, const std::string& value) {
    // Tests the trimmed text, so a value of spaces cannot erase what the form state already holds.
    // The template covers the fields' different widths.
    if (!plain::Trim(value).empty()) {
        field = plain::Trim(value);
    }
}

void FormStateScheduleAndStrategy(int32_t doc, KT_FormState& f) {
    CopyWhenSet(f.timer_name, Value(doc, "meta.timer_name"));
    CopyWhenSet(f.pair, Value(doc, "market_universe.primary_pair"));
    CopyWhenSet(f.timeframe, Value(doc, "market_universe.primary_timeframe"));
    CopyWhenSet(f.schedule_mode, plain::Lower(Value(doc, "schedule.mode")));
    CopyWhenSet(f.run_at, Value(doc, "schedule.run_at"));
    // Follows the same preference and the same lower limit as the console's interval box, so the
    // record and the screen show one interval: "3" gives 10 in both.
    std::string interval = Value(doc, "schedule.interval_minutes");
    if (interval.empty()) {
        interval = Value(doc, "schedule.every_minutes");
    }
    if (!interval.empty()) {
        f.interval_minutes = Count(IntervalText(interval));
    }
    CopyWhenSet(f.daily_time, Value(doc, "schedule.daily_time"));
    CopyWhenSet(f.weekdays, Value(doc, "schedule.weekdays_csv"));
    CopyWhenSet(f.hour_start, Value(doc, "schedule.hour_start"));
    CopyWhenSet(f.hour_end, Value(doc, "schedule.hour_end"));
    CopyWhenSet(f.strategy_preset, Value(doc, "strategy_risk.strategy_preset"));
    CopyWhenSet(f.mm_preset, Value(doc, "strategy_risk.mm_preset"));
    // Saves write this key in both places, so the root copy matters only for a file whose nested
    // value is blank.
    CopyWhenSet(f.promotion_readiness, ValueOrRoot(doc, "execution.promotion.readiness", "promotion_readiness"));
    CopyWhenSet(f.stage_state_json, Value(doc, "operator.stage_state_json"));
    const std::pair<double KT_FormState::*, const char*> amounts[] = {
        {&KT_FormState::risk_pct, "strategy_risk.risk_pct"},
        {&KT_FormState::max_drawdown_pct, "strategy_risk.max_dd_pct"},
        {&KT_FormState::leverage, "strategy_risk.leverage_cap"}};
    for (const auto& [field, path] : amounts) {
        const std::string v = Value(doc, path);
        if (!v.empty()) {
            // The form state holds these as numbers, while the console keeps the typed text. Both
            // come from the same stored string.
            f.*field = Number(v);
        }
    }
    const std::string rules = Raw(doc, "strategy_risk.custom_rules");
    if (!plain::Trim(rules).empty()) {
        // Blank is judged on the trimmed text, but the text is stored untrimmed to keep the user's
        // layout.
        f.custom_prompt = rules;
    }
}

void FormStateExecution(int32_t doc, KT_FormState& f) {
    // Set without looking at the document, and both fields together, so the record cannot say live
    // in one and paper in the other.
    f.live = 0;
    f.execution_mode = "paper";
    const std::string tools = Value(doc, "execution.flags.use_tools_quick");
    if (!tools.empty()) {
        f.use_iqtools = Flag(tools);
    }
    const std::string reschedule = ValueOrRoot(doc, "schedule.allow_model_reschedule", "allow_model_reschedule");
    if (!reschedule.empty()) {
        f.allow_model_reschedule = Flag(reschedule);
    }
    // Replaced on every load, like the console's own pair fields, so the pair choice of an earlier
    // profile does not stay behind.
    f.pair_mode = PairMode(ValueOrRoot(doc, "execution.pair_selection.mode", "pair_select_mode"));
    f.pair_override =
        INT_KT_NormalizePairText(ValueOrRoot(doc, "execution.pair_selection.override_pair", "pair_override"));
    f.pair_whitelist =
        INT_KT_NormalizeCsvList(ValueOrRoot(doc, "execution.pair_selection.whitelist_csv", "pair_whitelist"));
    CopyWhenSet(f.paper_funding_source, Lower(Value(doc, "execution.paper.funding_source")));
    CopyWhenSet(f.paper_funding_snapshot, Value(doc, "execution.paper.funding_snapshot"));
    CopyWhenSet(f.live_warning_state, Value(doc, "execution.live_warning_state"));
    INT_KT_ParseTouchedFlags(Value(doc, "strategy_risk.auto_state"), f.strategy_preset_touched, f.mm_preset_touched,
                             f.risk_touched, f.max_drawdown_touched, f.leverage_touched, f.custom_prompt_touched);
}

void FormStateIq(int32_t doc, KT_FormState& f) {
    const std::string exec = Value(doc, "execution.iq.exec_mode");
    if (!exec.empty()) {
        // Uses the normalisers named in the settings table, so the form state and the settings
        // agree on the word. A changed normaliser has to be changed in both places.
        f.iq_exec_mode = INT_KT_NormalizeIqExecMode(exec);
    }
    const std::string chain = Value(doc, "execution.iq.chain_csv");
    if (!chain.empty()) {
        f.iq_chain = INT_KT_NormalizeCsvList(chain);
    }
    const std::string direct = Value(doc, "execution.iq.use_direct_lm");
    if (!direct.empty()) {
        f.use_direct = Flag(direct);
    }
    const std::string guard = Value(doc, "execution.iq.guard_profile");
    if (!guard.empty()) {
        f.iq_guard_profile = IQGuard_NormalizeProfile(guard);
    }
    const std::string winner = Lower(Value(doc, "execution.winner.profile_key"));
    if (!winner.empty()) {
        f.winner_profile_key = winner;
        // The title comes from the key and not from the file, as it does for the settings, so the
        // two records carry the same name.
        f.winner_profile_name = KT_DecisionPresetTitle(winner);
    }
}

}  // namespace

void INT_KT_SetProfileBindingHooks(const KT_ProfileBindingHooks& hooks) {
    // Stores a copy, so the caller's struct may go out of scope. The functions the pointers refer
    // to must stay available for as long as the console runs.
    g_hooks = hooks;
}

std::string KT_TouchedFlagsJson() {
    const S& s = KT_Settings();
    const std::pair<const char*, int32_t> flags[] = {
        {"strategy_preset_touched", s.strategy_preset_touched},
        {"mm_preset_touched", s.mm_preset_touched},
        {"risk_touched", s.risk_touched},
        {"max_drawdown_touched", s.max_drawdown_touched},
        {"leverage_touched", s.leverage_touched},
        {"custom_prompt_touched", s.custom_prompt_touched},
    };
    std::string json;
    for (const auto& [name, flag] : flags) {
        // The opening brace is added with the first item and a comma with every later one. With
        // the first flag set, the text starts {"strategy_preset_touched":1,"mm_preset_touched":.
        // The names are fixed words that need no escaping.
        json += (json.empty() ? "{\"" : ",\"") + std::string(name) + "\":" + FlagText(flag);
    }
    return json + "}";
}

// The combo never ends empty: with no profile files it holds "Default".
void INT_KT_FillProfileCombo(HWND window, const std::string& wanted) {
    const HWND combo = ProfileCombo(window);
    if (combo == nullptr) {
        return;
    }
    // Comes before the folder is listed, so any profile file it adds is already in the list.
    INT_KT_EnsureBuiltInProfiles();
    // Emptied before it is filled again. Without this, each save and load would add every name
    // once more.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    std::vector<std::wstring> names = ListProfileNames(INT_KT_ProfileFolder());
    if (names.empty()) {
        names.push_back(L"Default");
    }
    for (const std::wstring& name : names) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    std::wstring name = plain::Trim(plain::Wide(wanted));
    if (name.empty()) {
        name = L"Default";
    }
    const LRESULT found =
        SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    if (found >= 0) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
    } else {
        // Reached when the wanted name has no file yet. It is shown as typed text, ready for a
        // save under that name.
        SetWindowTextW(combo, name.c_str());
    }
}

// The file is replaced in one atomic swap. A file that exists but cannot be read (locked, or not a profile) is
// never replaced: whatever it holds may be the user's only copy, so the save is refused and says so.
void INT_KT_SaveProfileFromForm(HWND window) {
    const std::string name = ProfileNameOf(window);
    const std::string path = INT_KT_ProfilePath(name);
    // Fills missing state before the settings are read into the document, so a save made early in
    // a session does not store unset fields.
    INT_KT_EnsureStateDefaults();
    int32_t earlierHandle = 0;
    const KT_ProfileFile earlierState = INT_KT_ProfileReadFile(path, earlierHandle);
    // Takes ownership at once, so the early returns below free the earlier document without
    // further code.
    const JsonDoc earlier(earlierHandle);
    // A blank file passes this test and is replaced below; nothing is merged from it, as its
    // handle is 0.
    if (earlierState == KT_ProfileFile::kUnreadable && WhyUnreadable(path) != Unreadable::kBlank) {
        INT_KT_AppendResult(window, "[Profile] Save refused: " + name +
                                        " exists but cannot be read; fix or remove the file, then save again.");
        return;
    }
    const JsonDoc doc = TIQ_NewObjectDoc();
    if (!doc) {
        return;
    }
    INT_KT_ProfileFromConsole(window, doc.get(), name);
    KeepEarlierFile(doc.get(), earlier.get());
    // After the merge, because the kept members can bring back values that need checking, and
    // because this step removes live claims from both sources.
    INT_KT_ProfileEnsureDefaults(doc.get(), name);
    // A file that appeared since it was read is not replaced unseen.
    const int32_t replace = earlierState == KT_ProfileFile::kMissing ? 0 : 1;
    if (INT_KT_ProfileWriteFile(path, doc.get(), replace) != 1) {
        INT_KT_AppendResult(window, "[Profile] Save failed: " + name);
        return;
    }
    // The list is rebuilt so that a newly saved name appears in it and is selected.
    INT_KT_FillProfileCombo(window, name);
    INT_KT_AppendResult(window, "[Profile] Saved: " + name);
}

void INT_KT_LoadProfileToForm(HWND window) {
    const std::string name = ProfileNameOf(window);
    const std::string path = INT_KT_ProfilePath(name);
    int32_t handle = 0;
    const KT_ProfileFile state = INT_KT_ProfileReadFile(path, handle);
    const JsonDoc doc(handle);
    if (state == KT_ProfileFile::kMissing) {
        INT_KT_AppendResult(window, "[Profile] Not found: " + name);
        return;
    }
    if (state == KT_ProfileFile::kUnreadable) {
        // The reason is looked up only for the message. In all three cases the file and the
        // console stay as they are.
        const Unreadable why = WhyUnreadable(path);
        INT_KT_AppendResult(window, why == Unreadable::kBlank        ? "[Profile] Empty file: " + name
                                    : why == Unreadable::kCannotRead ? "[Profile] Cannot read: " + name
                                                                     : "[Profile] Invalid JSON: " + name);
        return;
    }
    // Before the claims are read, because a flat file keeps its live switch under "live_exec" and
    // it becomes "execution.mode" in this step.
    const bool migrated = INT_KT_ProfileMigrateToV2(doc.get(), name) == 1;
    // Has to sit between migration and the normaliser, which clears the stored stage and warning
    // answer. One line later, those two claims could no longer be reported.
    const std::string claims = LiveClaims(doc.get());
    INT_KT_ProfileEnsureDefaults(doc.get(), name);
    {
        // The braces end this object's life right after the console has been filled, so it does
        // not reach the form-state steps below.
        const KT_ProgrammaticWrites own;
        INT_KT_ProfileToConsole(window, doc.get());
    }
    KT_FormState form;
    // Without a form state there is nothing to overlay, so one is captured from the console, which
    // already shows the profile. Otherwise the profile's values are laid over the existing record
    // and the rest of it is kept.
    if (!INT_KT_ReadFormState(window, form)) {
        INT_KT_CaptureFormState(window, "profile:" + name);
    } else {
        INT_KT_ProfileToFormState(doc.get(), form);
        INT_KT_CommitFormState(form, "profile:" + name);
        INT_KT_ShowCommittedFormState(window);
    }
    // A failed write-back is silent: the console shows the migrated settings, the file waits for the next save.
    if (migrated && INT_KT_ProfileWriteFile(path, doc.get(), 1) == 1) {
        INT_KT_AppendResult(window, "[Profile] Migrated to schema v2: " + name);
    }
    INT_KT_EnsureStateDefaults();
    ShowIqOptions(window);
    INT_KT_ShowExecutionBalance(window);
    UpdateReadiness(window);
    INT_KT_FillProfileCombo(window, name);
    // Reported near the end, so the user learns that the profile asked for live trading even
    // though the console shows paper.
    if (!claims.empty()) {
        INT_KT_AppendResult(window, "[Profile] Not applied from " + name + ": " + claims +
                                        ". Live trading stays off until you arm it yourself.");
    }
    INT_KT_AppendResult(window, "[Profile] Loaded (schema v2): " + name);
}

// Writes into an empty document every key the console manages, in the file's order.
void INT_KT_ProfileFromConsole(HWND window, int32_t doc, const std::string& name) {
    if (doc <= 0) {
        return;
    }
    // The document should be new and empty: the Put functions overwrite what they find, and keys
    // from an earlier file are merged in afterwards by the save.
    PutMeta(window, doc, name);
    PutControls(window, doc);
    PutSchedule(window, doc);
    PutStrategy(window, doc);
    PutExecution(window, doc);
    PutIqAndWinner(window, doc);
    PutPaperAndGuard(doc);
    PutContractAndLearning(doc);
    // Marks the profile as usable on the current venue. The key is a full path, so it bypasses
    // Put.
    TIQ_SetStr(doc, INT_KT_VenueEnabledKey(), "1");
}

// Shows a normalised profile. A value counts as set when it is not blank; unset values leave the console as it is,
// except the texts the profile always owns (custom rules, pair override and whitelist, funding, warning state).
void INT_KT_ProfileToConsole(HWND window, int32_t doc) {
    if (doc <= 0) {
        return;
    }
    // Expects a document that has been through INT_KT_ProfileEnsureDefaults. This function does
    // not refuse a stored live stage itself, so a raw file passed in here would bring it into the
    // settings.
    ShowModelsAndMarket(window, doc);
    ShowStrategyAndFlags(window, doc);
    ShowPairSelection(window, doc);
    TakeSchedule(doc);
    TakeIqAndWinner(doc);
    TakePaperAndGuard(doc);
    TakeContract(doc);
    TakeLearning(doc);
    // Last of the profile steps, because it publishes the version, strategy key and stage that the
    // steps above have collected in the settings.
    TakeMicroIdentity();
    INT_KT_ResetTodayStats(window);
}

// The form-state fields a profile sets, each only when set and cut to the field's width. The record is always
// paper: a profile's live mode is a preference that the user's own arming must confirm.
void INT_KT_ProfileToFormState(int32_t doc, KT_FormState& form) {
    if (doc <= 0) {
        return;
    }
    // The three parts write separate groups of fields and read nothing from one another; the
    // caller decides when the changed record is committed.
    FormStateScheduleAndStrategy(doc, form);
    FormStateExecution(doc, form);
    FormStateIq(doc, form);
}
