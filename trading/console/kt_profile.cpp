// Trading profile files: location, migration of the older flat layout and the normaliser. Stateless apart from
// the venue and console settings it reads; any thread that owns the document.
#include "trading/console/kt_profile.h"

#include "config/atomic_file.h"
#include "config/file_utils.h"
#include "core/plain_text.h"
#include "json/json_doc.h"
#include "json/load.h"
#include "json/node.h"
#include "trading/console/kt_form_state.h"
#include "trading/console/kt_profile_templates.h"
#include "trading/console/kt_settings.h"
#include "trading/console/kt_vocab.h"
#include "trading/hub/presets/winner_presets.h"
#include "trading/hub/strategy/swing_identity.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Brings a profile document of either layout into the shape the console uses. Migration copies
// flat root keys to nested paths, then the normaliser stamps the meta data, fills blanks, clamps
// two counts and takes out stored live arming. Migration has to run first: the normaliser stamps
// schema version 2, which turns migration off, and it fills paths that migration writes only while
// they are blank. Values travel as trimmed strings through the small read and set helpers, so a
// value of spaces counts as unset. The file functions at the end read a document in and swap it
// out to disk.
struct OlderKey {
    const char* older;
    const char* path;  // under "profile."
};

// In the order migration applies them; the execution mode is migrated between the strategy keys and the flags.
const OlderKey kOlderBeforeMode[] = {
    {"timer_name", "meta.timer_name"},
    {"provider", "models.provider"},
    {"model_a", "models.primary"},
    {"model_b", "models.secondary"},
    {"pair", "market_universe.primary_pair"},
    {"timeframe", "market_universe.primary_timeframe"},
    {"sched_mode", "schedule.mode"},
    {"run_at", "schedule.run_at"},
    {"interval_minutes", "schedule.interval_minutes"},
    {"every_min", "schedule.every_minutes"},
    {"daily_time", "schedule.daily_time"},
    {"weekdays", "schedule.weekdays_csv"},
    {"hour_start", "schedule.hour_start"},
    {"hour_end", "schedule.hour_end"},
    {"run_now", "schedule.run_now_after_save"},
    {"allow_model_reschedule", "schedule.allow_model_reschedule"},
    {"strategy_preset", "strategy_risk.strategy_preset"},
    {"mm_preset", "strategy_risk.mm_preset"},
    {"risk_pct", "strategy_risk.risk_pct"},
    {"max_dd_pct", "strategy_risk.max_dd_pct"},
    {"leverage", "strategy_risk.leverage_cap"},
    {"custom_prompt", "strategy_risk.custom_rules"},
};

// Applied after the execution mode has been settled. The older names on the left are root keys of
// the flat file; they are copied, not removed, so they stay in the migrated document beside the
// nested ones.
const OlderKey kOlderAfterMode[] = {
    {"use_tools", "execution.flags.use_tools_quick"},
    {"use_betterprompt", "execution.flags.use_betterprompt_quick"},
    {"use_multivote", "execution.flags.use_multivote_quick"},
    {"pair_select_mode", "execution.pair_selection.mode"},
    {"pair_override", "execution.pair_selection.override_pair"},
    {"pair_whitelist", "execution.pair_selection.whitelist_csv"},
    {"iq_exec_mode", "execution.iq.exec_mode"},
    {"iq_chain", "execution.iq.chain_csv"},
    {"iq_use_direct", "execution.iq.use_direct_lm"},
    {"iq_use_tools", "execution.iq.use_tools"},
    {"iq_guard_profile", "execution.iq.guard_profile"},
    {"iq_soft_timeout", "execution.iq.soft_timeout_seconds"},
    {"iq_delay_until_free", "execution.iq.delay_until_free"},
    {"iq_cot_steps", "execution.iq.params.cot_steps"},
    {"iq_self_iters", "execution.iq.params.self_iters"},
    {"iq_self_qual", "execution.iq.params.self_quality"},
    {"iq_mv_votes", "execution.iq.params.multivote_count"},
    {"iq_mv_mode", "execution.iq.params.multivote_mode"},
    {"iq_val_max", "execution.iq.params.validate_attempts"},
    {"iq_val_type", "execution.iq.params.validate_type"},
    {"iq_cross_max", "execution.iq.params.cross_rounds"},
    {"iq_ens_count", "execution.iq.params.ensemble_aspects"},
    {"iq_ens_merge", "execution.iq.params.ensemble_merge"},
    {"iq_deb_rounds", "execution.iq.params.debate_rounds"},
    {"iq_deb_conclusion", "execution.iq.params.debate_conclusion"},
    {"paper_start_balance", "portfolio_mm.paper.start_balance"},
    {"paper_fee_bps", "portfolio_mm.paper.fee_bps"},
    {"paper_slippage_bps", "portfolio_mm.paper.slippage_bps"},
    {"paper_min_notional", "portfolio_mm.paper.min_notional"},
    {"guard_max_daily_loss_pct", "portfolio_mm.guardrails.max_daily_loss_pct"},
    {"guard_max_daily_loss_usd", "portfolio_mm.guardrails.max_daily_loss_usd"},
    {"guard_max_consecutive_losses", "portfolio_mm.guardrails.max_consecutive_losses"},
    {"guard_max_trades_per_day", "portfolio_mm.guardrails.max_trades_per_day"},
    {"guard_cooldown_minutes", "portfolio_mm.guardrails.cooldown_minutes_after_loss"},
    {"guard_hard_stop", "portfolio_mm.guardrails.hard_stop_after_limit"},
    {"learning_enabled", "learning.enabled"},
    {"learning_strategy", "learning.strategy"},
    {"learning_lookback_trades", "learning.lookback_trades"},
    {"learning_rounds", "learning.rounds"},
    {"learning_use_iq", "learning.use_iq"},
    {"learning_iq_chain", "learning.iq_chain_csv"},
    {"learning_apply_prompt", "learning.apply_to_prompt"},
    {"learning_auto_after_run_once", "learning.auto_after_manual_paper_run"},
};

