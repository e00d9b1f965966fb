// The daily guardrails over KT_Guard(). The clock is the trading cooldowns' clock (KT_MicroNow), so that the
// after-loss pause and the micro-swing pair cooldowns agree on the minute.
//
// The statistics count every executed trade, live fills as well as paper ones, and the check blocks live runs as it
// blocks paper runs: a limit that live trading could step around would protect nothing where money is real.
#include "trading/console/kt_guard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/plain_text.h"
#include "trading/console/kt_paper.h"
#include "trading/console/kt_settings.h"
#include "trading/exchanges/exch_common.h"
#include "trading/hub/controls/tw_controls.h"
#include "trading/hub/strategy/swing_gate.h"
#include "trading/intelligence/tiq_common.h"

namespace {

// Keeps the day's trade statistics and decides from them whether another run may start. Recording
// a trade and checking the guard both roll the statistics first, so a change of date resets the
// counters before they are used. Recorded losses feed the daily loss, the loss streak and, if
// configured, a pause stored as text made of the day key and an end minute. The check turns each
// limit reached into a reason, either blocking or only a warning depending on the hard stop
// setting. All of this works on the one shared guard state, without any locking here.
constexpr int kLiveBoxId = 5217;
// The last minute is 23:59, so 23 * 60 + 59 = 1439.
constexpr int32_t kLastMinuteOfDay = 1439;
constexpr double kResultEpsilon = 0.00000001;

// A null window counts as not paper, which keeps the wallet from being read when no window is
// given.
bool PaperWindow(HWND window) {
    return window != nullptr && !KT_GetCheck(window, kLiveBoxId);
}

int32_t NowMinute() {
    return KT_MicroNow().minuteOfDay;
}

// Takes the wallet's equity in paper mode, else the configured start balance, else 10000. The
// result is always above 0, as the loss percentage and the roll test need.
double DayStartEquity(HWND window) {
    PaperWalletState wallet;
    if (PaperWindow(window) && INT_KT_PaperLoadState(wallet) && wallet.equity > 0) {
        return wallet.equity;
    }
    const double start = KT_Settings().paper_start_balance;
    return start > 0 ? start : 10000;
}

// Gives at most three parts, and fewer when separators are missing. "2024/3/5 10:00" gives "2024",
// "3" and "5 10:00", and the leading number of the last part is still 5.
std::vector<std::string> DateParts(const std::string& text) {
    std::vector<std::string> parts;
    const std::string date = plain::ReplaceAll(plain::Trim(text), "/", "-");
    size_t start = 0;
    while (parts.size() < 3) {
        const size_t end = date.find('-', start);
        parts.push_back(plain::Trim(date.substr(start, end == std::string::npos ? end : end - start)));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// A single switch for all limits: with the hard stop on a reached limit blocks, with it off it
// only warns.
void AddLimitText(std::string& blocking, std::string& warnings, const std::string& text) {
    INT_KT_AppendReason(KT_Guard().hard_stop != 0 ? blocking : warnings, text);
}

}  // namespace

// The fallback keeps the key at eight characters, so comparisons with stored keys stay well
// formed.
std::string INT_KT_TodayKey() {
    const std::string key = KT_MicroNow().dateKey;
    return key.size() == 8 ? key : "00000000";
}

std::string INT_KT_DateKeyFromText(const std::string& text) {
    const std::vector<std::string> parts = DateParts(text);
    if (parts.size() < 3) {
        return std::string();
    }
    const bool yearFirst = parts[0].size() == 4;
    // A date without a four-character year at either end is refused and not guessed at. In the
    // year-last form nothing may follow the year, as "2024 10:00" is longer than four.
    if (!yearFirst && parts[2].size() != 4) {
        return std::string();
    }
    const auto number = [](const std::string& part) { return std::lround(TIQ_LeadingNumber(part)); };
    // Year-last dates are read month first: "3/5/2024" takes 2024, 3 and 5 and gives "20240305".
    const long year = number(yearFirst ? parts[0] : parts[2]);
    const long month = number(yearFirst ? parts[1] : parts[0]);
    const long day = number(yearFirst ? parts[2] : parts[1]);
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
        return std::string();
    }
    char key[16];
    std::snprintf(key, sizeof(key), "%04ld%02ld%02ld", year, month, day);
    return key;
}

// "09:45" gives 9 * 60 + 45 = 585, and "25:70" is held at 23:59, which is 1439. Hours need two
// digits, so "9:45" gives 0, the same result as midnight or unreadable text.
int32_t INT_KT_MinuteOfDay(const std::string& text) {
    const std::string time = plain::Trim(text);
    if (time.size() < 5 || time[2] != ':') {
        return 0;
    }
    const auto clamp = [](const std::string& digits, long most) {
        return std::clamp(std::lround(TIQ_LeadingNumber(digits)), 0L, most);
    };
    return static_cast<int32_t>(clamp(time.substr(0, 2), 23) * 60 + clamp(time.substr(3, 2), 59));
}

// Blank texts add nothing, so the list stays empty until there is a real reason. The check relies
// on that when it tests for emptiness.
void INT_KT_AppendReason(std::string& list, const std::string& text) {
    const std::string item = plain::Trim(text);
    if (!item.empty()) {
        list += (list.empty() ? "" : " | ") + item;
    }
}

void INT_KT_ResetTodayStats(HWND window) {
    KT_GuardState& g = KT_Guard();
    g.day_key = INT_KT_TodayKey();
    g.realized_pnl_today = 0;
    g.trades_today = g.losses_today = g.consecutive_losses = 0;
    g.cooldown.clear();
    // Set before the wallet is read: loading it fills the settings' defaults, which roll these statistics.
    g.start_equity = DayStartEquity(nullptr);
    // The second pass can take the wallet's equity. By now the day key is today's and the equity
    // is above 0, so a roll set off by loading the wallet finds nothing to do and does not come
    // back here.
    g.start_equity = DayStartEquity(window);
}

void INT_KT_RollTodayStats(HWND window) {
    const KT_GuardState& g = KT_Guard();
    // An equity of 0 or less forces a reset as well, because the loss percentage cannot be worked
    // out without it.
    if (plain::Trim(g.day_key).empty() || g.day_key != INT_KT_TodayKey() || g.start_equity <= 0) {
        INT_KT_ResetTodayStats(window);
    }
}

// Counts one executed trade, paper or live; a result within 1e-8 of 0 leaves the streak as it is.
void INT_KT_GuardRecordTrade(HWND window, bool executed, double result) {
    if (!executed) {
        return;
    }
    // Rolling comes before counting, so the first trade after midnight belongs to the new day and
    // is not wiped by a later roll.
    INT_KT_RollTodayStats(window);
    KT_GuardState& g = KT_Guard();
    g.trades_today += 1;
    g.realized_pnl_today += result;
    if (result < -kResultEpsilon) {
        g.losses_today += 1;
        g.consecutive_losses += 1;
        // The test matters because starting a pause of 0 minutes would clear one that is still
        // running. A positive value replaces the running pause and does not add to it.
        if (g.cooldown_minutes_after_loss > 0) {
            INT_KT_StartGlobalCooldown(g.cooldown_minutes_after_loss);
        }
    } else if (result > kResultEpsilon) {
        g.consecutive_losses = 0;
    }
}

// This is the day's net result and not the sum of its losing trades: +30 and -50 give a loss of
// 20, and a day in profit gives 0.
double INT_KT_TodayLossUsd() {
    const double result = KT_Guard().realized_pnl_today;
    return result < 0 ? -result : 0;
}

double INT_KT_TodayLossPct() {
    const double loss = INT_KT_TodayLossUsd();
    const double equity = KT_Guard().start_equity;
    // A loss of 250 on a start equity of 10000 gives 2.5.
    return loss > 0 && equity > 0 ? 100 * loss / equity : 0;
}

// The pause never reaches past midnight: it ends at 23:59 at the latest, and one of an earlier day is over.
void INT_KT_StartGlobalCooldown(int32_t minutes) {
    KT_GuardState& g = KT_Guard();
    if (minutes <= 0) {
        g.cooldown.clear();
        return;
    }
    // At 23:50, minute 1430, a pause of 30 minutes would end at 1460 and is cut to 1439.
    const int32_t end = std::min(NowMinute() + minutes, kLastMinuteOfDay);
    g.cooldown = INT_KT_TodayKey() + "|" + std::to_string(end);
}

int32_t INT_KT_GlobalCooldownLeft() {
    const std::string cooldown = plain::Trim(KT_Guard().cooldown);
    const size_t bar = cooldown.find('|');
    // A pause without a bar, with nothing after it or with another day's key counts as none.
    if (bar == std::string::npos || bar + 1 >= cooldown.size() || cooldown.substr(0, bar) != INT_KT_TodayKey()) {
        return 0;
    }
    const int32_t end = static_cast<int32_t>(plain::LeadingInt(cooldown.substr(bar + 1)));
    // With an end of 870, minute 855 leaves 15. From minute 870 on the result is 0.
    return std::max(end - NowMinute(), 0);
}

bool INT_KT_GuardCheck(HWND window, std::string& blocking, std::string& warnings) {
    blocking.clear();
    warnings.clear();
    INT_KT_RollTodayStats(window);
    const KT_GuardState& g = KT_Guard();
    const int32_t pause = INT_KT_GlobalCooldownLeft();
    // The pause blocks even when the hard stop is off, as it goes straight to the blocking list.
    if (pause > 0) {
        INT_KT_AppendReason(blocking, "cooldown active (" + std::to_string(pause) + "m remaining)");
    }
    const double lossUsd = INT_KT_TodayLossUsd();
    const double lossPct = INT_KT_TodayLossPct();
    // A limit of 0 or less is switched off. Reaching the limit is enough, so a loss of exactly 100
    // trips a limit of 100. The three checks below follow the same rule.
    if (g.max_daily_loss_amount > 0 && lossUsd >= g.max_daily_loss_amount) {
        AddLimitText(blocking, warnings,
                     "daily loss $" + TIQ_Fixed(lossUsd, 2) + " exceeds $" + TIQ_Fixed(g.max_daily_loss_amount, 2));
    }
    if (g.max_daily_loss_pct > 0 && lossPct >= g.max_daily_loss_pct) {
        AddLimitText(blocking, warnings,
                     "daily loss " + INT_EXCH_FormatMask(lossPct, 2) + "% exceeds " +
                         INT_EXCH_FormatMask(g.max_daily_loss_pct, 2) + "%");
    }
    if (g.max_trades_per_day > 0 && g.trades_today >= g.max_trades_per_day) {
        AddLimitText(blocking, warnings,
                     "daily trades " + std::to_string(g.trades_today) + " reached limit " +
                         std::to_string(g.max_trades_per_day));
    }
    if (g.max_consecutive_losses > 0 && g.consecutive_losses >= g.max_consecutive_losses) {
        AddLimitText(blocking, warnings,
                     "loss streak " + std::to_string(g.consecutive_losses) + " reached limit " +
                         std::to_string(g.max_consecutive_losses));
    }
    // Warnings do not affect the result, so a caller that wants to show them must look at the list
    // even on true.
    return blocking.empty();
}

// Today's values as they stand: the summary never rolls the day.
std::string INT_KT_GuardSummary() {
    const KT_GuardState& g = KT_Guard();
    std::string text =
        "guard: loss " + INT_EXCH_FormatMask(INT_KT_TodayLossPct(), 2) + "%/$" + TIQ_Fixed(INT_KT_TodayLossUsd(), 2);
    // Only limits that are switched on are shown. With both loss limits set, the bracket holds the
    // percentage, a slash and the dollar amount, and with neither it is left out.
    const bool pctLimit = g.max_daily_loss_pct > 0;
    const bool usdLimit = g.max_daily_loss_amount > 0;
    if (pctLimit || usdLimit) {
        text += " (lim ";
        text += pctLimit ? INT_EXCH_FormatMask(g.max_daily_loss_pct, 2) + "%" : "";
        text += pctLimit && usdLimit ? "/" : "";
        text += usdLimit ? "$" + TIQ_Fixed(g.max_daily_loss_amount, 2) : "";
        text += ")";
    }
    text += ", trades " + std::to_string(g.trades_today);
    // Three trades under a limit of 10 read "trades 3/10", and without a limit just "trades 3".
    text += g.max_trades_per_day > 0 ? "/" + std::to_string(g.max_trades_per_day) : "";
    text += ", streak " + std::to_string(g.consecutive_losses);
    text += g.max_consecutive_losses > 0 ? "/" + std::to_string(g.max_consecutive_losses) : "";
    const int32_t pause = INT_KT_GlobalCooldownLeft();
    text += pause > 0 ? ", cooldown " + std::to_string(pause) + "m" : "";
    text += g.hard_stop == 0 ? " (soft)" : "";
    return text;
}
