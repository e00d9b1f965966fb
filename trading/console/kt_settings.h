// The trade console's records: the form state (one fixed record of 69 fields that every run works from), the
// console's program-wide current settings and the daily guardrail limits with today's statistics.
//
// The settings and the guard state are owned by the console window's thread and are not locked: worker threads
// never touch them (they exchange texts with the window through temporary memory-store entries).
#pragma once

#include <cstdint>
#include <string>

#include "ai/iq/iq_tasks.h"

// A UTF-8 text field that keeps at most N bytes: a longer text is cut without a message, before the character that
// would cross the limit, so that a cut never leaves half a character behind.
template <size_t N>
class KT_Text {
  public:
    KT_Text() = default;
    KT_Text(const std::string& text) : text_(IQ_Utf8Prefix(text, N)) {}  // NOLINT: fields assign from plain texts
    KT_Text(const char* text) : KT_Text(std::string(text)) {}            // NOLINT
    operator const std::string&() const { return text_; }                // NOLINT
    const std::string& str() const { return text_; }
    bool operator==(const KT_Text& other) const { return text_ == other.text_; }
    static constexpr size_t kWidth = N;

  private:
    std::string text_;
};

struct KT_FormState {
    KT_Text<96> timer_name;
    KT_Text<16> profile_version;
    KT_Text<96> strategy_key;
    KT_Text<32> promotion_state;
    KT_Text<64> promotion_readiness;
    KT_Text<24> venue_key;
    KT_Text<40> venue_display;
    KT_Text<48> winner_profile_key;
    KT_Text<96> winner_profile_name;
    KT_Text<40> provider_display;
    KT_Text<24> provider_key;
    KT_Text<192> model_a;
    KT_Text<192> model_b;
    KT_Text<224> model_primary;
    KT_Text<224> model_secondary;
    KT_Text<40> pair;
    KT_Text<16> timeframe;
    KT_Text<96> strategy_preset;
    KT_Text<64> mm_preset;
    KT_Text<512> custom_prompt;
    KT_Text<24> schedule_mode;
    KT_Text<24> run_at;
    KT_Text<16> daily_time;
    KT_Text<64> weekdays;
    KT_Text<8> hour_start;
    KT_Text<8> hour_end;
    KT_Text<32> iq_exec_mode;
    KT_Text<512> iq_chain;
    KT_Text<64> iq_guard_profile;
    KT_Text<16> pair_mode;
    KT_Text<128> pair_override;
    KT_Text<512> pair_whitelist;
    KT_Text<16> decision_mode;
    KT_Text<16> execution_mode;
    KT_Text<16> startup_mode;
    KT_Text<64> session_id;
    KT_Text<32> trade_state;
    KT_Text<64> active_timer_id;
    KT_Text<32> request_id;
    KT_Text<64> task_id;
    KT_Text<64> betterprompt_preset_key;
    KT_Text<512> betterprompt_manual_template;
    KT_Text<512> stage_state_json;
    KT_Text<32> paper_funding_source;
    KT_Text<64> paper_funding_snapshot;
    KT_Text<64> live_warning_state;
    double risk_pct = 0;
    double max_drawdown_pct = 0;
    double leverage = 0;
    int32_t interval_minutes = 0;
    int32_t contract_version = 0;
    int32_t live = 0;
    int32_t use_direct = 0;
    int32_t use_iqtools = 0;
    int32_t step_betterprompt = 0;
    int32_t step_multivote = 0;
    int32_t allow_model_reschedule = 0;
    int32_t multi_persona_enabled = 0;
    int32_t multi_persona_mode = 0;
    int32_t multi_persona_count = 0;
    int32_t multi_persona_min_agreement = 0;
    int32_t live_orders = 0;
    int32_t live_balance = 0;
    int32_t strategy_preset_touched = 0;
    int32_t mm_preset_touched = 0;
    int32_t risk_touched = 0;
    int32_t max_drawdown_touched = 0;
    int32_t leverage_touched = 0;
    int32_t custom_prompt_touched = 0;
};