// One fallback value. Values are text even for counts and switches, because the whole document
// keeps its values as strings.
struct Default {
    const char* path;  // under "profile."
    const char* value;
};

// Filled when empty, in this order, after the market and schedule keys (interval_minutes copies every_minutes).
const Default kLearningAndIqDefaults[] = {
    {"learning.strategy", "aar_pdca"},
    {"learning.iq_chain_csv", "betterprompt,multivote"},
    {"execution.iq.exec_mode", "auto"},
    {"execution.iq.chain_csv", "betterprompt,multivote"},
    {"execution.iq.guard_profile", "legacy_inproc"},
    {"execution.iq.soft_timeout_seconds", "0"},
    {"execution.iq.delay_until_free", "0"},
    {"execution.pair_selection.mode", "manual"},
    {"execution.pair_selection.override_pair", ""},
    {"execution.pair_selection.whitelist_csv", ""},
    {"execution.iq.params.cot_steps", "6"},
    {"execution.iq.params.self_iters", "2"},
    {"execution.iq.params.self_quality", "75"},
    {"execution.iq.params.multivote_count", "3"},
    {"execution.iq.params.multivote_mode", "synthesize"},
    {"execution.iq.params.validate_attempts", "2"},
    {"execution.iq.params.validate_type", "all"},
    {"execution.iq.params.cross_rounds", "2"},
    {"execution.iq.params.ensemble_aspects", "3"},
    {"execution.iq.params.ensemble_merge", "sequential"},
    {"execution.iq.params.debate_rounds", "2"},
    {"execution.iq.params.debate_conclusion", "both"},
};

// Filled near the end of the normaliser. These are starting values for blank keys and not limits:
// a stored 50 trades per day is kept as it is, since nothing here clamps it.
const Default kLimitDefaults[] = {
    {"execution.promotion.readiness", ""},
    {"portfolio_mm.guardrails.max_daily_loss_pct", "5"},
    {"portfolio_mm.guardrails.max_daily_loss_usd", "0"},
    {"portfolio_mm.guardrails.max_consecutive_losses", "4"},
    {"portfolio_mm.guardrails.max_trades_per_day", "30"},
    {"portfolio_mm.guardrails.cooldown_minutes_after_loss", "20"},
    {"portfolio_mm.guardrails.hard_stop_after_limit", "1"},
    {"strategy_risk.micro_contract.micro_edge_buffer_bps", "35"},
    {"strategy_risk.micro_contract.min_expected_hold_hours", "12"},
    {"strategy_risk.micro_contract.pair_cooldown_hours", "24"},
    {"strategy_risk.micro_contract.candidate_score_min", "54"},
};

// Takes a path from the document root, so migration can use it for flat keys as well as for full
// "profile." paths. Trimming here is what makes a blank value compare as empty everywhere else.
std::string Read(int32_t doc, const std::string& path) {
    return plain::Trim(TIQ_Str(doc, path));
}

// Prepends "profile.", so callers must pass the path without it. A full path would be looked up
// under "profile.profile.".
std::string ReadProfile(int32_t doc, const std::string& path) {
    return Read(doc, "profile." + path);
}

