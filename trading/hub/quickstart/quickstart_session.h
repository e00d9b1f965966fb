// The quick start's session: one record read from the quick start window's controls, the scope and risk presets,
// the beginner defaults, the summary and status line, the live unlock checklist, and the launch into the trade
// console. Window thread only (the quick start's and the console's, which are the same thread).
//
// The quick start never switches live on by itself: a live start passes the checklist, which also asks for the
// user's own arming of the venue in this process (the trade console's live arming check), and every other start
// hands the console a paper session.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "trading/console/kt_settings.h"
#include "trading/console/window/kt_window.h"  // WM_KT_QUICK_ACTION, the console's quick action

struct KT_BeginnerSession {
    KT_Text<24> venue_key;
    KT_Text<40> venue_name;
    KT_Text<48> winner_profile_key;
    KT_Text<96> winner_profile_name;
    KT_Text<24> provider_id;
    KT_Text<40> provider_label;
    KT_Text<192> model;
    KT_Text<224> model_id;
    KT_Text<96> strategy_preset;
    KT_Text<16> timeframe;
    KT_Text<96> timer_name;
    KT_Text<16> pair_mode;
    KT_Text<48> scope_label;
    KT_Text<512> scope_pairs;
    KT_Text<24> automation_mode;
    KT_Text<16> decision_mode;
    KT_Text<16> execution_mode;
    KT_Text<16> startup_mode;
    KT_Text<64> session_id;
    KT_Text<32> session_state;
    KT_Text<24> risk_preset;
    KT_Text<192> next_action;
    double budget = 0;
    double daily_loss_limit = 0;
    double risk_per_trade_pct = 0;
    double max_drawdown_pct = 0;
    double leverage = 0;
    int32_t live = 0;
    int32_t use_tools = 1;
    int32_t better_prompt = 1;
    int32_t multi_vote = 1;
    int32_t ask_ai_wake = 1;
};

// Start kinds; 1 to 3 are the wParam of the console's quick action message.
constexpr int32_t kKtBeginnerOpenOnly = 0;
constexpr int32_t kKtBeginnerRunOnce = 1;
constexpr int32_t kKtBeginnerPaperAuto = 2;
constexpr int32_t kKtBeginnerLiveAuto = 3;

// Control ids of the quick start that the session reads.
constexpr int32_t kKtQsPaper = 6101;
constexpr int32_t kKtQsLive = 6102;
constexpr int32_t kKtQsAdvisor = 6103;
constexpr int32_t kKtQsFullAuto = 6104;
constexpr int32_t kKtQsScope = 6105;
constexpr int32_t kKtQsWatchlist = 6106;
constexpr int32_t kKtQsRisk = 6107;
constexpr int32_t kKtQsBudget = 6108;
constexpr int32_t kKtQsDailyLoss = 6109;
constexpr int32_t kKtQsSummary = 6110;
constexpr int32_t kKtQsStartAi = 6111;
constexpr int32_t kKtQsStartPaper = 6112;
constexpr int32_t kKtQsOpenConsole = 6113;
constexpr int32_t kKtQsStatus = 6115;
constexpr int32_t kKtQsProvider = 5202;
constexpr int32_t kKtQsModel = 5203;

std::string KT_Beginner_BasePair(const std::string& venue, const std::string& base);
std::string KT_Beginner_ScopePairs(const std::string& venue,
                                   const std::string& scopeLabel,
                                   const std::string& watchlist);
void KT_Beginner_ApplyRiskPreset(const std::string& riskLabel, KT_BeginnerSession& session);
void KT_Beginner_ApplyDefaults(HWND window, const std::string& venue);
bool KT_Beginner_BuildSession(HWND window, KT_BeginnerSession& session);
std::string KT_Beginner_ScopeSummary(const KT_BeginnerSession& session);
void KT_Beginner_UpdateSummary(HWND window);
int32_t KT_Beginner_LiveChecklist(HWND window, const KT_BeginnerSession& session, std::string& reason, int32_t confirm);
// Builds the session for one of the start buttons and launches it; false when nothing was launched (no session,
// or a live start the checklist refused: its reason is then in the status line).
bool KT_Beginner_Start(HWND window, int32_t commandId);
void KT_Beginner_Launch(HWND window, const KT_BeginnerSession& session, int32_t kind);
void KT_Beginner_ApplySessionToConsole(HWND console, const KT_BeginnerSession& session);

// Text of a quick start control as UTF-8, trimmed of blanks; "" for a missing control.
std::string INT_KT_BeginnerText(HWND window, int32_t id);
void INT_KT_BeginnerSetText(HWND window, int32_t id, const std::string& text);

// --- hooks of the trade console window (null: the step is skipped and logged)
struct KT_BeginnerHooks {
    HWND (*openTradeConsole)(HWND owner, const std::string& venue) = nullptr;  // the console window or nullptr
    void (*setPlacementHint)(const RECT& rect) = nullptr;  // the console opens centred over it; sets the hint flag
    bool (*takePlacementHint)(RECT& rect) = nullptr;       // the hint when its flag is set; clears the flag
};
void KT_Beginner_SetHooks(const KT_BeginnerHooks& hooks);
const KT_BeginnerHooks& KT_Beginner_Hooks();
// What the command line asked of the quick start, from the program's start-up (null: nothing was asked).
struct KT_BeginnerCommandLine {
    std::string (*liveUnlockAnswer)() = nullptr;  // option KTLIVEUNLOCK as given; null reads as "prompt"
    bool (*wantsTradeConsole)() = nullptr;        // the console itself was asked for, or a trade option given
};
void KT_Beginner_SetCommandLine(const KT_BeginnerCommandLine& commandLine);
const KT_BeginnerCommandLine& KT_Beginner_CommandLine();

// --- seams
// The unlock question (no owner, UTF-8 texts); the default is MessageBoxW. Answers IDYES or another button id.
using KT_BeginnerBoxFn = int (*)(const std::string& text, const std::string& caption, UINT style);
void KT_Beginner_SetMessageBox(KT_BeginnerBoxFn fn);
