// The timer request of automated trading (the arguments of the timer tools' SetTimer built from a form state), the
// structured trading fields that the run-once request carries too, the timer's answer read back, and the check that
// a stored timer document agrees with the form it was built from.
//
// Form-state texts, the request, the answer and the prompt are all UTF-8. The request and the answer never arm
// anything: reading an answer can lower the live fields of a form state but never raise them. Window thread (they read
// KT_Settings); nothing is kept between calls.
#pragma once

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"

// The fields read back from a timer's answer. Texts are UTF-8 like the form state's; the snapshot is the contract
// as it arrived (cut to 4096 bytes).
struct KT_TimerAnswer {
    KT_Text<64> timer_id;
    KT_Text<96> timer_name;
    KT_Text<16> profile_version;
    KT_Text<96> strategy_key;
    KT_Text<32> promotion_state;
    KT_Text<24> schedule_type;
    KT_Text<24> run_at;
    KT_Text<16> daily_time;
    KT_Text<64> weekdays;
    KT_Text<8> hour_start;
    KT_Text<8> hour_end;
    KT_Text<40> pair;
    KT_Text<16> timeframe;
    KT_Text<16> pair_mode;
    KT_Text<128> pair_override;
    KT_Text<512> pair_whitelist;
    KT_Text<16> decision_mode;
    KT_Text<16> execution_mode;
    KT_Text<16> startup_mode;
    KT_Text<64> session_id;
    KT_Text<32> trade_state;
    KT_Text<32> request_id;
    KT_Text<64> task_id;
    KT_Text<24> status;
    KT_Text<40> next_run;
    KT_Text<16> persistence;
    KT_Text<24> execute_now_status;
    KT_Text<4096> ui_state_snapshot;
    int32_t every_minutes = 0;
    int32_t contract_version = 0;
    int32_t enabled = 0;
};

bool INT_KT_BuildTimerRequestJson(const KT_FormState& form,
                                  const std::string& prompt,
                                  int32_t runNow,
                                  bool suppressRunNow,
                                  std::string& request);
void INT_KT_AddTradingRequestFields(int32_t doc, const KT_FormState& form, const std::string& prompt);
void INT_KT_AddScheduleFields(int32_t doc, const KT_FormState& form);
std::string INT_KT_IntervalMinutesText(const KT_FormState& form);
bool INT_KT_ReadTimerAnswer(const std::string& answer, KT_TimerAnswer& out, KT_FormState& form);
int32_t INT_KT_TimerDocMatchesForm(const KT_TimerAnswer& answer, const KT_FormState& form);