void SetProfile(int32_t doc, const std::string& path, const std::string& value) {
    TIQ_SetStr(doc, "profile." + path, value);
}

// Keeps whatever the user stored, valid or not; only a blank value is replaced. Checking for
// allowed words or ranges is left to NormalizeModes and ClampCount.
void FillWhenEmpty(int32_t doc, const std::string& path, const std::string& value) {
    if (ReadProfile(doc, path).empty()) {
        SetProfile(doc, path, value);
    }
}

// Member values that exist only as text are rewritten as text, so an empty default also replaces a hand-edited
// number or object that reads as empty.
void FillDefaults(int32_t doc, const Default* first, const Default* last) {
    for (const Default* d = first; d != last; ++d) {
        FillWhenEmpty(doc, d->path, d->value);
    }
}

// A blank value counts as 0, which is why ClampCount also serves as the default for a count that
// was never stored.
int32_t ReadCount(int32_t doc, const std::string& path) {
    return INT_KT_RoundToInt(TIQ_LeadingNumber(ReadProfile(doc, path)));
}

// The floor and the value used below it are separate. With low 10, lowValue 80 and high 500, a
// stored 5 or a blank becomes 80, 900 becomes 500, and 120 stays 120.
void ClampCount(int32_t doc, const std::string& path, int32_t low, int32_t lowValue, int32_t high) {
    int32_t count = ReadCount(doc, path);
    if (count < low) {
        count = lowValue;
    } else if (count > high) {
        count = high;
    }
    // Written back even when the count was in range, so text with anything after the number is
    // reduced to plain digits.
    SetProfile(doc, path, std::to_string(count));
}

// Version, platform and update time are overwritten on every pass, while name and creation time
// are filled only when blank. A profile therefore keeps its first creation time through later
// loads and saves.
void StampMeta(int32_t doc, const std::string& name) {
    SetProfile(doc, "meta.schema_version", "2");
    SetProfile(doc, "meta.platform", INT_KT_CurrentVenue());
    FillWhenEmpty(doc, "meta.name", name);
    // Read once, so a new document gets the same creation and update time.
    const std::string now = INT_KT_ProfileTimeStamp();
    FillWhenEmpty(doc, "meta.created_at", now);
    SetProfile(doc, "meta.updated_at", now);
}

// The comparison ignores case but the stored spelling is left alone, so "LIVE" passes and stays
// "LIVE". Later readers have to lower the text themselves. A blank or unknown mode falls to paper,
// the mode that places no live orders.
void NormalizeModes(int32_t doc) {
    const std::string execution = plain::Lower(ReadProfile(doc, "execution.mode"));
    if (execution != "paper" && execution != "live") {
        SetProfile(doc, "execution.mode", "paper");
    }
    const std::string schedule = plain::Lower(ReadProfile(doc, "schedule.mode"));
    if (schedule != "once" && schedule != "interval" && schedule != "daily" && schedule != "weekly") {
        SetProfile(doc, "schedule.mode", "interval");
    }
}

void FillMarketAndSchedule(int32_t doc) {
    if (ReadProfile(doc, "market_universe.primary_pair").empty()) {
        SetProfile(doc, "market_universe.primary_pair", INT_KT_CurrentPair());
    }
    FillWhenEmpty(doc, "market_universe.primary_timeframe", "15m");
    FillWhenEmpty(doc, "schedule.every_minutes", "15");
    // Depends on the line above having filled every_minutes. A stored every_minutes of "30" with a
    // blank interval gives "30"; with both blank, both end as "15".
    FillWhenEmpty(doc, "schedule.interval_minutes", ReadProfile(doc, "schedule.every_minutes"));
    FillWhenEmpty(doc, "schedule.daily_time", "09:00");
    FillWhenEmpty(doc, "schedule.weekdays_csv", "mon,tue,wed,thu,fri");
    FillWhenEmpty(doc, "schedule.hour_start", "8");
    FillWhenEmpty(doc, "schedule.hour_end", "22");
    FillWhenEmpty(doc, "schedule.allow_model_reschedule", "1");
}

// Derives the key from the IQ chain and the debate conclusion, so it must run after the IQ
// defaults. On a blank document it works from "betterprompt,multivote" and "both".
void FillWinnerPreset(int32_t doc) {
    if (ReadProfile(doc, "execution.winner.profile_key").empty()) {
        SetProfile(doc, "execution.winner.profile_key",
                   KT_DecisionPresetChain(ReadProfile(doc, "execution.iq.chain_csv"),
                                          ReadProfile(doc, "execution.iq.params.debate_conclusion")));
    }
    if (ReadProfile(doc, "execution.winner.profile_name").empty()) {
        // The key is read back from the document, so the title matches whether the key was stored
        // earlier or derived just above.
        SetProfile(doc, "execution.winner.profile_name",
                   KT_DecisionPresetTitle(ReadProfile(doc, "execution.winner.profile_key")));
    }
}