struct KT_ConsoleSettings {
    // schedule
    std::string schedule_mode, run_at, interval_text, daily_time, weekdays, hour_start, hour_end;
    // shared IQ options
    std::string iq_exec_mode, iq_guard_profile, iq_chain;
    int32_t use_direct = 0, use_iqtools = 0, allow_model_reschedule = 0;
    int32_t cot_max_steps = 0, self_iterations = 0, self_quality_threshold = 0, mv_vote_count = 0;
    int32_t val_max_attempts = 0, cross_max_rounds = 0, ens_aspect_count = 0, deb_rounds = 0;
    std::string mv_mode, val_validation_type, ens_merge_strategy, deb_conclusion_type;
    int32_t soft_timeout_seconds = 0;
    int32_t delay_until_free = 0;
    // pair selection
    std::string pair_mode, pair_override, pair_whitelist;
    // modes and session
    std::string decision_mode, execution_mode, startup_mode, session_id, trade_state, active_timer_id, request_id,
        task_id;
    std::string auto_status;       // status text of automatic runs ("stopped" by default)
    std::string current_timer_id;  // the timer the console last armed or ran
    std::string winner_profile_key, winner_profile_name;
    std::string winner_scorecard;    // JSON text; kept only for the schedule dialog and the profiles
    int32_t run_now_after_save = 0;  // the schedule dialog's "run now after save"; kept in the profiles
    std::string betterprompt_preset_key, betterprompt_manual_template;
    std::string betterprompt_last_catalog_key;  // the last catalogue preset chosen, restored for a manual template
    std::string paper_funding_source, paper_funding_snapshot, live_warning_state;
    std::string profile_version, strategy_key, promotion_state;
    // paper wallet
    double paper_start_balance = 0, paper_fee_bps = 0, paper_slippage_bps = 0, paper_min_notional = 0;
    // paper simulation options (flags 1 or 0)
    int32_t paper_realistic_market = 0, paper_bid_ask_spread = 0, paper_liquidity_limits = 0, paper_network_latency = 0;
    // multi-persona pre-check (mode 1 Judge, otherwise Democracy)
    int32_t mp_enabled = 0, mp_mode = 0, mp_count = 0, mp_min_agreement = 0;
    // set when the user edits the corresponding console control
    int32_t strategy_preset_touched = 0, mm_preset_touched = 0, risk_touched = 0, max_drawdown_touched = 0,
            leverage_touched = 0, custom_prompt_touched = 0;
    // the committed (authoritative) form state
    std::string authority, stage;
    KT_FormState committed;
    int32_t has_committed = 0;
    int32_t capture_suppressed = 0;  // set while a record is being shown in the controls
};

struct KT_GuardState {
    double max_daily_loss_pct = 0;
    double max_daily_loss_amount = 0;
    int32_t max_consecutive_losses = 0;
    int32_t max_trades_per_day = 0;
    int32_t cooldown_minutes_after_loss = 0;
    int32_t hard_stop = 0;
    // today's statistics; an empty day key means they have not started
    std::string day_key;  // yyyymmdd, local
    double start_equity = 0;
    int32_t trades_today = 0;
    int32_t losses_today = 0;
    int32_t consecutive_losses = 0;
    double realized_pnl_today = 0;  // sum of today's realised trade results; negative is a loss
    std::string cooldown;           // day key + "|" + the minute of day the after-loss pause ends; "" for none
};

KT_ConsoleSettings& KT_Settings();
KT_GuardState& KT_Guard();

// Marks the control writes it spans as the program's own: the capture switch is on, so the change notifications
// they raise neither mark a field touched nor start a form capture. Nests: the switch gets back the value it had
// before. Window thread only, like the settings.
class KT_ProgrammaticWrites {
  public:
    KT_ProgrammaticWrites() : saved_(KT_Settings().capture_suppressed) { KT_Settings().capture_suppressed = 1; }
    ~KT_ProgrammaticWrites() { KT_Settings().capture_suppressed = saved_; }
    KT_ProgrammaticWrites(const KT_ProgrammaticWrites&) = delete;
    KT_ProgrammaticWrites& operator=(const KT_ProgrammaticWrites&) = delete;

  private:
    int32_t saved_;
};

void INT_KT_ClearTouchedFlags(int32_t& strategyPreset,
                              int32_t& mmPreset,
                              int32_t& risk,
                              int32_t& drawdown,
                              int32_t& leverage,
                              int32_t& customPrompt);
// Sets each flag whose exact marker "\"<name>_touched\":1" occurs in the text (no blank around the colon).
void INT_KT_ParseTouchedFlags(const std::string& text,
                              int32_t& strategyPreset,
                              int32_t& mmPreset,
                              int32_t& risk,
                              int32_t& drawdown,
                              int32_t& leverage,
                              int32_t& customPrompt);