void FillIdentity(int32_t doc) {
    FillWhenEmpty(doc, "meta.profile_version", KT_MicroDefaultProfileVersion());
    // Derived from the preset only while blank. A stored key stays even if the preset text was
    // changed by hand afterwards.
    FillWhenEmpty(doc, "strategy_risk.strategy_key",
                  KT_MicroNormalizeStrategyKey(ReadProfile(doc, "strategy_risk.strategy_preset")));
    FillWhenEmpty(doc, "execution.promotion.state", "paper_only");
}

// Live trading is armed only by the user in this process, through the live gate. A stored "live_enabled" stage
// falls back to the review stage and a stored "acknowledged" warning answer is dropped, so that neither a saved
// nor a hand-made file can claim either.
void RefuseStoredLiveArming(int32_t doc) {
    // Compared after normalising, so any spelling that the normaliser maps to "live_enabled" is
    // caught too, not just the exact word.
    if (KT_MicroNormalizePromotionState(ReadProfile(doc, "execution.promotion.state")) == "live_enabled") {
        SetProfile(doc, "execution.promotion.state", "live_review_required");
    }
    if (plain::Lower(ReadProfile(doc, "execution.live_warning_state")) == "acknowledged") {
        SetProfile(doc, "execution.live_warning_state", "");
    }
}

}  // namespace

std::string INT_KT_SanitizeProfileName(const std::string& name) {
    std::string safe = plain::Trim(name);
    if (safe.empty()) {
        return "Default";
    }
    // Replaces characters one for one, so the length is unchanged: "a/b.json" becomes "a_b.json"
    // here and "a_b" after the extension is cut below.
    for (char& c : safe) {
        if (std::string("\\/:*?<>|\"").find(c) != std::string::npos) {
            c = '_';
        }
    }
    // The length must exceed five so that something remains in front of the extension. The name
    // ".json" alone has exactly five characters and is kept.
    if (safe.size() > 5 && plain::Upper(safe.substr(safe.size() - 5)) == ".JSON") {
        safe.resize(safe.size() - 5);
    }
    if (!safe.empty() && safe.back() == '.') {
        safe.pop_back();
    }
    // Dropping the final dot can empty the name: "." ends as "Default".
    return safe.empty() ? "Default" : safe;
}

std::string INT_KT_ProfileFolder() {
    const std::string folder = TIQ_ProgramFolder() + "Profiles\\Trading\\" + INT_KT_VenueDisplayName() + "\\";
    // Asking for the folder also creates it, so callers can list it or write into it without a
    // separate step. The result of the call is not checked here; a folder that could not be made
    // shows up later as a failed write.
    UTL_MakeAllDirs(folder);
    return folder;
}

std::string INT_KT_ProfilePath(const std::string& name) {
    return INT_KT_ProfileFolder() + INT_KT_SanitizeProfileName(name) + ".json";
}

// Returns a full path that already starts with "profile.", so it is passed to TIQ_SetStr directly
// and not to the helpers that add the prefix.
std::string INT_KT_VenueEnabledKey() {
    return "profile.venue." + INT_KT_CurrentVenue() + ".enabled";
}

std::string INT_KT_ProfileTimeStamp() {
    return TIQ_LocalDate() + " " + TIQ_LocalTime();
}

int32_t INT_KT_ProfileSchemaVersion(int32_t doc) {
    if (doc <= 0) {
        return 0;
    }
    // A flat file has no such key and reads as 0, which is below 2 and therefore counts as needing
    // migration.
    return INT_KT_RoundToInt(TIQ_LeadingNumber(ReadProfile(doc, "meta.schema_version")));
}

void INT_KT_ProfileMigrateKey(int32_t doc, const std::string& olderKey, const std::string& v2Path) {
    // Both paths are full paths from the root. A nested value that is already there wins over the
    // flat one, so a half-converted file does not lose its newer settings.
    if (doc <= 0 || !Read(doc, v2Path).empty()) {
        return;
    }
    const std::string older = Read(doc, olderKey);
    if (!older.empty()) {
        TIQ_SetStr(doc, v2Path, older);
    }
}

int32_t INT_KT_ProfileMigrateToV2(int32_t doc, const std::string& name) {
    // Makes a second call harmless: once version 2 is stamped at the end, later calls return 0 and
    // change nothing.
    if (doc <= 0 || INT_KT_ProfileSchemaVersion(doc) >= 2) {
        return 0;
    }
    for (const OlderKey& k : kOlderBeforeMode) {
        INT_KT_ProfileMigrateKey(doc, k.older, std::string("profile.") + k.path);
    }
    if (ReadProfile(doc, "execution.mode").empty()) {
        // The flat layout held this as a number. A "live_exec" of "1" gives "live"; "0" or a blank
        // gives "paper". This records a preference and arms nothing.
        SetProfile(doc, "execution.mode", TIQ_LeadingNumber(Read(doc, "live_exec")) != 0 ? "live" : "paper");
    }
    for (const OlderKey& k : kOlderAfterMode) {
        INT_KT_ProfileMigrateKey(doc, k.older, std::string("profile.") + k.path);
    }
    // Stamped after the keys are copied. The two loops do not look at the version, but every later
    // call does.
    SetProfile(doc, "meta.schema_version", "2");
    // Taken from the console's current settings and overwriting what the document held, unlike the
    // normaliser, which fills a profile version only when it is blank.
    SetProfile(doc, "meta.profile_version", KT_MicroNormalizeProfileVersion(KT_Settings().profile_version));
    SetProfile(doc, "meta.platform", INT_KT_CurrentVenue());
    FillWhenEmpty(doc, "meta.name", name);
    SetProfile(doc, "meta.updated_at", INT_KT_ProfileTimeStamp());
    return 1;
}

// Works on a new document as well as a loaded one and can be repeated: a second pass changes
// little beyond the update time. The order matters where one step reads what another filled, as
// the winner preset does with the IQ defaults.
void INT_KT_ProfileEnsureDefaults(int32_t doc, const std::string& name) {
    if (doc <= 0) {
        return;
    }
    StampMeta(doc, name);
    NormalizeModes(doc);
    FillMarketAndSchedule(doc);
    FillDefaults(doc, std::begin(kLearningAndIqDefaults), std::end(kLearningAndIqDefaults));
    ClampCount(doc, "learning.lookback_trades", 10, 80, 500);
    ClampCount(doc, "learning.rounds", 1, 2, 5);
    FillWinnerPreset(doc);
    FillIdentity(doc);
    FillDefaults(doc, std::begin(kLimitDefaults), std::end(kLimitDefaults));
    // Runs after the promotion stage has been filled, so no earlier step can put a live claim
    // back.
    RefuseStoredLiveArming(doc);
    // Switches on the current venue alone; the switches of other venues in the same document are
    // not touched.
    TIQ_SetStr(doc, INT_KT_VenueEnabledKey(), "1");
}

KT_ProfileFile INT_KT_ProfileReadFile(const std::string& path, int32_t& doc) {
    // Cleared first, so every early return leaves the caller with 0 and nothing to free.
    doc = 0;
    const std::wstring widePath = plain::Wide(path);
    if (!UTL_FileExistsW(widePath)) {
        return KT_ProfileFile::kMissing;
    }
    std::string bytes;
    if (!UTL_ReadFileBytesW(widePath, bytes)) {
        return KT_ProfileFile::kUnreadable;
    }
    // Holds the parsed document until the checks have passed, so the returns below free it.
    JsonDoc parsed(JSON_ParseStringAuto(bytes));
    if (!parsed || W_JSON_Node_GetType(W_JSON_Node_GetRootNode(parsed.get())) != kJsonTypeObject) {
        return KT_ProfileFile::kUnreadable;
    }
    // Type 0 has to pass because a flat older file has no "profile" member. Any other non-object,
    // such as a string or an array, could not take the nested keys.
    const int32_t profileType = TIQ_Type(parsed.get(), "profile");
    if (profileType != 0 && profileType != kJsonTypeObject) {
        return KT_ProfileFile::kUnreadable;
    }
    // Ownership moves to the caller here; without the release the handle would be freed on return.
    doc = parsed.release();
    return KT_ProfileFile::kLoaded;
}

int32_t INT_KT_ProfileWriteFile(const std::string& path, int32_t doc, int32_t replace) {
    if (doc <= 0) {
        return 0;
    }
    // Any result other than 1 is reported as 0, so callers need a single comparison to tell
    // whether the document reached the disk.
    return UTL_AtomicReplaceFile(plain::Wide(path), TIQ_DocText(doc), replace) == 1 ? 1 : 0;
}
